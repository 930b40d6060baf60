// The live PV monitor on the real main panel, headless, polling the simulator through a real
// pseudo-terminal: the requests of a tick, texts, colours, labels, indicators, the failure
// counter, the toggle, and the record lines a tick hands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "monitor.h"
#include "configurator_fixture.h"
#include "rs232.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

// Controls by (page, ID) as the panel file has them, independent of the program's registry.
constexpr int kPvIds[5] = {13, 10, 9, 8, 7};
constexpr int kWord0LedIds[2] = {30, 29};
constexpr int kWord1LedIds[10] = {39, 37, 35, 33, 31, 40, 38, 36, 34, 32};
constexpr int kToggleId = 6, kTimerId = 23, kStatusId = 22;
constexpr int kChannelCountId = 3;  // on page 0

// Registers of the instrument.
constexpr uint16_t kPv1 = 1, kAl1Sp1 = 11, kAl2Sp1 = 16, kChannelCountReg = 28, kUnit1 = 39, kDp1 = 44;
constexpr uint16_t kAlarm0 = 0x1005, kAlarm1 = 0x1006, kAdc0 = 0x1800, kIdent = 0x1F00;

struct Read {
  uint16_t address;
  uint16_t count;
  bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << "0x" << std::hex << r.address << std::dec << " x " << r.count;
}

const sim::Fault kRefused{sim::FaultKind::kException, 2};

class MonitorTest : public kt9m_test::ConfiguratorTest {
 protected:
  void SetUp() override {
    ConfiguratorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.5));
    SetChannelCount(5);
    SetDps({0, 0, 0, 0, 0});
  }

  void SetChannelCount(double n) { SetCtrlVal(gvPage1, kChannelCountId, n); }
  void SetDps(const std::vector<int>& dps) {
    for (int k = 0; k < 5; k++) instrument().Poke(kDp1 + k, static_cast<uint16_t>(dps[k]));
  }
  void PinPvs(const std::vector<int>& raws) {
    for (int k = 0; k < 5; k++) instrument().PinPv(k + 1, static_cast<int16_t>(raws[k]));
  }
  void SetUnits(const std::vector<int>& units) {
    for (int k = 0; k < 5; k++) instrument().Poke(kUnit1 + k, static_cast<uint16_t>(units[k]));
  }

  void SwitchOn() { driver_->setState(gvPanel, kToggleId, 1); }
  void SwitchOff() { driver_->setState(gvPanel, kToggleId, 0); }
  // One tick of the monitor timer (its interval is one second) and the requests it made.
  std::vector<Read> Tick() {
    const size_t before = log().Size();
    driver_->advance(1.0);
    std::vector<Read> reads;
    const auto entries = log().Entries();
    for (size_t i = before; i < entries.size(); i++) {
      const auto& r = entries[i].request;
      EXPECT_TRUE(r.has_value());
      if (!r) continue;
      EXPECT_EQ(r->function, 3);
      EXPECT_EQ(r->id, 1);
      reads.push_back({r->address, r->value});
    }
    return reads;
  }

  std::string Text(int panel, int id) {
    std::string s;
    GetCtrlVal(panel, id, &s);
    return s;
  }
  int Colour(int panel, int id) {
    int v = -1;
    GetCtrlAttribute(panel, id, ATTR_TEXT_COLOR, &v);
    return v;
  }
  std::string Label(int id) {
    char text[256] = "";
    GetCtrlAttribute(gvPanel, id, ATTR_LABEL_TEXT, text);
    return text;
  }
  int Led(int id) {
    int v = -1;
    GetCtrlVal(gvPanel, id, &v);
    return v;
  }
  std::string Status() { return Text(gvPanel, kStatusId); }
  // The documented part of a status text, before the reason that may follow it ("Read Error: no
  // reply from device 1 ...").
  std::string Documented() {
    const std::string s = Status();
    const size_t at = std::min(s.find(": "), s.find("\xEF\xBC\x9A"));
    return at == std::string::npos ? s : s.substr(0, at);
  }
  int StatusColour() { return Colour(gvPanel, kStatusId); }
  int TimerEnabled() {
    int v = -1;
    GetCtrlAttribute(gvPanel, kTimerId, ATTR_ENABLED, &v);
    return v;
  }

  // The data lines of every record file in a record folder, time stamps checked and cut off.
  std::vector<std::string> RecordLines(const char* folder, const std::string& title) {
    std::vector<std::string> lines;
    const fs::path dir = root_ / folder;
    if (!fs::exists(dir)) return lines;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string text = ss.str();
      EXPECT_EQ(text.substr(0, title.size()), title) << f;
      std::istringstream rest(text.substr(title.size()));
      for (std::string line; std::getline(rest, line);) {
        EXPECT_TRUE(std::regex_match(line.substr(0, 9), std::regex(R"(\d\d:\d\d:\d\d\t)"))) << line;
        lines.push_back(line.substr(9));
      }
    }
    return lines;
  }
  std::vector<std::string> PvLines() { return RecordLines("Record", "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n"); }
  std::vector<std::string> AdcLines() {
    return RecordLines("ADC Record",
                       "TIME\tAD 0 CH1\tAD 1 CH1\tAD 0 CH2\tAD 1 CH2\tAD 0 CH3\tAD 1 CH3\tAD 0 CH4\tAD 1 CH4\tAD 0 "
                       "CH5\tAD 1 CH5\t\n");
  }
};

