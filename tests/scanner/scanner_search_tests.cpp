// The automatic search against the simulator: over a line that carries parity (baud rate, parity
// and stop bits all decide whether the instrument hears a trial) and over a real pseudo-terminal.
#include "handover.h"
#include "scanner_fixture.h"
#include "search.h"

namespace kt9m_scan_test {
namespace {

constexpr int kPort = 5;

class Search : public ScannerTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.port = kPort;
    o.config.firmware = 0x12;
    o.config.link = link_;
    o.carry_parity = carry_parity_;
    if (!hears_scan_entry_) o.config.scan_entry.reset();
    o.config.hardware = hardware_;
    return o;
  }
  void SetUp() override {
    ScannerTest::SetUp();
    WriteSetup();
    BecomeDesigner();
    Write(SCAN_TYPE_FILE, "1");
    Write(COM_STAT_FILE, "5\n0\n0\n8\n1\n");
  }
  // Presses START and lets the scan timer tick until the search stops or the scanner ends.
  void RunSearch(ui::HeadlessDriver& d, int maxTicks = 25) {
    d.press(gvCommu, COMMU_START);
    for (ticks_ = 0; ticks_ < maxTicks && !d.quitRequested() && Attr(COMMU_TIMER, ATTR_ENABLED) == 1; ticks_++) {
      d.advance(0.1);
    }
  }
  // Scan entry broadcasts the simulator received: one per search step.
  int Steps() {
    int steps = 0;
    const uint16_t entry = *kt9m_test::ShippedCommandValues().scan_entry;
    for (const auto& e : log().Matching(5, 0x1F03)) steps += e.request->value == entry;
    return steps;
  }
  bool SearchStopped() { return Attr(COMMU_TIMER, ATTR_ENABLED) == 0 && Attr(COMMU_SCAN_TYPE, ATTR_DIMMED) == 0; }

  sim::LinkSettings link_{1, 0, 0};
  bool carry_parity_ = true;
  bool hears_scan_entry_ = true;
  int hardware_ = 0x61;
  int ticks_ = 0;
};

struct Found {
  const char* what;
  sim::LinkSettings link;
  int step;
  const char* shown;  // the "Scan COM" text of the found settings
  const char* comStat;
};

class SearchFinds : public Search, public ::testing::WithParamInterface<Found> {
 protected:
  void SetUp() override {
    link_ = GetParam().link;
    Search::SetUp();
  }
};

TEST_P(SearchFinds, TheInstrumentAtItsOwnStep) {
  const Found& f = GetParam();
  Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
  EXPECT_EQ(Steps(), f.step);
  EXPECT_TRUE(SearchStopped());
  // No configurator here: the panel stays and shows where the search ended.
  EXPECT_EQ(Status().rfind("launch KT9M NG", 0), 0u) << Status();
  EXPECT_EQ(Val(COMMU_BAUD), f.link.baud_code);
  EXPECT_EQ(Val(COMMU_RTU), f.link.format_code);
  EXPECT_EQ(Val(COMMU_ID), f.link.id);
  EXPECT_EQ(Read(COM_STAT_FILE), f.comStat);
  const auto& s = Statuses();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(s.end() - 4, s.end()),
            (std::vector<std::string>{f.shown, "Read OK 0x6112", "Close COM PORT", s.back()}));
  EXPECT_EQ(Read("KT9M_COMs.dat").substr(0, 2), "5\t");
}

INSTANTIATE_TEST_SUITE_P(
    OverAParityLine, SearchFinds,
    ::testing::Values(Found{"9600 N81", {1, 0, 0}, 1, "Scan COM5 9600 bps N81 ", "5\n0\n0\n8\n1\n"},
                      Found{"19200 O81", {9, 1, 2}, 7, "Scan COM5 19200 bps O81 ", "5\n1\n1\n8\n1\n"},
                      Found{"38400 E81", {3, 2, 3}, 12, "Scan COM5 38400 bps E81 ", "5\n2\n2\n8\n1\n"},
                      Found{"115200 N82", {247, 4, 1}, 18, "Scan COM5 115200 bps N82 ", "5\n4\n0\n8\n2\n"}),
    [](const ::testing::TestParamInfo<Found>& info) { return "Step" + std::to_string(info.param.step); });

// Over a plain pseudo-terminal: parity is not carried, baud rate and stop bits are.
class SearchOnPty : public Search {
 protected:
  void SetUp() override {
    carry_parity_ = false;
    Search::SetUp();
  }
};

