// Channel decimal points: register/shown conversions and the controls that depend on them.
#include "decimal_point.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "coms_information.h"
#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "link_status.h"
#include "ui.h"

namespace {

constexpr int kChannels = 5;
constexpr int kDpControls = 5;

// Logical indices of each channel's DP-dependent controls: PV offset, alarm 1 set value,
// alarm 2 set value, linear low, linear high.
constexpr int kDpDependent[kChannels][kDpControls] = {
    {28, 39, 48, 71, 76},
    {29, 40, 49, 72, 77},
    {30, 41, 50, 73, 78},
    {31, 42, 51, 74, 79},
    {32, 43, 52, 75, 80},
};

// Logical indices of page 0 and page 1 controls the single-write effects touch.
constexpr int kBaudRing = 54, kRtuRing = 55;
constexpr int kUnitRingBase = 60;    // unit ring n is 60 + n
constexpr int kLinearLowBase = 70, kLinearHighBase = 75, kRspInputBase = 85;

constexpr int kRspInputType = 6;
constexpr int kFirstLinearInputType = 5;

// The alarm function rings of page 0 by control ID: their item lists grow and shrink, which the
// logical accessors cannot do.
constexpr int kAlarmFunctionRingIds[] = {36, 19};

struct Optional_item {
  int position;
  int value;
  const char* label;
};
constexpr Optional_item kNHiNLoItems[] = {{3, 3, "N.Hi"}, {4, 4, "N.Lo"}};

bool Is_NHi_NLo_label(const char* label) {
  for (const Optional_item& item : kNHiNLoItems)
    if (std::strcmp(label, item.label) == 0) return true;
  return false;
}

// Brings one alarm function ring to holding each optional item exactly once at its position
// (on) or not at all (off). Items already in place are left alone so the selection survives.
void Ring_NHi_NLo(int ringId, bool on) {
  int count = 0;
  if (GetNumListItems(gvPage1, ringId, &count) < 0) return;
  for (int i = count - 1; i >= 0; i--) {
    char label[256] = "";
    if (GetLabelFromIndex(gvPage1, ringId, i, label) < 0 || !Is_NHi_NLo_label(label)) continue;
    bool inPlace = false;
    for (const Optional_item& item : kNHiNLoItems)
      if (on && i == item.position && std::strcmp(label, item.label) == 0) inPlace = true;
    if (!inPlace) DeleteListItem(gvPage1, ringId, i, 1);
  }
  if (!on) {
    SetCtrlIndex(gvPage1, ringId, 0);
    return;
  }
  for (const Optional_item& item : kNHiNLoItems) {
    char label[256] = "";
    if (GetLabelFromIndex(gvPage1, ringId, item.position, label) >= 0 && std::strcmp(label, item.label) == 0)
      continue;
    InsertListItem(gvPage1, ringId, item.position, item.label, item.value);
  }
}

void Effect_channel_count(int, int value) { CH_NO_PV_dimmed(value); }

void Effect_device_id(int, int value) { gvID = value; }

// Both rings are read whichever register was written: the port needs the pair.
void Effect_link_settings(int, int) {
  gvBaud = Get_Ring_Index(kBaudRing);
  gvRTU = Get_Ring_Index(kRtuRing);
  const int status = change_COM_Setting(gvBaud, gvRTU);
  if (status < 0) {
    // The port is left closed: every later action would fail without saying why.
    char message[512];
    std::snprintf(message, sizeof message,
                  "COM%d could not be reopened with the new settings (status %d).\n%s\n"
                  "Use Setting > Com Port to find the instrument again.",
                  gvCOM, status, Get_COMs_error());
    MessagePopup("KT9M", message);
  }
}

void Effect_input_type(int address, int value) {
  int n = address - 33;
  Set_Ctrl_Attribute(kRspInputBase + n, ATTR_DIMMED, value == kRspInputType ? 0 : 1);
  int unit = Get_int_Value(kUnitRingBase + n);
  bool linear = value >= kFirstLinearInputType;
  Set_Ctrl_Attribute(kLinearLowBase + n, ATTR_DIMMED, linear ? 0 : 1);
  Set_Ctrl_Attribute(kLinearHighBase + n, ATTR_DIMMED, linear ? 0 : 1);
  // Temperature input types only make sense in degrees Celsius or Fahrenheit.
  bool badUnit = !linear && (unit < 1 || unit > 2);
  Set_Ctrl_Attribute(kUnitRingBase + n, ATTR_FRAME_COLOR, badUnit ? UI_RED : UI_NEUTRAL);
}

void Effect_decimal_point(int address, int value) { change_one_CH_DP_Precision(value, address - 43); }

void Effect_NHi_NLo(int, int value) {
  for (int ringId : kAlarmFunctionRingIds) Ring_NHi_NLo(ringId, value != 0);
}

struct Single_write_effect {
  int first;
  int last;
  void (*apply)(int address, int value);
};

constexpr Single_write_effect kEffects[] = {
    {28, 28, Effect_channel_count},
    {30, 30, Effect_device_id},
    {31, 32, Effect_link_settings},
    {34, 38, Effect_input_type},
    {44, 48, Effect_decimal_point},
    {0x1102, 0x1102, Effect_NHi_NLo},
};

}  // namespace

float DP_scale(int dp) {
  constexpr float kScale[] = {1.0f, 10.0f, 100.0f, 1000.0f};
  return dp >= 1 && dp <= 3 ? kScale[dp] : 1.0f;
}

float Reg_to_shown(int reg, int dp) { return (float)(int16_t)(uint16_t)(reg & 0xFFFF) / DP_scale(dp); }

int Shown_to_reg(float shown, int dp) { return (int)std::lround((double)(shown * DP_scale(dp))); }

// A decimal point outside 0 to 3 gives no scaling, so the controls show whole register
// integers. Applied as it stands, a large one would be refused by the controls, which would keep
// their old precision and scale a later write by it.
int DP_precision(int dp) { return dp >= 0 && dp <= 3 ? dp : 0; }

void change_all_CH_DP_Precision(const int dp[5]) {
  for (int ch = 0; ch < kChannels; ch++)
    for (int ctrl : kDpDependent[ch]) Set_Ctrl_Attribute(ctrl, ATTR_PRECISION, DP_precision(dp[ch]));
}

void change_one_CH_DP_Precision(int dp, int channel) {
  if (channel < 1 || channel > kChannels) return;
  const int* ctrls = kDpDependent[channel - 1];
  float reg[kDpControls];
  for (int i = 0; i < kDpControls; i++) {
    int p = Get_Ctrl_Attribute(ctrls[i], ATTR_PRECISION);
    reg[i] = Get_float_Value(ctrls[i]);
    // A shown value has at most p digits, so the product is the register integer give or take
    // rounding noise; keep it exact so repeated moves do not drift.
    if (p >= 1 && p <= 3) reg[i] = (float)std::lround((double)(reg[i] * DP_scale(p)));
  }
  for (int i = 0; i < kDpControls; i++) {
    Set_Ctrl_Attribute(ctrls[i], ATTR_PRECISION, DP_precision(dp));
    Set_float_Value(ctrls[i], reg[i] / DP_scale(dp));
  }
}

void Paras_single_W_change_Attribute(int address, int value) {
  for (const Single_write_effect& effect : kEffects)
    if (address >= effect.first && address <= effect.last) effect.apply(address, value);
}
