// The setting controls of pages 0 to 2 and the RSP inputs: each commit stages one single write.
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "ctrl_access.h"
#include "decimal_point.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "para_tooltips.h"
#include "param_staging.h"
#include "role_gate.h"
#include "param_table.h"
#include "param_diff.h"
#include "param_values.h"
#include "register_map.h"
#include "ui.h"

namespace {

// Checks made before a page 1 write is staged: a temperature input type only makes sense with
// degrees and at most one decimal. They warn with a red frame; the write is staged regardless.
enum Para_check { CHECK_NONE = 0, CHECK_UNIT = 1, CHECK_DP = 2 };

struct Single_write {
  int ctrl;     // control ID on the callback's page
  int index;    // its logical index
  int address;  // the register written
  int kind;     // Para_value_kind
  int check;
};

constexpr Single_write kPage0[] = {
    {27, 28, 0x0006, PARA_SCALED, CHECK_NONE},    // PVOF 1 .. 5
    {25, 29, 0x0007, PARA_SCALED, CHECK_NONE},
    {24, 30, 0x0008, PARA_SCALED, CHECK_NONE},
    {21, 31, 0x0009, PARA_SCALED, CHECK_NONE},
    {20, 32, 0x000A, PARA_SCALED, CHECK_NONE},
    {3, 33, 0x001C, PARA_WHOLE, CHECK_NONE},      // CHNO
    {2, 34, 0x001D, PARA_WHOLE, CHECK_NONE},      // SCAT
    {14, 35, 0x0021, PARA_VALUE, CHECK_NONE},     // LOCK
    {36, 36, 0x0015, PARA_POSITION, CHECK_NONE},  // A1FU
    {39, 37, 0x0016, PARA_POSITION, CHECK_NONE},  // A1MD
    {38, 38, 0x0017, PARA_WHOLE, CHECK_NONE},     // A1HY
    {28, 39, 0x000B, PARA_SCALED, CHECK_NONE},    // A1S1 .. A1S5
    {23, 40, 0x000C, PARA_SCALED, CHECK_NONE},
    {15, 41, 0x000D, PARA_SCALED, CHECK_NONE},
    {9, 42, 0x000E, PARA_SCALED, CHECK_NONE},
    {8, 43, 0x000F, PARA_SCALED, CHECK_NONE},
    {16, 44, 0x001B, PARA_POSITION, CHECK_NONE},  // alarm timer unit
    {19, 45, 0x0018, PARA_POSITION, CHECK_NONE},  // A2FU
    {26, 46, 0x0019, PARA_POSITION, CHECK_NONE},  // A2MD
    {22, 47, 0x001A, PARA_WHOLE, CHECK_NONE},     // A2HY
    {10, 48, 0x0010, PARA_SCALED, CHECK_NONE},    // A2S1 .. A2S5
    {7, 49, 0x0011, PARA_SCALED, CHECK_NONE},
    {6, 50, 0x0012, PARA_SCALED, CHECK_NONE},
    {5, 51, 0x0013, PARA_SCALED, CHECK_NONE},
    {4, 52, 0x0014, PARA_SCALED, CHECK_NONE},
    {13, 53, 0x001E, PARA_VALUE, CHECK_NONE},     // ADDR
    {12, 54, 0x001F, PARA_POSITION, CHECK_NONE},  // BAUD
    {11, 55, 0x0020, PARA_POSITION, CHECK_NONE},  // RTU
};

constexpr Single_write kPage1[] = {
    {40, 56, 0x0022, PARA_POSITION, CHECK_NONE},  // TYPE 1 .. 5
    {35, 57, 0x0023, PARA_POSITION, CHECK_NONE},
    {34, 58, 0x0024, PARA_POSITION, CHECK_NONE},
    {33, 59, 0x0025, PARA_POSITION, CHECK_NONE},
    {32, 60, 0x0026, PARA_POSITION, CHECK_NONE},
    {30, 61, 0x0027, PARA_VALUE, CHECK_UNIT},     // UNIT 1 .. 5
    {29, 62, 0x0028, PARA_VALUE, CHECK_UNIT},
    {28, 63, 0x0029, PARA_VALUE, CHECK_UNIT},
    {26, 64, 0x002A, PARA_VALUE, CHECK_UNIT},
    {25, 65, 0x002B, PARA_VALUE, CHECK_UNIT},
    {42, 66, 0x002C, PARA_POSITION, CHECK_DP},    // DP 1 .. 5
    {36, 67, 0x002D, PARA_POSITION, CHECK_DP},
    {31, 68, 0x002E, PARA_POSITION, CHECK_DP},
    {24, 69, 0x002F, PARA_POSITION, CHECK_DP},
    {22, 70, 0x0030, PARA_POSITION, CHECK_DP},
    {11, 71, 0x0031, PARA_SCALED, CHECK_NONE},    // LNLO 1 .. 5
    {10, 72, 0x0033, PARA_SCALED, CHECK_NONE},
    {8, 73, 0x0035, PARA_SCALED, CHECK_NONE},
    {6, 74, 0x0037, PARA_SCALED, CHECK_NONE},
    {4, 75, 0x0039, PARA_SCALED, CHECK_NONE},
    {9, 76, 0x0032, PARA_SCALED, CHECK_NONE},     // LNHI 1 .. 5
    {7, 77, 0x0034, PARA_SCALED, CHECK_NONE},
    {5, 78, 0x0036, PARA_SCALED, CHECK_NONE},
    {3, 79, 0x0038, PARA_SCALED, CHECK_NONE},
    {2, 80, 0x003A, PARA_SCALED, CHECK_NONE},
    {41, 81, 0x003B, PARA_POSITION, CHECK_NONE},  // CUT 1 .. 5
    {39, 82, 0x003C, PARA_POSITION, CHECK_NONE},
    {37, 83, 0x003D, PARA_POSITION, CHECK_NONE},
    {27, 84, 0x003E, PARA_POSITION, CHECK_NONE},
    {21, 85, 0x003F, PARA_POSITION, CHECK_NONE},
};

// The RSP inputs write the channel's PV over the link: a whole number, never scaled.
constexpr Single_write kRsp[] = {
    {38, 86, 0x0001, PARA_WHOLE, CHECK_NONE},
    {23, 87, 0x0002, PARA_WHOLE, CHECK_NONE},
    {19, 88, 0x0003, PARA_WHOLE, CHECK_NONE},
    {15, 89, 0x0004, PARA_WHOLE, CHECK_NONE},
    {12, 90, 0x0005, PARA_WHOLE, CHECK_NONE},
};

constexpr Single_write kPage2[] = {
    {12, 91, 0x1100, PARA_VALUE, CHECK_NONE},  // input information at power-up
    {13, 92, 0x1101, PARA_VALUE, CHECK_NONE},  // alarms follow PV 1 only
    {11, 93, 0x0040, PARA_VALUE, CHECK_NONE},  // LED 8
    {14, 94, 0x1102, PARA_VALUE, CHECK_NONE},  // N.Hi/N.Lo option
    {7, 96, 0x1700, PARA_VALUE, CHECK_NONE},   // communication error flag
    {10, 97, 0x1701, PARA_VALUE, CHECK_NONE},  // CRC error flag
    {9, 98, 0x1702, PARA_VALUE, CHECK_NONE},   // I2C interval
    {8, 99, 0x1703, PARA_VALUE, CHECK_NONE},   // I2C ADC filter
};

constexpr int kUnitRingBase = 60, kDpRingBase = 65, kTypeRingBase = 55;  // + channel 1..5
constexpr int kFirstLinearType = 5;

template <std::size_t N>
const Single_write* Find(const Single_write (&table)[N], int ctrl) {
  for (const Single_write& e : table)
    if (e.ctrl == ctrl) return &e;
  return nullptr;
}

void Validate(const Single_write& e, int value) {
  if (e.check == CHECK_NONE) return;
  const int channel = e.index - (e.check == CHECK_UNIT ? kUnitRingBase : kDpRingBase);
  const bool temperature = Get_int_Value(kTypeRingBase + channel) < kFirstLinearType;
  const bool fits = e.check == CHECK_UNIT ? (value == 1 || value == 2) : (value == 0 || value == 1);
  Set_Ctrl_Attribute(e.index, ATTR_FRAME_COLOR, temperature && !fits ? UI_RED : UI_NEUTRAL);
}

// The channel whose unit a scaled register carries, 0 for none.
int Channel_of_scaled(int address) {
  if (address >= 0x0006 && address <= 0x000A) return address - 0x0005;  // PV offsets
  if (address >= 0x000B && address <= 0x000F) return address - 0x000A;  // alarm 1 set points
  if (address >= 0x0010 && address <= 0x0014) return address - 0x000F;  // alarm 2 set points
  if (address >= 0x0031 && address <= 0x003A) return (address - 0x0031) / 2 + 1;  // linear points
  return 0;
}

// Controls whose frame turned red because the instrument refused their write.
constexpr int kMaxMarks = 16;
int gvRefused[kMaxMarks];
int gvRefused_Count = 0;

bool Is_marked(int index) {
  for (int i = 0; i < gvRefused_Count; i++)
    if (gvRefused[i] == index) return true;
  return false;
}

void Unmark(int index) {
  for (int i = 0; i < gvRefused_Count; i++) {
    if (gvRefused[i] != index) continue;
    gvRefused[i] = gvRefused[--gvRefused_Count];
    return;
  }
}

const Single_write* Find_by_index(int index);

// A scaled value uses the control's own display precision: that is the decimal point the user
// typed against, even when a decimal point ring shows another one after a failed write.
void Stage_single(const Single_write* e, int text) {
  if (e == nullptr) return;  // not a control of this callback: nothing to write
  const int dp = e->kind == PARA_SCALED ? Get_Ctrl_Attribute(e->index, ATTR_PRECISION) : 0;
  const int value = Para_control_value(e->index, e->kind, dp);
  Validate(*e, value);
  Para_tooltips_refresh();
  gvS_Para_addr = e->address;
  gvS_Para_data = value;
  Stage_single_setting(e->index, Para_setting_text(e->address, e->index, e->kind).c_str());
  Stage_Paras_Action(PARAS_SINGLE_WRITE, Paras_status_text(text));
}

struct Table_ref {
  const Single_write* rows;
  int count;
};
constexpr Table_ref kTables[] = {
    {kPage0, static_cast<int>(std::size(kPage0))},
    {kPage1, static_cast<int>(std::size(kPage1))},
    {kRsp, static_cast<int>(std::size(kRsp))},
    {kPage2, static_cast<int>(std::size(kPage2))},
};

const Single_write* Find_by_index(int index) {
  for (const Table_ref& t : kTables)
    for (int i = 0; i < t.count; i++)
      if (t.rows[i].index == index) return &t.rows[i];
  return nullptr;
}

const Single_write* Find_by_address(int address) {
  for (const Table_ref& t : kTables)
    for (int i = 0; i < t.count; i++)
      if (t.rows[i].address == address) return &t.rows[i];
  return nullptr;
}

}  // namespace

