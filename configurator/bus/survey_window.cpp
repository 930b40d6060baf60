// The survey window of the configurator: the line in use surveyed while every other request of
// the program rests, and a KT9M found there taken as the instrument to work with.
#include "survey_window.h"

#include <cstdio>

#include "cali_ids.h"
#include "ctrl_access.h"
#include "fail_reason.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "lang_text.h"
#include "link_file.h"
#include "link_status.h"
#include "param_diff.h"
#include "param_staging.h"
#include "paras_source.h"
#include "rs232.h"
#include "survey_panel.h"
#include "ui.h"

namespace {

// Logical indices of the main panel: the monitor toggle and timer, the parameter timer, and the
// buttons that start an instrument operation (read all, write all).
constexpr int kMonitorToggle = 19, kMonitorTimer = 20, kParasTimer = 25;
constexpr int kOperationCtrls[] = {23, 24, kMonitorToggle};
constexpr int kPagesCtrl = 5;  // the tab control with the parameter and calibration pages
// Menu items that talk to the instrument or hand the line to the scanner: Compare with
// instrument, Setting > Com Port.
constexpr int kLineMenuItems[] = {52, 11};
constexpr int kLineMenuItemCount = sizeof kLineMenuItems / sizeof kLineMenuItems[0];
int gvMenu_Dimmed_Was[kLineMenuItemCount];
// The calibration page's polling timers.
constexpr int kCaliTimers[] = {CALI_ADC_TIMER, CALI_TR_AUTO_TIMER, CALI_TR_READ_TIMER};
constexpr int kCaliTimerCount = sizeof kCaliTimers / sizeof kCaliTimers[0];

constexpr Lang_text kBusy{{"A read or write of the instrument is still waiting to run; try again when it is done.",
                           "尚有讀寫儀器的動作等待執行，請完成後再試。"}};
constexpr Lang_text kPicked{{"The configurator now works with device ID %d (KT9M V%02X) on COM%d; reading all settings",
                             "設定程式現在使用 COM%d 上的裝置位址 %d（KT9M V%02X）；正在讀取全部參數"}};
constexpr Lang_text kNotKt9m{{"device ID %d answered with hardware code 0x%02X, not a KT9M",
                              "裝置位址 %d 回應的硬體代碼為 0x%02X，不是 KT9M"}};
constexpr Lang_text kFileFailed{{"device ID %d answered, but the link settings file could not be written; nothing changed",
                                 "裝置位址 %d 有回應，但無法寫入連線設定檔；未做任何變更"}};

// What the survey stopped, to be put back as it was.
int gvMonitor_Was = 0;
int gvCali_Was[kCaliTimerCount];
int gvDimmed_Was[sizeof kOperationCtrls / sizeof kOperationCtrls[0] + 1];

int Hook_port(void) { return gvCOM; }
int Hook_known_id(void) { return gvID; }
int Hook_lang(void) { return gvLang; }

// No other request may come between the survey's: the monitor and the calibration page's polling
// rest, and what would start an instrument operation is dimmed.
int Hook_hold(int on, std::string* why) {
  constexpr int count = sizeof kOperationCtrls / sizeof kOperationCtrls[0];
  if (on) {
    if (gvT_paras_Act != 0) {
      *why = kBusy.in(gvLang);
      return 0;
    }
    Link_reopen_if_gone();
    gvMonitor_Was = Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED) > 0;
    Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
    Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 0);
    for (int i = 0; i < kCaliTimerCount; i++) {
      gvCali_Was[i] = 0;
      GetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, &gvCali_Was[i]);
      SetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, 0);
    }
    for (int i = 0; i < count; i++) {
      gvDimmed_Was[i] = Get_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED) > 0;
      Set_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED, 1);
    }
    gvDimmed_Was[count] = 0;
    GetCtrlAttribute(gvPanel, kPagesCtrl, ATTR_DIMMED, &gvDimmed_Was[count]);
    SetCtrlAttribute(gvPanel, kPagesCtrl, ATTR_DIMMED, 1);
    for (int i = 0; i < kLineMenuItemCount; i++) {
      gvMenu_Dimmed_Was[i] = 0;
      GetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, &gvMenu_Dimmed_Was[i]);
      SetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, 1);
    }
    return 1;
  }
  for (int i = 0; i < count; i++) Set_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED, gvDimmed_Was[i]);
  SetCtrlAttribute(gvPanel, kPagesCtrl, ATTR_DIMMED, gvDimmed_Was[count]);
  for (int i = 0; i < kLineMenuItemCount; i++) SetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, gvMenu_Dimmed_Was[i]);
  for (int i = 0; i < kCaliTimerCount; i++)
    if (gvCali_Was[i]) SetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, 1);
  // The monitor goes on only if it ran and is still switched on.
  if (gvMonitor_Was && Get_int_Value(kMonitorToggle)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 1);
  gvMonitor_Was = 0;
  return 1;
}

int Hook_pick(int id, std::string* done, std::string* why) { return Survey_pick_id(id, done, why); }

const Survey_window_hooks kHooks = {
    Hook_port,
    Hook_known_id,
    Hook_lang,
    Hook_hold,
    Hook_pick,
    {"Use this instrument", "使用此儀表"},
    {"Switches the configurator to the selected KT9M: its identification is read first, then the link settings "
     "file names it and all its settings are read",
     "將設定程式切換到所選的 KT9M：先讀取其識別碼，再寫入連線設定檔並讀取全部參數"},
};

}  // namespace

void Survey_F(int, int, void*, int) { Survey_window_open(&kHooks); }

int Survey_pick_id(int id, std::string* done, std::string* why) {
  char text[640];
  const int oldId = gvID, oldHw = gvHW, oldFw = gvFW;
  Link_reopen_if_gone();
  gvID = id;
  const int answered = Read_KT9M_HW_FW();
  if (answered != 1) {
    if (answered == 0) {
      Fail_reason_from_link();
      *why = Fail_reason_text();
    } else {
      std::snprintf(text, sizeof text, kNotKt9m.in(gvLang), id, gvHW);
      *why = text;
    }
    gvID = oldId;
    gvHW = oldHw;
    gvFW = oldFw;
    return 0;
  }
  if (!Link_file_write_current()) {
    std::snprintf(text, sizeof text, kFileFailed.in(gvLang), id);
    *why = text;
    gvID = oldId;
    gvHW = oldHw;
    gvFW = oldFw;
    return 0;
  }
  Link_show();
  // The pages still show the instrument worked with before: they may not be written to this one.
  Set_Paras_source(PARAS_FROM_NOWHERE);
  Paras_baseline_clear();
  R_PARA_F(gvPanel, 0, EVENT_COMMIT, nullptr, 0, 0);
  if (gvLang == 1) {
    std::snprintf(text, sizeof text, kPicked.in(gvLang), gvCOM, id, gvFW);
  } else {
    std::snprintf(text, sizeof text, kPicked.in(gvLang), id, gvFW, gvCOM);
  }
  *done = text;
  return 1;
}
