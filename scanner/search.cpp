// The automatic search: each tick tries one baud rate and frame format with the scan entry command.
#include "search.h"

#include <cstdint>
#include <cstdio>

#include "com_settings.h"
#include "handles_scan.h"
#include "handover.h"
#include "install_settings.h"
#include "link_settings.h"
#include "modbus.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "ui.h"

namespace {

constexpr int kScanCommandAddress = 0x1F03;
constexpr int kMcodeAddress = 0x1F00;
constexpr int kLinkRegisters = 30;  // device ID, baud-rate code, data-format code
constexpr int kKT9M_HW = 0x61;
constexpr float kSearchDelay = 0.05f;

// The command values come from the installation settings, read when the search starts.
int gScanEntry = 0;
int gScanExit = 0;

constexpr int kCombinations = BAUD_INDEX_COUNT * FRAME_INDEX_COUNT;

// Behind a serial device server in raw mode or a Modbus TCP gateway, the baud rate and frame
// format of the instrument's line are set on the server: trying them from here changes nothing
// on that line, and a scan entry broadcast would move the instrument to service settings the
// server does not use. Such a search asks each device ID in turn at the port's settings.
constexpr int kFirstId = 1, kLastId = 247;
bool gvId_search = false;  // the search in progress asks device IDs only
int gvTry_ID = kFirstId;    // the device ID the next step asks

constexpr const char* kIdOnlyNote[2] = {"network link: the server sets the baud rate, so only device IDs are tried",
                                        "網路連線：鮑率由伺服器設定，因此只嘗試裝置位址"};

bool Ids_only(int port)
{
  const rs232::Link link = rs232::PortAddress(port).link;
  return link == rs232::Link::RtuOverTcp || link == rs232::Link::ModbusTcp;
}

// Beside the status line, which keeps its texts: how far the search is. The last step stays
// shown after the end, so the user sees how far it came.
void Show_progress(void)
{
  static const char* const kFormat[2] = {"step %d of %d", "第 %d 步，共 %d 步"};
  static const char* const kIdFormat[2] = {"device ID %d of %d", "裝置位址 %d，共 %d 個"};
  const int zh = gvLang == 1 ? 1 : 0;
  char text[64];
  if (gvId_search) {
    std::snprintf(text, sizeof text, kIdFormat[zh], gvTry_ID, kLastId);
  } else {
    std::snprintf(text, sizeof text, kFormat[zh], gvBaud_idx * FRAME_INDEX_COUNT + gvRTU + 1, kCombinations);
  }
  SetCtrlVal(gvCommu, COMMU_PROGRESS, text);
}

void Stop(void)
{
  SetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, 0);
  SetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_DIMMED, 0);
  SetCtrlAttribute(gvCommu, COMMU_STOP, ATTR_VISIBLE, 0);
}

void Scan_command(int value)
{
  // A broadcast gets no reply: the call ends after the port's time-out, its result says nothing.
  int32_t none = 0;
  Mobus_RW_datas_COM(gvCOM, 0, 5, kScanCommandAddress, value, kSearchDelay, &none);
}

// Advances to the next combination; false after the last one.
bool Next_combination(void)
{
  if (++gvRTU < FRAME_INDEX_COUNT) return true;
  gvRTU = 0;
  if (++gvBaud_idx < BAUD_INDEX_COUNT) return true;
  gvBaud_idx = BAUD_INDEX_COUNT - 1;
  gvRTU = FRAME_INDEX_COUNT - 1;
  return false;
}

// Registers 30 to 32 name the instrument's own link; anything outside the tables would reopen the
// port at settings that do not exist.
bool Link_usable(const int32_t link[3])
{
  return link[0] >= 1 && link[0] <= 247 && Baud_of_index(link[1]) != 0 && link[2] >= 0 && link[2] < FRAME_INDEX_COUNT;
}

// Identification at the settings found, then the hand-over; the search ends in every case.
void Identify_found(void)
{
  const int found = Read_Product_HW_FW();
  char text[64];
  if (found == 1) {
    std::snprintf(text, sizeof text, "Read OK 0x%X%X", gvHW, gvFW);
    Show_status(text, UI_NAVY);
  } else if (found == -1) {
    std::snprintf(text, sizeof text, "Read HW Error 0x%X", gvHW);
    Show_status(text, UI_RED);
  } else {
    Show_status("Read NG", UI_RED);
  }
  Stop();
  if (found == 1) Hand_over();
}

// An answer at `id` with this identification: whether it is a KT9M whose link registers read as
// settings there are (device ID, baud rate and frame format, kept in gvID, gvBaud_idx, gvRTU);
// otherwise the status says why and the search has stopped.
bool Read_found_link(int id, int32_t mcode)
{
  const int hw = (mcode >> 8) & 0xFF;
  if (hw != kKT9M_HW) {
    char text[32];
    std::snprintf(text, sizeof text, "Not KT9M 0x%X", hw);
    Show_status(text, UI_RED);
    Stop();
    return false;
  }
  int32_t link[3] = {0, 0, 0};
  if (Mobus_RW_datas_COM(gvCOM, id, 3, kLinkRegisters, 3, kSearchDelay, link) < 0 || !Link_usable(link)) {
    Show_status("Read NG", UI_RED);
    Stop();
    return false;
  }
  gvID = link[0];
  gvBaud_idx = link[1];
  gvRTU = link[2];
  return true;
}

