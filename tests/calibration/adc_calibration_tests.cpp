// The calibration page's upper section against the simulator: ADC-read ticks, the type and DP
// rings, the calibration buttons and their writes, and how the page's polling stops and resumes.
#include <algorithm>
#include <regex>

#include "cali_fixture.h"

namespace cali_test {
namespace {

class AdcCalibration : public CaliTest {
 protected:
  // The technician confirms each calibration write unless a test says otherwise.
  void SetUp() override {
    CaliTest::SetUp();
    d().answerQuestions(true);
  }
  void AdcOn() { d().setState(gvCali, kAdcToggle, 1); }
  void AdcOff() { d().setState(gvCali, kAdcToggle, 0); }
  // L and H of channel k sit side by side from kButtonL1, so Button(2, 1) is 72 + 2·1 + 1 = 75,
  // channel 2's H button; `high` must be 0 or 1.
  int Button(int k, int high) { return kButtonL1 + 2 * (k - 1) + high; }

  // Data lines of the ADC-count record files, time stamps checked and cut off.
  std::vector<std::string> AdcLines() {
    std::vector<std::string> lines;
    const fs::path dir = root_ / "ADC Record";
    // With no record folder nothing has been recorded yet, so the answer is an empty list rather
    // than a failure.
    if (!fs::exists(dir)) return lines;
    // Every file in the folder is read, so the lines of all record files land in one list, in the
    // order the directory iterator gives them.
    for (const auto& e : fs::directory_iterator(dir)) {
      std::istringstream in(ReadFile(e.path()));
      std::string line;
      std::getline(in, line);  // title
      while (std::getline(in, line)) {
        // Each data line must begin with an hh:mm:ss stamp and a tab. These nine characters are
        // then dropped, so the tests compare only the recorded values.
        EXPECT_TRUE(std::regex_match(line.substr(0, 9), std::regex(R"(\d\d:\d\d:\d\d\t)"))) << line;
        lines.push_back(line.substr(9));
      }
    }
    return lines;
  }
};

TEST_F(AdcCalibration, ATickShowsPvsRingsAndCountsAndRecordsThem) {
  // Channel 1 becomes type 4 at DP 1, channel 2 type 5 at DP 2, and channel 3 type 1 at DP 0.
  // Channels 4 and 5 keep the instrument's own settings, which the expectations below show as type
  // 1 at DP 1.
  SetChannel(1, 4, 1);
  SetChannel(2, 5, 2);
  SetChannel(3, 1, 0);
  instrument().PinPv(1, 253);
  instrument().PinPv(2, 1234);
  // Channel 4 reports an open input instead of a value, which the page shows as OPEN in red.
  instrument().SetSpecial(4, sim::Special::kOpen);
  instrument().PinPv(5, -7);
  // Count 0 is pinned at 0xFFFE, which the page shows unsigned as 65534 and the record file writes
  // signed as -2.
  instrument().PinAdcCount(0, 0xFFFE);
  // The live counts hold still, so what is shown can be held against the instrument afterwards.
  instrument().SetClock([] { return 30.0; });
  // This turns on the record file, so the tick below writes one line into the ADC Record folder.
  gvlog_ADC_On = 1;

  AdcOn();
  EXPECT_EQ(Enabled(kAdcTimer), 1);
  const size_t before = log().Size();
  Poll();
  // One tick reads in this order: DP, PV and type, each starting at channel 1's register, and then
  // the ADC counts from kAdc0.
  EXPECT_EQ(ReadsSince(before), (std::vector<int>{kDp1, kPv1, kType1, kAdc0}));
  EXPECT_EQ(Text(kStatus), "Reading");
  EXPECT_EQ(Colour(kStatus), UI_BLUE);

  // 253 at DP 1 shows 25.3, 1234 at DP 2 shows 12.34 and -7 at DP 1 shows -0.7. Channel 3's text
  // is left empty because it is not checked.
  const char* texts[5] = {"25.3", "12.34", "", "OPEN", "-0.7"};
  const int colours[5] = {UI_GREEN, UI_GREEN, UI_GREEN, UI_RED, UI_GREEN};
  const int types[5] = {4, 5, 1, 1, 1}, dps[5] = {1, 2, 0, 1, 1};
  for (int k = 0; k < 5; k++) {
    SCOPED_TRACE(k + 1);
    if (k != 2) {
      EXPECT_EQ(Text(kPvIds[k]), texts[k]);  // channel 3 moves with the simulated input
    }
    EXPECT_EQ(Colour(kPvIds[k]), colours[k]);
    EXPECT_EQ(RingIndex(kTypeRings[k]), types[k]);
    EXPECT_EQ(RingIndex(kDpRings[k]), dps[k]);
  }
  // Shown unsigned, recorded signed.
  EXPECT_EQ(IntVal(kAdcCount1), 65534);
  EXPECT_EQ(IntVal(kAdcCount1 + 6), 65535) << "an open input's count";
  // The other nine counts are not pinned. The held clock keeps them equal to what the instrument
  // returns when it is read afterwards.
  for (int i = 1; i < 10; i++) EXPECT_EQ(IntVal(kAdcCount1 + i), instrument().Read(static_cast<uint16_t>(kAdc0 + i))) << i;
  const auto lines = AdcLines();
  ASSERT_EQ(lines.size(), 1u);
  // The recorded line starts with count 0 as -2 and holds the open input's 65535 as -1. It ends
  // with the tick's result, OK, followed by a tab.
  EXPECT_EQ(lines[0].substr(0, 3), "-2\t");
  EXPECT_NE(lines[0].find("\t-1\t"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "OK\t");
  // Writing the record must leave the working directory at the program's bin folder.
  EXPECT_EQ(fs::current_path(), root_ / "bin");
}

TEST_F(AdcCalibration, AnyFailedReadOfATickShowsErrorAndRecordsNg) {
  struct Case {
    const char* what;
    uint16_t failing;
  };
  // There is one case per read of the tick, and each case refuses that read in turn.
  const Case cases[] = {{"DP", kDp1}, {"PV", kPv1}, {"type", kType1}, {"ADC counts", kAdc0}};
  gvlog_ADC_On = 1;
  AdcOn();
  Poll();
  // This count comes from the good tick and is held against the page after each failed tick.
  const int goodCount = IntVal(kAdcCount1 + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // kRefused answers with a Modbus exception of code 2. Function code 3 limits it to reads at
    // that address, and the good tick expected below shows it does not outlast this tick.
    faults().OnAddress(kRefused, c.failing, 3, 1);
    const size_t before = log().Size();
    Poll();
    EXPECT_EQ(Text(kStatus), "Error");
    EXPECT_EQ(Colour(kStatus), UI_RED);
    const auto reads = ReadsSince(before);
    // The three channel reads are all asked for; the counts only after they succeeded.
    EXPECT_EQ(std::vector<int>(reads.begin(), reads.begin() + 3), (std::vector<int>{kDp1, kPv1, kType1}));
    // A refused channel read still lets the other two go out but skips the counts, which leaves
    // three reads. Only a refused counts read makes a fourth.
    EXPECT_EQ(reads.size(), c.failing == kAdc0 ? 4u : 3u);
    EXPECT_EQ(IntVal(kAdcCount1 + 1), goodCount) << "the last good values stay";
    const auto lines = AdcLines();
    ASSERT_FALSE(lines.empty());
    // A failed tick is still recorded, with NG in place of OK at the end of the line.
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "NG\t");
    Poll();
    EXPECT_EQ(Text(kStatus), "Reading") << "there is no failure counter: the next good tick shows at once";
  }
}

TEST_F(AdcCalibration, TheToggleDimsAndResetsTheButtons) {
  for (int k = 1; k <= 5; k++)
    for (int h = 0; h <= 1; h++) EXPECT_EQ(Attr(Button(k, h), ATTR_DIMMED), 1) << "dimmed at load";
  AdcOn();
  Poll();
  // The highlight and the message are set by hand so that switching reading off can be seen to
  // reset them.
  SetCtrlAttribute(gvCali, Button(3, 1), ATTR_CMD_BUTTON_COLOR, UI_HIGHLIGHT);
  SetCtrlVal(gvCali, kMessage1 + 2, "H OK");
  AdcOff();
  EXPECT_EQ(Enabled(kAdcTimer), 0);
  EXPECT_EQ(Text(kStatus), "---");
  EXPECT_EQ(Colour(kStatus), UI_BLACK);
  for (int k = 1; k <= 5; k++) {
    SCOPED_TRACE(k);
    for (int h = 0; h <= 1; h++) {
      EXPECT_EQ(Attr(Button(k, h), ATTR_DIMMED), 1);
      EXPECT_EQ(Attr(Button(k, h), ATTR_CMD_BUTTON_COLOR), UI_NEUTRAL);
    }
    EXPECT_EQ(Text(kMessage1 + k - 1), "---");
  }
  const size_t before = log().Size();
  // Channel 1's L button is still dimmed here, and the reading timer is stopped.
  d().press(gvCali, Button(1, 0));
  Poll();
  EXPECT_EQ(log().Size(), before) << "a dimmed button and a stopped timer send nothing";
  AdcOn();
  // Switching reading on again undims the buttons; only the L buttons are checked.
  for (int k = 1; k <= 5; k++) EXPECT_EQ(Attr(Button(k, 0), ATTR_DIMMED), 0);
}

TEST_F(AdcCalibration, TheLButtonOfChannel2WritesTheType4LowValue) {
  SetChannel(2, 4, 1);
  AdcOn();
  Poll();
  ASSERT_EQ(RingIndex(kTypeRings[1]), 4);
  // Typed at the input's precision of 2 digits, 4.0 becomes 400. That is channel 2's type 4 low
  // value at 0x1815, per the register table further down.
  d().typeNumber(gvCali, kValueT4Low, 4.0);
  d().press(gvCali, Button(2, 0));
  EXPECT_EQ(Text(kMessage1 + 1), "L");
  EXPECT_EQ(Colour(kMessage1 + 1), UI_BLUE);
  EXPECT_EQ(Attr(Button(2, 0), ATTR_CMD_BUTTON_COLOR), UI_HIGHLIGHT);
  // The press pauses the ADC timer, so no read can come between the request and its write.
  EXPECT_EQ(Enabled(kAdcTimer), 0) << "no read between the request and its write";
  EXPECT_TRUE(Writes().empty()) << "the write waits for the calibration write timer";
  // The one-shot write timer fires in this step: the write goes out, the message turns to L OK in
  // green and reading restarts.
  Short();
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x1815, 400}}));
  EXPECT_EQ(Text(kMessage1 + 1), "L OK");
  EXPECT_EQ(Colour(kMessage1 + 1), UI_GREEN);
  EXPECT_EQ(Enabled(kWriteTimer), 0) << "one write per request";
  EXPECT_EQ(Enabled(kAdcTimer), 1) << "reading resumes";
  // A second step confirms that the write timer switched itself off after one write.
  Short();
  EXPECT_EQ(Writes().size(), 1u);

  // The input's own precision scales it: at 0 digits 4.7 is 5.
  SetCtrlAttribute(gvCali, kValueT4Low, ATTR_PRECISION, 0);
  // SetCtrlVal puts the value in without typing it, and the press still scales it by the precision
  // set just above.
  SetCtrlVal(gvCali, kValueT4Low, 4.7);
  d().press(gvCali, Button(2, 0));
  Short();
  EXPECT_EQ(Writes().back(), (Write{0x1815, 5}));
  EXPECT_EQ(instrument().Read(0x1815), 5);
}

