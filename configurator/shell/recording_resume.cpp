// Recording kept across a hand-over to the scanner, through a small note in the working folder.
#include "recording_resume.h"

#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "input_file.h"
#include "link_status.h"
#include "menu_commands.h"
#include "ui.h"

namespace {

constexpr int kMonitorToggle = 19;  // logical index

}  // namespace

void Recording_keep_for_restart(void) {
  if (!gvlog_On && !gvlog_ADC_On) {
    Recording_forget();
    return;
  }
  FILE* f = OpenOutputFile(RECORDING_RESUME_FILE);
  if (!f) return;  // recording then starts off again, as on any start
  std::fprintf(f, "%d %d %d\n", gvlog_On ? 1 : 0, gvlog_ADC_On ? 1 : 0, Get_int_Value(kMonitorToggle) ? 1 : 0);
  std::fclose(f);
}

void Recording_forget(void) { std::remove(RECORDING_RESUME_FILE); }

void Recording_resume(void) {
  FILE* f = OpenInputFile(RECORDING_RESUME_FILE);
  if (!f) return;
  int pv = 0, adc = 0, monitor = 0;
  const bool read = ScanInt(f, &pv) == 1 && ScanInt(f, &adc) == 1 && ScanInt(f, &monitor) == 1;
  std::fclose(f);
  Recording_forget();
  // A note that is not ours is ignored: recording starts off, as on any start.
  const auto flag = [](int v) { return v == 0 || v == 1; };
  if (!read || !flag(pv) || !flag(adc) || !flag(monitor)) return;
  // Only a recording whose switch this role has in its menu: one nobody can switch off must not run.
  int checked = 0;
  if (GetMenuBarAttribute(gvMenu, MENU_PV_LOG, ATTR_CHECKED, &checked) < 0) pv = 0;
  if (GetMenuBarAttribute(gvMenu, MENU_ADC_LOG, ATTR_CHECKED, &checked) < 0) adc = 0;
  gvlog_On = pv;
  gvlog_ADC_On = adc;
  if (pv) SetMenuBarAttribute(gvMenu, MENU_PV_LOG, ATTR_CHECKED, 1);
  if (adc) SetMenuBarAttribute(gvMenu, MENU_ADC_LOG, ATTR_CHECKED, 1);
  if (!pv && !adc) return;
  if (monitor) Set_int_Value(kMonitorToggle, 1);
  Link_show();
}
