// The configurator's main panel loaded headless with the calibration page showing, its port a
// real pseudo-terminal with the simulated instrument behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calibration.h"
#include "configurator_fixture.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "monitor.h"
#include "rs232.h"
#include "temperature_offset.h"
#include "ui.h"

namespace cali_test {

namespace fs = std::filesystem;

// Calibration page controls by ID, as the panel file has them (independent of the program).
constexpr int kAdcToggle = 2, kAdcTimer = 3, kStatus = 8, kWriteTimer = 9;
constexpr int kPvIds[5] = {10, 7, 6, 5, 4};
constexpr int kTypeRings[5] = {61, 60, 59, 58, 57};
constexpr int kDpRings[5] = {36, 33, 30, 20, 18};
constexpr int kAdcCount1 = 62;   // 62..71
constexpr int kButtonL1 = 72;    // L of channel k at 72 + 2(k-1), H one after
constexpr int kValueT4Low = 82, kValueT4High = 83, kValueT1Low = 84, kValueT1High = 85;
constexpr int kValueT5Low = 86, kValueT5High = 87;
constexpr int kMessage1 = 88;    // 88..92
constexpr int kTrSwitch = 93, kAmbient = 94, kAutoToggle = 95, kAutoTimer = 96, kOffsetInput = 97;
constexpr int kTrToggle = 98, kTrTimer = 99, kTrTemp = 100, kTrOffset = 101, kTrRaw = 102, kTrStatus = 103;
// Main panel.
constexpr int kTab = 5, kMonitorToggle = 6, kMonitorTimer = 23, kParasStatus = 25, kParasTimer = 26;

// Registers of the instrument.
constexpr uint16_t kPv1 = 1, kType1 = 34, kDp1 = 44, kAdc0 = 0x1800, kTrRawReg = 0x180A, kTrTempReg = 0x180B;
constexpr uint16_t kTrOffsetReg = 0x180C;

const sim::Fault kRefused{sim::FaultKind::kException, 2};

using kt9m_test::Write;

class CaliTest : public kt9m_test::ConfiguratorTest {
 protected:
  void SetUp() override {
    ConfiguratorTest::SetUp();
    gvUser = 2;  // the calibration page is the designer's; its callbacks refuse anyone else
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.5));
    d().selectTab(gvPanel, kTab, 3);
  }

  ui::HeadlessDriver& d() { return *driver_; }
  // Far enough for the one-shot timers (0.1 s) to tick once, never for a 1 s polling timer.
  void Short() { d().advance(0.15); }
  // One tick of each running polling timer (1 s).
  void Poll() { d().advance(1.0); }

  std::string Text(int ctrl) {
    std::string s;
    GetCtrlVal(gvCali, ctrl, &s);
    return s;
  }
  int Attr(int ctrl, int attr, int panel = 0) {
    int v = -1;
    GetCtrlAttribute(panel ? panel : gvCali, ctrl, attr, &v);
    return v;
  }
  int Colour(int ctrl) { return Attr(ctrl, ATTR_TEXT_COLOR); }
  int Enabled(int timer) { return Attr(timer, ATTR_ENABLED); }
  int IntVal(int ctrl) {
    int v = -1;
    GetCtrlVal(gvCali, ctrl, &v);
    return v;
  }
  double RealVal(int ctrl) {
    double v = 0;
    GetCtrlVal(gvCali, ctrl, &v);
    return v;
  }
  int RingIndex(int ctrl) {
    int i = -1;
    GetCtrlIndex(gvCali, ctrl, &i);
    return i;
  }

  // Start addresses of the reads (function code 3) heard since entry `from` of the log.
  std::vector<int> ReadsSince(size_t from) {
    std::vector<int> out;
    const auto entries = log().Entries();
    for (size_t i = from; i < entries.size(); i++)
      if (entries[i].request && entries[i].request->function == 3) out.push_back(entries[i].request->address);
    return out;
  }

  // The instrument's type and DP of channel k, as the next ADC-read tick brings them to the rings.
  void SetChannel(int k, int type, int dp) {
    instrument().Poke(static_cast<uint16_t>(kType1 + k - 1), static_cast<uint16_t>(type));
    instrument().Poke(static_cast<uint16_t>(kDp1 + k - 1), static_cast<uint16_t>(dp));
  }

  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

}  // namespace cali_test
