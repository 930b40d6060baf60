// Reading every parameter into the pages, with the read-all report.
#include "read_all.h"

#include <cstdint>
#include <cstdio>

#include "ctrl_access.h"
#include "decimal_point.h"
#include "globals.h"
#include "link_status.h"
#include "modbus.h"
#include "output_file.h"
#include "param_diff.h"
#include "register_map.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr float kReplyDelay = 0.1f;
constexpr int kProgress = 27;  // logical index of the progress indicator
constexpr int kProgressMax = 66;
constexpr int kMaxBlock = 10;
constexpr int kMaxEntries = 70;
constexpr int kChannels = 5;

// How one register's value reaches the pages.
enum Put_kind {
  PUT_UNIT,       // unit ring value, and the unit label of the channel's PV display
  PUT_TYPE,       // input type ring position, then the controls that depend on it
  PUT_DP,         // decimal point ring position; the value becomes the channel's dp of this run
  PUT_SCALED,     // shown with the channel's dp of this run
  PUT_NHI_NLO,    // option value, and the alarm function rings' optional items
  PUT_RING,       // ring position
  PUT_SIGNED,     // 16-bit two's complement number
  PUT_UNSIGNED,   // 0 to 65535
  PUT_CH_COUNT,   // PV displays dimmed above the count, then shown unsigned
  PUT_VALUE,      // integer value
};

struct Put {
  int offset;  // register = block start + offset
  Put_kind kind;
  int ctrl;     // logical index
  int channel;  // 1 to 5 for per-channel kinds, else 0
};

struct Read_block {
  int start;
  int count;
  int minFirmware;   // the block is skipped without a request below this firmware version
  bool setsDpFirst;  // every DP-dependent control takes its new precision before placing
  int puts;
  Put put[kMaxBlock];
};

// Units come before input types (whose checks read the unit rings) and decimal points before
// every scaled value; the report lists registers in this placing order.
constexpr Read_block kBlocks[] = {
    {0x0027, 5, 0, false, 5,
     {{0, PUT_UNIT, 61, 1}, {1, PUT_UNIT, 62, 2}, {2, PUT_UNIT, 63, 3}, {3, PUT_UNIT, 64, 4}, {4, PUT_UNIT, 65, 5}}},
    {0x0022, 5, 0, false, 5,
     {{0, PUT_TYPE, 56, 1}, {1, PUT_TYPE, 57, 2}, {2, PUT_TYPE, 58, 3}, {3, PUT_TYPE, 59, 4}, {4, PUT_TYPE, 60, 5}}},
    {0x002C, 5, 0, true, 5,
     {{0, PUT_DP, 66, 1}, {1, PUT_DP, 67, 2}, {2, PUT_DP, 68, 3}, {3, PUT_DP, 69, 4}, {4, PUT_DP, 70, 5}}},
    {0x0006, 5, 0, false, 5,
     {{0, PUT_SCALED, 28, 1}, {1, PUT_SCALED, 29, 2}, {2, PUT_SCALED, 30, 3}, {3, PUT_SCALED, 31, 4},
      {4, PUT_SCALED, 32, 5}}},
    {0x1102, 1, 5, false, 1, {{0, PUT_NHI_NLO, 94, 0}}},
    {0x0015, 3, 0, false, 3, {{0, PUT_RING, 36, 0}, {1, PUT_RING, 37, 0}, {2, PUT_SIGNED, 38, 0}}},
    {0x000B, 5, 0, false, 5,
     {{0, PUT_SCALED, 39, 1}, {1, PUT_SCALED, 40, 2}, {2, PUT_SCALED, 41, 3}, {3, PUT_SCALED, 42, 4},
      {4, PUT_SCALED, 43, 5}}},
    {0x0018, 3, 0, false, 3, {{0, PUT_RING, 45, 0}, {1, PUT_RING, 46, 0}, {2, PUT_SIGNED, 47, 0}}},
    {0x0010, 5, 0, false, 5,
     {{0, PUT_SCALED, 48, 1}, {1, PUT_SCALED, 49, 2}, {2, PUT_SCALED, 50, 3}, {3, PUT_SCALED, 51, 4},
      {4, PUT_SCALED, 52, 5}}},
    {0x0021, 1, 0, false, 1, {{0, PUT_VALUE, 35, 0}}},
    {0x001C, 2, 0, false, 2, {{0, PUT_CH_COUNT, 33, 0}, {1, PUT_UNSIGNED, 34, 0}}},
    // Lows and highs are interleaved in the instrument; the pages and the report take the five
    // lows first.
    {0x0031, 10, 0, false, 10,
     {{0, PUT_SCALED, 71, 1}, {2, PUT_SCALED, 72, 2}, {4, PUT_SCALED, 73, 3}, {6, PUT_SCALED, 74, 4},
      {8, PUT_SCALED, 75, 5}, {1, PUT_SCALED, 76, 1}, {3, PUT_SCALED, 77, 2}, {5, PUT_SCALED, 78, 3},
      {7, PUT_SCALED, 79, 4}, {9, PUT_SCALED, 80, 5}}},
    {0x003B, 5, 0, false, 5,
     {{0, PUT_RING, 81, 0}, {1, PUT_RING, 82, 0}, {2, PUT_RING, 83, 0}, {3, PUT_RING, 84, 0}, {4, PUT_RING, 85, 0}}},
    // Shown only: the link in use changes when the user commits these, not when they are read.
    {0x001E, 3, 0, false, 3, {{0, PUT_VALUE, 53, 0}, {1, PUT_RING, 54, 0}, {2, PUT_RING, 55, 0}}},
    {0x1100, 2, 0, false, 2, {{0, PUT_VALUE, 91, 0}, {1, PUT_VALUE, 92, 0}}},
    {0x0040, 1, 0, false, 1, {{0, PUT_VALUE, 93, 0}}},
    {0x1700, 4, 0, false, 4, {{0, PUT_VALUE, 96, 0}, {1, PUT_VALUE, 97, 0}, {2, PUT_VALUE, 98, 0}, {3, PUT_VALUE, 99, 0}}},
};

