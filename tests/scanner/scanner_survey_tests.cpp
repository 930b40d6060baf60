// The scanner's survey of the line in its window: the port and settings the window shows, the
// table of what answered, and the hand-over of a KT9M picked there.
#include <functional>

#include "line_survey.h"
#include "scanner_fixture.h"
#include "survey.h"
#include "survey_panel.h"

namespace kt9m_scan_test {
namespace {

// Port 5 matches the first line of COM_STAT_FILE and the "COM5" in the status text, and it is the
// first field of the hand-over file.
constexpr int kPort = 5;

// Instruments at 1, 2 and 7 on one line at 9600 8N1; 2 is another kind of instrument.
class ScannerSurvey : public ScannerTest {
 protected:
  // Builds one simulated bus from the default config three times, changing only ID, hardware and
  // firmware. Hardware 0x62 at ID 2 is the row the table names as another instrument, and firmware
  // 9 at ID 7 shows as "V09" in the table and as "09" in the hand-over file.
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.port = kPort;
    const struct {
      int id;
      int hardware;
      int firmware;
    } kBus[] = {{1, 0x61, 5}, {2, 0x62, 3}, {7, 0x61, 9}};
    for (const auto& b : kBus) {
      sim::Config c = kt9m_test::DefaultConfig();
      c.link.id = b.id;
      c.hardware = b.hardware;
      c.firmware = b.firmware;
      o.bus.push_back(c);
    }
    return o;
  }
  void SetUp() override {
    ScannerTest::SetUp();
    // The survey window loads its layout from the session folder, so without this copy the menu
    // pick in Survey() finds no panel and fails its ASSERT_GT.
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "Survey.uir", session().folder() / "ui" / "Survey.uir");
    WriteSetup();
    // Port 5, baud index 0, parity 0, 8 data bits and 1 stop bit match the bus's 9600 8N1 line.
    Write(COM_STAT_FILE, "5\n0\n0\n8\n1\n");
  }

  int Panel() { return Survey_window_panel(); }
  // Rows count from 1: with three rows found, row 2 is ID 2 and row 3 is ID 7.
  std::string Cell(int column, int row) {
    char text[256] = "";
    GetTableCellVal(Panel(), SURVEY_TABLE, MakePoint(column, row), text);
    return text;
  }
  int Dimmed(int control) {
    // Starts at -1 so a failed read shows as neither dimmed (1) nor active (0).
    int dimmed = -1;
    GetCtrlAttribute(Panel(), control, ATTR_DIMMED, &dimmed);
    return dimmed;
  }
  // Opens the window from the Tools menu and surveys first..last to the end.
  void Survey(ui::HeadlessDriver& d, int first, int last) {
    d.pickMenu(gvMenu, COMMU_MENU_SURVEY);
    ASSERT_GT(Panel(), 0) << (d.popups().empty() ? "" : d.popups().back().message);
    d.typeNumber(Panel(), SURVEY_FROM, first);
    d.typeNumber(Panel(), SURVEY_TO, last);
    d.press(Panel(), SURVEY_START);
    // The limit is 200 ticks of 0.05 s, or 10 simulated seconds; the ASSERT after the loop fails
    // if the survey outlives it.
    for (int tick = 0; tick < 200 && Survey_running(); ++tick) {
      EXPECT_EQ(Attr(COMMU_START, ATTR_DIMMED), 1) << "nothing else talks to the line meanwhile";
      d.advance(0.05);
    }
    ASSERT_FALSE(Survey_running());
  }
};

TEST_F(ScannerSurvey, SurveysThePortShownAndHandsOverTheKt9mPicked) {
  InstallStandIn("KT9M");
  Start([&](ui::HeadlessDriver& d) {
    Survey(d, 1, 10);
    EXPECT_EQ(Survey_window_status(), "3 instruments found on COM5");
    EXPECT_EQ(Attr(COMMU_START, ATTR_DIMMED), 0) << "the window's controls come back";
    int rows = 0;
    GetNumTableRows(Panel(), SURVEY_TABLE, &rows);
    ASSERT_EQ(rows, 3);
    EXPECT_EQ(Cell(SURVEY_COL_ID, 2), "2");
    EXPECT_EQ(Cell(SURVEY_COL_MODEL, 2), "other instrument, hardware code 0x62");
    EXPECT_EQ(Cell(SURVEY_COL_FW, 3), "V09");
    d.selectCell(Panel(), SURVEY_TABLE, 2);
    EXPECT_EQ(Dimmed(SURVEY_PICK), 1) << "another instrument cannot be handed over";
    d.selectCell(Panel(), SURVEY_TABLE, 3);
    EXPECT_EQ(Dimmed(SURVEY_PICK), 0);
    // Clearing the log here leaves only the hand-over's own requests for the checks after Start
    // returns.
    log().Clear();
    d.press(Panel(), SURVEY_PICK);
  });
  EXPECT_TRUE(driver().quitRequested()) << Status();
  EXPECT_TRUE(WaitForFile("KT9M.ran"));
  // The six fields are port, baud, parity, data bits, stop bits and ID 7; the second line holds
  // hardware 61 and firmware 09 as two hex digits each.
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t9600\t0\t8\t1\t7\n61\t09\n");
  // The hand-over read ID 7's link registers and identification, and wrote nothing.
  for (const sim::LoggedRequest& e : log().Entries()) {
    ASSERT_TRUE(e.request.has_value());
    EXPECT_EQ(e.request->id, 7);
    EXPECT_EQ(e.request->function, 3);
  }
  EXPECT_GE(log().Size(), 2u);
}

TEST_F(ScannerSurvey, ASearchRunningOrAPortThatDoesNotOpenKeepsTheSurveyFromStarting) {
  struct Case {
    const char* what;
    std::function<void(ui::HeadlessDriver&)> arrange;
    const char* status;  // how the status line begins
    bool reasonFollows;  // the port's own reason after it
    std::function<void(ui::HeadlessDriver&)> undo;
  };
  // Each case sets up its blocking condition, presses Start, and then undoes it, so the second
  // case does not also meet the first's running timer.
  const Case kCases[] = {
      {"the automatic search runs", [](ui::HeadlessDriver&) { SetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, 1); },
       "the automatic search is running: stop it first (Esc)", false,
       [](ui::HeadlessDriver&) { SetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, 0); }},
      {"the port set in the window has no device", [](ui::HeadlessDriver& d) { d.typeNumber(gvCommu, COMMU_COM, 9); },
       "the port does not open: ", true, [](ui::HeadlessDriver&) {}},
  };
  Start([&](ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, COMMU_MENU_SURVEY);
    ASSERT_GT(Panel(), 0);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      c.arrange(d);
      // The log is emptied before the press so that a size of 0 proves the refused start sent
      // nothing on the line.
      log().Clear();
      d.press(Panel(), SURVEY_START);
      EXPECT_FALSE(Survey_running());
      const std::string status = Survey_window_status();
      EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
      if (c.reasonFollows) {
        EXPECT_GT(status.size(), std::string(c.status).size()) << "with its reason";
      } else {
        EXPECT_EQ(status, c.status);
      }
      EXPECT_EQ(Dimmed(SURVEY_START), 0) << "it can be tried again";
      EXPECT_EQ(log().Size(), 0u);
      c.undo(d);
    }
    // Both panels are closed so the driver's run inside Start can end.
    d.close(Panel());
    d.close(gvCommu);
  });
}

}  // namespace
}  // namespace kt9m_scan_test
