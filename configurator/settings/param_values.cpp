// How a page control's shown value becomes a register integer, and which integers a register holds.
#include "param_values.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "ctrl_access.h"
#include "decimal_point.h"
#include "fail_reason.h"

namespace {

enum Reg_sign { REG_UNSIGNED = 0, REG_SIGNED = 1 };

struct Reg_range {
  int first, last;
  int sign;
};

// The parameter registers by encoding: S16 and S16/DP are signed, U16 and all codes unsigned.
constexpr Reg_range kRegisterSigns[] = {
    {0x0000, 0x0000, REG_UNSIGNED},  // LED flag
    {0x0001, 0x0014, REG_SIGNED},    // channel PVs (RSP), PV offsets, alarm set points
    {0x0015, 0x0016, REG_UNSIGNED},  // alarm 1 function, mode
    {0x0017, 0x0017, REG_SIGNED},    // alarm 1 hysteresis
    {0x0018, 0x0019, REG_UNSIGNED},  // alarm 2 function, mode
    {0x001A, 0x001A, REG_SIGNED},    // alarm 2 hysteresis
    {0x001B, 0x0030, REG_UNSIGNED},  // timer unit, channels, link, lock, types, units, decimal points
    {0x0031, 0x003A, REG_SIGNED},    // linear low and high points
    {0x003B, 0x0040, REG_UNSIGNED},  // cuts, LED 8
    {0x1100, 0x1102, REG_UNSIGNED},  // special settings
    {0x1700, 0x1703, REG_UNSIGNED},  // I2C flags, interval, filter
    {0x1F04, 0x1F04, REG_UNSIGNED},  // initialize command
};

int Clamp_to_int(double v) {
  if (std::isnan(v)) return INT_MIN;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

int Para_control_value(int index, int kind, int dp) {
  switch (kind) {
    case PARA_POSITION:
      return Get_Ring_Index(index);
    case PARA_WHOLE:
      return Clamp_to_int(std::trunc(static_cast<double>(Get_float_Value(index))));
    case PARA_SCALED: {
      float shown = Get_float_Value(index);
      double product = static_cast<double>(shown) * static_cast<double>(DP_scale(dp));
      // Only a product that fits an int is handed to the conversion; the rest is out of range
      // for every register anyway.
      if (!std::isfinite(product) || std::fabs(product) >= 2.0e9) return Clamp_to_int(product);
      return Shown_to_reg(shown, dp);
    }
    case PARA_VALUE:
    default:
      return Get_int_Value(index);
  }
}

void Para_register_range(int address, int* low, int* high) {
  *low = -32768;
  *high = 65535;
  for (const Reg_range& r : kRegisterSigns) {
    if (address < r.first || address > r.last) continue;
    *low = r.sign == REG_SIGNED ? -32768 : 0;
    *high = r.sign == REG_SIGNED ? 32767 : 65535;
    return;
  }
}

int Para_register_holds(int address, int value) {
  int low = 0, high = 0;
  Para_register_range(address, &low, &high);
  return value >= low && value <= high;
}

void Fail_reason_out_of_range(int address, int value) {
  int low = 0, high = 0;
  Para_register_range(address, &low, &high);
  char english[200], chinese[200];
  std::snprintf(english, sizeof english, "value %d outside %d to %d of register 0x%04X, not sent", value, low, high,
                address);
  std::snprintf(chinese, sizeof chinese, "數值 %d 超出暫存器 0x%04X 的範圍 %d 至 %d，未送出", value, address, low,
                high);
  Fail_reason_set(english, chinese);
}
