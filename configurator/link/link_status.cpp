// The link as it stands: shown in the window title and the status line, looking lost when it is, reopened when its device returns.
#include "link_status.h"

#include <cstdio>
#include <string>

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

// What the link status says of a network port: baud rate and frame format belong to the server
// at the far end, except over RFC 2217, where the program sets them there.
struct Network_note {
  rs232::Link link;
  const char* text[2];  // "%s" is the line's setting, "9600 8N1"
};
const Network_note kNetworkNotes[] = {
    {rs232::Link::RtuOverTcp, {" - the server's serial side must be set to %s", "－伺服器的序列埠須設為 %s"}},
    {rs232::Link::Rfc2217, {" - baud rate and frame set on the server by the program", "－鮑率與位元型態由本程式設定於伺服器"}},
    {rs232::Link::ModbusTcp, {" - the gateway's serial side must match the instrument", "－閘道器的序列埠須與儀器的設定相符"}},
};

int gvLink_Gone = 0;       // the port's device went away and has not been reopened yet
std::string gvLost_Why;     // why a network connection is down: its loss, then the last reconnect
int gvLost_Look = 0;       // PVs and LEDs are shown dimmed
char gvLast_Good[16] = "";  // time of the last good reading, "" before the first

void Set_dimmed(const int* indices, int count, int dimmed) {
  for (int i = 0; i < count; i++) Set_Ctrl_Attribute(indices[i], ATTR_DIMMED, dimmed);
}

// The network address port n names now, or was last opened on; link Device for a local device.
rs232::NetworkAddress Network_address(int port) {
  rs232::NetworkAddress address = rs232::PortAddress(port);
  rs232::ComSettings last;
  if (address.link == rs232::Link::Device && rs232::LastComSettings(port, &last))
    rs232::ParseNetworkAddress(last.path, &address, nullptr);
  return address;
}

// A network port as the status names it: "COM5 (rtu-over-tcp://10.0.0.5:4001)", with the line's
// setting only over RFC 2217, where it is the program's. `frame` gets that setting ("9600 8N1"),
// empty before the first opening.
void Network_line_text(int port, const rs232::NetworkAddress& address, char* text, size_t size, char* frame,
                       size_t frameSize) {
  rs232::ComSettings last;
  const bool opened = rs232::LastComSettings(port, &last);
  const std::string path = opened ? last.path : rs232::DevicePathForPort(port);
  frame[0] = '\0';
  if (opened) {
    const char parity = last.parity == 1 ? 'O' : last.parity == 2 ? 'E' : 'N';
    std::snprintf(frame, frameSize, "%ld %d%c%d", last.baudRate, last.dataBits, parity, last.stopBits);
  }
  if (address.link == rs232::Link::Rfc2217 && frame[0] != '\0') {
    std::snprintf(text, size, "COM%d (%s), %s", port, path.c_str(), frame);
  } else {
    std::snprintf(text, size, "COM%d (%s)", port, path.c_str());
  }
}

// Whether the connection of a network port is down now: seen closed, or its last transaction
// found it gone, or its reconnection has not succeeded yet.
bool Connection_lost(void) {
  if (gvLink_Gone || rs232::HungUp(gvCOM)) return true;
  const MB_Outcome last = Mobus_last_outcome();
  return last.port == gvCOM && last.result == COM_IO_ERROR;
}

}  // namespace

