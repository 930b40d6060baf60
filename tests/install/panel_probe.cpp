// Test program: loads the configurator's main panel as KT9M does at start and prints the file it
// came from and how many controls on the pages every role sees are bound to the initialize
// command, or the reason it could not be loaded.
#include <cstdio>
#include <string>

#include "handles_kt9m.h"
#include "main_panel.h"
#include "model.h"
#include "ui.h"

int main() {
  LoadPanelsFromProgramFolder();
  Register_KT9M_Callbacks();
  if (Load_Main_Panel() < 0) {
    std::printf("refused %s\n", Load_Main_Panel_error());
    return 0;
  }
  int bound = 0;
  for (int handle : {gvPanel, gvPage1, gvPage2}) {
    const ui::Panel* panel = ui::FindPanel(handle);
    if (panel == nullptr) continue;
    for (const ui::Control& control : panel->controls)
      if (control.callbackName == "initial_Paras_F") bound++;
  }
  std::printf("%s %d\n", ui::FindPanel(gvPanel)->sourceFile.c_str(), bound);
  return 0;
}
