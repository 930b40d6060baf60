// The configurator's main panel: loading it with its menu bar and tab pages, and its callback.
#include "main_panel.h"

#include <cstddef>
#include <cstdio>

#include "cali_ids.h"
#include "ctrl_access.h"

#include "calibration.h"
#include "commissioning.h"
#include "commissioning_report.h"
#include "handles_kt9m.h"
#include "help_menu.h"
#include "long_operation.h"
#include "menu_commands.h"
#include "monitor.h"
#include "param_compare.h"
#include "param_file_menu.h"
#include "param_staging.h"
#include "provision_window.h"
#include "records.h"
#include "startup.h"
#include "status_banner.h"
#include "survey_panel.h"
#include "survey_window.h"
#include "temperature_offset.h"
#include "tools_menu.h"
#include "traffic_window.h"
#include "trend_window.h"
#include "ui.h"

namespace {

// Binds each callback name used in the panel file to a function. Each entry fills exactly one
// slot, chosen by the function's kind: control callbacks such as TAB_F go in the second slot,
// panel callbacks such as KT9M_Panel_F in the third, and menu item callbacks such as Exit_F in the
// fourth.
constexpr UICallbackEntry kCallbacks[] = {
    {"KT9M_Panel_F", nullptr, KT9M_Panel_F, nullptr},
    {"TAB_F", TAB_F, nullptr, nullptr},
    {"R_PARA_F", R_PARA_F, nullptr, nullptr},
    {"W_PARA_F", W_PARA_F, nullptr, nullptr},
    {"P1_Paras_Set_F", P1_Paras_Set_F, nullptr, nullptr},
    {"P2_Paras_Set_F", P2_Paras_Set_F, nullptr, nullptr},
    {"P3_Paras_Set_F", P3_Paras_Set_F, nullptr, nullptr},
    {"RSP_F", RSP_F, nullptr, nullptr},
    {"initial_Paras_F", initial_Paras_F, nullptr, nullptr},
    {"T_RW_Paras_F", T_RW_Paras_F, nullptr, nullptr},
    {"Exit_F", nullptr, nullptr, Exit_F},
    {"PV_log_F", nullptr, nullptr, PV_log_F},
    {"ADC_Cnt_log_F", nullptr, nullptr, ADC_Cnt_log_F},
    {"Open_PV_log_F", nullptr, nullptr, Open_PV_log_F},
    {"Open_ADC_logs_F", nullptr, nullptr, Open_ADC_logs_F},
    {"Scan_F", nullptr, nullptr, Scan_F},
    {"lang_F", nullptr, nullptr, lang_F},
    {"About_F", nullptr, nullptr, About_F},
    {"R_PV_btn_F", R_PV_btn_F, nullptr, nullptr},
    {"T_PV_F", T_PV_F, nullptr, nullptr},
    {"btn_R_ADC_F", btn_R_ADC_F, nullptr, nullptr},
    {"R_ADC_T_F", R_ADC_T_F, nullptr, nullptr},
    {"Cali_type_F", Cali_type_F, nullptr, nullptr},
    {"Cali_DP_F", Cali_DP_F, nullptr, nullptr},
    {"btn_Save_F", btn_Save_F, nullptr, nullptr},
    {"W_Cali_Cmd_T_F", W_Cali_Cmd_T_F, nullptr, nullptr},
    {"Tr_Auto_click_F", Tr_Auto_click_F, nullptr, nullptr},
    {"Temper_around_F", Temper_around_F, nullptr, nullptr},
    {"TRoffset_F", TRoffset_F, nullptr, nullptr},
    {"Auto_adj_Tr_btn_F", Auto_adj_Tr_btn_F, nullptr, nullptr},
    {"R_Tr_btn_F", R_Tr_btn_F, nullptr, nullptr},
    {"R_Tr_T_F", R_Tr_T_F, nullptr, nullptr},
    {"Auto_Tr_T_F", Auto_Tr_T_F, nullptr, nullptr},
    {"Export_CSV_F", nullptr, nullptr, Export_CSV_F},
    {"Traffic_F", nullptr, nullptr, Traffic_F},
    {"Traffic_Panel_F", nullptr, Traffic_Panel_F, nullptr},
    {"Traffic_Pause_F", Traffic_Pause_F, nullptr, nullptr},
    {"Traffic_Clear_F", Traffic_Clear_F, nullptr, nullptr},
    {"Traffic_Save_F", Traffic_Save_F, nullptr, nullptr},
    {"Traffic_Timer_F", Traffic_Timer_F, nullptr, nullptr},
    {"Save_settings_F", nullptr, nullptr, Save_settings_F},
    {"Load_settings_F", nullptr, nullptr, Load_settings_F},
    {"Compare_F", nullptr, nullptr, Compare_F},
    {"Compare_Panel_F", nullptr, Compare_Panel_F, nullptr},
    {"Compare_Close_F", Compare_Close_F, nullptr, nullptr},
    {"Trend_F", nullptr, nullptr, Trend_F},
    {"Trend_Panel_F", nullptr, Trend_Panel_F, nullptr},
    {"Trend_Channel_F", Trend_Channel_F, nullptr, nullptr},
    {"Trend_Zoom_F", Trend_Zoom_F, nullptr, nullptr},
    {"Trend_Pan_F", Trend_Pan_F, nullptr, nullptr},
    {"Trend_Latest_F", Trend_Latest_F, nullptr, nullptr},
    {"Trend_Open_F", Trend_Open_F, nullptr, nullptr},
    {"Trend_Live_F", Trend_Live_F, nullptr, nullptr},
    {"Trend_Fit_Y_F", Trend_Fit_Y_F, nullptr, nullptr},
    {"Commissioning_report_F", nullptr, nullptr, Commissioning_report_F},
    {"Print_report_F", nullptr, nullptr, Print_report_F},
    {"Report_Panel_F", nullptr, Report_Panel_F, nullptr},
    {"Report_Action_F", Report_Action_F, nullptr, nullptr},
    {"Report_Cancel_F", Report_Cancel_F, nullptr, nullptr},
    {"Survey_F", nullptr, nullptr, Survey_F},
    {"Survey_Panel_F", nullptr, Survey_Panel_F, nullptr},
    {"Survey_Start_F", Survey_Start_F, nullptr, nullptr},
    {"Survey_Stop_F", Survey_Stop_F, nullptr, nullptr},
    {"Survey_Table_F", Survey_Table_F, nullptr, nullptr},
    {"Survey_Pick_F", Survey_Pick_F, nullptr, nullptr},
    {"Survey_Close_F", Survey_Close_F, nullptr, nullptr},
    {"Survey_Timer_F", Survey_Timer_F, nullptr, nullptr},
};

// The number of logical control indices that Load_Main_Panel asks Ctrl_Find_Missing to check in
// the control registry.
constexpr int kLogicalControls = 140;

// Calibration page controls the program addresses by ID rather than through the registry.
struct Cali_range {
  // Both bounds are inclusive; Load_Main_Panel checks every ID from first to last.
  int first;
  int last;
};
// The three inclusive ranges that Load_Main_Panel walks. Each ID in them must exist on the
// calibration page gvCali, or the panel is refused.
constexpr Cali_range kCaliDirect[] = {
    {CALI_ADC_TOGGLE, CALI_ADC_TIMER}, {CALI_STATUS, CALI_WRITE_TIMER}, {CALI_ADC_COUNT_1, CALI_TR_STATUS}};

// The reason the last Load_Main_Panel failed, as returned by Load_Main_Panel_error. snprintf cuts
// it to 599 characters, and it is empty after a successful load.
char gvPanel_error[600];

// Used when LoadPanel itself fails: no panel exists to discard, so only the reason is kept and the
// status is passed through unchanged.
int Panel_failed(int status, const char* reason)
{
  std::snprintf(gvPanel_error, sizeof gvPanel_error, "%s", reason);
  return status;
}

// A panel that lacks what the program addresses is not shown at all: it goes again, with the reason.
int Panel_refused(int status, const char* reason)
{
  // The reason is prefixed with the panel file, as in "../ui/KT9M.uir: <reason>".
  std::snprintf(gvPanel_error, sizeof gvPanel_error, "%s: %s", kMainPanelFile, reason);
  DiscardPanel(gvPanel);
  // All six handles go back to 0, so no code keeps handles into the panel that was just discarded.
  gvPanel = gvMenu = gvPage1 = gvPage2 = gvPage3 = gvCali = 0;
  return status;
}

}  // namespace

