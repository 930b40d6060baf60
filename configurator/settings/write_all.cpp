// Writing every writable parameter from the pages, with the write-all report.
#include "write_all.h"

#include <cstdio>
#include <string>

#include "ctrl_access.h"
#include "fail_reason.h"
#include "coms_information.h"
#include "globals.h"
#include "identification.h"
#include "link_file.h"
#include "link_settings.h"
#include "modbus.h"
#include "output_file.h"
#include "param_staging.h"
#include "param_values.h"
#include "register_map.h"
#include "rs232.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr int kProgress = 27;  // progress indicator of the main panel (logical index)
constexpr int kStatus = 26;    // parameter status text (logical index)
constexpr int kEntries = WRITE_ALL_ENTRIES;
constexpr float kWriteDelay = 0.1f;
constexpr double kPause = 0.01;

// A decimal point ring is read as a position and also sets its channel's decimal point for the
// scaled entries after it; `channel` (1..5) names the channel for both.
enum Entry_role { ROLE_PLAIN = 0, ROLE_DP = 1, ROLE_SCALED = 2 };

struct Write_entry {
  int address;
  int index;  // logical index of the source control
  int kind;   // Para_value_kind
  int role;
  int channel;
};

// The write order: the decimal points come before every value they scale, the link settings
// (30..32) after everything but the special and I2C settings.
constexpr Write_entry kWriteAll[kEntries] = {
    {0x001C, 33, PARA_WHOLE, ROLE_PLAIN, 0},     // channel count
    {0x001D, 34, PARA_WHOLE, ROLE_PLAIN, 0},     // scan time
    {0x0021, 35, PARA_VALUE, ROLE_PLAIN, 0},     // lock
    {0x002C, 66, PARA_POSITION, ROLE_DP, 1},     // decimal points
    {0x002D, 67, PARA_POSITION, ROLE_DP, 2},
    {0x002E, 68, PARA_POSITION, ROLE_DP, 3},
    {0x002F, 69, PARA_POSITION, ROLE_DP, 4},
    {0x0030, 70, PARA_POSITION, ROLE_DP, 5},
    {0x0006, 28, PARA_SCALED, ROLE_SCALED, 1},   // PV offsets
    {0x0007, 29, PARA_SCALED, ROLE_SCALED, 2},
    {0x0008, 30, PARA_SCALED, ROLE_SCALED, 3},
    {0x0009, 31, PARA_SCALED, ROLE_SCALED, 4},
    {0x000A, 32, PARA_SCALED, ROLE_SCALED, 5},
    {0x0015, 36, PARA_POSITION, ROLE_PLAIN, 0},  // alarm 1 function, mode, hysteresis
    {0x0016, 37, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0017, 38, PARA_WHOLE, ROLE_PLAIN, 0},
    {0x000B, 39, PARA_SCALED, ROLE_SCALED, 1},   // alarm 1 set points
    {0x000C, 40, PARA_SCALED, ROLE_SCALED, 2},
    {0x000D, 41, PARA_SCALED, ROLE_SCALED, 3},
    {0x000E, 42, PARA_SCALED, ROLE_SCALED, 4},
    {0x000F, 43, PARA_SCALED, ROLE_SCALED, 5},
    {0x0018, 45, PARA_POSITION, ROLE_PLAIN, 0},  // alarm 2 function, mode, hysteresis
    {0x0019, 46, PARA_POSITION, ROLE_PLAIN, 0},
    {0x001A, 47, PARA_WHOLE, ROLE_PLAIN, 0},
    {0x0010, 48, PARA_SCALED, ROLE_SCALED, 1},   // alarm 2 set points
    {0x0011, 49, PARA_SCALED, ROLE_SCALED, 2},
    {0x0012, 50, PARA_SCALED, ROLE_SCALED, 3},
    {0x0013, 51, PARA_SCALED, ROLE_SCALED, 4},
    {0x0014, 52, PARA_SCALED, ROLE_SCALED, 5},
    {0x0022, 56, PARA_POSITION, ROLE_PLAIN, 0},  // input types
    {0x0023, 57, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0024, 58, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0025, 59, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0026, 60, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0027, 61, PARA_VALUE, ROLE_PLAIN, 0},     // unit codes
    {0x0028, 62, PARA_VALUE, ROLE_PLAIN, 0},
    {0x0029, 63, PARA_VALUE, ROLE_PLAIN, 0},
    {0x002A, 64, PARA_VALUE, ROLE_PLAIN, 0},
    {0x002B, 65, PARA_VALUE, ROLE_PLAIN, 0},
    {0x0031, 71, PARA_SCALED, ROLE_SCALED, 1},   // linear lows
    {0x0033, 72, PARA_SCALED, ROLE_SCALED, 2},
    {0x0035, 73, PARA_SCALED, ROLE_SCALED, 3},
    {0x0037, 74, PARA_SCALED, ROLE_SCALED, 4},
    {0x0039, 75, PARA_SCALED, ROLE_SCALED, 5},
    {0x0032, 76, PARA_SCALED, ROLE_SCALED, 1},   // linear highs
    {0x0034, 77, PARA_SCALED, ROLE_SCALED, 2},
    {0x0036, 78, PARA_SCALED, ROLE_SCALED, 3},
    {0x0038, 79, PARA_SCALED, ROLE_SCALED, 4},
    {0x003A, 80, PARA_SCALED, ROLE_SCALED, 5},
    {0x003B, 81, PARA_POSITION, ROLE_PLAIN, 0},  // cuts
    {0x003C, 82, PARA_POSITION, ROLE_PLAIN, 0},
    {0x003D, 83, PARA_POSITION, ROLE_PLAIN, 0},
    {0x003E, 84, PARA_POSITION, ROLE_PLAIN, 0},
    {0x003F, 85, PARA_POSITION, ROLE_PLAIN, 0},
    {0x001E, 53, PARA_VALUE, ROLE_PLAIN, 0},     // device ID, baud-rate and data-format codes
    {0x001F, 54, PARA_POSITION, ROLE_PLAIN, 0},
    {0x0020, 55, PARA_POSITION, ROLE_PLAIN, 0},
    {0x1100, 91, PARA_VALUE, ROLE_PLAIN, 0},     // special settings
    {0x1101, 92, PARA_VALUE, ROLE_PLAIN, 0},
    {0x0040, 93, PARA_VALUE, ROLE_PLAIN, 0},     // LED 8
    {0x1702, 98, PARA_VALUE, ROLE_PLAIN, 0},     // I2C interval, ADC filter
    {0x1703, 99, PARA_VALUE, ROLE_PLAIN, 0},
};

