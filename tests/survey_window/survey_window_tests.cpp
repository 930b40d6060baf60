// Tools > "Instruments on this line..." in the configurator, headless on the real panels, with
// instruments at 1, 2 and 7 on one simulated line: what the window shows, that nothing else talks
// to the line while it surveys, Escape and Stop, and picking an instrument to work with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configurator_fixture.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "rs232.h"
#include "survey.h"
#include "survey_panel.h"
#include "tools_menu.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace kt9m_test {
namespace {

// IDs of controls on the main panel, used by number. The survey must switch off the monitor timer
// and dim Read all while it runs, then restore both when it ends.
constexpr int kMonitorToggleId = 6, kMonitorTimerId = 23, kParasTimerId = 26;
constexpr int kReadAllId = 2, kLinkStatusId = 47;
// This item must be dimmed for as long as a survey runs.
constexpr int kCompareItem = 52;  // File > Compare with instrument...

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SurveyWindow : public ConfiguratorTest {
 protected:
  // The main panel and the survey window are both loaded, so the window can act on the real main
  // panel.
  std::vector<std::string> PanelFiles() override { return {"KT9M.uir", "Survey.uir"}; }
  SessionOptions Options() override {
    SessionOptions o;
    // Three instruments share one simulated line. IDs 1 and 7 share hardware code 0x61, which the
    // window names KT9M, while ID 2 has 0x62 and is listed as another instrument. Firmware 5, 3
    // and 9 appear as V05, V03 and V09.
    const struct {
      int id;
      int hardware;
      int firmware;
    } kBus[] = {{1, 0x61, 5}, {2, 0x62, 3}, {7, 0x61, 9}};
    for (const auto& b : kBus) {
      // Each instrument starts from the default configuration, so only the ID, hardware and
      // firmware set here differ between them.
      sim::Config c = DefaultConfig();
      c.link.id = b.id;
      c.hardware = b.hardware;
      c.firmware = b.firmware;
      o.bus.push_back(c);
    }
    return o;
  }

  // This is the survey window's handle. It is 0 once the window is put away, as the Escape case
  // checks.
  int Panel() { return Survey_window_panel(); }
  // The value starts at -1, so a query that sets nothing cannot pass for 0 or 1.
  int Attr(int panel, int control, int attribute) {
    int v = -1;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
  }
  int MenuDimmed(int item) {
    int v = -1;
    GetMenuBarAttribute(gvMenu, item, ATTR_DIMMED, &v);
    return v;
  }
  std::string Cell(int column, int row) {
    char text[256] = "";
    // Cells are addressed column first, with rows counted from 1.
    GetTableCellVal(Panel(), SURVEY_TABLE, MakePoint(column, row), text);
    return text;
  }
  int Rows() {
    int rows = -1;
    GetNumTableRows(Panel(), SURVEY_TABLE, &rows);
    return rows;
  }
  std::string Text(int panel, int control) {
    char text[1100] = "";
    GetCtrlVal(panel, control, text);
    return text;
  }
  void Open(ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, MENU_SURVEY);
    // On failure the message carries the last popup, which explains why the window did not open.
    ASSERT_GT(Panel(), 0) << (d.popups().empty() ? "" : d.popups().back().message);
  }
  // Starts a survey of first..last; the ticks it ran until it ended (or `maxTicks`).
  int Run(ui::HeadlessDriver& d, int first, int last, int maxTicks = 400) {
    d.typeNumber(Panel(), SURVEY_FROM, first);
    d.typeNumber(Panel(), SURVEY_TO, last);
    d.press(Panel(), SURVEY_START);
    int ticks = 0;
    // Each tick is 0.05 s of simulated time, so the default of 400 ticks allows 20 s. The loop
    // ends early as soon as the survey stops running.
    for (; ticks < maxTicks && Survey_running(); ++ticks) d.advance(0.05);
    return ticks;
  }
};

