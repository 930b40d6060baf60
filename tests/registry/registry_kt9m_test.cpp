// The configurator's control registry and accessors against the real main panel, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ctrl_access.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "model.h"
#include "ui.h"
#include "work_folder.h"

namespace {

// Where a control lives: the main panel, one of the four pages of tab control 5 (P0, P1, P2 and
// Cali are pages 0 to 3, as expectedHandle shows), or the menu bar.
enum class Page { Main, P0, P1, P2, Cali, Menu };

// What the control behind an index must be.
enum class Kind {
  TextMessage,
  StringIndicator,
  Led,
  Toggle,
  Timer,
  StatusText,    // a text the program writes: text message or string
  Tab,
  Button,
  NumericIndicator,
  Real,
  Integer,
  Ring,
  IntegerValued, // a setting with an integer value: integer numeric, ring, toggle or switch
  Menu,
  Item,
  CheckItem,
};

// One run of consecutive indices on a single page, all of one kind. The run covers first up to
// first + ids.size() - 1.
struct Row {
  int first;
  Page page;
  std::vector<int> ids;  // one per index, from `first` on
  Kind kind;
};

// The configurator's control table, written out row by row apart from the registry's own table.
const std::vector<Row> kTable = {
    {0, Page::Main, {3}, Kind::TextMessage},
    {1, Page::Main, {13, 10, 9, 8, 7}, Kind::StringIndicator},
    {6, Page::Main, {30, 29}, Kind::Led},
    {8, Page::Main, {21}, Kind::TextMessage},
    {9, Page::Main, {39, 37, 35, 33, 31, 40, 38, 36, 34, 32}, Kind::Led},
    {19, Page::Main, {6}, Kind::Toggle},
    {20, Page::Main, {23}, Kind::Timer},
    {21, Page::Main, {22}, Kind::StatusText},
    {22, Page::Main, {5}, Kind::Tab},
    {23, Page::Main, {2}, Kind::Button},
    {24, Page::Main, {4}, Kind::Button},
    {25, Page::Main, {26}, Kind::Timer},
    {26, Page::Main, {25}, Kind::StatusText},
    {27, Page::Main, {18}, Kind::NumericIndicator},
    {28, Page::P0, {27, 25, 24, 21, 20}, Kind::Real},
    {33, Page::P0, {3}, Kind::Real},
    {34, Page::P0, {2}, Kind::Real},
    {35, Page::P0, {14}, Kind::Integer},
    {36, Page::P0, {36, 39}, Kind::Ring},
    {38, Page::P0, {38}, Kind::Real},
    {39, Page::P0, {28, 23, 15, 9, 8}, Kind::Real},
    {44, Page::P0, {16}, Kind::Ring},
    {45, Page::P0, {19, 26}, Kind::Ring},
    {47, Page::P0, {22}, Kind::Real},
    {48, Page::P0, {10, 7, 6, 5, 4}, Kind::Real},
    {53, Page::P0, {13}, Kind::Integer},
    {54, Page::P0, {12}, Kind::Ring},
    {55, Page::P0, {11}, Kind::Ring},
    {56, Page::P1, {40, 35, 34, 33, 32}, Kind::Ring},
    {61, Page::P1, {30, 29, 28, 26, 25}, Kind::Ring},
    {66, Page::P1, {42, 36, 31, 24, 22}, Kind::Ring},
    {71, Page::P1, {11, 10, 8, 6, 4}, Kind::Real},
    {76, Page::P1, {9, 7, 5, 3, 2}, Kind::Real},
    {81, Page::P1, {41, 39, 37, 27, 21}, Kind::Ring},
    {86, Page::P1, {38, 23, 19, 15, 12}, Kind::Real},
    {91, Page::P2, {12, 13, 11, 14}, Kind::IntegerValued},
    {95, Page::P2, {4}, Kind::Button},
    {96, Page::P2, {7, 10, 9, 8}, Kind::IntegerValued},
    {100, Page::Cali, {10, 7, 6, 5, 4}, Kind::StringIndicator},
    {105, Page::Cali, {61, 60, 59, 58, 57}, Kind::Ring},
    {110, Page::Cali, {36, 33, 30, 20, 18}, Kind::Ring},
    {115, Page::Menu, {2}, Kind::Menu},
    {116, Page::Menu, {3}, Kind::Item},
    {117, Page::Menu, {4}, Kind::Menu},
    {118, Page::Menu, {5}, Kind::CheckItem},
    {119, Page::Menu, {6}, Kind::Item},
    {120, Page::Menu, {7}, Kind::Menu},
    {121, Page::Menu, {8}, Kind::CheckItem},
    {122, Page::Menu, {9}, Kind::Item},
    {123, Page::Menu, {10}, Kind::Menu},
    {124, Page::Menu, {11}, Kind::Item},
    {125, Page::Menu, {12}, Kind::Menu},
    {126, Page::Menu, {13, 14}, Kind::CheckItem},
    {128, Page::Menu, {15}, Kind::Menu},
    {129, Page::Menu, {16}, Kind::Item},
    {130, Page::P0, {33, 31, 18, 37, 29}, Kind::TextMessage},
    {135, Page::P1, {20, 17, 18}, Kind::TextMessage},
    {138, Page::P2, {3, 6}, Kind::TextMessage},
};

// Checks a panel control against a Kind. Tab requires exactly four pages, one for each tab-page
// Page. Real accepts only non-integer numerics. Menu, Item and CheckItem fall to the default and
// never match a panel control, so the test checks those on the menu bar instead.
bool IsKind(const ui::Control& c, Kind kind)
{
  switch (kind) {
    case Kind::TextMessage: return c.kind == CTRL_TEXT_MSG;
    case Kind::StringIndicator: return c.kind == CTRL_STRING && c.indicator;
    case Kind::Led: return c.kind == CTRL_LED;
    case Kind::Toggle: return c.kind == CTRL_TOGGLE;
    case Kind::Timer: return c.kind == CTRL_TIMER;
    case Kind::StatusText: return c.kind == CTRL_TEXT_MSG || c.kind == CTRL_STRING;
    case Kind::Tab: return c.kind == CTRL_TAB && c.pages.size() == 4;
    case Kind::Button: return c.kind == CTRL_COMMAND_BUTTON;
    case Kind::NumericIndicator: return c.kind == CTRL_NUMERIC && c.indicator;
    case Kind::Real: return c.kind == CTRL_NUMERIC && !c.isInteger;
    case Kind::Integer: return c.kind == CTRL_NUMERIC && c.isInteger;
    case Kind::Ring: return c.kind == CTRL_RING;
    case Kind::IntegerValued:
      return (c.kind == CTRL_NUMERIC && c.isInteger) || c.kind == CTRL_RING ||
             c.kind == CTRL_TOGGLE || c.kind == CTRL_BINARY_SWITCH;
    default: return false;
  }
}

// The folder_ and driver_ members are built before SetUp runs, so the driver exists while the main
// panel loads. TearDown resets the UI runtime only.
class RegistryKt9m : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Register_KT9M_Callbacks();
    ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
  }
  void TearDown() override { ui::ResetRuntime(); }

  // Returns -1 if the tab page lookup does not fill handle. The test asserts the handle is
  // positive before comparing.
  int expectedHandle(Page page)
  {
    int handle = -1;
    switch (page) {
      case Page::Main: return gvPanel;
      case Page::Menu: return GetPanelMenuBar(gvPanel);
      case Page::P0: GetPanelHandleFromTabPage(gvPanel, 5, 0, &handle); break;
      case Page::P1: GetPanelHandleFromTabPage(gvPanel, 5, 1, &handle); break;
      case Page::P2: GetPanelHandleFromTabPage(gvPanel, 5, 2, &handle); break;
      case Page::Cali: GetPanelHandleFromTabPage(gvPanel, 5, 3, &handle); break;
    }
    return handle;
  }

  WorkFolder folder_;
  ui::HeadlessDriver driver_;
};