constexpr int kIdRegister = 0x001E, kBaudRegister = 0x001F, kFrameRegister = 0x0020;

bool Link_register(int address) { return address >= kIdRegister && address <= kFrameRegister; }

constexpr const char* kFrameNames[FRAME_INDEX_COUNT] = {"8N1", "8N2", "8O1", "8E1"};

// What follows "Write all OK" after a run that moved the link, in both languages.
char gvNote[2][320];

// The link the configurator talks over now: its device ID and the port's line settings.
void Link_in_use(int* id, int* baud, int* frame) {
  *id = gvID;
  *baud = gvBaud;
  *frame = gvRTU;
  rs232::ComSettings line;
  if (!rs232::LastComSettings(gvCOM, &line)) return;
  const int b = Index_of_baud(line.baudRate);
  const int f = Index_of_frame(line.parity, line.dataBits, line.stopBits);
  if (b >= 0) *baud = b;
  if (f >= 0) *frame = f;
}

// The configurator follows one link register the instrument took, as it would after a single
// write of it; only the setting that register names moves. 0 with the reason when the port
// cannot be reopened.
int Follow_link_register(int address, int value) {
  int id = 0, baud = 0, frame = 0;
  Link_in_use(&id, &baud, &frame);
  if (address == kIdRegister) {
    gvID = value;
    return 1;
  }
  if (address == kBaudRegister) baud = value;
  if (address == kFrameRegister) frame = value;
  gvBaud = baud;
  gvRTU = frame;
  if (change_COM_Setting(baud, frame) >= 0) return 1;
  char en[400], zh[400];
  std::snprintf(en, sizeof en, "COM%d could not be reopened with the new settings: %s", gvCOM, Get_COMs_error());
  std::snprintf(zh, sizeof zh, "無法以新設定重新開啟 COM%d：%s", gvCOM, Get_COMs_error());
  Fail_reason_set(en, zh);
  return 0;
}

