// The instrument's register map: every address it knows, its default, how it may be accessed.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

// How a register behaves.
enum RegisterKind : uint8_t {
  kStored,    // a setting: read and written, reset by the initialize command
  kReadOnly,  // a setting that a write cannot change (answers exception 2 to a write)
  kLive,      // computed at each read (PVs, alarm status, ADC counts, Tr, identification)
  kCommand,   // a command register: reads 0, a write triggers an action
};

// One run of registers: `count` addresses from `first`, `stride` apart, sharing default and limits.
struct RegisterRun {
  uint16_t first;
  uint16_t count;
  uint16_t stride;
  uint16_t default_value;
  RegisterKind kind;
  uint16_t min;  // a write outside min..max answers exception 3 (unsigned comparison)
  uint16_t max;
  bool needs_fw5;  // exists only with firmware version 5 or higher
  const char* what;
};

std::span<const RegisterRun> RegisterMap();

// Addresses with a meaning of their own to the instrument logic.
namespace reg {
constexpr uint16_t kPv1 = 0x0001;          // CH 1..5 PV
constexpr uint16_t kPvOffset1 = 0x0006;    // CH 1..5 PV offset
constexpr uint16_t kAl1SetPoint1 = 0x000B;  // AL1 set points of CH 1..5
constexpr uint16_t kAl2SetPoint1 = 0x0010;  // AL2 set points of CH 1..5
constexpr uint16_t kChannelCount = 0x001C;
constexpr uint16_t kDeviceId = 0x001E;
constexpr uint16_t kBaudCode = 0x001F;
constexpr uint16_t kFormatCode = 0x0020;
constexpr uint16_t kInputType1 = 0x0022;
constexpr uint16_t kUnit1 = 0x0027;
constexpr uint16_t kDecimalPoint1 = 0x002C;
constexpr uint16_t kNHiNLo = 0x1102;
constexpr uint16_t kAlarmStatus0 = 0x1005;
constexpr uint16_t kAlarmStatus1 = 0x1006;
constexpr uint16_t kAdcCount0 = 0x1800;  // 10 registers: AD 0 and AD 1 of each channel
constexpr uint16_t kTrRaw = 0x180A;
constexpr uint16_t kTrTemperature = 0x180B;
constexpr uint16_t kTrOffset = 0x180C;
constexpr uint16_t kCalibration0 = 0x180D;  // 40 registers, 8 per channel
constexpr uint16_t kIdentification = 0x1F00;
constexpr uint16_t kScanCommand = 0x1F03;
constexpr uint16_t kInitialize = 0x1F04;
constexpr uint16_t kAddressSpace = 0x2000;  // every address of the map lies below
}  // namespace reg

constexpr int kChannels = 5;

}  // namespace sim