const std::vector<Read> kPlainTick = {{kIdent, 1}, {kDp1, 5}, {kPv1, 5}, {kUnit1, 5}, {kAlarm0, 2}};
const std::vector<Read> kAdcTick = {{kIdent, 1}, {kDp1, 5}, {kPv1, 5}, {kAdc0, 10}, {kUnit1, 5}, {kAlarm0, 2}};

TEST_F(MonitorTest, ATickReadsItsBlocksInOrder) {
  EXPECT_TRUE(Tick().empty()) << "the monitor is off until its toggle is switched on";
  SwitchOn();
  EXPECT_EQ(TimerEnabled(), 1);
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Status(), "Reading");
  EXPECT_EQ(StatusColour(), UI_BLUE);
  EXPECT_FALSE(fs::exists(root_ / "Record")) << "nothing is recorded while recording is off";
  EXPECT_FALSE(fs::exists(root_ / "ADC Record"));

  gvlog_ADC_On = 1;
  EXPECT_EQ(Tick(), kAdcTick);
  EXPECT_EQ(AdcLines().size(), 1u);
  gvlog_ADC_On = 0;
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(AdcLines().size(), 1u);
  EXPECT_EQ(fs::current_path(), root_ / "bin") << "recording must not move the working folder";
}

TEST_F(MonitorTest, PvTextsAndColoursFollowDecimalPointAndSpecialCodes) {
  struct Round {
    const char* what;
    std::vector<int> dps;
    std::vector<int> raws;
    std::vector<std::string> texts;
    std::vector<int> colours;
    std::string record;
  } rounds[] = {
      {"decimal points 1, 2, 3, 0 and 4",
       {1, 2, 3, 0, 4},
       {static_cast<int16_t>(0xFFF6), 1234, 5, 250, 250},
       {"-1.0", "12.34", "0.005", "250", "250"},
       {UI_BLUE, UI_BLUE, UI_BLUE, UI_BLUE, UI_BLUE},
       "-1.0\t12.34\t0.005\t250\t250\tOK\t"},
      {"open and converter error whatever the decimal point",
       {0, 1, 2, 3, 9},
       {32767, 32766, 32767, 32766, -32768},
       {"OPEN", "ADER", "OPEN", "ADER", "-32768"},
       {UI_RED, UI_RED, UI_RED, UI_RED, UI_BLUE},
       "OPEN\t32766.0\tOPEN\t32766.000\t-32768\tOK\t"},
      {"negative values and zero",
       {1, 2, 3, 0, 1},
       {-32768, -1, -1500, -7, 0},
       {"-3276.8", "-0.01", "-1.500", "-7", "0.0"},
       {UI_BLUE, UI_BLUE, UI_BLUE, UI_BLUE, UI_BLUE},
       "-3276.8\t-0.01\t-1.500\t-7\t0.0\tOK\t"},
  };
  gvlog_On = 1;
  SwitchOn();
  size_t lines = 0;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    SetDps(r.dps);
    PinPvs(r.raws);
    ASSERT_EQ(Tick(), kPlainTick);
    for (int k = 0; k < 5; k++) {
      SCOPED_TRACE("channel " + std::to_string(k + 1));
      EXPECT_EQ(Text(gvPanel, kPvIds[k]), r.texts[k]);
      EXPECT_EQ(Colour(gvPanel, kPvIds[k]), r.colours[k]);
    }
    const auto recorded = PvLines();
    ASSERT_EQ(recorded.size(), ++lines);
    EXPECT_EQ(recorded.back(), r.record);
  }
}