// The link the pages ask for, against the one in use.
Write_all_link Link_of(const int values[kEntries]) {
  Write_all_link next{};
  for (int i = 0; i < kEntries; i++) {
    if (kWriteAll[i].address == kIdRegister) next.id = values[i];
    if (kWriteAll[i].address == kBaudRegister) next.baud = values[i];
    if (kWriteAll[i].address == kFrameRegister) next.frame = values[i];
  }
  int id = 0, baud = 0, frame = 0;
  Link_in_use(&id, &baud, &frame);
  next.changes = next.id != id || next.baud != baud || next.frame != frame;
  return next;
}

// Write all's sending order: the documented one, except that link registers that move the
// instrument go last, so that no other setting is sent to a link the instrument has left.
void Send_order(bool linkLast, int order[kEntries]) {
  int n = 0;
  for (int i = 0; i < kEntries; i++)
    if (!linkLast || !Link_register(kWriteAll[i].address)) order[n++] = i;
  if (!linkLast) return;
  for (int i = 0; i < kEntries; i++)
    if (Link_register(kWriteAll[i].address)) order[n++] = i;
}

// Seen the instrument answer under the link followed: the files name it for the next start.
// Otherwise the run failed, and the reason says where the instrument was looked for.
int Confirm_new_link(void) {
  char line[160];
  int id = 0, baud = 0, frame = 0;
  Link_in_use(&id, &baud, &frame);
  Write_all_link_text(id, baud, frame, line, sizeof line);
  if (Read_KT9M_HW_FW() == 0) {
    char en[400], zh[400];
    std::snprintf(en, sizeof en,
                  "no answer under the new link (%s); KT9M_COMs.dat unchanged. Use Setting > Com Port to find the instrument",
                  line);
    std::snprintf(zh, sizeof zh, "新的連線（%s）沒有回應；KT9M_COMs.dat 未變更。請用「設定 > 串列埠」尋找儀器", line);
    Fail_reason_set(en, zh);
    return 0;
  }
  const int written = Link_file_write_current();
  std::snprintf(gvNote[0], sizeof gvNote[0], "the instrument now answers at %s%s", line,
                written ? "; KT9M_COMs.dat updated" : "; KT9M_COMs.dat could not be rewritten");
  std::snprintf(gvNote[1], sizeof gvNote[1], "儀器現在以 %s 回應%s", line,
                written ? "；KT9M_COMs.dat 已更新" : "；KT9M_COMs.dat 無法更新");
  return 1;
}

void Show_progress(int done) {
  char text[96];
  std::snprintf(text, sizeof text, gvLang == 1 ? "%s %d / %d" : "%s %d of %d", Paras_status_text(PARAS_TXT_WRITING),
                done, kEntries);
  Set_String(kStatus, text);
  // The run holds the event loop for seconds: without this the window would show none of it.
  ProcessDrawEvents();
}

// Every control is read once, before anything is sent; the decimal points of the run are the
// rings' positions, which come before the values they scale.
void Collect(int values[kEntries]) {
  int dp[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < kEntries; i++) {
    const Write_entry& e = kWriteAll[i];
    values[i] = Para_control_value(e.index, e.kind, e.role == ROLE_SCALED ? dp[e.channel] : 0);
    if (e.role == ROLE_DP) dp[e.channel] = values[i];
  }
}

// The head is the read-all report's head with its own first line.
FILE* Open_report(void) {
  FILE* fp = OpenOutputFile(WRITE_ALL_REPORT);
  if (fp == nullptr) return nullptr;
  int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
  GetSystemDate(&month, &day, &year);
  GetSystemTime(&hours, &minutes, &seconds);
  std::fprintf(fp, "Write all Parameters:\n");
  std::fprintf(fp, "%04d-%02d-%02d\t", year, month, day);
  std::fprintf(fp, "%02d:%02d:%02d\n", hours, minutes, seconds);
  std::fprintf(fp, "Mcode: HW:0x%02X\xA1\x42" "FW:0x%02X\n", gvHW, gvFW);  // the Big5 "、"
  std::fprintf(fp, "\nindex\taddress\tPara\tMeaning\n");
  std::fflush(fp);
  return fp;
}

void Raise_progress(void) { Set_int_Value(kProgress, Get_int_Value(kProgress) + 1); }

}  // namespace

