// The scanner panel: loading it, its callback table, the status line and the callbacks that end it.
#include "scan_panel.h"

#include <cstdio>
#include <string>

#include "com_settings.h"
#include "ctrl_access.h"
#include "discovery.h"
#include "handles_scan.h"
#include "handover.h"
#include "scan_start.h"
#include "line_survey.h"
#include "search.h"
#include "survey_panel.h"
#include "ui.h"

namespace {

constexpr UICallbackEntry kCallbacks[] = {
    {"Commu_F", nullptr, Commu_F, nullptr},
    {"Exit_Commu_F", nullptr, nullptr, Exit_Commu_F},
    {"lang_F", nullptr, nullptr, lang_F},
    {"AutoScan", AutoScan, nullptr, nullptr},
    {"ListClick", ListClick, nullptr, nullptr},
    {"ComSet", ComSet, nullptr, nullptr},
    {"ID_F", ID_F, nullptr, nullptr},
    {"Commu_type_F", Commu_type_F, nullptr, nullptr},
    {"Into_form_F", Into_form_F, nullptr, nullptr},
    {"T_Scan_Set_F", T_Scan_Set_F, nullptr, nullptr},
    {"Stop_search_F", Stop_search_F, nullptr, nullptr},
    {"Scan_Survey_F", nullptr, nullptr, Scan_Survey_F},
    {"Survey_Panel_F", nullptr, Survey_Panel_F, nullptr},
    {"Survey_Start_F", Survey_Start_F, nullptr, nullptr},
    {"Survey_Stop_F", Survey_Stop_F, nullptr, nullptr},
    {"Survey_Table_F", Survey_Table_F, nullptr, nullptr},
    {"Survey_Pick_F", Survey_Pick_F, nullptr, nullptr},
    {"Survey_Close_F", Survey_Close_F, nullptr, nullptr},
    {"Survey_Timer_F", Survey_Timer_F, nullptr, nullptr},
};

// Logical indices 0..15 of the control registry: everything the scanner addresses.
constexpr int kLogicalControls = 16;

char gvPanel_error[600];

int Panel_failed(int status, const char* reason)
{
  std::snprintf(gvPanel_error, sizeof gvPanel_error, "%s", reason);
  return status;
}

// A panel that lacks what the scanner addresses is not shown at all: it goes again, with the reason.
int Panel_refused(int status, const char* reason)
{
  std::snprintf(gvPanel_error, sizeof gvPanel_error, "%s: %s", kCommuPanelFile, reason);
  DiscardPanel(gvCommu);
  gvCommu = gvMenu = 0;
  return status;
}

}  // namespace

void Register_Scan_Callbacks(void)
{
  RegisterCallbacks(kCallbacks, sizeof kCallbacks / sizeof kCallbacks[0]);
}

int Load_Commu_Panel(void)
{
  gvPanel_error[0] = '\0';
  gvCommu = LoadPanel(0, kCommuPanelFile, kCommuPanelId);
  if (gvCommu < 0) return Panel_failed(gvCommu, GetUILastErrorText());
  gvMenu = GetPanelMenuBar(gvCommu);
  if (gvMenu < 0) return Panel_refused(gvMenu, GetUILastErrorText());
  char missing[160];
  if (Ctrl_Find_Missing(kLogicalControls, missing, sizeof missing) >= 0) return Panel_refused(-1, missing);
  return 1;
}

const char* Load_Commu_Panel_error(void) { return gvPanel_error; }

void Show_status(const char* text, int color)
{
  if (color >= 0) SetCtrlAttribute(gvCommu, COMMU_STATUS, ATTR_TEXT_COLOR, color);
  SetCtrlVal(gvCommu, COMMU_STATUS, text);
  // Texts of one callback follow each other; each is painted as it comes.
  ProcessDrawEvents();
}

void Show_status_reason(const char* text, const char* reason, int color)
{
  std::string line = text;
  if (reason != nullptr && *reason != '\0') line += std::string(": ") + reason;
  Show_status(line.c_str(), color);
}

int Commu_F(int panel, int event, void* /*callbackData*/, int eventData1, int /*eventData2*/)
{
  if (event == EVENT_CLOSE) {
    DiscardPanel(panel);
    QuitUserInterface(0);
    return 0;
  }
  int searching = 0;
  GetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, &searching);
  if (eventData1 == KEY_ESC && searching) Stop_search_by_user();
  return 0;
}

void Exit_Commu_F(int /*menuBar*/, int /*menuItem*/, void* /*callbackData*/, int /*panel*/)
{
  DiscardPanel(gvCommu);
  QuitUserInterface(0);
}
