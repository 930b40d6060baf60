// Control values: numerics keep what they are given, typed input is rounded, texts are bounded.
#include <cstring>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace uitest {
namespace {

class UiValues : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }
};

TEST_F(UiValues, NumericKeepsTheValueItWasGivenWhateverThePrecision)
{
  // 12.3f widened to double must read back as exactly 12.3f through the float overload.
  ASSERT_EQ(SetCtrlVal(panel, REAL, static_cast<double>(12.3f)), UIE_OK);
  float single = 0.0f;
  ASSERT_EQ(GetCtrlVal(panel, REAL, &single), UIE_OK);
  EXPECT_EQ(single, 12.3f);

  ASSERT_EQ(SetCtrlVal(panel, REAL, 1.23456), UIE_OK);
  // Precision changes only the shown text; the stored value stays 1.23456, and precision 0 is set
  // a second time to check that going back loses nothing.
  for (int precision : {0, 1, 3, 0}) {
    SCOPED_TRACE(precision);
    ASSERT_EQ(SetCtrlAttribute(panel, REAL, ATTR_PRECISION, precision), UIE_OK);
    double value = 0.0;
    GetCtrlVal(panel, REAL, &value);
    EXPECT_EQ(value, 1.23456);
  }
  SetCtrlAttribute(panel, REAL, ATTR_PRECISION, 2);
  // At precision 2 the same value is formatted as "1.23".
  EXPECT_EQ(ui::FormatNumeric(*ui::FindPanel(panel)->find(REAL)), "1.23");
  // Precision 16 is refused as a bad value.
  EXPECT_EQ(SetCtrlAttribute(panel, REAL, ATTR_PRECISION, 16), UIE_BAD_VALUE);

  // Set by the program beyond the limits: kept, the limits only bound typing.
  ASSERT_EQ(SetCtrlVal(panel, REAL, 250.0), UIE_OK);
  double value = 0.0;
  GetCtrlVal(panel, REAL, &value);
  // The typing cases show REAL's limits at ±100, yet 250 set by the program is kept as is.
  EXPECT_EQ(value, 250.0);
}

TEST_F(UiValues, WholeNumbersOfRealsDropTheFractionAndIntegerNumericsHoldIntegers)
{
  struct Case {
    double real;
    int whole;
  };
  // Reading a real through an int drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  for (Case c : {Case{2.9, 2}, Case{-2.9, -2}, Case{5.0, 5}, Case{0.4, 0}}) {
    SCOPED_TRACE(c.real);
    SetCtrlVal(panel, REAL, c.real);
    int whole = 99;
    ASSERT_EQ(GetCtrlVal(panel, REAL, &whole), UIE_OK);
    EXPECT_EQ(whole, c.whole);
  }
  SetCtrlVal(panel, INTEGER, 7.6);
  double held = 0.0;
  GetCtrlVal(panel, INTEGER, &held);
  // An integer numeric rounds what the program sets, so 7.6 is held as 8, not truncated to 7.
  EXPECT_EQ(held, 8.0);
  EXPECT_EQ(ui::FormatNumeric(*ui::FindPanel(panel)->find(INTEGER)), "8");
}

TEST_F(UiValues, TypedNumbersAreRoundedToPrecisionAndClampedToLimits)
{
  struct Case {
    int control;
    int precision;
    double typed;
    double kept;
  };
  // Typed values are rounded half away from zero to the precision (1.25 gives 1.3, -1.25 gives
  // -1.3, 1.005 at precision 2 gives 1.01), then clamped: REAL to ±100, INTEGER to 0 through 247.
  const Case cases[] = {
      {REAL, 1, 1.25, 1.3},    {REAL, 1, -1.25, -1.3},  {REAL, 2, 1.005, 1.01}, {REAL, 0, 2.5, 3.0},
      {REAL, 3, 0.1234, 0.123}, {REAL, 1, 150.0, 100.0}, {REAL, 1, -150.0, -100.0}, {INTEGER, 0, 2.5, 3.0},
      {INTEGER, 0, 300.0, 247.0}, {INTEGER, 0, -4.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << " typed " << c.typed);
    // Only REAL has its precision set per case; every INTEGER case uses precision 0.
    if (c.control == REAL) SetCtrlAttribute(panel, REAL, ATTR_PRECISION, c.precision);
    driver.typeNumber(panel, c.control, c.typed);
    double kept = 0.0;
    GetCtrlVal(panel, c.control, &kept);
    // EXPECT_DOUBLE_EQ allows for the last-bit differences that rounding can leave.
    EXPECT_DOUBLE_EQ(kept, c.kept);
  }
  // The limits are the control's own, changed at run time.
  SetCtrlAttribute(panel, PROGRESS, ATTR_MAX_VALUE, 62);
  double max = 0.0;
  // The maximum set as an int reads back as a double.
  GetCtrlAttribute(panel, PROGRESS, ATTR_MAX_VALUE, &max);
  EXPECT_EQ(max, 62.0);
}

