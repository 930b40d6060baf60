// The parameter timer: read all through it, its texts in both languages, and how staging and its
// tick stop and restart the polling timers.
#include <string>

#include "param_fixture.h"

namespace param_test {
namespace {

class ParamPagesTimer : public ParamPages {};

TEST_F(ParamPagesTimer, ReadAllAtStartShowsReadAllOkInGreen) {
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(Status(), "Reading");
    EXPECT_EQ(StatusColour(), UI_BLUE);
    Tick(d);
    EXPECT_EQ(Status(), "Read all OK");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
    EXPECT_EQ(gvT_paras_Act, 0);
  });
  // The tick identified the instrument before it read.
  const auto entries = log().Entries();
  ASSERT_GT(entries.size(), 1u);
  EXPECT_EQ(entries[0].request->address, 0x1F00);
  EXPECT_EQ(gvFW, 5);
}

TEST_F(ParamPagesTimer, ReadAllFailureShowsReadAllErrorInRed) {
  faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3);
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    EXPECT_EQ(Documented(), "Read all Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
  });
}

TEST_F(ParamPagesTimer, ATickWithNothingStagedShowsDashesInBlack) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    SetCtrlAttribute(gvPanel, kParasTimer, ATTR_ENABLED, 1);
    Tick(d);
    EXPECT_EQ(Status(), "---");
    EXPECT_EQ(StatusColour(), UI_BLACK);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
  });
}

// Staging stops both polling timers; the tick restarts each only when its toggle is on.
TEST_F(ParamPagesTimer, StagingStopsPollingAndTheTickRestartsWhatIsSwitchedOn) {
  struct Timer {
    const char* what;
    int* panel;
    int toggle;
    int timer;
  } timers[] = {
      {"monitor", &gvPanel, kMonitorToggle, kMonitorTimer},
      {"calibration ADC read", &gvCali, kAdcToggle, kAdcTimer},
  };
  struct Staging {
    const char* what;
    std::function<void(ui::HeadlessDriver&)> stage;
  } stagings[] = {
      {"read all", [](ui::HeadlessDriver& d) { d.press(gvPanel, kReadAllBtn); }},
      {"single write", [](ui::HeadlessDriver& d) { d.typeNumber(gvPage1, 14, 3); }},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (const Timer& t : timers) {
      for (const Staging& s : stagings) {
        for (int toggle = 0; toggle <= 1; toggle++) {
          SCOPED_TRACE(std::string(t.what) + ", " + s.what + (toggle ? ", toggle on" : ", toggle off"));
          // The polling state as its toggle left it; set directly so that no poll runs here.
          SetCtrlVal(*t.panel, t.toggle, toggle);
          SetCtrlAttribute(*t.panel, t.timer, ATTR_ENABLED, 1);
          s.stage(d);
          EXPECT_EQ(Attr(*t.panel, t.timer, ATTR_ENABLED), 0) << "stopped by the staging";
          Tick(d);
          EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
          EXPECT_EQ(Attr(*t.panel, t.timer, ATTR_ENABLED), toggle);
          SetCtrlAttribute(*t.panel, t.timer, ATTR_ENABLED, 0);
          SetCtrlVal(*t.panel, t.toggle, 0);
        }
      }
    }
  });
}

// Texts in Traditional Chinese when the language file chose it; RSP and initialize keep English.
TEST_F(ParamPagesTimer, StatusTextsInTraditionalChinese) {
  WriteFile("Lang_type.txt", "1");
  faults().OnAddress({sim::FaultKind::kException, 4}, 0x0021, 6, 1);  // one failing LOCK write
  faults().OnAddress({sim::FaultKind::kException, 4}, 0x001C, 6, 1);  // write all fails at once
  struct Step {
    const char* what;
    std::function<void(ui::HeadlessDriver&)> stage;
    const char* staged;
    const char* done;
    int colour;
  } steps[] = {
      {"read all", [](ui::HeadlessDriver& d) { d.press(gvPanel, kReadAllBtn); }, "讀取中", "讀取全部正確", UI_GREEN},
      {"single write", [](ui::HeadlessDriver& d) { d.typeNumber(gvPage1, 2, 4); }, "寫入中", "寫入正確", UI_GREEN},
      {"failed single write", [](ui::HeadlessDriver& d) { d.typeNumber(gvPage1, 14, 2); }, "寫入中", "寫入錯誤",
       UI_RED},
      {"failed write all", [](ui::HeadlessDriver& d) { d.answerQuestions(true); d.press(gvPanel, kWriteAllBtn); }, "寫入中", "寫入全部錯誤",
       UI_RED},
      {"RSP write", [](ui::HeadlessDriver& d) {
         d.selectIndex(gvPage2, 40, 6);
         Tick(d);
         d.typeNumber(gvPage2, 38, 12);
       }, "Writing", "寫入正確", UI_GREEN},
      {"initialize",
       [](ui::HeadlessDriver& d) {
         d.answerQuestions(true);
         d.press(gvPage3, 4);
       },
       "Initialize", "初始參數正確", UI_GREEN},
  };
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(gvLang, 1);
    EXPECT_EQ(Status(), "讀取中");
    Tick(d);
    EXPECT_EQ(Status(), "讀取全部正確");
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.stage(d);
      EXPECT_EQ(Status(), s.staged);
      EXPECT_EQ(StatusColour(), UI_BLUE);
      Tick(d);
      EXPECT_EQ(Documented(), s.done);
      EXPECT_EQ(StatusColour(), s.colour);
    }
    // A failed read all.
    faults().OnAddress({sim::FaultKind::kException, 2}, 0x0027, 3, 1);
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(Documented(), "讀取全部錯誤");
  });
}

}  // namespace
}  // namespace param_test