TEST_F(SearchOnPty, AFoundStepSendsTheDocumentedRequestsAndHandsOver) {
  link_ = {7, 1, 0};
  TearDown();
  SetUp();
  InstallStandIn("KT9M");
  Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
  EXPECT_TRUE(driver().quitRequested());
  EXPECT_TRUE(WaitForFile("KT9M.ran"));
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t0\t8\t1\t7\n61\t12\n");
  EXPECT_FALSE(rs232::IsOpen(kPort));
  const sim::CommandValues v = kt9m_test::ShippedCommandValues();
  const auto entries = log().Entries();
  ASSERT_GE(entries.size(), 5u);
  struct Expected {
    int id, function, address, value;
    long baud;
  };
  const Expected expected[] = {
      {0, 5, 0x1F03, *v.scan_entry, 19200}, {1, 3, 0x1F00, 1, 9600}, {1, 3, 30, 3, 9600},
      {0, 5, 0x1F03, *v.scan_exit, 9600},   {7, 3, 0x1F00, 1, 19200},
  };
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const auto& e = entries[entries.size() - 5 + static_cast<std::size_t>(i)];
    ASSERT_TRUE(e.request.has_value());
    EXPECT_EQ(e.request->id, expected[i].id);
    EXPECT_EQ(e.request->function, expected[i].function);
    EXPECT_EQ(e.request->address, expected[i].address);
    EXPECT_EQ(e.request->value, expected[i].value);
    EXPECT_EQ(e.line.baud, expected[i].baud);
  }
  EXPECT_EQ(Steps(), 5);
  EXPECT_FALSE(session().instrument().InService()) << "the scan exit reached the instrument";
}

// The configurator that cannot start (here: none) sends the user back later: the scanner then
// shows the link the search found, its device ID included, which no other file keeps.
TEST_F(SearchOnPty, ARestartAfterASearchShowsTheLinkFound) {
  link_ = {7, 1, 0};
  TearDown();
  SetUp();
  Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
  ASSERT_EQ(Status().rfind("launch KT9M NG", 0), 0u) << Status();
  EXPECT_EQ(Val(COMMU_ID), 7);
  ui::ResetRuntime();
  const Shown shown = StartAndLook();
  EXPECT_EQ(shown.status, "Open COM5 OK");
  EXPECT_EQ(shown.link, (std::vector<int>{5, 1, 0, 7, 7}));
}

TEST_F(SearchOnPty, LinkRegistersOutOfRangeStopWithReadNg) {
  struct Case {
    const char* what;
    uint16_t address;  // a register of the instrument changed before the search
    uint16_t value;
    const char* status;
    int steps;
    std::pair<int, int> rings;
  };
  const Case cases[] = {
      {"device ID 0 in register 30", 30, 0, "Read NG", 1, {0, 0}},
      {"device ID 250 in register 30", 30, 250, "Read NG", 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    session().instrument().Poke(c.address, c.value);
    Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColor(), UI_RED);
    EXPECT_TRUE(SearchStopped());
    EXPECT_EQ(Steps(), c.steps);
    EXPECT_EQ(std::make_pair(Val(COMMU_BAUD), Val(COMMU_RTU)), c.rings);
    EXPECT_FALSE(fs::exists("KT9M_COMs.dat"));
  }
}

TEST_F(SearchOnPty, AnotherDeviceAtIdOneEndsTheSearchAtTheFirstStep) {
  hardware_ = 0x62;
  TearDown();
  SetUp();
  Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
  EXPECT_EQ(Status(), "Not KT9M 0x62");
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_TRUE(SearchStopped());
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(ticks_, 1);
  EXPECT_TRUE(log().Matching(3, 30).empty()) << "the remaining combinations and registers are not tried";
  EXPECT_FALSE(fs::exists("KT9M_COMs.dat"));
}

TEST_F(SearchOnPty, NoAnswerAnywhereIsReadNgAfterTwentySteps) {
  // An instrument at ID 5 whose firmware refuses the scan entry: nothing ever answers at ID 1.
  link_ = {5, 0, 0};
  hears_scan_entry_ = false;
  TearDown();
  SetUp();
  Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
  EXPECT_EQ(Status(), "Read NG");
  EXPECT_EQ(ticks_, 20);
  EXPECT_TRUE(SearchStopped());
  std::string progress;
  GetCtrlVal(gvCommu, COMMU_PROGRESS, &progress);
  EXPECT_EQ(progress, "step 20 of 20");
  EXPECT_EQ(Attr(COMMU_STOP, ATTR_VISIBLE), 0);
  EXPECT_EQ(Val(COMMU_BAUD), 4);
  EXPECT_EQ(Val(COMMU_RTU), 3);
  EXPECT_TRUE(rs232::IsOpen(kPort)) << "the port stays open at the last trial";
}

// An answer in the service mode that names another device or another function is no KT9M here:
// each step passes on as if nobody answered, and nothing is handed over.
TEST_F(SearchOnPty, AReplyFromAnotherDeviceOrFunctionIsNoInstrumentHere) {
  for (const sim::Fault fault : {sim::Fault{sim::FaultKind::kReplyId, 5}, sim::Fault{sim::FaultKind::kReplyFunction, 4}}) {
    SCOPED_TRACE(sim::Describe(fault));
    TearDown();
    SetUp();
    session().faults().OnAddress(fault, 0x1F00, 3);
    Start([&](ui::HeadlessDriver& d) { RunSearch(d); });
    EXPECT_EQ(Status(), "Read NG");
    EXPECT_EQ(StatusColor(), UI_RED);
    EXPECT_EQ(ticks_, 20);
    EXPECT_TRUE(SearchStopped());
    EXPECT_TRUE(log().Matching(3, 30).empty()) << "no link registers asked of a device that is not there";
    EXPECT_FALSE(fs::exists("KT9M_COMs.dat"));
  }
}

