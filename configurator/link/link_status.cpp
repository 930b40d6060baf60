// The link as it stands: shown in the window title and the status line, looking lost when it is, reopened when its device returns.
#include "link_status.h"

#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "modbus.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "rs232.h"
#include "ui.h"
#include "util.h"

namespace {

// Main panel: the link status line (addressed directly, as it has no logical index).
constexpr int kLinkLine = 47;
// Logical indices: the monitor status text, the channel count, the PV displays and alarm LEDs.
constexpr int kMonitorStatus = 21, kChannelCount = 33;
constexpr int kPvDisplays[] = {1, 2, 3, 4, 5};
constexpr int kAlarmLeds[] = {6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

constexpr const char* kRoleNames[3][2] = {{"user", "使用者"}, {"agent", "代理商"}, {"designer", "設計者"}};

struct Recording_note {
  const int* on;
  const char* text[2];
};
const Recording_note kRecordingNotes[] = {
    {&gvlog_On, {" - recording PV values", "－記錄 PV 中"}},
    {&gvlog_ADC_On, {" - recording ADC counts", "－記錄 ADC 計數中"}},
};

int gvLink_Gone = 0;       // the port's device went away and has not been reopened yet
int gvLost_Look = 0;       // PVs and LEDs are shown dimmed
char gvLast_Good[16] = "";  // time of the last good reading, "" before the first

void Set_dimmed(const int* indices, int count, int dimmed) {
  for (int i = 0; i < count; i++) Set_Ctrl_Attribute(indices[i], ATTR_DIMMED, dimmed);
}

}  // namespace

void Link_show(void) {
  const int zh = gvLang == 1 ? 1 : 0;
  char line[400];
  Mobus_line_text(gvCOM, line, sizeof line);
  char model[64];
  const bool foreign = gvHW != 0 && gvHW != KT9M_HW_CODE;
  if (foreign) {
    std::snprintf(model, sizeof model, zh ? "不是 KT9M：0x%02X" : "not a KT9M: 0x%02X", gvHW);
  } else if (!Identification_answered()) {
    // What the link settings file said, until the instrument itself answers.
    std::snprintf(model, sizeof model, zh ? "KT9M V%02X（取自 KT9M_COMs.dat，未確認）" : "KT9M V%02X (from KT9M_COMs.dat, not confirmed)",
                  gvFW);
  } else {
    std::snprintf(model, sizeof model, "KT9M V%02X", gvFW);
  }
  const char* role = kRoleNames[gvUser >= 0 && gvUser <= 2 ? gvUser : 0][zh];
  char status[700];
  int used = std::snprintf(status, sizeof status, zh ? "%s，位址 %d，%s，%s" : "%s, ID %d, %s, %s", line, gvID, model, role);
  // What is being recorded shows wherever the link does: the title and the bottom strip.
  for (const Recording_note& note : kRecordingNotes) {
    if (*note.on == 0 || used < 0 || used >= (int)sizeof status) continue;
    used += std::snprintf(status + used, sizeof status - used, "%s", note.text[zh]);
  }
  // A line that returns every request (an RS-485 adapter without echo suppression) is worked
  // with, and said, so a reader of the status knows why the line behaves as it does.
  if (MB_Port_Echoes(gvCOM) && used >= 0 && used < (int)sizeof status)
    std::snprintf(status + used, sizeof status - used, "%s", zh ? "－RS-485 回波" : " - RS-485 echo");
  char title[800];
  std::snprintf(title, sizeof title, "KT9M - %s", status);
  SetPanelAttribute(gvPanel, ATTR_TITLE, title);
  SetCtrlAttribute(gvPanel, kLinkLine, ATTR_TEXT_COLOR, foreign ? UI_RED : UI_BLACK);
  SetCtrlVal(gvPanel, kLinkLine, status);
}

void Link_reopen_if_gone(void) {
  const MB_Outcome last = Mobus_last_outcome();
  if (last.port == gvCOM && last.result == COM_IO_ERROR) gvLink_Gone = 1;
  // A device that went and came back while nothing talked would fail the next action once.
  if (rs232::HungUp(gvCOM)) gvLink_Gone = 1;
  if (!gvLink_Gone) return;
  // The number is looked up again on every try: a replugged adapter or a restarted simulator may
  // come back under another device path for the same number.
  if (ReopenCom(gvCOM) >= 0) gvLink_Gone = 0;
}

void Link_show_read_error(const char* errorText, const char* reason) {
  char text[600];
  int used = std::snprintf(text, sizeof text, "%s", errorText);
  if (reason != nullptr && reason[0] != '\0' && used >= 0 && used < (int)sizeof text)
    used += std::snprintf(text + used, sizeof text - used, gvLang == 1 ? "：%s" : ": %s", reason);
  if (gvLast_Good[0] != '\0' && used >= 0 && used < (int)sizeof text)
    std::snprintf(text + used, sizeof text - used, gvLang == 1 ? "（最後正確讀取 %s）" : " (last good reading %s)",
                  gvLast_Good);
  Set_Ctrl_Attribute(kMonitorStatus, ATTR_TEXT_COLOR, UI_RED);
  Set_String(kMonitorStatus, text);
  // Values that are no longer live must not look live.
  Set_dimmed(kPvDisplays, 5, 1);
  Set_dimmed(kAlarmLeds, 12, 1);
  gvLost_Look = 1;
}

void Link_good_reading(void) {
  int h = 0, m = 0, s = 0;
  GetSystemTime(&h, &m, &s);
  std::snprintf(gvLast_Good, sizeof gvLast_Good, "%02d:%02d:%02d", h, m, s);
  Link_clear_lost_look();
}

void Link_clear_lost_look(void) {
  if (!gvLost_Look) return;
  gvLost_Look = 0;
  Set_dimmed(kAlarmLeds, 12, 0);
  CH_NO_PV_dimmed(static_cast<int>(Get_float_Value(kChannelCount)));
}

void CH_NO_PV_dimmed(int count) {
  for (int i = 1; i <= 5; i++) Set_Ctrl_Attribute(kPvDisplays[i - 1], ATTR_DIMMED, i > count ? 1 : 0);
}
