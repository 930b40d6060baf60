// Tooltips of the parameter pages' setting controls: register, unit, range and why dimmed or red.
#include "para_tooltips.h"

#include <cstdio>
#include <string>

#include "ctrl_access.h"
#include "globals.h"
#include "own_words.h"
#include "param_table.h"
#include "param_values.h"
#include "register_map.h"
#include "ui.h"

namespace {

constexpr Words kRegister = {"Register", "暫存器"};
constexpr Words kUnit = {"Unit", "單位"};
constexpr Words kRange = {"Range", "範圍"};
constexpr Words kTo = {"to", "至"};
constexpr Words kChoices = {"one of %d items in the list", "清單中 %d 個選項之一"};
constexpr Words kDimmed = {"Dimmed", "停用"};
constexpr Words kRedFrame = {"Red frame", "紅框"};
constexpr Words kDimmedNow = {"not available now", "目前無法使用"};

// Why a control is dimmed, by the logical indices it holds for.
struct Dim_reason {
  int first;
  int last;
  Words why;
};
constexpr Dim_reason kDimReasons[] = {
    {71, 80, {"only for linear input types (type 5 and above)", "只用於線性輸入類型 (類型 5 以上)"}},
    {86, 90, {"only for the RSP input type (type 6)", "只用於 RSP 輸入類型 (類型 6)"}},
};

// Why a ring's frame is red, by the logical indices it holds for.
constexpr Dim_reason kRedReasons[] = {
    {61, 65, {"a temperature input type takes only degrees C or F", "溫度輸入類型只能用 °C 或 °F"}},
    {66, 70, {"a temperature input type expects 0 or 1 decimal places", "溫度輸入類型應為 0 或 1 位小數"}},
    {105, 109, {"this input type has no calibration points: pick type 1, 4 or 5",
                "此輸入類型無法校正: 請選類型 1、4 或 5"}},
    {110, 114, {"a temperature input type expects 0 or 1 decimal places", "溫度輸入類型應為 0 或 1 位小數"}},
};

template <std::size_t N>
const char* Reason(const Dim_reason (&table)[N], int index) {
  for (const Dim_reason& r : table)
    if (index >= r.first && index <= r.last) return Say(r.why);
  return nullptr;
}

constexpr int kUnitRingBase = 60;  // unit ring of channel n is 60 + n

// The channel whose decimal point and unit a scaled register follows, 0 for none.
int Channel_of_register(int address) {
  if (address >= 0x0006 && address <= 0x000A) return address - 0x0005;  // PV offsets
  if (address >= 0x000B && address <= 0x000F) return address - 0x000A;  // alarm 1 set points
  if (address >= 0x0010 && address <= 0x0014) return address - 0x000F;  // alarm 2 set points
  if (address >= 0x0031 && address <= 0x003A) return (address - 0x0031) / 2 + 1;  // linear points
  return 0;
}

std::string Unit_of(const Para_setting& s) {
  if (s.address == 0x1702) return "ms";
  const int channel = s.kind == PARA_SCALED ? Channel_of_register(s.address) : 0;
  if (channel == 0) return "";
  std::string unit = Unit_label(Get_int_Value(kUnitRingBase + channel));
  return unit == " " ? "" : unit;
}

std::string Number(double value, int precision) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", precision, value);
  return text;
}

std::string Range_of(const Para_setting& s) {
  if (Get_Ctrl_Attribute(s.index, ATTR_CTRL_KIND) == CTRL_RING) {
    int pair[2] = {0, 0};
    search_Handle_Ctrl(s.index, pair);
    int count = 0;
    GetNumListItems(pair[0], pair[1], &count);
    char text[96];
    std::snprintf(text, sizeof text, Say(kChoices), count);
    return text;
  }
  double low = 0, high = 0;
  int precision = 0;
  if (s.kind == PARA_SCALED) {
    // A scaled register is a signed 16-bit count of the channel's last decimal place.
    precision = Get_Ctrl_Attribute(s.index, ATTR_PRECISION);
    double scale = 1;
    for (int i = 0; i < precision && i < 3; i++) scale *= 10;
    low = -32768 / scale;
    high = 32767 / scale;
  } else {
    int pair[2] = {0, 0};
    search_Handle_Ctrl(s.index, pair);
    GetCtrlAttribute(pair[0], pair[1], ATTR_MIN_VALUE, &low);
    GetCtrlAttribute(pair[0], pair[1], ATTR_MAX_VALUE, &high);
  }
  return Number(low, precision) + " " + Say(kTo) + " " + Number(high, precision);
}

void Add_line(std::string& tip, const Words& head, const std::string& text) {
  tip += "\n";
  tip += Say(head);
  tip += ": ";
  tip += text;
}

std::string Tooltip_of(const Para_setting& s) {
  char name[PARA_NAME_SIZE] = "";
  address_search_Paras_name(s.address, name);
  // Report names are Big5 text for the report files; the one Big5 mark among them is shown here
  // as the character it stands for.
  std::string tip = name;
  if (std::size_t at = tip.find("\xA1\x42"); at != std::string::npos) tip.replace(at, 2, "、");
  char address[32];
  std::snprintf(address, sizeof address, "\n%s 0x%04X", Say(kRegister), s.address);
  tip += address;
  if (std::string unit = Unit_of(s); !unit.empty()) Add_line(tip, kUnit, unit);
  Add_line(tip, kRange, Range_of(s));
  if (Get_Ctrl_Attribute(s.index, ATTR_DIMMED)) {
    const char* why = Reason(kDimReasons, s.index);
    Add_line(tip, kDimmed, why ? why : Say(kDimmedNow));
  }
  if (Get_Ctrl_Attribute(s.index, ATTR_FRAME_COLOR) == UI_RED) {
    if (const char* why = Reason(kRedReasons, s.index)) Add_line(tip, kRedFrame, why);
  }
  return tip;
}

}  // namespace

void Para_tooltips_refresh(void) {
  for (int i = 0; i < Para_settings_count(); i++) {
    const Para_setting s = Para_setting_at(i);
    Set_Ctrl_Attribute_TEXT(s.index, ATTR_TOOLTIP_TEXT, Tooltip_of(s).c_str());
  }
}

void Red_frame_tooltip(int index) {
  std::string tip;
  if (Get_Ctrl_Attribute(index, ATTR_FRAME_COLOR) == UI_RED) {
    if (const char* why = Reason(kRedReasons, index)) tip = std::string(Say(kRedFrame)) + ": " + why;
  }
  Set_Ctrl_Attribute_TEXT(index, ATTR_TOOLTIP_TEXT, tip.c_str());
}