void Link_show(void) {
  const int zh = gvLang == 1 ? 1 : 0;
  char line[400];
  const rs232::NetworkAddress address = Network_address(gvCOM);
  const bool network = address.link != rs232::Link::Device;
  const bool lost = network && Connection_lost();
  char frame[32] = "";
  if (network) {
    Network_line_text(gvCOM, address, line, sizeof line, frame, sizeof frame);
  } else {
    Mobus_line_text(gvCOM, line, sizeof line);
  }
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
  int used = 0;
  if (lost) {
    // While the connection is down, why and what happens next come first; the instrument and the
    // role return with it.
    const std::string why = gvLost_Why.empty() ? GetComErrorText(gvCOM) : gvLost_Why;
    const char* reason = why.empty() ? (zh ? "伺服器已關閉連線" : "connection closed by the server") : why.c_str();
    used = std::snprintf(status, sizeof status,
                         zh ? "%s－連線中斷：%s；正在重新連線到 %s" : "%s - connection lost: %s; reconnecting to %s", line,
                         reason, address.Shown().c_str());
  } else {
    used = std::snprintf(status, sizeof status, zh ? "%s，位址 %d，%s，%s" : "%s, ID %d, %s, %s", line, gvID, model, role);
  }
  // What is being recorded shows wherever the link does: the title and the bottom strip.
  for (const Recording_note& note : kRecordingNotes) {
    if (*note.on == 0 || used < 0 || used >= (int)sizeof status) continue;
    used += std::snprintf(status + used, sizeof status - used, "%s", note.text[zh]);
  }
  // A line that returns every request (an RS-485 adapter without echo suppression) is worked
  // with, and said, so a reader of the status knows why the line behaves as it does.
  if (MB_Port_Echoes(gvCOM) && used >= 0 && used < (int)sizeof status)
    used += std::snprintf(status + used, sizeof status - used, "%s", zh ? "－RS-485 回波" : " - RS-485 echo");
  // What the far end must be set to, while it is reachable.
  if (network && !lost && used >= 0 && used < (int)sizeof status) {
    for (const Network_note& note : kNetworkNotes) {
      // Before the first opening there is no setting to name.
      if (note.link != address.link || (frame[0] == '\0' && note.link == rs232::Link::RtuOverTcp)) continue;
      std::snprintf(status + used, sizeof status - used, note.text[zh], frame);
    }
  }
  char title[800];
  std::snprintf(title, sizeof title, "KT9M - %s", status);
  SetPanelAttribute(gvPanel, ATTR_TITLE, title);
  SetCtrlAttribute(gvPanel, kLinkLine, ATTR_TEXT_COLOR, foreign || lost ? UI_RED : UI_BLACK);
  SetCtrlVal(gvPanel, kLinkLine, status);
}

void Link_show_connecting(int port) {
  const rs232::NetworkAddress address = rs232::PortAddress(port);
  // Before the panel exists (the first opening at start) there is no line to say it on.
  if (address.link == rs232::Link::Device || gvPanel <= 0) return;
  char text[400];
  std::snprintf(text, sizeof text, gvLang == 1 ? "正在連線到 %s…" : "Connecting to %s...", address.Shown().c_str());
  SetCtrlAttribute(gvPanel, kLinkLine, ATTR_TEXT_COLOR, UI_BLUE);
  SetCtrlVal(gvPanel, kLinkLine, text);
  // The connect may wait its whole time-out: the line is painted before it starts.
  ProcessDrawEvents();
}

void Link_reopen_if_gone(void) {
  const MB_Outcome last = Mobus_last_outcome();
  const int wasGone = gvLink_Gone;
  if (last.port == gvCOM && last.result == COM_IO_ERROR) gvLink_Gone = 1;
  // A device that went and came back while nothing talked would fail the next action once.
  if (rs232::HungUp(gvCOM)) gvLink_Gone = 1;
  if (!gvLink_Gone) return;
  const bool network = rs232::PortAddress(gvCOM).link != rs232::Link::Device;
  if (network && !wasGone) gvLost_Why = GetComErrorText(gvCOM);
  // A network connect may wait its whole time-out: the line says what is going on before it.
  if (network && gvPanel > 0) {
    Link_show();
    ProcessDrawEvents();
  }
  // The number is looked up again on every try: a replugged adapter or a restarted simulator may
  // come back under another device path for the same number.
  if (ReopenCom(gvCOM) >= 0) {
    gvLink_Gone = 0;
    gvLost_Why.clear();
  } else if (network) {
    gvLost_Why = GetComErrorText(gvCOM);
  }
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