TEST_F(SurveyWindow, ListsWhatAnsweredWhileTheMonitorAndPagesRestAndTheMonitorResumesAfter) {
  WriteLinkFile();
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // The monitor is turned on and given one tick, so it is active when the survey starts and must
    // be paused by it.
    d.setState(gvPanel, kMonitorToggleId, 1);
    d.advance(1.05);  // one monitor tick
    Open(d);
    EXPECT_EQ(Attr(Panel(), SURVEY_PICK, ATTR_DIMMED), 1) << "nothing to pick yet";
    EXPECT_EQ(Attr(Panel(), SURVEY_STOP, ATTR_DIMMED), 1) << "nothing to stop yet";

    // Only requests logged after this point belong to the survey.
    const size_t before = log().Size();
    d.typeNumber(Panel(), SURVEY_FROM, 1);
    d.typeNumber(Panel(), SURVEY_TO, 12);
    d.press(Panel(), SURVEY_START);
    // Starting the survey stops the monitor timer, dims Read all, Compare and Start, and enables
    // Stop.
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 0);
    EXPECT_EQ(Attr(gvPanel, kReadAllId, ATTR_DIMMED), 1);
    EXPECT_EQ(MenuDimmed(kCompareItem), 1) << "Compare with instrument would read in between";
    EXPECT_EQ(Attr(Panel(), SURVEY_START, ATTR_DIMMED), 1);
    EXPECT_EQ(Attr(Panel(), SURVEY_STOP, ATTR_DIMMED), 0);
    // The status names gvID, the ID the configurator was already using.
    EXPECT_NE(Survey_window_status().find("device ID 1"), std::string::npos) << "it learns from the configurator's own ID";
    // A click on Read all meanwhile is not taken: nothing may come between the survey's requests.
    d.press(gvPanel, kReadAllId);
    // gvT_paras_Act stays 0, which shows the press started no parameter read.
    EXPECT_EQ(gvT_paras_Act, 0);
    int progressBefore = 0;
    // Progress may never go backwards from one tick to the next.
    for (int tick = 0; tick < 400 && Survey_running(); ++tick) {
      d.advance(0.05);
      int progress = 0;
      GetCtrlVal(Panel(), SURVEY_PROGRESS, &progress);
      EXPECT_GE(progress, progressBefore);
      progressBefore = progress;
    }
    ASSERT_FALSE(Survey_running());

    const std::vector<sim::LoggedRequest> entries = log().Entries();
    std::vector<int> asked;
    // Every survey request is function 3 at 0x1F00, so the check proves no other read slipped in
    // between.
    for (size_t i = before; i < entries.size(); ++i) {
      ASSERT_TRUE(entries[i].request.has_value());
      EXPECT_EQ(entries[i].request->function, 3);
      EXPECT_EQ(entries[i].request->address, 0x1F00) << "no monitor or parameter read in between";
      asked.push_back(entries[i].request->id);
    }
    // Three requests go to ID 1 first, then one goes to each ID from 1 to 12, for 15 in all.
    std::vector<int> expected = {1, 1, 1};
    for (int id = 1; id <= 12; ++id) expected.push_back(id);
    EXPECT_EQ(asked, expected);

    int progress = 0;
    GetCtrlVal(Panel(), SURVEY_PROGRESS, &progress);
    // Progress ends at 12, one for each ID from 1 to 12.
    EXPECT_EQ(progress, 12);
    // Of the 12 IDs, only 1, 2 and 7 answer.
    EXPECT_EQ(Survey_window_status(), "3 instruments found on COM" + std::to_string(port()));
    ASSERT_EQ(Rows(), 3);
    // Each row is indexed by column - 1, which takes SURVEY_COL_ID to SURVEY_COL_FW as columns 1
    // to 4.
    const std::vector<std::vector<std::string>> rows = {{"1", "KT9M", "0x61", "V05"},
                                                         {"2", "other instrument, hardware code 0x62", "0x62", "V03"},
                                                         {"7", "KT9M", "0x61", "V09"}};
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      for (int column = SURVEY_COL_ID; column <= SURVEY_COL_FW; ++column)
        EXPECT_EQ(Cell(column, row), rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)]);
      // The time cell must parse as a positive number.
      EXPECT_GT(std::stod(Cell(SURVEY_COL_TIME, row)), 0.0);
    }
    // When the survey ends, the monitor and the dimmed controls are restored.
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 1) << "the monitor runs again";
    EXPECT_EQ(Attr(gvPanel, kReadAllId, ATTR_DIMMED), 0);
    EXPECT_EQ(MenuDimmed(kCompareItem), 0);
    EXPECT_EQ(Attr(Panel(), SURVEY_START, ATTR_DIMMED), 0);

    // Only a KT9M row can be picked.
    d.selectCell(Panel(), SURVEY_TABLE, 2);
    // Row 2 is ID 2 with hardware 0x62, so Pick stays dimmed. Row 3, ID 7, enables it.
    EXPECT_EQ(Attr(Panel(), SURVEY_PICK, ATTR_DIMMED), 1);
    d.selectCell(Panel(), SURVEY_TABLE, 3);
    EXPECT_EQ(Attr(Panel(), SURVEY_PICK, ATTR_DIMMED), 0);
    d.close(Panel());
    d.close(gvPanel);
  });
}

