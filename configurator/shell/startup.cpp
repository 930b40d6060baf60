// The configurator's start order, its panel start state and the tab control's callback.
#include "startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cali_ids.h"
#include "commissioning.h"
#include "coms_information.h"
#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "input_file.h"
#include "install_settings.h"
#include "link_status.h"
#include "main_panel.h"
#include "menu_commands.h"
#include "modbus_link.h"
#include "param_diff.h"
#include "paras_source.h"
#include "recording_resume.h"
#include "own_captions.h"
#include "own_words.h"
#include "rs232.h"
#include "provision_window.h"
#include "tools_menu.h"
#include "translation.h"
#include "ui.h"
#include "user_roles.h"
#include "util.h"

namespace {

// What the link settings reader says when there is no link file at all.
constexpr const char* kNoLinkFile = "-1: Can`t find KT9M_COMs.dat";

// Logical indices of the main panel (control registry).
constexpr int kMonitorToggle = 19, kMonitorTimer = 20, kMonitorStatus = 21;
constexpr int kReadAllButton = 2;  // addressed directly, as the start-up calls its callback

int Read_language_file(void) {
  FILE* f = OpenInputFile(LANG_FILE);
  if (!f) return 0;
  int lang = 0;
  // Anything but 0 or 1 starts in English: no caption may be left undefined.
  if (std::fscanf(f, "%d", &lang) != 1 || (lang != 0 && lang != 1)) lang = 0;
  std::fclose(f);
  return lang;
}

bool File_exists(const char* name) {
  FILE* f = OpenInputFile(name);
  if (f) std::fclose(f);
  return f != nullptr;
}

// A role key file that cannot be checked must not pass silently: the user learns why the
// program works with the user role only.
void Report_unusable_settings(void) {
  if (Setup_ini_ok()) return;
  if (!File_exists("designer.lic") && !File_exists("agents.lic")) return;
  char message[512];
  std::snprintf(message, sizeof message,
                Say({"The role key files cannot be checked, so KT9M works with the user role.\n%s",
                     "無法檢查權限檔，KT9M 以使用者權限執行。\n%s"}),
                Setup_ini_error());
  MessagePopup("KT9M", message);
}

// A reply mode that is not understood falls back to the documented one; whoever set it learns
// that the setting did not take.
void Apply_link_settings(void) {
  std::string why;
  if (Mobus_Link_from_Setup(&why)) return;
  char message[512];
  std::snprintf(message, sizeof message,
                Say({"%s: %s.\nKT9M waits the whole reply delay on every request (reply = after_delay).",
                     "%s: %s。\nKT9M 每次通訊都等待完整的回應延遲 (reply = after_delay)。"}),
                SETUP_INI_FILE, why.c_str());
  MessagePopup("KT9M", message);
}

void Set_status_idle(int index) {
  Set_Ctrl_Attribute(index, ATTR_TEXT_COLOR, UI_BLACK);
  Set_String(index, "---");
}

void Set_cali_text_idle(int ctrl) {
  SetCtrlAttribute(gvCali, ctrl, ATTR_TEXT_COLOR, UI_BLACK);
  SetCtrlVal(gvCali, ctrl, "---");
}

}  // namespace