std::string Para_setting_text(int address, int index, int kind) {
  std::string caption;
  if (const Single_write* e = Find_by_address(address)) {
    char label[256] = "";
    if (Get_Ctrl_Attribute_TEXT(e->index, ATTR_LABEL_TEXT, label) >= 0) caption = label;
  }
  if (caption.empty()) {
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(address, name);
    caption = name;
  }
  int pair[2] = {0, 0};
  if (search_Handle_Ctrl(index, pair) < 0) return caption;
  std::string shown;
  const int ctrlKind = Get_Ctrl_Attribute(index, ATTR_CTRL_KIND);
  if (ctrlKind == CTRL_RING) {
    int at = 0;
    char label[256] = "";
    if (GetCtrlIndex(pair[0], pair[1], &at) >= 0 && GetLabelFromIndex(pair[0], pair[1], at, label) >= 0) shown = label;
  } else if (ctrlKind == CTRL_NUMERIC && (kind == PARA_SCALED || kind == PARA_WHOLE)) {
    char text[64];
    const int precision = kind == PARA_SCALED ? Get_Ctrl_Attribute(index, ATTR_PRECISION) : 0;
    std::snprintf(text, sizeof text, "%.*f", precision, static_cast<double>(Get_float_Value(index)));
    shown = text;
    const int channel = kind == PARA_SCALED ? Channel_of_scaled(address) : 0;
    const std::string unit = channel ? Unit_label(Get_int_Value(kUnitRingBase + channel)) : "";
    if (!unit.empty() && unit != " ") shown += " " + unit;
  } else {
    shown = std::to_string(Get_int_Value(index));
  }
  return caption + " = " + shown;
}

