// The parameter timer: read all through it, its texts in both languages, and how staging and its
// tick stop and restart the polling timers.
#include <string>

#include "menu_commands.h"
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

// A read all that stops part-way leaves fields no read reached: they are dimmed as unread, the
// status names the block that failed, and the next complete read brings them back, the linear
// points as their input types ask.
TEST_F(ParamPagesTimer, FieldsAFailedReadAllDidNotReachAreDimmedUntilReadAndTheBlockIsNamed) {
  faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);
  const struct Field {
    const char* what;
    int* page;
    int ctrl;
    bool read;  // placed before the failed block
  } fields[] = {
      {"UNIT 1", &gvPage2, 30, true},   {"TYPE 1", &gvPage2, 40, true},  {"DP 1", &gvPage2, 42, false},
      {"PVOF 1", &gvPage1, 27, false},  {"A1FU", &gvPage1, 36, false},   {"A2S5", &gvPage1, 4, false},
      {"CHNO", &gvPage1, 3, false},     {"ADDR", &gvPage1, 13, false},   {"CUT 3", &gvPage2, 37, false},
      {"I2C interval", &gvPage3, 9, false},
  };
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    EXPECT_EQ(Status(),
              "Read all Error: device 1 answered exception 2: no such register address; registers 0x002C to 0x0030 "
              "(Dot point of Ch 01 to Dot point of Ch 05) and the ones after them not read: their fields are dimmed "
              "until a read fills them");
    for (const Field& f : fields) EXPECT_EQ(Attr(*f.page, f.ctrl, ATTR_DIMMED), f.read ? 0 : 1) << f.what;
    d.pickMenu(gvMenu, MENU_CHINESE);
    d.press(gvPanel, kReadAllBtn);
    faults().OnAddress({sim::FaultKind::kException, 2}, 0x0021, 3, 1);
    Tick(d);
    EXPECT_EQ(Status(),
              "讀取全部錯誤：裝置 1 回報例外碼 2：不存在的暫存器位址；暫存器 0x0021（Some function lock）及其後的暫存器未讀取："
              "這些欄位以灰色顯示，直到讀取成功");
    EXPECT_EQ(Attr(gvPage1, 27, ATTR_DIMMED), 0) << "PVOF 1 was read this time";
    EXPECT_EQ(Attr(gvPage1, 3, ATTR_DIMMED), 1) << "CHNO still unread";

    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "讀取全部正確");
    for (const Field& f : fields) EXPECT_EQ(Attr(*f.page, f.ctrl, ATTR_DIMMED), 0) << f.what;
    // The instrument's channel 1 has a temperature type: its linear points stay dimmed for that.
    EXPECT_EQ(Attr(gvPage2, 11, ATTR_DIMMED), 1) << "LNLO 1";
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