int KT9M_main(void) {
  Register_KT9M_Callbacks();
  int status = Get_COMs_information();
  if (status < 0) {
    char message[768];
    int used = std::snprintf(message, sizeof message, "Open COM port NG:%d\n%s", status, Get_COMs_failure_text());
    // Without any link file nothing has gone wrong yet: a new user learns what comes next.
    if (std::strcmp(Get_COMs_failure_text(), kNoLinkFile) == 0 && used > 0 && used < (int)sizeof message) {
      gvLang = Read_language_file();
      std::snprintf(message + used, sizeof message - used, "\n%s",
                    Say({"No instrument has been chosen yet: the scanner opens next to find it",
                         "尚未選定儀器：接著會開啟掃描程式來尋找儀器"}));
    }
    MessagePopup("KT9M", message);
    // Ended by a stop signal meanwhile: nothing more is started.
    if (GetStopSignal() != 0) return 128 + GetStopSignal();
    if (LaunchExecutable(Installed_program_path(SCANNER_EXE).c_str()) < 0) MessagePopup(SCANNER_EXE, "Launch NG");
    return 0;
  }
  gvUser = User_check();
  // Our own start-up messages speak the language the user chose last time.
  gvLang = Read_language_file();
  Report_unusable_settings();
  // A role key file that does not fit this installation says so, rather than the program quietly
  // hiding what its owner expects to see.
  if (*User_check_mismatch(gvLang)) MessagePopup("KT9M", User_check_mismatch(gvLang));
  Apply_link_settings();
  Commissioning_start();
  if (*User_check_notice()) MessagePopup("KT9M", User_check_notice());
  if (Load_Main_Panel() < 0) {
    // Without its panel the program can show nothing sensible: say why and end.
    char message[600];
    std::snprintf(message, sizeof message,
                  Say({"The main panel cannot be loaded, so KT9M ends.\n%s", "無法載入主面板，KT9M 結束。\n%s"}),
                  Load_Main_Panel_error());
    MessagePopup("KT9M", message);
    CloseCom(gvCOM);
    return 1;
  }
  User_Mask(gvUser);
  CFG_Panel_initial();
  DisplayPanel(gvPanel);
  const int code = RunUserInterface();
  if (GetStopSignal() == 0) return 0;
  // Ended by a stop signal (kill, Ctrl-C, the session's hang-up): the port is closed here, as the
  // window's own ways out do; a port left marked exclusive would be refused to the next program.
  CloseCom(gvCOM);
  return code;
}

void CFG_Panel_initial(void) {
  SetPanelAttribute(gvPanel, ATTR_CAN_MINIMIZE, 1);
  SetCtrlAttribute(gvPanel, kMainTabCtrl, ATTR_ACTIVE_TAB_PAGE, 0);
  Set_status_idle(kMonitorStatus);

  int lang = Read_language_file();
  SetPanelCharacterSet(gvPanel, lang == 1 ? CHARSET_BIG5 : CHARSET_DEFAULT);
  SetMenuBarAttribute(gvMenu, MENU_ENGLISH, ATTR_CHECKED, lang == 0);
  SetMenuBarAttribute(gvMenu, MENU_CHINESE, ATTR_CHECKED, lang == 1);
  language_Trans(lang);
  Tools_menu_Trans(lang);
  Provision_menu_Trans(lang);
  gvLang = lang;
  Link_show();
  Own_captions_relabel();

  gvT_paras_Act = 0;
  Set_Paras_source(PARAS_FROM_NOWHERE);
  Paras_baseline_clear();
  // Every start begins with a full read of the instrument's settings.
  CallCtrlCallback(gvPanel, kReadAllButton, EVENT_COMMIT, 0, 0, nullptr);
  gvlog_On = 0;
  gvlog_ADC_On = 0;
  // Unless this start follows a hand-over through the scanner while recording.
  Recording_resume();
}

int TAB_F(int /*panel*/, int /*control*/, int /*event*/, void* /*callbackData*/, int /*eventData1*/,
          int /*eventData2*/) {
  int page = 0;
  GetCtrlAttribute(gvPanel, kMainTabCtrl, ATTR_ACTIVE_TAB_PAGE, &page);
  if (page == 3) {
    // The PV monitor never polls while the calibration page polls the same instrument.
    if (Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
    Set_int_Value(kMonitorToggle, 0);
    Set_Ctrl_Attribute(kMonitorToggle, ATTR_DIMMED, 1);
    Set_status_idle(kMonitorStatus);
  } else if (page >= 0 && page <= 2) {
    Set_Ctrl_Attribute(kMonitorToggle, ATTR_DIMMED, 0);
    const int timers[] = {CALI_ADC_TIMER, CALI_TR_READ_TIMER, CALI_TR_AUTO_TIMER};
    const int toggles[] = {CALI_ADC_TOGGLE, CALI_TR_READ_TOGGLE, CALI_TR_AUTO_TOGGLE};
    for (int t : timers) SetCtrlAttribute(gvCali, t, ATTR_ENABLED, 0);
    for (int t : toggles) SetCtrlVal(gvCali, t, 0);
    Set_cali_text_idle(CALI_STATUS);
    Set_cali_text_idle(CALI_TR_STATUS);
  }
  return 0;
}