TEST_F(SearchOnPty, EscapeStopsTheSearchAtTheTrial) {
  link_ = {5, 4, 3};
  TearDown();
  SetUp();
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    d.advance(0.1);
    d.advance(0.1);
    EXPECT_EQ(Attr(COMMU_SCAN_TYPE, ATTR_DIMMED), 1);
    d.pressKey(gvCommu, KEY_ESC);
    d.advance(1.0);  // no further step
  });
  EXPECT_EQ(Status(), "Close COM PORT");
  EXPECT_TRUE(SearchStopped());
  EXPECT_FALSE(rs232::IsOpen(kPort));
  EXPECT_EQ(Val(COMMU_BAUD), 0);
  EXPECT_EQ(Val(COMMU_RTU), 1);
  EXPECT_EQ(Steps(), 2);
}

// While it runs, the search says which of its 20 steps it is at and offers Stop, which ends it as
// Escape does: the port closed, the saved settings those of START, nothing handed over, and the
// instrument not left in its service state.
TEST_F(SearchOnPty, TheSearchShowsItsStepAndStopEndsItAsEscapeDoes) {
  struct Case {
    const char* how;
    const char* lang;
    bool button;
    const char* stopLabel;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"Stop", "0", true, "Stop (Esc)", "step 1 of 20", "step 2 of 20"},
      {"Escape", "0", false, "Stop (Esc)", "step 1 of 20", "step 2 of 20"},
      {"Stop, in Chinese", "1", true, "停止 (Esc)", "第 1 步，共 20 步", "第 2 步，共 20 步"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    link_ = {5, 4, 3};
    TearDown();
    SetUp();
    Write("Lang_type.txt", c.lang);
    std::string afterStart, afterTwo, shownAfterStop;
    int stopShown = -1, stopHidden = -1;
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(Attr(COMMU_STOP, ATTR_VISIBLE), 0) << "no search, nothing to stop";
      d.press(gvCommu, COMMU_START);
      GetCtrlVal(gvCommu, COMMU_PROGRESS, &afterStart);
      stopShown = Attr(COMMU_STOP, ATTR_VISIBLE);
      char label[64] = "";
      GetCtrlAttribute(gvCommu, COMMU_STOP, ATTR_LABEL_TEXT, label);
      EXPECT_STREQ(label, c.stopLabel);
      d.advance(0.1);
      d.advance(0.1);
      GetCtrlVal(gvCommu, COMMU_PROGRESS, &afterTwo);
      if (c.button) {
        EXPECT_EQ(d.press(gvCommu, COMMU_STOP), 0);
      } else {
        d.pressKey(gvCommu, KEY_ESC);
      }
      d.advance(1.0);  // no further step
      stopHidden = Attr(COMMU_STOP, ATTR_VISIBLE);
      GetCtrlVal(gvCommu, COMMU_PROGRESS, &shownAfterStop);
    });
    EXPECT_EQ(afterStart, c.first);
    EXPECT_EQ(stopShown, 1);
    EXPECT_EQ(afterTwo, c.second);
    EXPECT_EQ(shownAfterStop, c.second) << "where it stopped";
    EXPECT_EQ(stopHidden, 0);
    EXPECT_EQ(Status(), "Close COM PORT");
    EXPECT_TRUE(SearchStopped());
    EXPECT_FALSE(rs232::IsOpen(kPort));
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(Read(COM_STAT_FILE), "5\n0\n0\n8\n1\n");
    EXPECT_FALSE(fs::exists("KT9M_COMs.dat"));
    EXPECT_FALSE(session().instrument().InService());
  }
}

TEST_F(SearchOnPty, TheCloseBoxBetweenStepsEndsTheScanner) {
  link_ = {5, 4, 3};
  TearDown();
  SetUp();
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    d.advance(0.1);
    d.close(gvCommu);
    d.advance(1.0);  // nothing ticks on a discarded panel
  });
  EXPECT_TRUE(driver().quitRequested());
  EXPECT_TRUE(ui::PanelHandles().empty());
  EXPECT_EQ(Steps(), 1);
}

TEST_F(SearchOnPty, APortThatCannotBeReopenedStopsWithOpenComNg) {
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    Write("Com_Map.txt", "");  // the adapter is pulled out
    d.advance(0.1);
  });
  EXPECT_EQ(Status().rfind("Open COM NG", 0), 0u) << Status();
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_TRUE(SearchStopped());
  EXPECT_FALSE(rs232::IsOpen(kPort));
}

TEST_F(SearchOnPty, NoScanValuesInTheSettingsStartNothing) {
  WriteSetup(false);
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    d.advance(1.0);
  });
  EXPECT_EQ(Status(), "The search cannot start: KT9M_Setup.ini has no [instrument] scan_entry and scan_exit values");
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_TRUE(SearchStopped());
  EXPECT_TRUE(log().Matching(5).empty());
}

}  // namespace
}  // namespace kt9m_scan_test