TEST_F(MonitorTest, ChannelsBeyondTheCountShowNothingButKeepTheirUnit) {
  SetDps({1, 1, 1, 1, 1});
  PinPvs({253, 254, 255, 32767, 32767});
  SetUnits({1, 1, 5, 2, 3});
  gvlog_On = 1;
  SwitchOn();
  struct Case {
    double count;
    std::vector<std::string> texts;
    std::string record;
  } cases[] = {
      {3, {"25.3", "25.4", "25.5", "", ""}, "25.3\t25.4\t25.5\tNone\tNone\tOK\t"},
      {0, {"", "", "", "", ""}, "None\tNone\tNone\tNone\tNone\tOK\t"},
      {2.9, {"25.3", "25.4", "", "", ""}, "25.3\t25.4\tNone\tNone\tNone\tOK\t"},
      {5, {"25.3", "25.4", "25.5", "OPEN", "OPEN"}, "25.3\t25.4\t25.5\tOPEN\tOPEN\tOK\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("channel count " + std::to_string(c.count));
    SetChannelCount(c.count);
    ASSERT_EQ(Tick(), kPlainTick);
    for (int k = 0; k < 5; k++) EXPECT_EQ(Text(gvPanel, kPvIds[k]), c.texts[k]) << "channel " << k + 1;
    EXPECT_EQ(PvLines().back(), c.record);
    const std::vector<std::string> labels = {"°C", "°C", "%RH", "°F", "%"};
    for (int k = 0; k < 5; k++) EXPECT_EQ(Label(kPvIds[k]), labels[k]) << "channel " << k + 1;
  }
}

TEST_F(MonitorTest, UnitCodesBecomeLabels) {
  struct Case {
    std::vector<int> units;
    std::vector<std::string> labels;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {"°C", "°F", "%", "RH", "%RH"}},
      {{6, 7, 0, 8, 0xFFFF}, {"ppm", " ", "", "", ""}},
  };
  SwitchOn();
  for (const Case& c : cases) {
    SetUnits(c.units);
    ASSERT_EQ(Tick(), kPlainTick);
    for (int k = 0; k < 5; k++) EXPECT_EQ(Label(kPvIds[k]), c.labels[k]) << "unit code " << c.units[k];
  }
}

TEST_F(MonitorTest, AlarmIndicatorsFollowTheStatusBits) {
  // The instrument raises a high alarm per channel while its PV reaches the set point.
  instrument().Poke(kChannelCountReg, 5);
  PinPvs({100, 100, 100, 100, 100});
  struct Case {
    const char* what;
    std::vector<int> al1;
    std::vector<int> al2;
  } cases[] = {
      {"none", {200, 200, 200, 200, 200}, {200, 200, 200, 200, 200}},
      {"all", {50, 50, 50, 50, 50}, {50, 50, 50, 50, 50}},
      {"AL1 of channels 1, 3, 5", {50, 200, 50, 200, 50}, {200, 200, 200, 200, 200}},
      {"AL2 of channels 2, 4, 5", {200, 200, 200, 200, 200}, {200, 50, 200, 50, 50}},
      {"none again", {200, 200, 200, 200, 200}, {200, 200, 200, 200, 200}},
  };
  SwitchOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 5; k++) {
      instrument().Poke(kAl1Sp1 + k, static_cast<uint16_t>(c.al1[k]));
      instrument().Poke(kAl2Sp1 + k, static_cast<uint16_t>(c.al2[k]));
    }
    const int word0 = instrument().Read(kAlarm0);
    const int word1 = instrument().Read(kAlarm1);
    ASSERT_EQ(Tick(), kPlainTick);
    for (int bit = 0; bit < 2; bit++) EXPECT_EQ(Led(kWord0LedIds[bit]), (word0 >> bit) & 1) << "word 0 bit " << bit;
    for (int bit = 0; bit < 10; bit++) EXPECT_EQ(Led(kWord1LedIds[bit]), (word1 >> bit) & 1) << "word 1 bit " << bit;
  }
}

