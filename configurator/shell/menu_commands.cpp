// Menu commands: exit, recording switches, record folders, port hand-over, language.
#include "menu_commands.h"
#include "role_gate.h"

#include <climits>
#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "install_settings.h"
#include "link_status.h"
#include "output_file.h"
#include "own_captions.h"
#include "own_words.h"
#include "param_file_menu.h"
#include "paras_source.h"
#include "record_folders.h"
#include "recording_resume.h"
#include "rs232.h"
#include "startup.h"
#include "provision_window.h"
#include "tools_menu.h"
#include "translation.h"
#include "ui.h"
#include "util.h"

namespace {

// These are indices into the control registry, used through Set_Ctrl_Attribute and
// Get_Ctrl_Attribute, not panel control IDs.
constexpr int kMonitorTimer = 20, kParasStatus = 26;  // logical indices

// Flips the menu item's check mark and returns the new state, 0 or 1. If the read fails, checked
// stays 0, so the mark becomes 1.
int Toggle_check_mark(int menuBar, int item) {
  int checked = 0;
  GetMenuBarAttribute(menuBar, item, ATTR_CHECKED, &checked);
  checked = !checked;
  SetMenuBarAttribute(menuBar, item, ATTR_CHECKED, checked);
  return checked;
}

// The folder is reached by path and created when missing; the working folder never changes,
// so no failure can leave the program running in the record folder. When no file browser can
// show it, the user is told where it is, so the records can still be reached by hand.
void Open_record_folder(const char* relative) {
  char full[PATH_MAX];
  char message[PATH_MAX + 512];
  // A false result means the folder could not be reached or made. The message then shows the
  // working folder joined with the relative path.
  if (!Record_folder_path(relative, full, sizeof full)) {
    char here[kUtilPathBufferSize] = "";
    GetDir(here);
    std::snprintf(message, sizeof message,
                  gvLang == 1 ? "無法建立資料夾：\n%s/%s" : "The folder cannot be created:\n%s/%s", here, relative);
    MessagePopup("KT9M", message);
    return;
  }
  if (OpenFolderInBrowser(full) >= 0) return;
  std::snprintf(message, sizeof message,
                gvLang == 1 ? "無法在此桌面開啟資料夾（%s）。\n資料夾位置：\n%s"
                            : "The folder cannot be opened on this desktop (%s).\nIt is here:\n%s",
                GetUtilLastErrorText(), full);
  MessagePopup("KT9M", message);
}

}  // namespace

// The port is closed before the panel is discarded and the loop ends.
void Close_and_quit(void) {
  CloseCom(gvCOM);
  DiscardPanel(gvPanel);
  QuitUserInterface(0);
}

// Returns 1 at once when no loaded settings are left unwritten. Otherwise it returns the popup's
// answer. toScanner only chooses the closing question.
int Leaving_confirmed(int toScanner) {
  if (!Paras_loaded_unwritten()) return 1;
  char question[600];
  std::snprintf(question, sizeof question,
                Say({"The settings loaded from %s have not been written to the instrument; they are lost when KT9M "
                     "ends.\n%s",
                     "從 %s 載入的設定尚未寫入儀器，KT9M 結束後將遺失。\n%s"}),
                Param_file_loaded_name().c_str(),
                toScanner ? Say({"Hand over to the scanner anyway?", "仍要交給掃描程式？"})
                          : Say({"Exit anyway?", "仍要結束？"}));
  return ConfirmPopup("KT9M", question);
}

void Exit_F(int, int, void*, int) {
  if (Leaving_confirmed(0)) Close_and_quit();
}

void PV_log_F(int menuBar, int, void*, int) {
  // The recording flag always follows the new check mark; Link_show then redraws the link status.
  gvlog_On = Toggle_check_mark(menuBar, MENU_PV_LOG);
  Link_show();
}

