// The instrument's register map: every address it knows, its default, how it may be accessed.
#include "registers.h"

namespace sim {

namespace {
constexpr uint16_t kAny = 0xFFFF;

// Defaults describe a plausible factory state: five temperature channels in degrees Celsius with
// one decimal, alarms well above room temperature, service link settings (ID 1, 9600 8N1).
// Set points, offsets and scaling points count in the channel's last displayed decimal place.
constexpr RegisterRun kMap[] = {
    {0x0000, 1, 1, 0, kStored, 0, kAny, false, "LED flag"},
    {0x0001, 5, 1, 0, kLive, 0, kAny, false, "CH PV (written for RSP inputs)"},
    {0x0006, 5, 1, 0, kStored, 0, kAny, false, "CH PV offset"},
    {0x000B, 5, 1, 500, kStored, 0, kAny, false, "AL1 set point"},
    {0x0010, 5, 1, 1000, kStored, 0, kAny, false, "AL2 set point"},
    {0x0015, 1, 1, 1, kStored, 0, kAny, false, "AL1 function"},
    {0x0016, 1, 1, 0, kStored, 0, kAny, false, "AL1 mode"},
    {0x0017, 1, 1, 1, kStored, 0, kAny, false, "AL1 hysteresis"},
    {0x0018, 1, 1, 1, kStored, 0, kAny, false, "AL2 function"},
    {0x0019, 1, 1, 0, kStored, 0, kAny, false, "AL2 mode"},
    {0x001A, 1, 1, 1, kStored, 0, kAny, false, "AL2 hysteresis"},
    {0x001B, 1, 1, 0, kStored, 0, kAny, false, "alarm timer unit"},
    {0x001C, 1, 1, 5, kStored, 0, kAny, false, "channel count"},
    {0x001D, 1, 1, 2, kStored, 0, kAny, false, "scan channels time"},
    // The link settings: a value the instrument cannot use is refused rather than stored, or
    // it would lock itself out of the line.
    {0x001E, 1, 1, 1, kStored, 1, 247, false, "Modbus device ID"},
    {0x001F, 1, 1, 0, kStored, 0, 4, false, "Modbus baud-rate code"},
    {0x0020, 1, 1, 0, kStored, 0, 3, false, "Modbus data-format code"},
    {0x0021, 1, 1, 0, kStored, 0, kAny, false, "function lock"},
    {0x0022, 5, 1, 1, kStored, 0, kAny, false, "input type"},
    {0x0027, 5, 1, 1, kStored, 0, kAny, false, "input unit"},
    {0x002C, 5, 1, 1, kStored, 0, kAny, false, "decimal point"},
    {0x0031, 5, 2, 0, kStored, 0, kAny, false, "linear low"},
    {0x0032, 5, 2, 1000, kStored, 0, kAny, false, "linear high"},
    {0x003B, 5, 1, 0, kStored, 0, kAny, false, "linear cut"},
    {0x0040, 1, 1, 0, kStored, 0, kAny, false, "right side LED 8"},
    {0x1005, 2, 1, 0, kLive, 0, kAny, false, "alarm status"},
    {0x1100, 1, 1, 0, kStored, 0, kAny, false, "welcome display"},
    {0x1101, 1, 1, 0, kStored, 0, kAny, false, "alarm follows CH 1"},
    {0x1102, 1, 1, 0, kStored, 0, kAny, true, "N.Hi/N.Lo option"},
    {0x1700, 2, 1, 0, kStored, 0, kAny, false, "I2C flags"},
    {0x1702, 1, 1, 100, kStored, 0, kAny, false, "I2C interval (ms)"},
    {0x1703, 1, 1, 5, kStored, 0, 9, false, "I2C ADC filter"},
    {0x1800, 10, 1, 0, kLive, 0, kAny, false, "ADC counts"},
    {0x180A, 2, 1, 0, kLive, 0, kAny, false, "Tr raw and temperature"},
    {0x180C, 1, 1, 0, kStored, 0, kAny, false, "Tr offset"},
    // Calibration points, eight per channel: type 4 low/high, two spare, type 1 low/high,
    // type 5 low/high.
    {0x180D, 5, 8, 400, kStored, 0, kAny, false, "calibration type 4 low"},
    {0x180E, 5, 8, 2000, kStored, 0, kAny, false, "calibration type 4 high"},
    {0x180F, 5, 8, 0, kStored, 0, kAny, false, "calibration spare"},
    {0x1810, 5, 8, 0, kStored, 0, kAny, false, "calibration spare"},
    {0x1811, 5, 8, 0, kStored, 0, kAny, false, "calibration type 1 low"},
    {0x1812, 5, 8, 500, kStored, 0, kAny, false, "calibration type 1 high"},
    {0x1813, 5, 8, 0, kStored, 0, kAny, false, "calibration type 5 low"},
    {0x1814, 5, 8, 100, kStored, 0, kAny, false, "calibration type 5 high"},
    {0x1F00, 1, 1, 0, kLive, 0, kAny, false, "identification"},
    {0x1F03, 1, 1, 0, kCommand, 0, kAny, false, "scan command"},
    {0x1F04, 1, 1, 0, kCommand, 0, kAny, false, "initialize command"},
};
}  // namespace

std::span<const RegisterRun> RegisterMap() { return kMap; }

}  // namespace sim