// The counted failures of the PV kind: the reads that start a tick (DP codes, then PVs). A
// successful DP read clears the counter, so it is a failing DP read, or a dead line, that
// reaches the third failure.
TEST_F(MonitorTest, TwoFailedReadsThenAGoodOneStaySilent) {
  faults().OnAddress(kRefused, kDp1, 3, 2);
  SwitchOn();
  const std::vector<Read> failed = {{kIdent, 1}, {kDp1, 5}};
  for (int tick = 1; tick <= 2; tick++) {
    SCOPED_TRACE("failed tick " + std::to_string(tick));
    EXPECT_EQ(Tick(), failed);
    EXPECT_EQ(gvMB_RW_Err_Cnt, tick);
    EXPECT_EQ(Status(), "---");
  }
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(gvMB_RW_Err_Cnt, 0);
  EXPECT_EQ(Status(), "Reading");
}

TEST_F(MonitorTest, ThirdFailureInARowShowsReadErrorAndRecordsOneNgLine) {
  struct Case {
    const char* what;
    bool unplugged;
    sim::Fault dpFault;  // on the DP read when the line is up
  } cases[] = {
      {"refused DP read", false, kRefused},
      // The identification read times out too, which lets the tick go on to the DP read.
      {"dead line", true, kRefused},
      // Two registers of the five: the others must not be taken as read, as zeros.
      {"DP read whose byte count is short", false, {sim::FaultKind::kByteCount, 4}},
  };
  SetDps({1, 0, 2, 1, 1});
  PinPvs({253, 100, 32767, 1, 1});
  SetChannelCount(3);
  SetComTime(port(), 0.2);
  gvlog_On = 1;
  SwitchOn();
  ASSERT_EQ(Tick(), kPlainTick);
  ASSERT_EQ(PvLines(), std::vector<std::string>{"25.3\t100\tOPEN\tNone\tNone\tOK\t"});
  const std::vector<Read> failed = {{kIdent, 1}, {kDp1, 5}};
  size_t lines = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults().Clear();
    if (c.unplugged)
      faults().SetUnplugged(true);
    else
      faults().OnAddress(c.dpFault, kDp1, 3);
    SetCtrlVal(gvPanel, kStatusId, "before");
    for (int tick = 1; tick <= 2; tick++) {
      EXPECT_EQ(Tick(), failed);
      EXPECT_EQ(Status(), "before") << "tick " << tick;
      EXPECT_EQ(gvMB_RW_Err_Cnt, tick);
    }
    EXPECT_EQ(Tick(), failed);
    EXPECT_EQ(Documented(), "Read Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(gvMB_RW_Err_Cnt, 0);
    auto recorded = PvLines();
    ASSERT_EQ(recorded.size(), ++lines);
    // No DP code was read, so each value within the count is a plain 0.
    EXPECT_EQ(recorded.back(), "0\t0\t0\tNone\tNone\tNG\t");
    // The fourth failure counts from 1 again and stays silent.
    SetCtrlVal(gvPanel, kStatusId, "after");
    EXPECT_EQ(Tick(), failed);
    EXPECT_EQ(gvMB_RW_Err_Cnt, 1);
    EXPECT_EQ(Status(), "after");
    EXPECT_EQ(PvLines().size(), lines);
    // The values of the last good tick stay on the panel.
    EXPECT_EQ(Text(gvPanel, kPvIds[0]), "25.3");
    EXPECT_EQ(Text(gvPanel, kPvIds[2]), "OPEN");
    faults().SetUnplugged(false);
    gvMB_RW_Err_Cnt = 0;
  }
}