// A calibration point changes how the instrument reads the channel from then on: each press asks
// first, naming the channel, the point, the reference and the counts the instrument reads now;
// two equal points are refused with the reason, and nothing is written without a yes.
TEST_F(AdcCalibration, EachCalibrationWriteAsksFirstAndEqualPointsAreRefused) {
  SetChannel(2, 4, 1);
  // AD0 and AD1 of channel 2 are count indices 2 and 3, so channel k's counts sit at 2(k-1) and
  // 2(k-1)+1. Both appear in the question text.
  instrument().PinAdcCount(2, 1234);  // channel 2 AD0
  instrument().PinAdcCount(3, 40000);  // channel 2 AD1
  AdcOn();
  Poll();
  // Each case sets both type 4 references, the language and the answer, then presses L or H of
  // channel 2. It states the single popup it expects and the writes that follow.
  struct Case {
    const char* what;
    int lang;
    double low, high;  // the type 4 reference values
    int button;        // 0 L, 1 H
    bool yes;
    const char* question;  // "" when no question may be asked
    const char* refusal;   // "" when nothing is refused
    std::vector<Write> writes;
  } cases[] = {
      {"untouched references: both 0.00", 0, 0.0, 0.0, 0, true, "",
       "Not written: the low and high reference values of input type 4 are both 0.00.\nThe two calibration points of "
       "channel 2 must differ: set both reference values, then press L or H again.",
       {}},
      {"H equal to L", 0, 4.0, 4.0, 1, true, "",
       "Not written: the low and high reference values of input type 4 are both 4.00.\nThe two calibration points of "
       "channel 2 must differ: set both reference values, then press L or H again.",
       {}},
      {"the question answered no", 0, 4.0, 20.0, 0, false,
       "Write the low calibration point (L) of channel 2, input type 4?\nReference value: 4.00\nADC counts now: AD0 "
       "1234, AD1 40000\nThe instrument's calibration of this channel changes at once.",
       "", {}},
      {"the question answered yes", 0, 4.0, 20.0, 1, true,
       "Write the high calibration point (H) of channel 2, input type 4?\nReference value: 20.00\nADC counts now: AD0 "
       "1234, AD1 40000\nThe instrument's calibration of this channel changes at once.",
       "", {{0x1816, 2000}}},
      {"in Traditional Chinese", 1, 4.0, 20.0, 0, true,
       "寫入通道 2、輸入類型 4 的低點校正 (L)？\n參考值：4.00\n目前 ADC 計數：AD0 1234、AD1 40000\n儀器此通道的校正將立即改變。", "",
       {{0x1815, 400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The language global chooses the popup text; 1 gives the Traditional Chinese wording.
    gvLang = c.lang;
    SetCtrlVal(gvCali, kValueT4Low, c.low);
    SetCtrlVal(gvCali, kValueT4High, c.high);
    const size_t before = Writes().size();
    // Popups from earlier cases are cleared, so exactly one is expected from this press.
    d().clearPopups();
    d().answerQuestions(c.yes);
    d().press(gvCali, Button(2, c.button));
    ASSERT_EQ(d().popups().size(), 1u);
    const auto& popup = d().popups()[0];
    // A question is a yes/no popup, while a refusal is a plain message; the two equal-point cases
    // refuse without asking.
    EXPECT_EQ(popup.question, *c.question != '\0');
    EXPECT_EQ(popup.message, *c.question != '\0' ? c.question : c.refusal);
    const bool writes = !c.writes.empty();
    // The message shows L or H only while a write waits; a refusal or a no leaves it at ---.
    EXPECT_EQ(Text(kMessage1 + 1), writes ? (c.button ? "H" : "L") : "---");
    EXPECT_EQ(Enabled(kAdcTimer), writes ? 0 : 1) << "reading goes on when nothing is to be written";
    // The write timer gets its chance even in cases that write nothing, to show that nothing was
    // queued.
    Short();
    const std::vector<Write> all = Writes();
    // Only the writes this case added are compared, counting from the size taken before the press.
    EXPECT_EQ(std::vector<Write>(all.begin() + static_cast<long>(before), all.end()), c.writes);
  }
  gvLang = 0;
}

TEST_F(AdcCalibration, EveryChannelTypeAndButtonLandsOnItsRegister) {
  // Reference values, one per input, scaled by their panel precision (2 for type 4, else 1).
  struct Input {
    int type;
    int high;
    int ctrl;
    double value;
    int scaled;
  };
  // Values scale by their precision: 1.23 at 2 digits is 123, -4.56 is -456, and 3276.7 at 1 digit
  // is 32767, the largest signed 16-bit value.
  const Input inputs[] = {
      {4, 0, kValueT4Low, 1.23, 123}, {4, 1, kValueT4High, -4.56, -456}, {1, 0, kValueT1Low, 7.8, 78},
      {1, 1, kValueT1High, 91.2, 912}, {5, 0, kValueT5Low, -2.2, -22},   {5, 1, kValueT5High, 3276.7, 32767},
  };
  // The instrument's calibration point registers, channel by channel: type 4 low/high, type 1
  // low/high, type 5 low/high.
  const int registers[5][6] = {
      {0x180D, 0x180E, 0x1811, 0x1812, 0x1813, 0x1814}, {0x1815, 0x1816, 0x1819, 0x181A, 0x181B, 0x181C},
      {0x181D, 0x181E, 0x1821, 0x1822, 0x1823, 0x1824}, {0x1825, 0x1826, 0x1829, 0x182A, 0x182B, 0x182C},
      {0x182D, 0x182E, 0x1831, 0x1832, 0x1833, 0x1834},
  };
  // The values are typed once. The six inputs are shared by all five channels, so every channel's
  // press uses the same references.
  for (const Input& in : inputs) d().typeNumber(gvCali, in.ctrl, in.value);
  AdcOn();
  for (int k = 1; k <= 5; k++) {
    for (int i = 0; i < 6; i++) {
      const Input& in = inputs[i];
      SCOPED_TRACE(testing::Message() << "channel " << k << " type " << in.type << (in.high ? " H" : " L"));
      SetCtrlIndex(gvCali, kTypeRings[k - 1], in.type);
      // The ring and the instrument are given the same type, so the press acts on that type for
      // this channel.
      instrument().Poke(static_cast<uint16_t>(kType1 + k - 1), static_cast<uint16_t>(in.type));
      d().press(gvCali, Button(k, in.high));
      Short();
      // Negative values go out as 16-bit two's complement: -456 & 0xFFFF is 65080.
      const Write expected{registers[k - 1][i], in.scaled & 0xFFFF};
      ASSERT_FALSE(Writes().empty());
      EXPECT_EQ(Writes().back(), expected);
      EXPECT_EQ(instrument().Read(static_cast<uint16_t>(expected.address)), expected.value);
      EXPECT_EQ(Text(kMessage1 + k - 1), in.high ? "H OK" : "L OK");
    }
  }
  // Five channels times six type-and-side inputs, one write per press, make 30.
  EXPECT_EQ(Writes().size(), 30u);
}

TEST_F(AdcCalibration, RejectedTypesPauseReadingAndWriteNothing) {
  // Types 0, 2, 3 and 6 are each picked on channel 1's ring and rejected; type 5 further down is
  // accepted.
  for (int type : {0, 2, 3, 6}) {
    SCOPED_TRACE(type);
    AdcOn();
    Poll();
    d().selectIndex(gvCali, kTypeRings[0], type);
    // A rejected type marks the ring red, yet the global still takes the chosen type.
    EXPECT_EQ(Attr(kTypeRings[0], ATTR_FRAME_COLOR), UI_RED);
    EXPECT_EQ(gvCali_type, type);
    EXPECT_EQ(Enabled(kAdcTimer), 0);
    EXPECT_EQ(IntVal(kAdcToggle), 1) << "the toggle keeps its state";
    // The main panel's parameter timer stays off, so the rejected type is never queued for
    // writing.
    EXPECT_EQ(Attr(kParasTimer, ATTR_ENABLED, gvPanel), 0) << "nothing is staged";
    // A calibration request on that channel is refused the same way; its message keeps its text.
    d().press(gvCali, Button(1, 1));
    EXPECT_EQ(Text(kMessage1), "---");
    const size_t before = log().Size();
    // Three seconds span three polling ticks, and none of them may send a request.
    d().advance(3.0);
    EXPECT_EQ(log().Size(), before) << "paused: nothing read, nothing written";
    // Reading is switched off so that the next case starts it afresh.
    AdcOff();
  }
  EXPECT_TRUE(Writes().empty());

  // A valid type clears the mark, is written through the parameter timer and restarts reading.
  AdcOn();
  // Index 0 first marks the ring red, so the valid 5 that follows must clear that mark.
  d().selectIndex(gvCali, kTypeRings[0], 0);
  d().selectIndex(gvCali, kTypeRings[0], 5);
  EXPECT_EQ(Attr(kTypeRings[0], ATTR_FRAME_COLOR), UI_NEUTRAL);
  // The main panel's parameter status turns blue while the type write is staged.
  EXPECT_EQ(Attr(kParasStatus, ATTR_TEXT_COLOR, gvPanel), UI_BLUE);
  Short();
  EXPECT_EQ(Writes(), (std::vector<Write>{{kType1, 5}}));
  std::string status;
  GetCtrlVal(gvPanel, kParasStatus, &status);
  EXPECT_EQ(status, "Write OK: TYPE 1 = 5 LINEAR");
  EXPECT_EQ(Enabled(kAdcTimer), 1);
  const size_t before = log().Size();
  Poll();
  // The restarted tick ends with the counts read, and its type read leaves the ring at 5.
  EXPECT_EQ(ReadsSince(before).back(), kAdc0);
  EXPECT_EQ(RingIndex(kTypeRings[0]), 5);
}

TEST_F(AdcCalibration, DpRingWarnsForTemperatureTypesAndWritesAlways) {
  struct Case {
    int type;
    int dp;
    int frame;
  };
  // Red appears for type 3 at DP 2 and for type 4 at DP 3. Type 3 at DP 1, type 5 at DP 3 and type
  // 6 at DP 2 stay neutral, and all five cases are written.
  const Case cases[] = {{3, 2, UI_RED}, {3, 1, UI_NEUTRAL}, {4, 3, UI_RED}, {5, 3, UI_NEUTRAL}, {6, 2, UI_NEUTRAL}};
  AdcOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " DP " << c.dp);
    SetChannel(2, c.type, 0);
    // The tick brings channel 2's type to its ring, so the DP choice is judged against that type.
    Poll();
    SetCtrlAttribute(gvCali, Button(2, 0), ATTR_CMD_BUTTON_COLOR, UI_HIGHLIGHT);
    d().selectIndex(gvCali, kDpRings[1], c.dp);
    EXPECT_EQ(Attr(kDpRings[1], ATTR_FRAME_COLOR), c.frame);
    EXPECT_EQ(Attr(Button(2, 0), ATTR_CMD_BUTTON_COLOR), UI_NEUTRAL) << "a DP change resets the highlight";
    // The DP change pauses reading until its write has been sent.
    EXPECT_EQ(Enabled(kAdcTimer), 0);
    Short();
    // kDp1 + 1 is channel 2's DP register, and even a DP marked red is written.
    EXPECT_EQ(Writes().back(), (Write{kDp1 + 1, c.dp}));
    EXPECT_EQ(Enabled(kAdcTimer), 1);
  }
}

TEST_F(AdcCalibration, AFailedWriteShowsErrAndKeepsTheHighlight) {
  SetChannel(4, 1, 1);
  AdcOn();
  Poll();
  d().typeNumber(gvCali, kValueT1High, 50.0);
  // This refuses the write (function 6) to 0x182A, channel 4's type 1 high point, so the first
  // press fails.
  faults().OnAddress(kRefused, 0x182A, 6, 1);
  d().press(gvCali, Button(4, 1));
  Short();
  EXPECT_EQ(Text(kMessage1 + 3), "H Err");
  EXPECT_EQ(Colour(kMessage1 + 3), UI_RED);
  EXPECT_EQ(Attr(Button(4, 1), ATTR_CMD_BUTTON_COLOR), UI_HIGHLIGHT);
  // Reading resumes after a failed write just as it does after a good one.
  EXPECT_EQ(Enabled(kAdcTimer), 1);
  Short();
  EXPECT_EQ(Text(kMessage1 + 3), "H Err") << "nothing is retried";
  // Pressed again, the highlighted button stays highlighted and the write goes through.
  d().press(gvCali, Button(4, 1));
  EXPECT_EQ(Attr(Button(4, 1), ATTR_CMD_BUTTON_COLOR), UI_HIGHLIGHT);
  Short();
  EXPECT_EQ(Text(kMessage1 + 3), "H OK");
  // 50.0 at a precision of one digit is 500.
  EXPECT_EQ(instrument().Read(0x182A), 500);
}

TEST_F(AdcCalibration, AValueNoRegisterHoldsIsNeverSent) {
  // Channel 1 is set to type 4 and channel 3 to type 5, so their presses use kValueT4Low and
  // kValueT5High.
  SetChannel(1, 4, 1);
  SetChannel(3, 5, 1);
  AdcOn();
  Poll();
  struct Case {
    int channel;
    int ctrl;
    int high;
    double value;
  };
  // 400.00 at two digits is 40000, -3276.9 at one digit is -32769: both beyond a signed register.
  const Case cases[] = {{1, kValueT4Low, 0, 400.0}, {3, kValueT5High, 1, -3276.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    d().typeNumber(gvCali, c.ctrl, c.value);
    d().press(gvCali, Button(c.channel, c.high));
    Short();
    // The scaled value fails before anything is sent, and the message shows Err in red.
    EXPECT_EQ(Text(kMessage1 + c.channel - 1), c.high ? "H Err" : "L Err");
    EXPECT_EQ(Colour(kMessage1 + c.channel - 1), UI_RED);
  }
  EXPECT_TRUE(Writes().empty());
}

TEST_F(AdcCalibration, ReadingAndTheTrTogglesStopEachOther) {
  AdcOn();
  Poll();
  // Switching manual Tr reading on switches ADC reading off, which clears its toggle and its
  // status.
  d().setState(gvCali, kTrToggle, 1);
  EXPECT_EQ(Enabled(kAdcTimer), 0);
  EXPECT_EQ(IntVal(kAdcToggle), 0);
  EXPECT_EQ(Text(kStatus), "---");
  EXPECT_EQ(Colour(kStatus), UI_BLACK);
  EXPECT_EQ(Enabled(kTrTimer), 1);
  Poll();
  EXPECT_EQ(Text(kTrStatus), "OK");

  // It works the other way too: ADC reading on stops the Tr timer and resets the Tr status.
  AdcOn();
  EXPECT_EQ(Enabled(kTrTimer), 0);
  EXPECT_EQ(IntVal(kTrToggle), 0);
  EXPECT_EQ(Text(kTrStatus), "---");
  EXPECT_EQ(Colour(kTrStatus), UI_BLACK);

  // In automatic mode the automatic toggle stops reading the same way, and turning reading on
  // stops the automatic timer.
  d().setState(gvCali, kTrSwitch, 1);
  d().setState(gvCali, kAutoToggle, 1);
  EXPECT_EQ(IntVal(kAdcToggle), 0);
  AdcOn();
  EXPECT_EQ(Enabled(kAutoTimer), 0);
  EXPECT_EQ(IntVal(kAutoToggle), 0);

  // Reading paused by a pending write still counts: the write's end must not restart it beside
  // the Tr timer.
  SetChannel(1, 5, 1);
  // A DP change pauses reading while its write waits, with the ADC toggle still on.
  d().selectIndex(gvCali, kDpRings[0], 2);
  ASSERT_EQ(Enabled(kAdcTimer), 0);
  d().setState(gvCali, kAutoToggle, 1);
  EXPECT_EQ(IntVal(kAdcToggle), 0);
  Short();
  EXPECT_EQ(Writes().back(), (Write{kDp1, 2}));
  // The finished write leaves the ADC timer off because its toggle was cleared, so only the
  // automatic timer runs.
  EXPECT_EQ(Enabled(kAdcTimer), 0);
  EXPECT_EQ(Enabled(kAutoTimer), 1);
}

TEST_F(AdcCalibration, LeavingThePageStopsItsRunningTimers) {
  AdcOn();
  Poll();
  // Tab 0 leaves the calibration page (tab 3), which stops ADC reading and resets its status.
  d().selectTab(gvPanel, kTab, 0);
  EXPECT_EQ(Enabled(kAdcTimer), 0);
  EXPECT_EQ(IntVal(kAdcToggle), 0);
  EXPECT_EQ(Text(kStatus), "---");
  size_t before = log().Size();
  d().advance(3.0);
  EXPECT_EQ(log().Size(), before);

  // Each Tr timer in turn, manual (0) and then automatic (1), is started and then left by moving
  // to tab 1.
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    d().selectTab(gvPanel, kTab, 3);
    d().setState(gvCali, kTrSwitch, automatic);
    const int toggle = automatic ? kAutoToggle : kTrToggle;
    d().setState(gvCali, toggle, 1);
    before = log().Size();
    Poll();
    EXPECT_GT(log().Size(), before);
    EXPECT_EQ(Text(kTrStatus), "OK");
    d().selectTab(gvPanel, kTab, 1);
    EXPECT_EQ(IntVal(toggle), 0);
    EXPECT_EQ(Text(kTrStatus), "---");
    before = log().Size();
    d().advance(3.0);
    EXPECT_EQ(log().Size(), before);
  }
  // And the monitor stays off on the calibration page.
  d().selectTab(gvPanel, kTab, 3);
  // The main panel's monitor toggle is dimmed while this page is showing.
  EXPECT_EQ(Attr(kMonitorToggle, ATTR_DIMMED, gvPanel), 1);
  AdcOn();
  // F3 does not start the monitor timer, while ADC reading goes on.
  d().pressKey(gvPanel, KEY_F3);
  Poll();
  EXPECT_EQ(Attr(kMonitorTimer, ATTR_ENABLED, gvPanel), 0) << "F3 cannot start it either";
  EXPECT_EQ(Text(kStatus), "Reading");
}

}  // namespace
}  // namespace cali_test
