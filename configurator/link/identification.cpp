// Identifying the instrument through register 0x1F00.
#include "identification.h"

#include <cstdint>
#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "modbus.h"
#include "output_file.h"
#include "ui.h"

namespace {

constexpr int kIdRegister = 0x1F00;
constexpr float kReplyDelay = 0.1f;
// Logical indices: the FW menu's version item and the N.Hi/N.Lo option of page 2.
constexpr int kFwMenuItem = 129, kNHiNLoOption = 94;
// The BAUD ring of page 0, whose item list changes with the firmware.
constexpr int kBaudRingId = 12;
constexpr int kBaud115200Position = 4;

// Firmware 4 and later cannot run at 115200 baud.
constexpr int kFwWithout115200 = 4;
constexpr int kFwWithNHiNLo = 5;

void Write_mcode_info(int reg, bool isKt9m) {
  FILE* file = OpenOutputFile(MCODE_INFO_FILE);
  // The record is diagnostic only: a folder that refuses it must not change the identification.
  if (!file) return;
  if (!isKt9m) {
    std::fprintf(file, "Mcode is not KT9M\n");
    std::fprintf(file, "Mcode address:0x%02X\n", kIdRegister);
    std::fprintf(file, "Mcode:0x%02X\n", reg);
  } else {
    std::fprintf(file, "Mcode is KT9M\n");
    std::fprintf(file, "Mcode address:0x%02X\n", kIdRegister);
    std::fprintf(file, "Mcode:0x%02X\n", reg);
    std::fprintf(file, "KT9M HW Code:0x%02X\n", gvHW);
    std::fprintf(file, "KT9M FW Version:0x%02X\n", gvFW);
  }
  std::fclose(file);
}

int gvId_Answered = 0;

}  // namespace

int Identification_answered(void) { return gvId_Answered; }

int Read_KT9M_HW_FW(void) {
  int32_t values[1] = {0};
  gvId_Answered = 0;
  if (Mobus_RW_datas_COM(gvCOM, gvID, 3, kIdRegister, 1, kReplyDelay, values) < 1) return 0;
  gvId_Answered = 1;
  int reg = values[0] & 0xFFFF;
  gvHW = (reg >> 8) & 0xFF;
  if (gvHW != KT9M_HW_CODE) {
    Write_mcode_info(reg, false);
    return -1;
  }
  gvFW = reg & 0xFF;

  char version[8];
  std::snprintf(version, sizeof version, "V%02X", gvFW);
  Set_Menubar_Attribute_TEXT(kFwMenuItem, ATTR_ITEM_NAME, version);

  // The ring is never refilled, so the item goes exactly once per run: later calls find no
  // item at that position.
  if (gvFW >= kFwWithout115200) {
    int items = 0;
    if (GetNumListItems(gvPage1, kBaudRingId, &items) >= 0 && items > kBaud115200Position)
      DeleteListItem(gvPage1, kBaudRingId, kBaud115200Position, 1);
  }
  Set_Ctrl_Attribute(kNHiNLoOption, ATTR_VISIBLE, gvFW >= kFwWithNHiNLo ? 1 : 0);

  Write_mcode_info(reg, true);
  return 1;
}
