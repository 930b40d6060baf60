// Writing every writable parameter from the pages, with the write-all report.
#include "write_all.h"

#include <cstdio>

#include "ctrl_access.h"
#include "fail_reason.h"
#include "globals.h"
#include "modbus.h"
#include "output_file.h"
#include "param_values.h"
#include "register_map.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr int kProgress = 27;  // progress indicator of the main panel (logical index)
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

// The instrument may answer a new device ID or link setting under the new one, or not at all.
bool Link_register(int address) { return address >= 0x001E && address <= 0x0020; }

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

int Write_all_Paras(void) {
  int values[kEntries];
  Collect(values);

  FILE* fp = Open_report();
  Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 1);
  Set_Ctrl_Attribute(kProgress, ATTR_MAX_VALUE, kEntries);
  Set_int_Value(kProgress, 0);

  for (int i = 0; i < kEntries; i++) {
    const int address = kWriteAll[i].address;
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(address, name);
    // The line goes out before the register, so a failing entry is the report's last line.
    if (fp != nullptr) std::fprintf(fp, "%d.\t0x%04X\t%d\t%s\n", i + 1, address, values[i], name);
    // A value its register cannot hold would reach the instrument as another number: it stops
    // the run as a failed write does.
    int result = -1;
    if (Para_register_holds(address, values[i])) {
      result = Mobus_RW_datas_COM(gvCOM, gvID, 6, address, values[i], kWriteDelay, nullptr);
      // Any answer will do for a link register, but only once the request reached the line.
      if (Link_register(address) && Mobus_request_sent()) result = 1;
      if (result < 0) Fail_reason_from_link();
    } else {
      Fail_reason_out_of_range(address, values[i]);
    }
    if (result < 0) {
      if (fp != nullptr) std::fclose(fp);
      return 0;
    }
    Delay(kPause);
    Raise_progress();
  }

  if (fp != nullptr) {
    std::fprintf(fp, "\nTotal:%d\n", kEntries);
    std::fclose(fp);
  }
  if (Get_int_Value(kProgress) < kEntries) Set_int_Value(kProgress, kEntries);
  Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 0);
  return 1;
}