// The main table is registered first, then the provision window's table. Provision_callbacks gives
// its own length through count.
void Register_KT9M_Callbacks(void)
{
  RegisterCallbacks(kCallbacks, sizeof kCallbacks / sizeof kCallbacks[0]);
  std::size_t count = 0;
  const UICallbackEntry* provision = Provision_callbacks(&count);
  RegisterCallbacks(provision, count);
}

int Load_Main_Panel(void)
{
  // What the rooms below the shell leave to it: the pages a long operation dims, and a recording
  // that stopped, and what follows a read all or write all.
  Long_operation_pages(kMainTabCtrl);
  Records_on_failure(Recording_failed);
  Paras_done_hook_set(Commissioning_paras_done);
  // Cleared first, so a successful load leaves Load_Main_Panel_error returning an empty string.
  gvPanel_error[0] = '\0';
  gvPanel = LoadPanel(0, kMainPanelFile, kMainPanelId);
  // A failed LoadPanel leaves nothing to discard, so Panel_failed is used. Every later failure
  // goes through Panel_refused.
  if (gvPanel < 0) return Panel_failed(gvPanel, GetUILastErrorText());
  gvMenu = GetPanelMenuBar(gvPanel);
  if (gvMenu < 0) return Panel_refused(gvMenu, GetUILastErrorText());
  // The order matches the tab page indices: page 0 goes to gvPage1 and page 3 goes to gvCali.
  int* const pages[] = {&gvPage1, &gvPage2, &gvPage3, &gvCali};
  for (int page = 0; page < 4; page++) {
    int status = GetPanelHandleFromTabPage(gvPanel, kMainTabCtrl, page, pages[page]);
    if (status < 0) return Panel_refused(status, GetUILastErrorText());
  }
  char missing[160];
  // A non-negative result means a logical control is missing; the text in missing then becomes the
  // refusal reason.
  if (Ctrl_Find_Missing(kLogicalControls, missing, sizeof missing) >= 0) return Panel_refused(-1, missing);
  for (const Cali_range& r : kCaliDirect) {
    for (int id = r.first; id <= r.last; id++) {
      int visible = 0;
      // Reading ATTR_VISIBLE only tests whether the control exists, and the value read is never
      // used. A negative status means the ID is absent from gvCali.
      if (GetCtrlAttribute(gvCali, id, ATTR_VISIBLE, &visible) >= 0) continue;
      std::snprintf(missing, sizeof missing, "calibration page control %d is missing from the panel file", id);
      return Panel_refused(-1, missing);
    }
  }
  // Reached only after every check has passed, so the banner watch never starts on a refused
  // panel.
  Status_banner_watch();
  return 1;
}

const char* Load_Main_Panel_error(void) { return gvPanel_error; }

// Acts only on EVENT_CLOSE. If the user declines the leaving question, the panel stays open and
// every other event is ignored.
int KT9M_Panel_F(int /*panel*/, int event, void* /*callbackData*/, int /*eventData1*/, int /*eventData2*/)
{
  // The port is released before the program ends, so the scanner or another program can have it.
  if (event == EVENT_CLOSE && Leaving_confirmed(0)) Close_and_quit();
  return 0;
}
