// What both sections of the calibration page share: its status texts, toggles and polling timers.
#include "cali_page.h"

#include "handles_kt9m.h"
#include "ui.h"

void Show_Cali_text(int control, const char* text, int colour) {
  SetCtrlAttribute(gvCali, control, ATTR_TEXT_COLOR, colour);
  SetCtrlVal(gvCali, control, text);
}

int Cali_timer_enabled(int timer) {
  int enabled = 0;
  GetCtrlAttribute(gvCali, timer, ATTR_ENABLED, &enabled);
  return enabled;
}

int Cali_toggle_on(int toggle) {
  int on = 0;
  GetCtrlVal(gvCali, toggle, &on);
  return on;
}

void Stop_Cali_polling(int timer, int toggle, int status) {
  // A toggle that is on with its timer paused (a write pending, a rejected choice) counts as
  // running: the end of that write would otherwise restart it beside the other section's timer.
  if (!Cali_timer_enabled(timer) && !Cali_toggle_on(toggle)) return;
  SetCtrlAttribute(gvCali, timer, ATTR_ENABLED, 0);
  SetCtrlVal(gvCali, toggle, 0);
  Show_Cali_text(status, "---", UI_BLACK);
}