void ADC_Cnt_log_F(int menuBar, int, void*, int) {
  // A role without this permission leaves both the check mark and the flag untouched.
  if (!Role_permits(NEED_ADC_RECORD, 0, 0, EVENT_COMMIT)) return;
  gvlog_ADC_On = Toggle_check_mark(menuBar, MENU_ADC_LOG);
  Link_show();
}

void Recording_failed(int adc, const char* reason) {
  int* const on = adc ? &gvlog_ADC_On : &gvlog_On;
  // If that recording is already off, nothing happens, so repeated write failures report only
  // once.
  if (*on == 0) return;
  *on = 0;
  // The check mark is cleared so that it matches the flag that was just turned off.
  SetMenuBarAttribute(gvMenu, adc ? MENU_ADC_LOG : MENU_PV_LOG, ATTR_CHECKED, 0);
  Link_show();
  char text[900];
  std::snprintf(text, sizeof text,
                Say({"%s stopped: %s. Make the record folder writable or free space on its disk, then check %s again",
                     "%s 已停止：%s。請讓記錄資料夾可寫入或釋出磁碟空間，再勾選 %s"}),
                adc ? "ADC Cnt log" : "PV log", reason, adc ? "ADC Cnt log" : "PV log");
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, UI_RED);
  Set_String(kParasStatus, text);
}

void Open_PV_log_F(int, int, void*, int) { Open_record_folder(PV_RECORD_FOLDER); }

void Open_ADC_logs_F(int, int, void*, int) {
  if (!Role_permits(NEED_ADC_RECORD, 0, 0, EVENT_COMMIT)) return;
  Open_record_folder(ADC_RECORD_FOLDER);
}

void Scan_F(int, int, void*, int) {
  // If the user declines, nothing is changed: the port, the timer and the recording all stay as
  // they were.
  if (!Leaving_confirmed(1)) return;
  // No monitor tick may run on the port once it is closed for the scanner.
  if (Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
  CloseCom(gvCOM);
  // The configurator the scanner starts again goes on recording.
  Recording_keep_for_restart();
  if (LaunchExecutable(Installed_program_path(SCANNER_EXE).c_str()) < 0) {
    Recording_forget();
    MessagePopup(SCANNER_EXE, "Launch NG");
    return;
  }
  // The port was already closed above, so this path only discards the panel and ends the loop.
  DiscardPanel(gvPanel);
  QuitUserInterface(0);
}

void lang_F(int menuBar, int menuItem, void*, int) {
  int checked = 0;
  GetMenuBarAttribute(menuBar, menuItem, ATTR_CHECKED, &checked);
  // Choosing the language that is already checked does nothing.
  if (checked) return;
  // Both marks are cleared before the chosen item is checked, so exactly one language stays
  // checked.
  SetMenuBarAttribute(menuBar, MENU_ENGLISH, ATTR_CHECKED, 0);
  SetMenuBarAttribute(menuBar, MENU_CHINESE, ATTR_CHECKED, 0);
  SetMenuBarAttribute(menuBar, menuItem, ATTR_CHECKED, 1);
  // Only MENU_CHINESE gives 1; any other item, such as MENU_ENGLISH, gives 0.
  int lang = menuItem == MENU_CHINESE ? 1 : 0;
  SetPanelCharacterSet(gvPanel, lang == 1 ? CHARSET_BIG5 : CHARSET_DEFAULT);
  language_Trans(lang);
  // gvLang must be set before Own_captions_relabel runs, because that function translates by
  // gvLang.
  gvLang = lang;
  Own_captions_relabel();
  Tools_menu_Trans(lang);
  Provision_menu_Trans(lang);
  // The choice is saved as a single digit, which Read_language_file reads at the next start. If
  // the file cannot be opened, the choice holds only for this run.
  FILE* f = OpenOutputFile(LANG_FILE);
  if (f) {
    std::fprintf(f, "%d", lang);
    std::fclose(f);
  }
  Link_show();
}