TEST_F(SurveyWindow, EscapeAndStopEndTheSurveyKeepingWhatItFound) {
  struct Case {
    const char* what;
    bool escape;
  };
  // Each case starts from a freshly loaded panel and port. The end of the loop tears the driver,
  // runtime, port and state down by hand, so the second case starts as the first did.
  for (const Case c : {Case{"Escape", true}, Case{"Stop", false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.25));
    Open(driver());
    // Two ticks are 0.1 s, too short for 247 IDs, so the survey is still running when it is
    // stopped.
    Run(driver(), 1, 247, 2);  // two ticks: some IDs asked, far from 247
    ASSERT_TRUE(Survey_running());
    if (c.escape) {
      driver().pressKey(Panel(), KEY_ESC);
    } else {
      driver().press(Panel(), SURVEY_STOP);
    }
    EXPECT_FALSE(Survey_running());
    // Escape and Stop end the survey with the same end kind, 1.
    EXPECT_EQ(Survey_end_kind(), 1);
    int asked = 0, total = 0;
    Survey_progress(&asked, &total);
    EXPECT_LT(asked, total);
    const size_t sent = log().Size();
    // A further second of simulated time must add no request to the log.
    driver().advance(1.0);
    EXPECT_EQ(log().Size(), sent) << "nothing is asked after the stop";
    const std::string status = Survey_window_status();
    // rfind(..., 0) == 0 tests a prefix: the status begins with the count asked out of 247.
    EXPECT_EQ(status.rfind("Stopped by the user after " + std::to_string(asked) + " of 247 IDs: ", 0), 0u) << status;
    EXPECT_GT(Panel(), 0) << "Escape stops the survey; the window stays";
    EXPECT_EQ(Attr(Panel(), SURVEY_START, ATTR_DIMMED), 0);
    EXPECT_EQ(Attr(gvPanel, kReadAllId, ATTR_DIMMED), 0);
    // With no survey running, Escape closes the window instead.
    driver().pressKey(Panel(), KEY_ESC);
    EXPECT_EQ(Panel(), 0) << "at rest Escape puts the window away";
    log().Clear();
    driver_.reset();
    ui::ResetRuntime();
    CloseCom(port());
    ResetConfiguratorState();
    driver_ = std::make_unique<ui::HeadlessDriver>();
  }
}