// Reopens the port at the instrument's own settings, shows and saves them, then identifies it.
void Take_found(void)
{
  if (Set_COM_Setting(gvBaud_idx, gvRTU, 1) < 0) return Stop();
  SetCtrlVal(gvCommu, COMMU_ID, gvID);
  SetCtrlVal(gvCommu, COMMU_BAUD, gvBaud_idx);
  SetCtrlVal(gvCommu, COMMU_RTU, gvRTU);
  Get_ComStat_from_Ctrl();
  Identify_found();
}

// One device ID at the port's own settings: the identification register, then the instrument's
// link registers at that ID, so that the link file names the settings the server must carry.
void Id_search_step(void)
{
  Show_progress();
  int32_t mcode = 0;
  if (Mobus_RW_datas_COM(gvCOM, gvTry_ID, 3, kMcodeAddress, 1, kSearchDelay, &mcode) < 0) {
    if (++gvTry_ID > kLastId) {
      gvTry_ID = kLastId;
      char reason[160];
      std::snprintf(reason, sizeof reason,
                    gvLang == 1 ? "裝置位址 %d 至 %d 皆無回應（%s）" : "no answer at device IDs %d to %d (%s)", kFirstId,
                    kLastId, kIdOnlyNote[gvLang == 1 ? 1 : 0]);
      Show_status_reason("Read NG", reason, UI_RED);
      Stop();
    }
    return;
  }
  if (Read_found_link(gvTry_ID, mcode)) Take_found();
}

void Search_step(void)
{
  if (gvId_search) return Id_search_step();
  Show_progress();
  if (Set_COM_Setting(gvBaud_idx, gvRTU, 1) < 0) return Stop();
  SetCtrlVal(gvCommu, COMMU_BAUD, gvBaud_idx);
  SetCtrlVal(gvCommu, COMMU_RTU, gvRTU);
  Scan_command(gScanEntry);

  if (Set_COM_Setting(kServiceBaudIndex, kServiceFrameIndex, 0) < 0) return Stop();
  int32_t mcode = 0;
  if (Mobus_RW_datas_COM(gvCOM, kServiceId, 3, kMcodeAddress, 1, kSearchDelay, &mcode) < 0) {
    if (!Next_combination()) {
      Show_status("Read NG", UI_RED);
      Stop();
    }
    return;
  }
  if (!Read_found_link(kServiceId, mcode)) return;
  Scan_command(gScanExit);
  Take_found();
}

}  // namespace

bool Take_surveyed(int id, int mcode)
{
  if (!Read_found_link(id, mcode)) return false;
  Take_found();
  return true;
}

void Start_search(void)
{
  // Without the firmware's values the broadcast would be a guess sent to every device on the line.
  if (!Setup_ini_read(SETUP_INI_FILE) || !Setup_instrument_key("scan_entry", &gScanEntry) ||
      !Setup_instrument_key("scan_exit", &gScanExit)) {
    const char* why = Setup_ini_ok() ? "KT9M_Setup.ini has no [instrument] scan_entry and scan_exit values"
                                     : Setup_ini_error();
    Show_status_reason("The search cannot start", why, UI_RED);
    return;
  }
  SetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_DIMMED, 1);
  Switch_dev_com(1);
  gvBaud_idx = 0;
  gvRTU = 0;
  gvTry_ID = kFirstId;
  gvId_search = Ids_only(gvCOM);
  if (gvId_search) {
    // The port stays at the settings shown; a port that did not open has said why already.
    if (!rs232::IsOpen(gvCOM)) {
      SetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_DIMMED, 0);
      return;
    }
    SetComTime(gvCOM, kSearchComTimeout);
    Show_status(kIdOnlyNote[gvLang == 1 ? 1 : 0], UI_BLUE);
  }
  SetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, 1);
  Show_progress();
  SetCtrlAttribute(gvCommu, COMMU_STOP, ATTR_VISIBLE, 1);
}

// Steps run whole within one tick, so a stop comes between two of them: the instrument has then
// either not heard a scan entry or already had its scan exit.
void Search_captions(int lang)
{
  static const char* const kStopCaption[2] = {"Stop (Esc)", "停止 (Esc)"};
  if (lang == 0 || lang == 1) SetCtrlAttribute(gvCommu, COMMU_STOP, ATTR_LABEL_TEXT, kStopCaption[lang]);
}

void Stop_search_by_user(void)
{
  Switch_dev_com(0);
  SetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_DIMMED, 0);
  SetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, 0);
  SetCtrlAttribute(gvCommu, COMMU_STOP, ATTR_VISIBLE, 0);
}

int Stop_search_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                  int /*eventData2*/)
{
  if (event != EVENT_COMMIT) return 0;
  int searching = 0;
  GetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, &searching);
  if (searching) Stop_search_by_user();
  return 0;
}

int T_Scan_Set_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                 int /*eventData2*/)
{
  if (event == EVENT_TIMER_TICK) Search_step();
  return 0;
}