constexpr bool Blocks_place_every_register() {
  for (const Read_block& block : kBlocks) {
    if (block.puts != block.count || block.count > kMaxBlock) return false;
    int seen = 0;
    for (int i = 0; i < block.puts; i++) seen |= 1 << block.put[i].offset;
    if (seen != (1 << block.count) - 1) return false;
  }
  return true;
}
static_assert(Blocks_place_every_register(), "each block places each of its registers once");

// Fields a failed read did not reach: dimmed, so panel defaults or an earlier instrument's values
// do not pass for this instrument's settings.
constexpr int kMaxUnread = 70;
int gvUnread[kMaxUnread];
int gvUnread_Count = 0;
int gvFailed_Start = 0, gvFailed_Count = 0;

constexpr int kTypeRing1 = 56, kLinearLow1 = 71, kLinearHigh5 = 80, kTypeRegister1 = 0x0022;

bool Unread(int ctrl) {
  for (int i = 0; i < gvUnread_Count; i++)
    if (gvUnread[i] == ctrl) return true;
  return false;
}

// A linear point is usable only with a linear input type; every other field simply undims.
void Undim_read(int ctrl, int channel) {
  if (!Unread(ctrl)) return;
  for (int i = 0; i < gvUnread_Count; i++) {
    if (gvUnread[i] != ctrl) continue;
    gvUnread[i] = gvUnread[--gvUnread_Count];
    break;
  }
  Set_Ctrl_Attribute(ctrl, ATTR_DIMMED, 0);
  if (ctrl >= kLinearLow1 && ctrl <= kLinearHigh5 && channel >= 1)
    Paras_single_W_change_Attribute(kTypeRegister1 + channel - 1, Get_Ring_Index(kTypeRing1 + channel - 1));
}

struct Report_entry {
  int address;
  int value;
};

void Place(const Put& put, int address, int v, int dp[kChannels]) {
  int n = put.channel;
  switch (put.kind) {
    case PUT_UNIT:
      Set_int_Value(put.ctrl, v);
      Set_Ctrl_Attribute_TEXT(n, ATTR_LABEL_TEXT, Unit_label(v));
      break;
    case PUT_TYPE:
      Set_Ring_Index(put.ctrl, v);
      Paras_single_W_change_Attribute(address, v);
      break;
    case PUT_DP:
      dp[n - 1] = v;
      Set_Ring_Index(put.ctrl, v);
      break;
    case PUT_SCALED: Set_float_Value(put.ctrl, Reg_to_shown(v, dp[n - 1])); break;
    case PUT_NHI_NLO:
      Set_int_Value(put.ctrl, v);
      Paras_single_W_change_Attribute(address, v);
      break;
    case PUT_RING: Set_Ring_Index(put.ctrl, v); break;
    case PUT_SIGNED: Set_float_Value(put.ctrl, Reg_to_shown(v, 0)); break;
    case PUT_UNSIGNED: Set_float_Value(put.ctrl, (float)v); break;
    case PUT_CH_COUNT:
      CH_NO_PV_dimmed(v);
      Set_float_Value(put.ctrl, (float)v);
      break;
    case PUT_VALUE: Set_int_Value(put.ctrl, v); break;
  }
}