// A read that fails after a good DP read starts from a cleared counter each tick: it is counted
// once, never reaches the error display and records no NG line.
// A read that keeps failing must reach the error display even when the reads before it in the
// tick succeed: otherwise the panel would go on showing stale PVs under "Reading".
TEST_F(MonitorTest, ReadsFailingAfterAGoodDpReadStillReachTheErrorDisplay) {
  struct Case {
    const char* what;
    uint16_t failing;
    std::vector<Read> reads;
    size_t pvLines;   // the PV line of a tick goes out before its ADC read
    size_t adcLines;  // the NG line of the third failure
  } cases[] = {
      {"PV read", kPv1, {{kIdent, 1}, {kDp1, 5}, {kPv1, 5}}, 1, 0},
      {"ADC read", kAdc0, {{kIdent, 1}, {kDp1, 5}, {kPv1, 5}, {kAdc0, 10}}, 4, 1},
  };
  gvlog_On = 1;
  gvlog_ADC_On = 1;
  SwitchOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "Record");
    fs::remove_all(root_ / "ADC Record");
    faults().Clear();
    SetCtrlVal(gvPanel, kStatusId, "---");
    gvMB_RW_Err_Cnt = 0;
    faults().OnAddress(kRefused, c.failing, 3);
    const int counts[] = {1, 2, 0, 1};
    for (int tick = 1; tick <= 4; tick++) {
      SCOPED_TRACE("tick " + std::to_string(tick));
      EXPECT_EQ(Tick(), c.reads);
      EXPECT_EQ(gvMB_RW_Err_Cnt, counts[tick - 1]);
      EXPECT_EQ(Documented(), tick < 3 ? "---" : "Read Error");
    }
    EXPECT_EQ(PvLines().size(), c.pvLines);
    EXPECT_EQ(AdcLines().size(), c.adcLines);
  }
}

TEST_F(MonitorTest, UnitAndAlarmReadFailuresEndTheTickSilently) {
  SetUnits({1, 1, 1, 1, 1});
  instrument().Poke(kChannelCountReg, 5);
  PinPvs({100, 100, 100, 100, 100});
  for (int k = 0; k < 5; k++) {
    instrument().Poke(kAl1Sp1 + k, 50);
    instrument().Poke(kAl2Sp1 + k, 50);
  }
  SwitchOn();
  ASSERT_EQ(Tick(), kPlainTick);
  ASSERT_EQ(Led(kWord1LedIds[9]), 1);

  SetUnits({2, 2, 2, 2, 2});
  PinPvs({7, 7, 7, 7, 7});
  SetCtrlVal(gvPanel, kStatusId, "kept");
  faults().OnAddress(kRefused, kUnit1, 3, 1);
  EXPECT_EQ(Tick(), (std::vector<Read>{{kIdent, 1}, {kDp1, 5}, {kPv1, 5}, {kUnit1, 5}}));
  EXPECT_EQ(Text(gvPanel, kPvIds[0]), "7") << "the PVs of the tick are shown";
  EXPECT_EQ(Label(kPvIds[0]), "°C");
  EXPECT_EQ(Led(kWord1LedIds[9]), 1);
  EXPECT_EQ(Status(), "kept");
  EXPECT_EQ(gvMB_RW_Err_Cnt, 0);

  faults().OnAddress(kRefused, kAlarm0, 3, 1);
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Label(kPvIds[0]), "°F");
  EXPECT_EQ(Led(kWord1LedIds[9]), 1) << "indicators keep their state";
  EXPECT_EQ(Status(), "kept");

  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Led(kWord1LedIds[9]), 0);
  EXPECT_EQ(Status(), "Reading");
}

// How a tick ended, for a caller that reads the panel after it (the command line's monitor):
// which reads failed decides whether the PV displays and the indicators hold this tick's values.
TEST_F(MonitorTest, TheLastTickSaysWhatItRead) {
  struct Case {
    const char* name;
    uint16_t refused;  // the read refused once, 0 for none
    bool adc;          // ADC-count recording on
    int result;
  };
  const Case cases[] = {
      {"every read answered", 0, false, MONITOR_TICK_ALL},
      {"identification refused", kIdent, false, MONITOR_TICK_ALL},
      {"DP read refused", kDp1, false, MONITOR_TICK_FAILED},
      {"PV read refused", kPv1, false, MONITOR_TICK_FAILED},
      {"ADC-count read refused", kAdc0, true, MONITOR_TICK_PVS},
      {"unit read refused", kUnit1, false, MONITOR_TICK_PVS},
      {"alarm-status read refused", kAlarm0, false, MONITOR_TICK_PVS},
  };
  SwitchOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faults().Clear();
    gvlog_ADC_On = c.adc;
    if (c.refused != 0) faults().OnAddress(kRefused, c.refused, 3, 1);
    Tick();
    EXPECT_EQ(Monitor_last_tick(), c.result);
  }
  gvlog_ADC_On = 0;
}

