// The staging callbacks: none talks to the instrument; the parameter timer's tick does.
#include "param_staging.h"

#include "ctrl_access.h"
#include "globals.h"
#include "ui.h"

namespace {

// Logical indices of the main panel.
constexpr int kMonitorTimer = 20, kParasTimer = 25, kParasStatus = 26;

}  // namespace

void Stage_Paras_Action(int action, const char* text) {
  // No monitor tick may run between a staging and its action.
  if (Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
  gvT_paras_Act = action;
  Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 1);
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, UI_BLUE);
  Set_String(kParasStatus, text);
}

int R_PARA_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  Stage_Paras_Action(PARAS_READ_ALL, gvLang == 1 ? "讀取中" : "Reading");
  return 0;
}
