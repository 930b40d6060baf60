// The configurator KT9M: the Qt view, then the start-up and the event loop.
#include <cstdio>

#include "install_settings.h"
#include "kt9m_version.h"
#include "qt_view.h"
#include "startup.h"
#include "ui.h"
#include "util.h"

int main(int argc, char** argv)
{
  IgnoreFileSizeSignal();
  if (Version_option_answered(argc, argv, "KT9M")) return 0;
  Setup_ini_from_program_folder();
  LoadPanelsFromProgramFolder();
  if (InitUserInterface(argc, argv) < 0) {
    std::fprintf(stderr, "KT9M: no user interface: %s\n", GetUILastErrorText());
    return 1;
  }
  return KT9M_main();
}