Write_all_setting Write_all_setting_at(int i) {
  if (i < 0 || i >= kEntries) return {0, 0, 0, 0, 0};
  const Write_entry& e = kWriteAll[i];
  return {e.address, e.index, e.kind, e.channel, e.role == ROLE_DP ? 1 : 0};
}

int Write_all_position(int address) {
  for (int i = 0; i < kEntries; i++)
    if (kWriteAll[i].address == address) return i;
  return -1;
}

void Write_all_collect(int values[WRITE_ALL_ENTRIES]) { Collect(values); }

Write_all_link Write_all_new_link(void) {
  int values[kEntries];
  Collect(values);
  return Link_of(values);
}


void Write_all_link_text(int id, int baud, int frame, char* out, int size) {
  const long rate = Baud_of_index(baud);
  const std::string bauds = rate > 0 ? std::to_string(rate) : "baud code " + std::to_string(baud);
  const std::string frames =
      frame >= 0 && frame < FRAME_INDEX_COUNT ? kFrameNames[frame] : "frame code " + std::to_string(frame);
  std::snprintf(out, static_cast<size_t>(size), "ID %d, %s %s", id, bauds.c_str(), frames.c_str());
}

const char* Write_all_note(void) { return gvNote[gvLang == 1 ? 1 : 0]; }

int Write_all_Paras(void) {
  int values[kEntries];
  Collect(values);
  return Write_all_values(values);
}

int Write_all_values(const int values[WRITE_ALL_ENTRIES], const Write_all_run& run) {
  gvNote[0][0] = gvNote[1][0] = '\0';
  const bool moves = run.mayFollow && Link_of(values).changes != 0;
  int order[kEntries];
  Send_order(moves, order);
  const bool onPanel = run.progress == nullptr;

  FILE* fp = Open_report();
  if (onPanel) {
    Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 1);
    Set_Ctrl_Attribute(kProgress, ATTR_MAX_VALUE, kEntries);
    Set_int_Value(kProgress, 0);
    Show_progress(0);
  } else {
    run.progress(0, run.data);
  }

  int followed = 0;  // a link register was sent and followed
  for (int n = 0; n < kEntries; n++) {
    const int i = order[n];
    const int address = kWriteAll[i].address;
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(address, name);
    // The line goes out before the register, so a failing entry is the report's last line.
    // Flushed, so the line is in the file even if the program dies while the register is sent.
    if (fp != nullptr) {
      std::fprintf(fp, "%d.\t0x%04X\t%d\t%s\n", n + 1, address, values[i], name);
      std::fflush(fp);
    }
    // A value its register cannot hold would reach the instrument as another number: it stops
    // the run as a failed write does.
    int result = -1;
    if (Para_register_holds(address, values[i])) {
      result = Mobus_RW_datas_COM(gvCOM, gvID, 6, address, values[i], kWriteDelay, nullptr);
      if (result < 0) Fail_reason_from_link();
      // A link register that moves the instrument may go unanswered as it moves: the
      // configurator follows it, and the answer under the new link decides. A refusal (an
      // exception reply) means the instrument stayed where it was.
      if (moves && Link_register(address) && Mobus_request_sent() && Mobus_last_outcome().exceptionCode == 0) {
        result = Follow_link_register(address, values[i]) ? 1 : -1;
        followed = 1;
      }
    } else {
      Fail_reason_out_of_range(address, values[i]);
    }
    if (result < 0) {
      if (fp != nullptr) std::fclose(fp);
      // Where the instrument went part of the way, the files follow it when it answers there.
      if (followed && Read_KT9M_HW_FW() != 0) Link_file_write_current();
      return 0;
    }
    Delay(kPause);
    if (onPanel) {
      Raise_progress();
      Show_progress(n + 1);
    } else {
      run.progress(n + 1, run.data);
    }
  }

  if (moves && !Confirm_new_link()) {
    if (fp != nullptr) std::fclose(fp);
    return 0;
  }
  if (fp != nullptr) {
    std::fprintf(fp, "\nTotal:%d\n", kEntries);
    std::fclose(fp);
  }
  if (onPanel) {
    if (Get_int_Value(kProgress) < kEntries) Set_int_Value(kProgress, kEntries);
    Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 0);
  }
  return 1;
}
