// The scanner panel: loading it with its menu bar, and the callbacks that end the program.
#include "scan_panel.h"

#include "handles_scan.h"
#include "ui.h"

namespace {

constexpr UICallbackEntry kCallbacks[] = {
    {"Commu_F", nullptr, Commu_F, nullptr},
    {"Exit_Commu_F", nullptr, nullptr, Exit_Commu_F},
};

}  // namespace

void Register_Scan_Callbacks(void)
{
  RegisterCallbacks(kCallbacks, sizeof kCallbacks / sizeof kCallbacks[0]);
}

int Load_Commu_Panel(void)
{
  gvCommu = LoadPanel(0, kCommuPanelFile, kCommuPanelId);
  if (gvCommu < 0) return gvCommu;
  gvMenu = GetPanelMenuBar(gvCommu);
  if (gvMenu < 0) return gvMenu;
  return 1;
}

int Commu_F(int panel, int event, void* /*callbackData*/, int /*eventData1*/, int /*eventData2*/)
{
  if (event == EVENT_CLOSE) {
    DiscardPanel(panel);
    QuitUserInterface(0);
  }
  return 0;
}

void Exit_Commu_F(int /*menuBar*/, int /*menuItem*/, void* /*callbackData*/, int /*panel*/)
{
  DiscardPanel(gvCommu);
  QuitUserInterface(0);
}
