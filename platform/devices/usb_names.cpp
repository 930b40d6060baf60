// Common USB-serial chips by VID:PID: their names, for adapters whose own strings are missing, and
// whether they are Prolific chips, whatever the adapter's strings say.
#include <array>
#include <string>

#include "devices.h"

namespace devices {
namespace {

struct Chip {
  unsigned vid;
  unsigned pid;
  const char* name;
  bool prolific;
};

// Many clone adapters report no manufacturer or product string; the chip is still known by its
// IDs. Prolific chips carry "Prolific" so that the scanner prefers them as it does by name.
constexpr std::array<Chip, 20> kChips{{
    {0x067b, 0x2303, "Prolific PL2303 USB-Serial Controller", true},
    {0x067b, 0x23a3, "Prolific PL2303GC USB-Serial Controller", true},
    {0x067b, 0x23b3, "Prolific PL2303GB USB-Serial Controller", true},
    {0x067b, 0x23c3, "Prolific PL2303GT USB-Serial Controller", true},
    {0x067b, 0x23d3, "Prolific PL2303GL USB-Serial Controller", true},
    {0x067b, 0x23e3, "Prolific PL2303GE USB-Serial Controller", true},
    {0x067b, 0x23f3, "Prolific PL2303GS USB-Serial Controller", true},
    {0x0557, 0x2008, "ATEN UC-232A USB-Serial Controller, Prolific chip", true},
    {0x0403, 0x6001, "FTDI FT232R USB UART", false},
    {0x0403, 0x6010, "FTDI FT2232 USB UART", false},
    {0x0403, 0x6011, "FTDI FT4232 USB UART", false},
    {0x0403, 0x6014, "FTDI FT232H USB UART", false},
    {0x0403, 0x6015, "FTDI FT-X USB UART", false},
    {0x10c4, 0xea60, "Silicon Labs CP210x USB to UART Bridge", false},
    {0x10c4, 0xea70, "Silicon Labs CP2105 Dual USB to UART Bridge", false},
    {0x10c4, 0xea71, "Silicon Labs CP2108 Quad USB to UART Bridge", false},
    {0x1a86, 0x7523, "WCH CH340 USB-Serial Converter", false},
    {0x1a86, 0x5523, "WCH CH341 USB-Serial Converter", false},
    {0x1a86, 0x55d4, "WCH CH9102 USB-Serial Converter", false},
    {0x04d8, 0x000a, "Microchip MCP2200 USB-Serial Converter", false},
}};

const Chip* Find(unsigned vid, unsigned pid) {
  for (const Chip& c : kChips) {
    if (c.vid == vid && c.pid == pid) return &c;
  }
  return nullptr;
}

}  // namespace

std::string Usb_serial_chip_name(unsigned vid, unsigned pid) {
  const Chip* chip = Find(vid, pid);
  return chip != nullptr ? chip->name : std::string();
}

int Usb_serial_chip_prolific(unsigned vid, unsigned pid) {
  const Chip* chip = Find(vid, pid);
  return chip == nullptr ? -1 : chip->prolific ? 1 : 0;
}

}  // namespace devices
