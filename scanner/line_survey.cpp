// The scanner's survey of the line: the window's port at the settings shown, the search and the
// settings controls at rest meanwhile, and the hand-over of the KT9M picked.
#include "line_survey.h"

#include <cstring>
#include <string>
#include <vector>

#include "com_settings.h"
#include "handles_scan.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "search.h"
#include "survey.h"
#include "survey_panel.h"
#include "ui.h"

namespace {

constexpr int kKT9M_HW = 0x61;

// What changes the port or asks the line: at rest while the survey runs.
constexpr int kLineCtrls[] = {COMMU_ID, COMMU_BAUD, COMMU_START, COMMU_REFRESH, COMMU_LIST,
                              COMMU_COM, COMMU_RTU, COMMU_SCAN_TYPE};
constexpr int kLineCtrlCount = sizeof kLineCtrls / sizeof kLineCtrls[0];
int gvLine_Dimmed_Was[kLineCtrlCount];

constexpr const char* kSearchRunning[2] = {"the automatic search is running: stop it first (Esc)",
                                          "自動搜尋執行中：請先停止 (Esc)"};

int Hook_port(void) { return gvCOM; }
// The instrument the scanner identified last answers on this line.
int Hook_known_id(void) { return gvHW == kKT9M_HW ? gvID : 0; }
int Hook_lang(void) { return gvLang; }

int Hook_hold(int on, std::string* why) {
  if (on) {
    int searching = 0;
    GetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, &searching);
    if (searching) {
      *why = kSearchRunning[gvLang == 1 ? 1 : 0];
      return 0;
    }
    // The port as the window sets it: opened with its settings when it is not open yet.
    if (!rs232::IsOpen(gvCOM)) Switch_dev_com(1);
    if (!rs232::IsOpen(gvCOM)) {
      *why = std::string(gvLang == 1 ? "無法開啟連接埠：" : "the port does not open: ") + Open_failure_reason();
      return 0;
    }
    for (int i = 0; i < kLineCtrlCount; i++) {
      gvLine_Dimmed_Was[i] = 0;
      GetCtrlAttribute(gvCommu, kLineCtrls[i], ATTR_DIMMED, &gvLine_Dimmed_Was[i]);
      SetCtrlAttribute(gvCommu, kLineCtrls[i], ATTR_DIMMED, 1);
    }
    return 1;
  }
  for (int i = 0; i < kLineCtrlCount; i++) SetCtrlAttribute(gvCommu, kLineCtrls[i], ATTR_DIMMED, gvLine_Dimmed_Was[i]);
  return 1;
}

std::string Status_text(void) {
  char text[1100] = "";
  GetCtrlVal(gvCommu, COMMU_STATUS, text);
  return text;
}

int Hook_pick(int id, std::string* done, std::string* why) {
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  int mcode = -1;
  for (const Survey_found& f : found)
    if (f.id == id && f.kt9m) mcode = (f.hw << 8) | f.fw;
  if (mcode < 0) return 0;
  if (!rs232::IsOpen(gvCOM)) Switch_dev_com(1);
  SetCtrlVal(gvCommu, COMMU_ID, id);
  const bool taken = Take_surveyed(id, mcode);
  // The scanner's status line tells how the hand-over went, in its own documented texts.
  if (taken) {
    *done = Status_text();
    return 1;
  }
  *why = Status_text();
  return 0;
}

const Survey_window_hooks kHooks = {
    Hook_port,
    Hook_known_id,
    Hook_lang,
    Hook_hold,
    Hook_pick,
    {"Hand over to KT9M", "交給 KT9M"},
    {"Writes the link settings file for the selected KT9M and starts the configurator with it",
     "為所選的 KT9M 寫入連線設定檔，並以它啟動設定程式"},
};

}  // namespace

void Scan_Survey_F(int, int, void*, int) { Survey_window_open(&kHooks); }

void Line_survey_captions(int lang) {
  if (lang != 0 && lang != 1) return;
  static const char* const kTools[2] = {"Tools", "工具"};
  static const char* const kSurvey[2] = {"Instruments on this line...", "此線路上的儀表..."};
  SetMenuBarAttribute(gvMenu, COMMU_MENU_TOOLS, ATTR_MENU_NAME, kTools[lang]);
  SetMenuBarAttribute(gvMenu, COMMU_MENU_SURVEY, ATTR_ITEM_NAME, kSurvey[lang]);
  Survey_window_translate();
}
