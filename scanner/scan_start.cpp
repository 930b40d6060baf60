// The scanner's start-up order, the panel preparation and the language menu.
#include "scan_start.h"

#include <cstdio>

#include "com_settings.h"
#include "commu_translation.h"
#include "devices.h"
#include "discovery.h"
#include "handles_scan.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "ui.h"
#include "user_roles.h"

namespace {

// A number from a one-number file, or `fallback` when the file is missing or holds none.
int Read_number_file(const char* name, int fallback)
{
  FILE* f = std::fopen(name, "r");
  if (f == nullptr) return fallback;
  int value = fallback;
  if (std::fscanf(f, "%d", &value) != 1) value = fallback;
  std::fclose(f);
  return value;
}

void Apply_language(int lang)
{
  SetPanelCharacterSet(gvCommu, lang == 1 ? CHARSET_BIG5 : CHARSET_DEFAULT);
  SetMenuBarAttribute(gvMenu, COMMU_MENU_ENGLISH, ATTR_CHECKED, lang == 0);
  SetMenuBarAttribute(gvMenu, COMMU_MENU_CHINESE, ATTR_CHECKED, lang == 1);
  language_Commu_Trans(lang);
  gvLang = lang;
}

}  // namespace

int Scan_main(void)
{
  Register_Scan_Callbacks();
  if (Load_Commu_Panel() < 0) {
    char message[600];
    std::snprintf(message, sizeof message, "The scanner panel cannot be loaded, so KT9M_Scan ends.\n%s",
                  GetUILastErrorText());
    MessagePopup("KT9M_Scan", message);
    return 1;
  }
  gvUser = User_check();
  User_Mask(gvUser);
  Commu_initial();
  DisplayPanel(gvCommu);
  RunUserInterface();
  return 0;
}

void Commu_initial(void)
{
  SetPanelAttribute(gvCommu, ATTR_CAN_MINIMIZE, 1);

  Get_Windows_Device_info(ALL_DEV_FILE);
  ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);

  if (Get_Used_ComStat() > 0) {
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
  FILE* f = std::fopen(LANG_TYPE_FILE, "w");
  if (f == nullptr) return;  // the choice holds for this run only
  std::fprintf(f, "%d", lang);
  std::fclose(f);
}
