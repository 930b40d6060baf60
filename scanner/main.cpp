// The scanner KT9M_Scan: brings up the scanner panel and runs the event loop.
#include <cstdio>

#include "handles_scan.h"
#include "install_settings.h"
#include "kt9m_version.h"
#include "qt_view.h"
#include "scan_panel.h"
#include "scan_globals.h"
#include "ui.h"
#include "user_roles.h"

int main(int argc, char** argv)
{
  if (Version_option_answered(argc, argv, "KT9M_Scan")) return 0;
  Setup_ini_from_program_folder();
  // Without a user interface no popup can be shown, so the reason goes to standard error and the
  // program ends with 1.
  if (InitUserInterface(argc, argv) < 0) {
    std::fprintf(stderr, "KT9M_Scan: no user interface: %s\n", GetUILastErrorText());
    return 1;
  }
  // The callback names must be bound before the panel file that names them is loaded.
  Register_Scan_Callbacks();
  if (Load_Commu_Panel() < 0) {
    char message[600];
    std::snprintf(message, sizeof message,
                  "The scanner panel cannot be loaded, so KT9M_Scan ends.\n%s",
                  GetUILastErrorText());
    MessagePopup("KT9M_Scan", message);
    return 1;
  }
  gvUser = User_check();
  User_Mask(gvUser);
  DisplayPanel(gvCommu);
  // The window's close and its Exit menu item end this loop through QuitUserInterface.
  RunUserInterface();
  return 0;
}
