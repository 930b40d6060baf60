// Write all sends only values the user stands behind, and the initialize command asks first and
// reads the instrument again afterwards.
#include <functional>
#include <string>

#include "param_fixture.h"

namespace param_test {
namespace {

constexpr int kInitializeBtn = 4;  // "Initialize Paras" on page 2 (gvPage3)

// One tick of the parameter timer, for the start-state table outside the fixture.
void ParasTick(ui::HeadlessDriver& d) { d.advance(0.12); }

class WriteGuard;
class WriteGuardMore : public ParamPages {};

struct Start_state {
  const char* what;
  void (*prepare)(WriteGuard&, ui::HeadlessDriver&);
  bool sends;
};

class WriteGuard : public ParamPages, public ::testing::WithParamInterface<Start_state> {
 public:
  using ParamPages::ReadAllAtStart;
  using ParamPages::Status;
  using kt9m_test::SimTest::faults;
};

// From each start state, F5 and then one tick: function-6 frames go out only when the pages
// hold what the last read all brought.
TEST_P(WriteGuard, WriteAllSendsOnlyAfterASuccessfulReadAll) {
  const Start_state& c = GetParam();
  Start([&](ui::HeadlessDriver& d) {
    c.prepare(*this, d);
    log().Clear();
    d.answerQuestions(true);  // Enter on the confirmation, where there is one
    d.pressKey(gvPanel, KEY_F5);
    if (!c.sends) {
      EXPECT_EQ(Status(), "Read all first");
      EXPECT_EQ(StatusColour(), UI_RED);
    }
    Tick(d);
  });
  EXPECT_EQ(Writes().size(), c.sends ? 62u : 0u);
}

const Start_state kStartStates[] = {
    {"never_read", [](WriteGuard&, ui::HeadlessDriver&) {}, false},
    {"read_all_failed",
     [](WriteGuard& t, ui::HeadlessDriver& d) {
       t.faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);
       ParasTick(d);
       ASSERT_EQ(t.Status().rfind("Read all Error", 0), 0u) << t.Status();
     },
     false},
    {"read_all_ok", [](WriteGuard& t, ui::HeadlessDriver& d) { t.ReadAllAtStart(d); }, true},
    {"just_initialized",
     [](WriteGuard& t, ui::HeadlessDriver& d) {
       t.ReadAllAtStart(d);
       d.answerQuestions(true);
       d.press(gvPage3, kInitializeBtn);
       ParasTick(d);
       ASSERT_EQ(t.Status(), "Initialize OK");
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(StartStates, WriteGuard, ::testing::ValuesIn(kStartStates),
                         [](const ::testing::TestParamInfo<Start_state>& info) { return std::string(info.param.what); });

TEST_F(WriteGuardMore, ReadAllFirstInTraditionalChinese) {
  WriteFile("Lang_type.txt", "1");
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvPanel, kWriteAllBtn);
    EXPECT_EQ(Status(), "請先讀取參數");
    EXPECT_EQ(StatusColour(), UI_RED);
  });
}

// A failed read all after a good one takes the pages' standing away again; the next good one
// gives it back.
TEST_F(WriteGuardMore, AFailedReadAllAfterAGoodOneRefusesAgain) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    faults().OnAddress({sim::FaultKind::kNoReply, 0}, 0x0006, 3, 1);
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status().rfind("Read all Error", 0), 0u) << Status();
    d.press(gvPanel, kWriteAllBtn);
    EXPECT_EQ(Status(), "Read all first");
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    EXPECT_EQ(Status(), "Writing");
  });
}

// While read all or write all runs, whatever starts an instrument operation is dimmed and the
// run-time is told it is a long operation; afterwards every control is as it was, a toggle
// dimmed before (the calibration page) included.
TEST_F(WriteGuardMore, LongOperationsDimTheirStartersAndPutThemBack) {
  constexpr int kTabs = 5;
  const int starters[] = {kReadAllBtn, kWriteAllBtn, kMonitorToggle, kTabs};
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    SetCtrlAttribute(gvPanel, kMonitorToggle, ATTR_DIMMED, 1);
    d.answerQuestions(true);  // write all's confirmation
    for (int button : {kWriteAllBtn, kReadAllBtn}) {
      SCOPED_TRACE(button == kReadAllBtn ? "read all" : "write all");
      int starts = 0, ends = 0;
      d.onWaitCursor([&](bool on) {
        (on ? starts : ends)++;
        if (!on) return;
        for (int c : starters) EXPECT_EQ(Attr(gvPanel, c, ATTR_DIMMED), 1) << "control " << c;
      });
      d.press(gvPanel, button);
      Tick(d);
      d.onWaitCursor(nullptr);
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(ends, 1);
      EXPECT_FALSE(d.waiting());
      EXPECT_EQ(Attr(gvPanel, kMonitorToggle, ATTR_DIMMED), 1) << "dimmed before, dimmed after";
      for (int c : {kReadAllBtn, kWriteAllBtn, kTabs}) EXPECT_EQ(Attr(gvPanel, c, ATTR_DIMMED), 0) << "control " << c;
    }
    // A single write is short: its input is delivered as always, nothing is dimmed.
    int waits = 0;
    d.onWaitCursor([&](bool) { waits++; });
    d.typeNumber(gvPage1, 14, 2);  // LOCK
    Tick(d);
    d.onWaitCursor(nullptr);
    EXPECT_EQ(waits, 0);
  });
}

class InitializeAsks : public ParamPages {};

TEST_F(InitializeAsks, NoFrameWithoutTheConfirmation) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.press(gvPage3, kInitializeBtn);  // the headless driver answers No
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_TRUE(d.popups()[0].question);
    EXPECT_NE(d.popups()[0].message.find("factory value"), std::string::npos) << d.popups()[0].message;
    EXPECT_EQ(Status(), "Read all OK") << "nothing staged";
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
    Tick(d);
  });
  EXPECT_TRUE(log().Matching(6).empty());
  EXPECT_EQ(instrument().ResetCount(), 0);
}

TEST_F(InitializeAsks, WithTheConfirmationTheKeyGoesOutAndAFullReadAllFollows) {
  const int key = *instrument().GetConfig().initialize_key;
  instrument().Poke(0x001C, 3);  // CHNO 3 before the reset
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_DOUBLE_EQ(RealVal(gvPage1, 3), 3.0);
    log().Clear();
    d.answerQuestions(true);
    d.press(gvPage3, kInitializeBtn);
    EXPECT_EQ(Status(), "Initialize");
    Tick(d);
    EXPECT_EQ(Status(), "Initialize OK");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    Tick(d);
    EXPECT_EQ(Status(), "Read all OK");
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
  });
  const auto entries = log().Entries();
  ASSERT_GE(entries.size(), 3u);
  // identification, the key, then identification and the 17 block reads of a read all
  EXPECT_EQ(entries[1].request->function, 6);
  EXPECT_EQ(entries[1].request->address, 0x1F04);
  EXPECT_EQ(entries[1].request->value, key);
  EXPECT_EQ(entries.size(), 2u + 1u + 17u);
  for (size_t i = 2; i < entries.size(); i++) EXPECT_EQ(entries[i].request->function, 3) << i;
  EXPECT_EQ(instrument().ResetCount(), 1);
  EXPECT_NE(instrument().Read(0x001C), 3) << "the instrument was reset";
  EXPECT_DOUBLE_EQ(RealVal(gvPage1, 3), instrument().Read(0x001C)) << "CHNO shows the factory value";
}

}  // namespace
}  // namespace param_test
