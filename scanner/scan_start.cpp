// The scanner's start-up order, the panel preparation and the language menu.
#include "scan_start.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "com_settings.h"
#include "commu_translation.h"
#include "devices.h"
#include "discovery.h"
#include "handover.h"
#include "handles_scan.h"
#include "input_file.h"
#include "install_settings.h"
#include "link_settings.h"
#include "modbus_link.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "search.h"
#include "line_survey.h"
#include "ui.h"
#include "user_roles.h"

namespace {

bool File_exists(const char* name)
{
  FILE* f = OpenInputFile(name);
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

// A role key file that cannot be checked must not pass silently: the user learns why the
// scanner works with the user role only.
void Report_unusable_settings(void)
{
  if (Setup_ini_ok()) return;
  if (!File_exists("designer.lic") && !File_exists("agents.lic")) return;
  char message[512];
  std::snprintf(message, sizeof message,
                "The role key files cannot be checked, so KT9M_Scan works with the user role.\n%s",
                Setup_ini_error());
  MessagePopup("KT9M_Scan", message);
}

// The search and the identification read use the installation's reply mode, as the configurator
// does; a mode that is not understood keeps the documented one, and whoever set it learns so.
void Apply_link_settings(void)
{
  std::string why;
  if (Mobus_Link_from_Setup(&why)) return;
  char message[512];
  std::snprintf(message, sizeof message,
                "%s: %s.\nKT9M_Scan waits the whole reply delay on every request (reply = after_delay).",
                SETUP_INI_FILE, why.c_str());
  MessagePopup("KT9M_Scan", message);
}

// The link the configurator was last handed: the one that failed when the configurator sent the
// user back here, or the one a search found. A file that names no usable link counts as none.
bool Last_link(COMs_info* link, int comstat[5])
{
  char name[64];
  std::snprintf(name, sizeof name, "%s_COMs.dat", KT9M_MODEL);
  if (Read_COMs_file(name, link) != 1) return false;
  const int baudIndex = Index_of_baud(link->baud);
  const int frameIndex = Index_of_frame(link->parity, link->data_bits, link->stop_bits);
  if (baudIndex < 0 || frameIndex < 0) return false;
  comstat[0] = link->com;
  comstat[1] = baudIndex;
  comstat[2] = frameIndex;
  return true;
}

// Whether file a was written after file b, or b is missing.
bool Newer_than(const char* a, const char* b)
{
  struct stat sa {}, sb {};
  if (stat(a, &sa) != 0) return false;
  if (stat(b, &sb) != 0) return true;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

void Apply_language(int lang)
{
  SetPanelCharacterSet(gvCommu, lang == 1 ? CHARSET_BIG5 : CHARSET_DEFAULT);
  SetMenuBarAttribute(gvMenu, COMMU_MENU_ENGLISH, ATTR_CHECKED, lang == 0);
  SetMenuBarAttribute(gvMenu, COMMU_MENU_CHINESE, ATTR_CHECKED, lang == 1);
  language_Commu_Trans(lang);
  Search_captions(lang);
  gvLang = lang;
  Line_survey_captions(lang);
}

}  // namespace

int Read_number_file(const char* name, int fallback)
{
  FILE* f = OpenInputFile(name);
  if (f == nullptr) return fallback;
  int value = fallback;
  if (ScanInt(f, &value) != 1) value = fallback;
  std::fclose(f);
  return value;
}

int Scan_main(void)
{
  Discovery_new_run();
  Register_Scan_Callbacks();
  if (Load_Commu_Panel() < 0) {
    char message[600];
    std::snprintf(message, sizeof message, "The scanner panel cannot be loaded, so KT9M_Scan ends.\n%s",
                  Load_Commu_Panel_error());
    MessagePopup("KT9M_Scan", message);
    return 1;
  }
  gvUser = User_check();
  Report_unusable_settings();
  Apply_link_settings();
  if (*User_check_notice()) MessagePopup("KT9M_Scan", User_check_notice());
  User_Mask(gvUser);
  Commu_initial();
  DisplayPanel(gvCommu);
  const int code = RunUserInterface();
  if (GetStopSignal() == 0) return 0;
  // Ended by a stop signal (kill, Ctrl-C, the session's hang-up): the port is closed here, as the
  // window's own ways out do; a port left marked exclusive would be refused to the next program.
  CloseCom(gvCOM);
  return code;
}

void Commu_initial(void)
{
  SetPanelAttribute(gvCommu, ATTR_CAN_MINIMIZE, 1);

  Get_Windows_Device_info(ALL_DEV_FILE);
  ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);

  // The saved port settings are the last ones chosen here, unless the configurator was handed a
  // link since: back from a failed start, the user sees the link that failed, and its reason.
  COMs_info link{};
  int linkComstat[5] = {0, 0, 0, 8, 1};
  char linkFile[64];
  std::snprintf(linkFile, sizeof linkFile, "%s_COMs.dat", KT9M_MODEL);
  const bool haveLink = Last_link(&link, linkComstat);
  if (haveLink && Newer_than(linkFile, COM_STAT_FILE)) {
    Set_ComStat_to_Ctrl(linkComstat);
    Switch_dev_com(1);
  } else if (Get_Used_ComStat() > 0) {
    Set_ComStat_to_Ctrl(gvComstat);
    Switch_dev_com(1);
  } else {
    Switch_dev_com(Get_Prolific_COM_to_use());
  }

  // Users and agents do not see the tab; START identifies for them whatever page it shows.
  const int scanType = Read_number_file(SCAN_TYPE_FILE, 0);
  if (scanType == 0 || scanType == 1) {
    SetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_ACTIVE_TAB_PAGE, scanType);
  }

  // Anything but 0 or 1 starts in English: no caption may be left undefined.
  int lang = Read_number_file(LANG_TYPE_FILE, 0);
  if (lang != 0 && lang != 1) lang = 0;
  Apply_language(lang);

  // The scanner keeps no file for the device ID; the last link handed over holds the one in use.
  if (haveLink) SetCtrlVal(gvCommu, COMMU_ID, link.id);
  GetCtrlVal(gvCommu, COMMU_ID, &gvID);
}

void lang_F(int /*menuBar*/, int menuItem, void* /*callbackData*/, int /*panel*/)
{
  if (menuItem != COMMU_MENU_ENGLISH && menuItem != COMMU_MENU_CHINESE) return;
  int checked = 0;
  GetMenuBarAttribute(gvMenu, menuItem, ATTR_CHECKED, &checked);
  if (checked) return;
  const int lang = menuItem == COMMU_MENU_CHINESE ? 1 : 0;
  Apply_language(lang);
  FILE* f = OpenOutputFile(LANG_TYPE_FILE);
  if (f == nullptr) return;  // the choice holds for this run only
  std::fprintf(f, "%d", lang);
  std::fclose(f);
}