TEST_F(RegistryKt9m, EveryIndexNamesTheControlOfItsKind)
{
  int covered = 0;
  for (const Row& row : kTable) {
    for (std::size_t k = 0; k < row.ids.size(); k++) {
      const int index = row.first + static_cast<int>(k);
      SCOPED_TRACE("index " + std::to_string(index));
      // covered must equal each index in turn, so the rows of kTable have to run 0, 1, 2 and so on
      // without gaps or overlaps.
      ASSERT_EQ(index, covered) << "the expected table skips or repeats an index";
      covered++;
      int pair[2] = {0, 0};
      EXPECT_EQ(search_Handle_Ctrl(index, pair), 0);
      const int handle = expectedHandle(row.page);
      ASSERT_GT(handle, 0);
      EXPECT_EQ(pair[0], handle);
      EXPECT_EQ(pair[1], row.ids[k]);
      // A menu ID can belong to a menu or to an item. Menu matches a menu's ID, Item a
      // non-separator item, CheckItem a checkable item. The last item with a matching ID decides
      // found.
      if (row.page == Page::Menu) {
        const ui::MenuBar* bar = ui::FindMenuBar(pair[0]);
        ASSERT_NE(bar, nullptr);
        bool found = false;
        for (const ui::Menu& menu : bar->menus) {
          if (row.kind == Kind::Menu && menu.id == row.ids[k]) found = true;
          for (const ui::MenuItem& item : menu.items) {
            if (item.id != row.ids[k]) continue;
            if (row.kind == Kind::Item) found = !item.separator;
            if (row.kind == Kind::CheckItem) found = item.checkable;
          }
        }
        EXPECT_TRUE(found) << "no menu entry of the expected kind with ID " << row.ids[k];
      } else {
        const ui::Panel* panel = ui::FindPanel(pair[0]);
        ASSERT_NE(panel, nullptr);
        const ui::Control* control = panel->find(row.ids[k]);
        ASSERT_NE(control, nullptr) << "no control " << row.ids[k] << " on panel " << panel->name;
        EXPECT_TRUE(IsKind(*control, row.kind)) << "control " << row.ids[k] << " is of kind " << control->kind;
      }
    }
  }
  // 140 indices, 0 to 139. No popup and no Ctrl_Error.txt means no lookup failed, since a failed
  // lookup produces both, as the next test shows.
  EXPECT_EQ(covered, 140);
  EXPECT_TRUE(driver_.popups().empty());
  EXPECT_FALSE(folder_.exists("Ctrl_Error.txt"));
}

