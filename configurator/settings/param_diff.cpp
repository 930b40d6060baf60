// Sets of write-all register values (the pages, the instrument, a file) and how they differ.
#include "param_diff.h"

#include <cstdio>
#include <cstring>

#include "ctrl_access.h"
#include "decimal_point.h"
#include "param_values.h"
#include "register_map.h"
#include "ui.h"

namespace {

// Holds a copy of a full write-all set. It is meaningful only while gvBaseline_Kind is not
// BASELINE_NONE, and Paras_baseline_get copies it out only then.
int gvBaseline[WRITE_ALL_ENTRIES];
int gvBaseline_Kind = BASELINE_NONE;

constexpr int kUnitRegister1 = 0x0027, kDpRegister1 = 0x002C;
constexpr int kUnitRing1 = 61, kUnitRing5 = 65;

// An address outside the write-all set reads as 0, so a missing decimal point or unit register
// behaves as a zero code.
int Value_at(const int values[WRITE_ALL_ENTRIES], int address) {
  const int at = Write_all_position(address);
  return at < 0 ? 0 : values[at];
}

// When the handle or label lookup fails, the ring position itself is shown as a number.
std::string Ring_label(int index, int position) {
  int pair[2] = {0, 0};
  char label[256] = "";
  if (search_Handle_Ctrl(index, pair) >= 0 && GetLabelFromIndex(pair[0], pair[1], position, label) >= 0)
    return label;
  return std::to_string(position);
}

}  // namespace

// The register's own range decides the sign. Where the low bound is negative, raw 0xFFFE (65534)
// becomes -2. Where it is not, 65534 stays 65534.
int Para_value_of_register(int address, int raw16) {
  int low = 0, high = 0;
  Para_register_range(address, &low, &high);
  raw16 &= 0xFFFF;
  return low < 0 && raw16 > 0x7FFF ? raw16 - 0x10000 : raw16;
}

void Paras_baseline_set(const int values[WRITE_ALL_ENTRIES], int kind) {
  std::memcpy(gvBaseline, values, sizeof gvBaseline);
  gvBaseline_Kind = kind;
}

// Only a baseline known to mirror the instrument follows single writes. A file baseline keeps what
// the file held.
void Paras_baseline_note(int address, int value) {
  const int at = Write_all_position(address);
  if (gvBaseline_Kind == BASELINE_INSTRUMENT && at >= 0) gvBaseline[at] = Para_value_of_register(address, value);
}

void Paras_baseline_clear(void) { gvBaseline_Kind = BASELINE_NONE; }

int Paras_baseline_get(int values[WRITE_ALL_ENTRIES]) {
  if (gvBaseline_Kind != BASELINE_NONE) std::memcpy(values, gvBaseline, sizeof gvBaseline);
  return gvBaseline_Kind;
}

std::string Para_shown_text(int i, const int values[WRITE_ALL_ENTRIES]) {
  const Write_all_setting s = Write_all_setting_at(i);
  const int v = values[i];
  if (s.kind == PARA_SCALED) {
    // The channel's decimal point and unit registers sit in rows from channel 1. Channel 3 reads
    // its decimal point at 0x002E and its unit at 0x0029, so register 1234 with decimal point 1
    // shows as "123.4" plus the unit.
    const int dp = Value_at(values, kDpRegister1 + s.dpChannel - 1);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", DP_precision(dp), static_cast<double>(Reg_to_shown(v, dp)));
    const char* unit = Unit_label(Value_at(values, kUnitRegister1 + s.dpChannel - 1));
    return *unit ? std::string(text) + " " + unit : std::string(text);
  }
  if (s.kind == PARA_POSITION) return Ring_label(s.index, v);
  if (s.index >= kUnitRing1 && s.index <= kUnitRing5) {
    const char* unit = Unit_label(v);
    // A unit code without a label is still shown, as its number.
    return *unit ? std::string(unit) : std::to_string(v);
  }
  return std::to_string(v);
}

std::vector<Para_difference> Para_differences(const int first[WRITE_ALL_ENTRIES], const int second[WRITE_ALL_ENTRIES]) {
  std::vector<Para_difference> out;
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    // A scaled value whose register is unchanged still reads differently when its decimal point
    // moved; that is the decimal point's difference, listed on its own line.
    if ((first[i] & 0xFFFF) == (second[i] & 0xFFFF)) continue;
    const Write_all_setting s = Write_all_setting_at(i);
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(s.address, name);
    out.push_back({s.address, name, Para_shown_text(i, first), Para_shown_text(i, second)});
  }
  return out;
}