TEST_F(MonitorTest, FailedIdentificationReadLetsTheTickGoOn) {
  faults().OnAddress(kRefused, kIdent, 3, 1);
  SwitchOn();
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Status(), "Reading");
}

TEST_F(MonitorTest, ChineseStatusTexts) {
  gvLang = 1;
  SwitchOn();
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Status(), "讀取中");
  EXPECT_EQ(StatusColour(), UI_BLUE);
  faults().OnAddress(kRefused, kDp1, 3);
  for (int tick = 0; tick < 3; tick++) Tick();
  EXPECT_EQ(Documented(), "讀取錯誤");
  EXPECT_EQ(StatusColour(), UI_RED);
}

TEST_F(MonitorTest, SwitchingOffClearsTextsAndStatusOnly) {
  SetUnits({1, 3, 5, 6, 7});
  instrument().Poke(kChannelCountReg, 5);
  PinPvs({100, 100, 100, 100, 100});
  for (int k = 0; k < 5; k++) {
    instrument().Poke(kAl1Sp1 + k, 50);
    instrument().Poke(kAl2Sp1 + k, 200);
  }
  SwitchOn();
  ASSERT_EQ(Tick(), kPlainTick);
  std::vector<std::string> labels;
  std::vector<int> leds;
  for (int id : kPvIds) labels.push_back(Label(id));
  for (int id : kWord0LedIds) leds.push_back(Led(id));
  for (int id : kWord1LedIds) leds.push_back(Led(id));
  ASSERT_EQ(labels[0], "°C");
  ASSERT_EQ(leds[0], 1);

  SwitchOff();
  EXPECT_EQ(TimerEnabled(), 0);
  for (int id : kPvIds) {
    EXPECT_EQ(Text(gvPanel, id), " ");
    EXPECT_EQ(Colour(gvPanel, id), UI_BLACK);
  }
  EXPECT_EQ(Status(), "---");
  EXPECT_EQ(StatusColour(), UI_BLACK);
  for (int k = 0; k < 5; k++) EXPECT_EQ(Label(kPvIds[k]), labels[k]);
  std::vector<int> after;
  for (int id : kWord0LedIds) after.push_back(Led(id));
  for (int id : kWord1LedIds) after.push_back(Led(id));
  EXPECT_EQ(after, leds);
  EXPECT_TRUE(Tick().empty()) << "no tick runs while the monitor is off";

  // Switching on again resets the counter and changes nothing else until the first tick.
  gvMB_RW_Err_Cnt = 2;
  driver_->pressKey(gvPanel, KEY_F3);
  EXPECT_EQ(TimerEnabled(), 1);
  EXPECT_EQ(gvMB_RW_Err_Cnt, 0);
  EXPECT_EQ(Status(), "---");
  EXPECT_EQ(Text(gvPanel, kPvIds[0]), " ");
  EXPECT_EQ(Tick(), kPlainTick);
  EXPECT_EQ(Text(gvPanel, kPvIds[0]), "100");
}

class MonitorOtherModel : public MonitorTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.hardware = 0x62;
    o.config.firmware = 0x05;
    return o;
  }
};

TEST_F(MonitorOtherModel, TheLastTickSaysAnotherModelAnswered) {
  SwitchOn();
  Tick();
  EXPECT_EQ(Monitor_last_tick(), MONITOR_TICK_NOT_KT9M);
}

TEST_F(MonitorOtherModel, EveryTickShowsReadErrorAndRecordsNothing) {
  gvlog_On = 1;
  gvlog_ADC_On = 1;
  gvMB_RW_Err_Cnt = 2;
  SwitchOn();
  gvMB_RW_Err_Cnt = 2;
  for (int tick = 1; tick <= 3; tick++) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    SetCtrlVal(gvPanel, kStatusId, "---");
    EXPECT_EQ(Tick(), (std::vector<Read>{{kIdent, 1}}));
    EXPECT_EQ(Documented(), "Read Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(gvMB_RW_Err_Cnt, 2) << "another model is not counted";
  }
  EXPECT_FALSE(fs::exists(root_ / "Record"));
  EXPECT_FALSE(fs::exists(root_ / "ADC Record"));
}

}  // namespace
