// The instrument's parameter registers: report names and the unit label table.
#include "register_map.h"

#include <cstring>

#include "ui.h"

namespace {

// One name per address of the contiguous block 0 to 64, in address order.
constexpr const char* kLowBlockNames[] = {
    "LED Flag",
    "CH 1 PV", "CH 2 PV", "CH 3 PV", "CH 4 PV", "CH 5 PV",
    "CH 1 PV offset", "CH 2 PV offset", "CH 3 PV offset", "CH 4 PV offset", "CH 5 PV offset",
    "AL1 of CH 1 Set point", "AL1 of CH 2 Set point", "AL1 of CH 3 Set point",
    "AL1 of CH 4 Set point", "AL1 of CH 5 Set point",
    "AL2 of CH 1 Set point", "AL2 of CH 2 Set point", "AL2 of CH 3 Set point",
    "AL2 of CH 4 Set point", "AL2 of CH 5 Set point",
    "AL1 Function", "AL1 Mode", "AL1 HY",
    "AL2 Function", "AL2 Mode", "AL2 HY",
    "Alarm timer unit", "Channels Numbers", "Scan CHs Time",
    "Modbus Product ID", "Modbus Baud Rate", "Modbus RTU", "Some function lock",
    "Input type of Ch 01", "Input type of Ch 02", "Input type of Ch 03", "Input type of Ch 04",
    "Input type of Ch 05",
    "Input unit of Ch 01", "Input unit of Ch 02", "Input unit of Ch 03", "Input unit of Ch 04",
    "Input unit of Ch 05",
    "Dot point of Ch 01", "Dot point of Ch 02", "Dot point of Ch 03", "Dot point of Ch 04",
    "Dot point of Ch 05",
    "Linear Low of Ch 01", "Linear High of Ch 01", "Linear Low of Ch 02", "Linear High of Ch 02",
    "Linear Low of Ch 03", "Linear High of Ch 03", "Linear Low of Ch 04", "Linear High of Ch 04",
    "Linear Low of Ch 05", "Linear High of Ch 05",
    "Linear CUT Ch 01", "Linear CUT Ch 02", "Linear CUT Ch 03", "Linear CUT Ch 04", "Linear CUT Ch 05",
    "The right side LED 8",
};
constexpr int kLowBlockCount = sizeof kLowBlockNames / sizeof kLowBlockNames[0];
static_assert(kLowBlockCount == 65, "one name per register 0 to 64");

struct Named_block {
  int first;
  int count;
  const char* const* names;
};

// The "、" is Big5 (0xA1 0x42): these names go into the parameter reports, which are Big5 text.
constexpr const char* kSpecialNames[] = {
    "Welcome type display select",
    "Alarm just follow CH1",
    "Alarm N.Hi\xA1\x42N.Lo show on ALFU",
};
constexpr const char* kI2cNames[] = {
    "I2C communication flag (read only)",
    "I2C CRC calculate flag (read only)",
    "I2C communication interval",
    "I2C ADC data get Filt",
};

// Looked up in this order: the special settings, the I2C block, then the low block.
constexpr Named_block kNamedBlocks[] = {
    {0x1100, 3, kSpecialNames},
    {0x1700, 4, kI2cNames},
    {0x0000, kLowBlockCount, kLowBlockNames},
};

// Unit code -> PV display label; on-screen text is UTF-8.
constexpr const char* kUnitLabels[] = {"", "°C", "°F", "%", "RH", "%RH", "ppm", " "};
constexpr int kUnitLabelCount = sizeof kUnitLabels / sizeof kUnitLabels[0];

}  // namespace

int Paras_name_known(int address) {
  for (const Named_block& block : kNamedBlocks)
    if (address >= block.first && address < block.first + block.count) return 1;
  return 0;
}

void address_search_Paras_name(int address, char* text) {
  for (const Named_block& block : kNamedBlocks) {
    if (address < block.first || address >= block.first + block.count) continue;
    const char* name = block.names[address - block.first];
    static_assert(sizeof("I2C communication flag (read only)") == PARA_NAME_SIZE, "buffer fits the longest name");
    std::strncpy(text, name, PARA_NAME_SIZE - 1);
    text[PARA_NAME_SIZE - 1] = '\0';
    return;
  }
  // Reports only ever ask for named registers; anything else is a programming fault worth showing.
  MessagePopup("address_search_Paras_name() ", "address error");
}

const char* Unit_label(int unitCode) {
  if (unitCode < 0 || unitCode >= kUnitLabelCount) return "";
  return kUnitLabels[unitCode];
}