void Para_write_refused(int index, int address, std::string* shown) {
  shown->clear();
  int held[WRITE_ALL_ENTRIES];
  const int at = Write_all_position(address);
  const Single_write* e = Find_by_index(index);
  int pair[2] = {0, 0};
  if (search_Handle_Ctrl(index, pair) < 0) return;
  if (at >= 0 && Paras_baseline_get(held) == BASELINE_INSTRUMENT) {
    const int v = held[at];
    const int kind = Write_all_setting_at(at).kind;
    // The calibration page's rings take positions, whatever the register's page control is.
    const bool ring = Get_Ctrl_Attribute(index, ATTR_CTRL_KIND) == CTRL_RING;
    if (kind == PARA_POSITION || (ring && kind != PARA_VALUE)) {
      Set_Ring_Index(index, v);
    } else if (kind == PARA_SCALED) {
      Set_float_Value(index, Reg_to_shown(v, Get_Ctrl_Attribute(index, ATTR_PRECISION)));
    } else if (kind == PARA_WHOLE) {
      Set_float_Value(index, static_cast<float>(v));
    } else {
      Set_int_Value(index, v);
    }
    if (e != nullptr) Validate(*e, v);
    const std::string text = Para_setting_text(address, index, kind);
    const size_t eq = text.find(" = ");
    *shown = eq == std::string::npos ? text : text.substr(eq + 3);
    Unmark(index);
    Para_tooltips_refresh();
    return;
  }
  Set_Ctrl_Attribute(index, ATTR_FRAME_COLOR, UI_RED);
  if (!Is_marked(index) && gvRefused_Count < kMaxMarks) gvRefused[gvRefused_Count++] = index;
}