TEST_F(UiValues, TextCopiesStopAtTheMaxEntryLength)
{
  char buffer[300];
  // Filling with 'X' shows whether a copy wrote past its terminator.
  std::memset(buffer, 'X', sizeof buffer);
  // A string control holds no more than can be typed into it (8 here).
  ASSERT_EQ(SetCtrlVal(panel, STRING, "ABCDEFGHIJKL"), UIE_OK);
  ASSERT_EQ(GetCtrlVal(panel, STRING, buffer), UIE_OK);
  EXPECT_STREQ(buffer, "ABCDEFGH");
  // Eight bytes plus the terminator fill buffer[0..8]; buffer[9] must still be 'X'.
  EXPECT_EQ(buffer[9], 'X');

  // UTF-8 characters are never cut in two: two 3-byte characters fit into 8 bytes, not three.
  SetCtrlVal(panel, STRING, "溫度顯示");
  GetCtrlVal(panel, STRING, buffer);
  // Two 3-byte characters take 6 bytes; a third would need 9, more than the 8 allowed, so it is
  // left out whole.
  EXPECT_STREQ(buffer, "溫度");

  // A text message with the default limit of 255, given more.
  const std::string longText(300, 'a');
  ASSERT_EQ(SetCtrlVal(panel, TEXT, longText.c_str()), UIE_OK);
  std::memset(buffer, 'X', sizeof buffer);
  GetCtrlVal(panel, TEXT, buffer);
  // 255 bytes are copied and the terminator goes at buffer[255], leaving buffer[256] untouched.
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], 'X');
  std::string whole;
  GetCtrlVal(panel, TEXT, &whole);
  // The std::string overload returns all 300 bytes stored: the limit bounds only copies into char
  // buffers.
  EXPECT_EQ(whole, longText);

  // A limit lowered later bounds the copy as well.
  SetCtrlAttribute(panel, TEXT, ATTR_MAX_ENTRY_LENGTH, 3);
  std::memset(buffer, 'X', sizeof buffer);
  GetCtrlVal(panel, TEXT, buffer);
  EXPECT_STREQ(buffer, "aaa");
  // With the limit at 3 the terminator lands at buffer[3] and buffer[4] stays 'X'.
  EXPECT_EQ(buffer[4], 'X');

  driver.typeText(panel, STRING, "123456789");
  GetCtrlVal(panel, STRING, buffer);
  // Typing is cut to the same 8 bytes as a program set.
  EXPECT_STREQ(buffer, "12345678");
}