TEST_F(RegistryKt9m, IndexWithoutEntryWarnsOnceAndLeavesOnlyTheLastInTheFile)
{
  int pair[2] = {0, 0};
  // 140 is one past the last index in the table. The lookup returns -1 for both handle and control
  // ID, shows one popup, and writes the bare index to Ctrl_Error.txt.
  EXPECT_EQ(search_Handle_Ctrl(140, pair), 0);
  EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(pair[1], -1);
  ASSERT_EQ(driver_.popups().size(), 1u);
  EXPECT_EQ(driver_.popups()[0].title, "search_Handle_Ctrl() ");
  EXPECT_EQ(driver_.popups()[0].message, "unknown");
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "140");

  pair[0] = pair[1] = 0;
  // A second failure writes "-1" over the file's earlier content, so Ctrl_Error.txt holds only the
  // most recent failing index.
  search_Handle_Ctrl(-1, pair);
  EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(pair[1], -1);
  ASSERT_EQ(driver_.popups().size(), 2u);
  EXPECT_EQ(driver_.popups()[1].title, "search_Handle_Ctrl() ");
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "-1");
}

TEST_F(RegistryKt9m, GettersGiveZeroAfterAFailedLookup)
{
  // Put non-zero values where a wrong handle might read them.
  Set_int_Value(35, 7);
  // Index 35 is an integer and index 28 a real on page P0, both now non-zero. A getter that read
  // the wrong control would then return non-zero.
  Set_float_Value(28, 4.5f);
  const struct {
    const char* name;
    double (*get)();
  } getters[] = {
      {"Get_int_Value", [] { return double(Get_int_Value(140)); }},
      {"Get_Ring_Index", [] { return double(Get_Ring_Index(140)); }},
      {"Get_float_Value", [] { return double(Get_float_Value(140)); }},
      {"Get_double_Value", [] { return Get_double_Value(140); }},
      {"Get_Ctrl_Attribute", [] { return double(Get_Ctrl_Attribute(140, ATTR_DIMMED)); }},
      {"Get_Table_int_Value", [] { return double(Get_Table_int_Value(140, 1, 1)); }},
      {"Get_Table_float_Value", [] { return double(Get_Table_float_Value(140, 1, 1)); }},
      {"Get_Table_Ctrl_Cell_Attribute",
       [] { return double(Get_Table_Ctrl_Cell_Attribute(140, 1, 1, ATTR_TEXT_COLOR)); }},
  };
  for (const auto& getter : getters) {
    SCOPED_TRACE(getter.name);
    driver_.clearPopups();
    // Each getter must return 0 after a failed lookup and show exactly one popup. The popup list
    // is cleared before each one.
    EXPECT_EQ(getter.get(), 0.0);
    EXPECT_EQ(driver_.popups().size(), 1u);
  }
  char text[64] = "untouched";
  // The string getters leave the buffer as it was after a failed lookup. The file now holds -5,
  // the last index that failed.
  Get_String(140, text);
  EXPECT_STREQ(text, "untouched");
  Get_Ctrl_Attribute_TEXT(-5, ATTR_LABEL_TEXT, text);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "-5");
}