void Write_report(const Report_entry* entries, int count) {
  FILE* file = OpenOutputFile(READ_ALL_REPORT);
  // The pages are already filled; a report that cannot be written does not undo the read.
  if (!file) return;
  int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
  GetSystemDate(&month, &day, &year);
  GetSystemTime(&hours, &minutes, &seconds);
  std::fprintf(file, "Read all Parameters:\n");
  std::fprintf(file, "%04d-%02d-%02d\t", year, month, day);
  std::fprintf(file, "%02d:%02d:%02d\n", hours, minutes, seconds);
  std::fprintf(file, "Mcode: HW:0x%02X\xA1\x42"
                     "FW:0x%02X\n", gvHW, gvFW);
  std::fprintf(file, "\nindex\taddress\tPara\tMeaning\n");
  for (int i = 0; i < count; i++) {
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(entries[i].address, name);
    std::fprintf(file, "%d.\t0x%04X\t%d\t%s\n", i + 1, entries[i].address, entries[i].value, name);
  }
  std::fprintf(file, "\nTotal:%d\n", count);
  std::fclose(file);
}

// The failed block and every block after it that this firmware has.
void Mark_unread_from(const Read_block* failed) {
  gvFailed_Start = failed->start;
  gvFailed_Count = failed->count;
  bool reached = false;
  for (const Read_block& block : kBlocks) {
    if (&block == failed) reached = true;
    if (!reached || gvFW < block.minFirmware) continue;
    for (int i = 0; i < block.puts; i++) {
      const int ctrl = block.put[i].ctrl;
      Set_Ctrl_Attribute(ctrl, ATTR_DIMMED, 1);
      if (!Unread(ctrl) && gvUnread_Count < kMaxUnread) gvUnread[gvUnread_Count++] = ctrl;
    }
  }
}

}  // namespace

void Read_all_failed_block(int* start, int* count) {
  *start = gvFailed_Start;
  *count = gvFailed_Count;
}

void Read_all_unread_clear(void) {
  for (const Read_block& block : kBlocks)
    for (int i = 0; i < block.puts; i++) Undim_read(block.put[i].ctrl, block.put[i].channel);
}

int Read_all_Paras(void) {
  Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 1);
  Set_Ctrl_Attribute(kProgress, ATTR_MAX_VALUE, kProgressMax);
  Set_int_Value(kProgress, 0);

  int dp[kChannels] = {0, 0, 0, 0, 0};
  Report_entry entries[kMaxEntries];
  int count = 0;
  for (const Read_block& block : kBlocks) {
    if (gvFW < block.minFirmware) continue;
    int32_t values[kMaxBlock] = {0};
    if (Mobus_RW_datas_COM(gvCOM, gvID, 3, block.start, block.count, kReplyDelay, values) < 1) {
      Mark_unread_from(&block);
      return 0;
    }
    if (block.setsDpFirst) {
      int newDp[kChannels] = {0, 0, 0, 0, 0};
      for (int i = 0; i < block.puts; i++) newDp[block.put[i].channel - 1] = values[block.put[i].offset];
      change_all_CH_DP_Precision(newDp);
    }
    for (int i = 0; i < block.puts; i++) {
      const Put& put = block.put[i];
      int address = block.start + put.offset;
      int v = values[put.offset] & 0xFFFF;
      Place(put, address, v, dp);
      Undim_read(put.ctrl, put.channel);
      if (count < kMaxEntries) entries[count++] = {address, v};
      Set_int_Value(kProgress, Get_int_Value(kProgress) + 1);
    }
  }

  // What the instrument holds now: the pages are compared with it before a write all.
  int held[WRITE_ALL_ENTRIES] = {0};
  for (int i = 0; i < count; i++) {
    const int at = Write_all_position(entries[i].address);
    if (at >= 0) held[at] = Para_value_of_register(entries[i].address, entries[i].value);
  }
  Paras_baseline_set(held, BASELINE_INSTRUMENT);

  Write_report(entries, count);
  if (Get_int_Value(kProgress) < kProgressMax) Set_int_Value(kProgress, kProgressMax);
  Set_Ctrl_Attribute(kProgress, ATTR_VISIBLE, 0);
  return 1;
}

int Read_all_values(int values[WRITE_ALL_ENTRIES], int* failedStart, int* failedCount) {
  for (const Read_block& block : kBlocks) {
    if (gvFW < block.minFirmware) continue;
    int32_t read[kMaxBlock] = {0};
    if (Mobus_RW_datas_COM(gvCOM, gvID, 3, block.start, block.count, kReplyDelay, read) < 1) {
      *failedStart = block.start;
      *failedCount = block.count;
      return 0;
    }
    for (int i = 0; i < block.count; i++) {
      const int at = Write_all_position(block.start + i);
      if (at >= 0) values[at] = Para_value_of_register(block.start + i, read[i]);
    }
  }
  return 1;
}

int Read_all_min_firmware(int address) {
  for (const Read_block& block : kBlocks)
    if (address >= block.start && address < block.start + block.count) return block.minFirmware;
  return 0;
}