TEST_F(UiValues, StatesAndWrongTargetsAreReportedWithTheirReason)
{
  ASSERT_EQ(SetCtrlVal(panel, LED, 5), UIE_OK);
  int state = 0;
  GetCtrlVal(panel, LED, &state);
  // Any non-zero state set on an LED reads back as 1.
  EXPECT_EQ(state, 1);

  struct Case {
    int status;
    int result;
    const char* reason;
  };
  char buffer[256];
  // Every call runs while the array is built, in order, so the last failure made is the character
  // set one, which the check after the loop relies on.
  const Case cases[] = {
      {UIE_BAD_PANEL, SetCtrlVal(999, TEXT, "x"), "SetCtrlVal: no panel with handle 999"},
      {UIE_BAD_CONTROL, SetCtrlVal(panel, 99, 1), "has no control 99"},
      {UIE_BAD_VALUE, SetCtrlVal(panel, REAL, "12"), "(numeric) of panel 1 does not hold text"},
      {UIE_BAD_VALUE, GetCtrlVal(panel, RING, buffer), "does not hold text"},
      {UIE_BAD_VALUE, SetCtrlVal(panel, BTN_READ, 1), "(command button) of panel 1 does not hold a number"},
      {UIE_BAD_ATTRIBUTE, SetCtrlAttribute(panel, BTN_READ, ATTR_PRECISION, 2), "has no precision"},
      {UIE_BAD_ATTRIBUTE, SetCtrlAttribute(panel, REAL, ATTR_CTRL_KIND, 2), "cannot be set"},
      {UIE_BAD_ATTRIBUTE, SetPanelAttribute(panel, ATTR_PRECISION, 2), "not an integer attribute of panels"},
      {UIE_BAD_VALUE, SetPanelCharacterSet(panel, 77), "unknown character set 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(c.result, c.status);
  }
  // The reason kept is that of the last failure.
  EXPECT_NE(std::string(GetUILastErrorText()).find("unknown character set 77"), std::string::npos);
  // A new failure replaces the kept reason, and the message names the control, its kind and its
  // panel.
  SetCtrlVal(panel, REAL, "12");
  EXPECT_NE(std::string(GetUILastErrorText()).find("control 10 (numeric) of panel 1 does not hold text"),
            std::string::npos);
}

TEST_F(UiValues, AttributesReadBackAsSet)
{
  SetCtrlAttribute(panel, TEXT, ATTR_TEXT_COLOR, UI_GREEN);
  SetCtrlAttribute(panel, RING, ATTR_FRAME_COLOR, UI_RED);
  SetCtrlAttribute(panel, BTN_WRITE, ATTR_CMD_BUTTON_COLOR, UI_HIGHLIGHT);
  SetCtrlAttribute(panel, TOGGLE, ATTR_ON_TEXT, "讀取中 (F3)");
  SetCtrlAttribute(panel, REAL, ATTR_LABEL_TEXT, "°C");
  int color = 0;
  GetCtrlAttribute(panel, TEXT, ATTR_TEXT_COLOR, &color);
  EXPECT_EQ(color, UI_GREEN);
  GetCtrlAttribute(panel, RING, ATTR_FRAME_COLOR, &color);
  EXPECT_EQ(color, UI_RED);
  GetCtrlAttribute(panel, BTN_WRITE, ATTR_CMD_BUTTON_COLOR, &color);
  EXPECT_EQ(color, UI_HIGHLIGHT);
  char text[256];
  GetCtrlAttribute(panel, TOGGLE, ATTR_ON_TEXT, text);
  EXPECT_STREQ(text, "讀取中 (F3)");
  GetCtrlAttribute(panel, REAL, ATTR_LABEL_TEXT, text);
  EXPECT_STREQ(text, "°C");
  int kind = 0;
  GetCtrlAttribute(panel, TAB, ATTR_CTRL_KIND, &kind);
  EXPECT_EQ(kind, CTRL_TAB);

  SetPanelAttribute(panel, ATTR_TITLE, "KT9M");
  SetPanelAttribute(panel, ATTR_CAN_MINIMIZE, 1);
  GetPanelAttribute(panel, ATTR_TITLE, text);
  EXPECT_STREQ(text, "KT9M");
  int option = 0;
  GetPanelAttribute(panel, ATTR_CAN_MINIMIZE, &option);
  EXPECT_EQ(option, 1);
}

// Points are (column, row): MakePoint(2, 3) is column 2 of row 3.
TEST_F(UiValues, TableCellsAreAddressedByColumnThenRow)
{
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(2, 3), 17), UIE_OK);
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, 3), 2.5), UIE_OK);
  int whole = 0;
  double real = 0.0;
  GetTableCellVal(panel, TABLE, MakePoint(2, 3), &whole);
  GetTableCellVal(panel, TABLE, MakePoint(1, 3), &real);
  EXPECT_EQ(whole, 17);
  EXPECT_EQ(real, 2.5);
  // Cells are stored row by row: (3 - 1) * 2 columns + (2 - 1) = index 5.
  EXPECT_EQ(ui::FindPanel(panel)->find(TABLE)->cells[5], 17.0);  // row 3, column 2 of 2 columns
  // Column 3 and row 0 both lie outside the table.
  EXPECT_EQ(SetTableCellVal(panel, TABLE, MakePoint(3, 1), 1), UIE_BAD_VALUE);
  EXPECT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, 0), 1), UIE_BAD_VALUE);
  ASSERT_EQ(SetTableCellAttribute(panel, TABLE, MakePoint(1, 2), ATTR_TEXT_COLOR, UI_RED), UIE_OK);
  int color = 0;
  GetTableCellAttribute(panel, TABLE, MakePoint(1, 2), ATTR_TEXT_COLOR, &color);
  EXPECT_EQ(color, UI_RED);
  // A cell whose colour was never set reads as black.
  GetTableCellAttribute(panel, TABLE, MakePoint(2, 2), ATTR_TEXT_COLOR, &color);
  EXPECT_EQ(color, UI_BLACK);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Arguments of one watch notification, kept for checking afterwards.
struct Heard {
  int panel;
  int control;
  void* data;
};
// A global because Heard_F is a plain function without captures; it outlives each test, so the
// test clears it first.
std::vector<Heard> g_heard;
void Heard_F(int panel, int control, void* data) { g_heard.push_back({panel, control, data}); }