TEST_F(RegistryKt9m, SettersAfterAFailedLookupChangeNothing)
{
  int page1 = expectedHandle(Page::P0);
  double before = 0;
  // Control 27 on P0 sits behind index 28. Four setters aimed at index 140 must leave its value as
  // it was and show one popup each.
  GetCtrlVal(page1, 27, &before);
  Set_float_Value(140, 99.0f);
  Set_int_Value(140, 99);
  Set_String(140, "x");
  Set_Ctrl_Attribute(140, ATTR_VISIBLE, 0);
  double after = 0;
  GetCtrlVal(page1, 27, &after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(driver_.popups().size(), 4u);
}

// Index 61 is ring 30 on P1, and index 56 is ring 40 on the same page.
TEST_F(RegistryKt9m, UnitRingIsSetByItemValueAndInputTypeRingByPosition)
{
  const int page2 = expectedHandle(Page::P1);
  // Shift the unit items one place down, so that no unit code equals its item's position.
  ASSERT_EQ(InsertListItem(page2, 30, 0, "spare", 99), 0);
  int count = 0;
  ASSERT_EQ(GetNumListItems(page2, 30, &count), 0);
  ASSERT_GE(count, 3);
  int code = 0;
  GetValueFromIndex(page2, 30, count - 2, &code);
  ASSERT_NE(code, count - 2);
  SetCtrlIndex(page2, 30, 0);
  // Setting by value selects the item at count - 2. Get_Int_Value gives the value back, and
  // Get_Ring_Index gives the position.
  EXPECT_EQ(Set_int_Value(61, code), 0);
  int position = -1;
  GetCtrlIndex(page2, 30, &position);
  EXPECT_EQ(position, count - 2);
  EXPECT_EQ(Get_int_Value(61), code);
  EXPECT_EQ(Get_Ring_Index(61), count - 2);

  int types = 0;
  GetNumListItems(page2, 40, &types);
  ASSERT_GE(types, 3);
  // The input-type ring is set and read by position, so 2 is the third item whatever its value.
  EXPECT_EQ(Set_Ring_Index(56, 2), 0);
  GetCtrlIndex(page2, 40, &position);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(Get_Ring_Index(56), 2);
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(RegistryKt9m, RealValuesCrossInSingleAndDoublePrecision)
{
  const int page1 = expectedHandle(Page::P0);
  // Index 28 is control 27 on P0. A double 12.3 set on the control reads back as 12.3f through the
  // float getter and as 12.3 through the double getter.
  SetCtrlVal(page1, 27, 12.3);
  EXPECT_EQ(Get_float_Value(28), 12.3f);
  EXPECT_EQ(Get_double_Value(28), 12.3);

  // Index 29 is control 25 on P0. Both setters reach it, and the control shows exactly the value
  // that was set.
  Set_float_Value(29, 1.25f);
  double shown = 0;
  GetCtrlVal(page1, 25, &shown);
  EXPECT_EQ(shown, 1.25);
  Set_double_Value(29, -0.001);
  GetCtrlVal(page1, 25, &shown);
  EXPECT_EQ(shown, -0.001);
}

TEST_F(RegistryKt9m, TextsAndAttributesReachTheControl)
{
  // Index 1 is main-panel control 13, the first of the run 13, 10, 9, 8, 7. Index 5 is therefore
  // control 7, and index 4 is control 8, which stays undimmed.
  Set_String(1, "123.4");
  char text[256] = "";
  Get_String(1, text);
  EXPECT_STREQ(text, "123.4");
  GetCtrlVal(gvPanel, 13, text);
  EXPECT_STREQ(text, "123.4");

  Set_Ctrl_Attribute_TEXT(1, ATTR_LABEL_TEXT, "°C");
  Get_Ctrl_Attribute_TEXT(1, ATTR_LABEL_TEXT, text);
  EXPECT_STREQ(text, "°C");

  Set_Ctrl_Attribute(5, ATTR_DIMMED, 1);
  int dimmed = 0;
  GetCtrlAttribute(gvPanel, 7, ATTR_DIMMED, &dimmed);
  EXPECT_EQ(dimmed, 1);
  EXPECT_EQ(Get_Ctrl_Attribute(5, ATTR_DIMMED), 1);
  EXPECT_EQ(Get_Ctrl_Attribute(4, ATTR_DIMMED), 0);

  // Index 21 is main-panel control 22, a status text whose colour can be set and read back.
  Set_Ctrl_Attribute(21, ATTR_TEXT_COLOR, UI_RED);
  EXPECT_EQ(Get_Ctrl_Attribute(21, ATTR_TEXT_COLOR), UI_RED);
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(RegistryKt9m, MenuAccessorRenamesMenusAndItems)
{
  char name[256] = "";
  // Index 115 is the menu with ID 2, and index 129 the item with ID 16. The menu name is set to a
  // non-ASCII text to show it comes back unchanged.
  Set_Menubar_Attribute_TEXT(115, ATTR_MENU_NAME, "檔案");
  GetMenuBarAttribute(gvMenu, 2, ATTR_MENU_NAME, name);
  EXPECT_STREQ(name, "檔案");
  Set_Menubar_Attribute_TEXT(129, ATTR_ITEM_NAME, "V05");
  GetMenuBarAttribute(gvMenu, 16, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "V05");
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(RegistryKt9m, HandlesAreReadAtLookupTime)
{
  // The table holds where each handle lives, not its value: a panel loaded later is reached
  // through the same index. A small panel with a table stands in for the main panel here.
  std::filesystem::copy_file(std::filesystem::path(KT9M_TEST_DATA) / "table_panel.uir",
                             folder_.root() / "ui" / "table_panel.uir");
  const int tablePanel = LoadPanel(0, "../ui/table_panel.uir", 1);
  ASSERT_GT(tablePanel, 0) << GetUILastErrorText();
  const int mainPanel = gvPanel;
  gvPanel = tablePanel;  // index 0 now names control 3 of the table panel: the table
  // Row 0 has row 2 as the third argument and column 3 as the second, matching MakePoint(2, 3).
  // The read on the next lines uses the same order.
  Set_Table_int_Value(0, 2, 3, 42);
  Set_Table_float_Value(0, 1, 1, 2.5f);
  int cell = 0;
  GetTableCellVal(tablePanel, 3, MakePoint(2, 3), &cell);
  EXPECT_EQ(cell, 42);
  EXPECT_EQ(Get_Table_int_Value(0, 2, 3), 42);
  EXPECT_EQ(Get_Table_float_Value(0, 1, 1), 2.5f);
  Set_Table_Ctrl_Cell_Attribute(0, 2, 2, ATTR_TEXT_COLOR, UI_BLUE);
  EXPECT_EQ(Get_Table_Ctrl_Cell_Attribute(0, 2, 2, ATTR_TEXT_COLOR), UI_BLUE);
  // Restores the main panel so that later lookups reach it again.
  gvPanel = mainPanel;
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(RegistryKt9m, CloseBoxDiscardsThePanelAndEndsTheLoop)
{
  const int panel = gvPanel;
  // Closing the main panel ends the event loop with code 0 and discards the panel.
  driver_.close(panel);
  EXPECT_TRUE(driver_.quitRequested());
  EXPECT_EQ(driver_.quitCode(), 0);
  EXPECT_EQ(ui::FindPanel(panel), nullptr);
}

TEST(RegistryKt9mLoad, MissingPanelFileIsReportedWithItsName)
{
  // Load_Main_Panel must fail here, and the error text must name KT9M.uir. This test has no
  // fixture, so it resets the UI runtime itself at the end.
  WorkFolder folder(false);
  ui::HeadlessDriver driver;
  EXPECT_LT(Load_Main_Panel(), 0);
  EXPECT_NE(std::string(GetUILastErrorText()).find("KT9M.uir"), std::string::npos)
      << GetUILastErrorText();
  ui::ResetRuntime();
}

}  // namespace