TEST_F(SurveyWindow, PickingId7MovesTheLinkOnlyAfterItAnsweredAndTheNextStartGoesThere) {
  WriteLinkFile();
  // The link file's bytes are kept so the refused pick can be shown to leave it untouched.
  const fs::path linkFile = root_ / "bin" / "KT9M_COMs.dat";
  const std::string original = ReadFile(linkFile);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Open(d);
    Run(d, 1, 10);
    ASSERT_EQ(Rows(), 3);
    d.selectCell(Panel(), SURVEY_TABLE, 3);

    // ID 7 gone quiet since the survey: nothing moves, and the window says why.
    session().faults(7).SetUnplugged(true);
    d.press(Panel(), SURVEY_PICK);
    EXPECT_EQ(gvID, 1);
    EXPECT_EQ(ReadFile(linkFile), original);
    const std::string refused = Survey_window_status();
    // The status begins with the refusal and then carries the reason reported by the link.
    EXPECT_EQ(refused.rfind("Device ID 7 was not taken: ", 0), 0u) << refused;
    EXPECT_NE(refused.find("device 7"), std::string::npos) << "the link's own reason: " << refused;
    EXPECT_EQ(gvT_paras_Act, 0) << "no read all for an instrument that did not answer";

    // It answers again: a double click on its row takes it.
    session().faults(7).SetUnplugged(false);
    log().Clear();
    // A double click on the row works as Pick.
    d.openCell(Panel(), SURVEY_TABLE, 3);
    EXPECT_EQ(gvID, 7);
    EXPECT_EQ(gvFW, 9);
    // The first line ends in the new ID 7, and the second line holds 61 and 09, the hardware code
    // and firmware of ID 7.
    EXPECT_EQ(ReadFile(linkFile), std::to_string(port()) + "\t9600\t0\t8\t1\t7\n61\t09\n");
    ASSERT_GE(log().Size(), 1u);
    EXPECT_EQ(log().Entries()[0].request->id, 7);
    // The log was cleared just before the pick, so entry 0 is the identification read of ID 7.
    EXPECT_EQ(log().Entries()[0].request->address, 0x1F00) << "its identification came first";
    EXPECT_NE(Text(gvPanel, kLinkStatusId).find("ID 7"), std::string::npos) << Text(gvPanel, kLinkStatusId);
    char title[512] = "";
    GetPanelAttribute(gvPanel, ATTR_TITLE, title);
    EXPECT_NE(std::string(title).find("ID 7, KT9M V09"), std::string::npos) << title;
    EXPECT_NE(Survey_window_status().find("device ID 7"), std::string::npos) << Survey_window_status();

    // The read all follows, staged as the Read all button stages it.
    EXPECT_EQ(Attr(gvPanel, kParasTimerId, ATTR_ENABLED), 1);
    Tick(d);
    EXPECT_EQ(Text(gvPanel, 25), "Read all OK");
    // Every request after the pick goes to ID 7 and only reads.
    for (const sim::LoggedRequest& e : log().Entries()) {
      EXPECT_EQ(e.request->id, 7);
      EXPECT_EQ(e.request->function, 3) << "a pick never writes";
    }
    d.close(Panel());
    d.close(gvPanel);
  });

  // The next start goes to ID 7.
  driver_.reset();
  ui::ResetRuntime();
  CloseCom(port());
  ResetConfiguratorState();
  driver_ = std::make_unique<ui::HeadlessDriver>();
  log().Clear();
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    EXPECT_EQ(gvID, 7);
    d.close(gvPanel);
  });
  ASSERT_GE(log().Size(), 1u);
  for (const sim::LoggedRequest& e : log().Entries()) EXPECT_EQ(e.request->id, 7);
}

// Changing the language must retitle the open window and its menu item, and every control must
// keep a tooltip.
TEST_F(SurveyWindow, FollowsTheLanguageWithATooltipOnEveryControl) {
  ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
  ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.25));
  Open(driver());
  struct Language {
    int lang;
    const char* title;
    const char* menu;
    const char* pick;
    const char* id;
  };
  // Language 1 is Chinese and language 0 is English. Each is applied by setting gvLang and then
  // calling Tools_menu_Trans on the open window.
  for (const Language l : {Language{1, "此線路上的儀表", "此線路上的儀表...", "使用此儀表", "位址"},
                           Language{0, "Instruments on this line", "Instruments on this line...", "Use this instrument",
                                    "ID"}}) {
    SCOPED_TRACE(l.lang);
    gvLang = l.lang;
    Tools_menu_Trans(l.lang);
    char text[512] = "";
    GetPanelAttribute(Panel(), ATTR_TITLE, text);
    EXPECT_STREQ(text, l.title);
    GetMenuBarAttribute(gvMenu, MENU_SURVEY, ATTR_ITEM_NAME, text);
    EXPECT_STREQ(text, l.menu);
    GetCtrlAttribute(Panel(), SURVEY_PICK, ATTR_LABEL_TEXT, text);
    EXPECT_STREQ(text, l.pick);
    GetTableColumnAttribute(Panel(), SURVEY_TABLE, SURVEY_COL_ID, ATTR_LABEL_TEXT, text);
    EXPECT_STREQ(text, l.id);
    for (int control : {SURVEY_FROM, SURVEY_TO, SURVEY_START, SURVEY_STOP, SURVEY_PROGRESS, SURVEY_STATUS, SURVEY_TABLE,
                        SURVEY_PICK, SURVEY_CLOSE}) {
      SCOPED_TRACE(control);
      // The buffer is cleared first, so a missing tooltip reads as empty rather than as the
      // previous control's text.
      text[0] = '\0';
      GetCtrlAttribute(Panel(), control, ATTR_TOOLTIP_TEXT, text);
      EXPECT_GT(std::string(text).size(), 10u);
    }
  }
}

}  // namespace
}  // namespace kt9m_test