// A program follows a status line whoever writes to it: every change is heard once, an unchanged
// value is not news, and a removed watch hears nothing.
TEST_F(UiValues, WatchHearsEveryChangeTheProgramMakes)
{
  g_heard.clear();
  int tag = 0;
  ASSERT_EQ(WatchCtrlVal(panel, TEXT, Heard_F, &tag), UIE_OK);
  ASSERT_EQ(WatchCtrlVal(panel, REAL, Heard_F, nullptr), UIE_OK);
  SetCtrlVal(panel, TEXT, "Write Error: no reply");
  SetCtrlVal(panel, TEXT, "Write Error: no reply");
  SetCtrlVal(panel, TEXT, "Write OK");
  SetCtrlVal(panel, REAL, 3.5);
  // The repeated identical text is no change, so three notifications: the first text, "Write OK",
  // and 3.5 on REAL.
  ASSERT_EQ(g_heard.size(), 3u);
  EXPECT_EQ(g_heard[0].panel, panel);
  EXPECT_EQ(g_heard[0].control, TEXT);
  // The data pointer given to WatchCtrlVal comes back unchanged with each notification.
  EXPECT_EQ(g_heard[0].data, &tag);
  EXPECT_EQ(g_heard[2].control, REAL);
  // The watch sees the new value, not the old one.
  std::string seen;
  GetCtrlVal(panel, TEXT, &seen);
  EXPECT_EQ(seen, "Write OK");
  // Passing a null function removes the watch, so the next set is not heard.
  ASSERT_EQ(WatchCtrlVal(panel, TEXT, nullptr, &tag), UIE_OK);
  SetCtrlVal(panel, TEXT, "---");
  EXPECT_EQ(g_heard.size(), 3u);
  // A watch on a control the panel lacks is refused.
  EXPECT_EQ(WatchCtrlVal(panel, 999, Heard_F, nullptr), UIE_BAD_CONTROL);
}

TEST_F(UiValues, TextBackgroundIsAColourOrNone)
{
  int colour = 0;
  ASSERT_EQ(GetCtrlAttribute(panel, TEXT, ATTR_TEXT_BGCOLOR, &colour), UIE_OK);
  // With no colour set, the background reads as UI_TRANSPARENT.
  EXPECT_EQ(colour, UI_TRANSPARENT);
  ASSERT_EQ(SetCtrlAttribute(panel, TEXT, ATTR_TEXT_BGCOLOR, 0xC00000), UIE_OK);
  GetCtrlAttribute(panel, TEXT, ATTR_TEXT_BGCOLOR, &colour);
  EXPECT_EQ(colour, 0xC00000);
  // 0x1000000 is above 0xFFFFFF and -2 is negative, so both are refused; REAL has no text
  // background at all.
  EXPECT_EQ(SetCtrlAttribute(panel, TEXT, ATTR_TEXT_BGCOLOR, 0x1000000), UIE_BAD_VALUE);
  EXPECT_EQ(SetCtrlAttribute(panel, TEXT, ATTR_TEXT_BGCOLOR, -2), UIE_BAD_VALUE);
  EXPECT_EQ(SetCtrlAttribute(panel, REAL, ATTR_TEXT_BGCOLOR, 0xFFFFFF), UIE_BAD_ATTRIBUTE);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// A progress bar shows whole steps from 0 to its maximum; what the program sets beyond its ends
// shows it empty or full, and a user cannot change it.
TEST_F(UiValues, AProgressBarHoldsWholeStepsWithinItsEnds)
{
  int shown = -1;
  ASSERT_EQ(GetCtrlVal(panel, BAR, &shown), UIE_OK);
  // The bar starts at the value given in the panel file.
  EXPECT_EQ(shown, 5) << "as the file gives it";
  struct Case {
    double set;
    int shown;
  };
  // Values are rounded to whole steps (12.6 gives 13) and clamped to 0 through the maximum of 40:
  // 41 and 1e12 show 40, -3 shows 0.
  constexpr Case kCases[] = {{12, 12}, {12.6, 13}, {40, 40}, {41, 40}, {-3, 0}, {1e12, 40}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(SetCtrlVal(panel, BAR, c.set), UIE_OK);
    ASSERT_EQ(GetCtrlVal(panel, BAR, &shown), UIE_OK);
    EXPECT_EQ(shown, c.shown);
  }
  // A longer range: the bar's end moves.
  ASSERT_EQ(SetCtrlAttribute(panel, BAR, ATTR_MAX_VALUE, 247), UIE_OK);
  ASSERT_EQ(SetCtrlVal(panel, BAR, 200), UIE_OK);
  ASSERT_EQ(GetCtrlVal(panel, BAR, &shown), UIE_OK);
  EXPECT_EQ(shown, 200);
  log().calls.clear();
  // The driver returns 0 for typing into and pressing the bar, and its value stays at 200.
  EXPECT_EQ(driver.typeNumber(panel, BAR, 3), 0);
  EXPECT_EQ(driver.press(panel, BAR), 0);
  ASSERT_EQ(GetCtrlVal(panel, BAR, &shown), UIE_OK);
  EXPECT_EQ(shown, 200) << "a user does not move it";
}

}  // namespace
}  // namespace uitest