void Para_write_taken(int index) {
  if (!Is_marked(index)) return;
  Unmark(index);
  // A unit or decimal point ring has just been checked against its input type at the commit.
  const Single_write* e = Find_by_index(index);
  if (e == nullptr || e->check == CHECK_NONE) Set_Ctrl_Attribute(index, ATTR_FRAME_COLOR, UI_NEUTRAL);
}

void Para_refusal_marks_clear(void) {
  while (gvRefused_Count > 0) Set_Ctrl_Attribute(gvRefused[--gvRefused_Count], ATTR_FRAME_COLOR, UI_NEUTRAL);
}

int Para_settings_count(void) {
  int count = 0;
  for (const Table_ref& t : kTables) count += t.count;
  return count;
}

Para_setting Para_setting_at(int i) {
  for (const Table_ref& t : kTables) {
    if (i >= 0 && i < t.count) return {t.rows[i].index, t.rows[i].address, t.rows[i].kind};
    i -= t.count;
  }
  return {-1, -1, PARA_VALUE};
}

int P1_Paras_Set_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || panel != gvPage1) return 0;
  Stage_single(Find(kPage0, control), PARAS_TXT_WRITING);
  return 0;
}

int P2_Paras_Set_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || panel != gvPage2) return 0;
  Stage_single(Find(kPage1, control), PARAS_TXT_WRITING);
  return 0;
}

int RSP_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || panel != gvPage2) return 0;
  Stage_single(Find(kRsp, control), PARAS_TXT_WRITING_RSP);
  return 0;
}

int P3_Paras_Set_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || panel != gvPage3) return 0;
  const Single_write* e = Find(kPage2, control);
  if (e != nullptr && !Role_permits(Role_need_of_control(e->index), panel, control, event)) return 0;
  Stage_single(e, PARAS_TXT_WRITING);
  return 0;
}
