// The calibration page's upper section: ADC-count reading, type and DP rings, calibration-point writes.
#include "calibration.h"
#include "role_gate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cali_ids.h"
#include "cali_page.h"
#include "cali_readings.h"
#include "ctrl_access.h"
#include "decimal_point.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "link_status.h"
#include "modbus.h"
#include "monitor.h"
#include "para_tooltips.h"
#include "param_staging.h"
#include "param_table.h"
#include "param_values.h"
#include "own_words.h"
#include "records.h"
#include "ui.h"

int gvCali_type = 0;
int gvCali_addr = 0;
int gvCali_data = 0;
int gvCali_Msg_Ctrl = 0;

namespace {

constexpr int kChannels = 5;
constexpr int kAdcCounts = 10;
constexpr float kDelay = 0.1f;
constexpr int kReadHolding = 3, kWriteSingle = 6;

// Logical indices of channel 1's controls on the calibration page; channel k is k - 1 further.
constexpr int kPvDisplay1 = 100, kTypeRing1 = 105, kDpRing1 = 110;

// Register blocks of one ADC-read tick.
constexpr int kDpStart = 44, kPvStart = 1, kTypeStart = 34, kAdcStart = 0x1800;
// Single writes of a channel's input type and decimal point go to these plus the channel (1..5).
constexpr int kTypeRegBefore1 = 33, kDpRegBefore1 = 43;

// The first linear input type: temperature types below it show at most one decimal.
constexpr int kFirstLinearType = 5;

// Calibration points of channel k start at 0x180D + 8(k-1); each type that can be calibrated has
// its low and high point at fixed offsets there (the two after type 4 are not written), and its
// own pair of reference value inputs, shared by all channels.
constexpr int kCaliBase = 0x180D, kCaliStride = 8;
struct Cali_point {
  int type;
  int offset[2];       // low, high
  int valueInput[2];   // control IDs of the low and high reference value
};
constexpr Cali_point kCaliPoints[] = {
    {4, {0, 1}, {CALI_VALUE_T4_L, CALI_VALUE_T4_L + 1}},
    {1, {4, 5}, {CALI_VALUE_T4_L + 2, CALI_VALUE_T4_L + 3}},
    {5, {6, 7}, {CALI_VALUE_T4_L + 4, CALI_VALUE_T4_L + 5}},
};

const Cali_point* Find_point(int type) {
  for (const Cali_point& p : kCaliPoints)
    if (p.type == type) return &p;
  return nullptr;
}

int Button_id(int channel, int high) { return CALI_BTN_L_1 + 2 * (channel - 1) + high; }

bool Read_block(int start, int count, int32_t* values) {
  return Mobus_RW_datas_COM(gvCOM, gvID, kReadHolding, start, count, kDelay, values) >= 0;
}

void Pause_adc_reading(void) {
  if (Cali_timer_enabled(CALI_ADC_TIMER)) SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, 0);
}

void Resume_adc_reading(void) {
  if (Cali_toggle_on(CALI_ADC_TOGGLE)) SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, 1);
}

// Channel 1..5 of a control on the calibration page, from the first ID of its run of five.
int Channel_of(int control, const int first) {
  for (int k = 1; k <= kChannels; k++) {
    int pair[2] = {-1, -1};
    search_Handle_Ctrl(first + k - 1, pair);
    if (pair[1] == control) return k;
  }
  return 0;
}

void Buttons_neutral(int channel) {
  for (int high = 0; high <= 1; high++)
    SetCtrlAttribute(gvCali, Button_id(channel, high), ATTR_CMD_BUTTON_COLOR, UI_NEUTRAL);
}

// The type and DP writes go through the parameter timer like every page's single write, so they
// share its status text and its restart of the ADC reading once the write is done.
void Stage_single_write(int address, int value, int ring) {
  gvS_Para_addr = address;
  gvS_Para_data = value;
  Stage_single_setting(ring, Para_setting_text(address, ring, PARA_POSITION).c_str());
  Stage_Paras_Action(PARAS_SINGLE_WRITE, "Writing");
}

void Adc_failed(const int values[kAdcCounts]) {
  Show_Cali_text(CALI_STATUS, "Error", UI_RED);
  if (gvlog_ADC_On) ADC_Cnt_Record(values, 0);
}

// A register value the calibration points hold; anything else would arrive cut to 16 bits.
bool Cali_value_fits(double v) { return v >= -32768.0 && v <= 32767.0; }

// A reference value input: what it shows, with its precision, and the register integer.
struct Reference {
  float shown = 0.0f;
  int precision = 0;
  int data = 0;
  bool fits = false;  // a calibration register holds it
};

Reference Read_reference(int input) {
  Reference r;
  GetCtrlVal(gvCali, input, &r.shown);
  GetCtrlAttribute(gvCali, input, ATTR_PRECISION, &r.precision);
  const double scaled = static_cast<double>(r.shown) * static_cast<double>(DP_scale(r.precision));
  r.fits = Cali_value_fits(std::round(scaled));
  r.data = r.fits ? Shown_to_reg(r.shown, r.precision) : 0;
  return r;
}

std::string Shown(const Reference& r) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", DP_precision(r.precision), static_cast<double>(r.shown));
  return text;
}

constexpr Words kCaliTitle = {"Calibration", "校正"};
constexpr Words kPointName[2] = {{"low calibration point (L)", "低點校正 (L)"}, {"high calibration point (H)", "高點校正 (H)"}};
constexpr Words kAsk = {"Write the %s of channel %d, input type %d?\nReference value: %s\nADC counts now: AD0 %d, AD1 %d\n"
                        "The instrument's calibration of this channel changes at once.",
                        "寫入通道 %d、輸入類型 %d 的%s？\n參考值：%s\n目前 ADC 計數：AD0 %d、AD1 %d\n"
                        "儀器此通道的校正將立即改變。"};
constexpr Words kEqual = {"Not written: the low and high reference values of input type %d are both %s.\n"
                          "The two calibration points of channel %d must differ: set both reference values, then press "
                          "L or H again.",
                          "未寫入：輸入類型 %d 的低點與高點參考值都是 %s。\n通道 %d 的兩個校正點必須不同：請設定兩個參考值後再按 L 或 H。"};

std::string Cali_question(int channel, int type, int high, const Reference& ref) {
  int adc[2] = {0, 0};
  for (int j = 0; j <= 1; j++) GetCtrlVal(gvCali, CALI_ADC_COUNT_1 + 2 * (channel - 1) + j, &adc[j]);
  char text[512];
  if (gvLang == 1) {
    std::snprintf(text, sizeof text, kAsk.zh, channel, type, kPointName[high].zh, Shown(ref).c_str(), adc[0], adc[1]);
  } else {
    std::snprintf(text, sizeof text, kAsk.en, kPointName[high].en, channel, type, Shown(ref).c_str(), adc[0], adc[1]);
  }
  return text;
}

void Refuse_equal_points(int channel, int type, const Reference& ref) {
  char text[512];
  std::snprintf(text, sizeof text, Say(kEqual), type, Shown(ref).c_str(), channel);
  MessagePopup(Say(kCaliTitle), text);
}

}  // namespace

int Cali_point_register(int channel, int type, int high) {
  const Cali_point* p = Find_point(type);
  if (p == nullptr || channel < 1 || channel > kChannels || high < 0 || high > 1) return -1;
  return kCaliBase + kCaliStride * (channel - 1) + p->offset[high];
}

int btn_R_ADC_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  const int on = Cali_toggle_on(CALI_ADC_TOGGLE);
  if (on) {
    // The Tr section polls the same instrument: only one of them reads at a time.
    Stop_Cali_polling(CALI_TR_READ_TIMER, CALI_TR_READ_TOGGLE, CALI_TR_STATUS);
    Stop_Cali_polling(CALI_TR_AUTO_TIMER, CALI_TR_AUTO_TOGGLE, CALI_TR_STATUS);
  } else {
    Show_Cali_text(CALI_STATUS, "---", UI_BLACK);
  }
  for (int k = 1; k <= kChannels; k++) {
    for (int high = 0; high <= 1; high++) SetCtrlAttribute(gvCali, Button_id(k, high), ATTR_DIMMED, !on);
    Buttons_neutral(k);
    Show_Cali_text(CALI_MSG_1 + k - 1, "---", UI_BLACK);
  }
  SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, on != 0);
  return 0;
}

int R_ADC_T_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  if (!Role_permits(NEED_CALIBRATION, panel, control, event)) return 0;
  Link_reopen_if_gone();
  int32_t dp[kChannels] = {}, pv[kChannels] = {}, type[kChannels] = {};
  int adc[kAdcCounts] = {};
  // All three are asked for, as on every tick; any one failing spoils the tick.
  const bool dpOk = Read_block(kDpStart, kChannels, dp);
  const bool pvOk = Read_block(kPvStart, kChannels, pv);
  const bool typeOk = Read_block(kTypeStart, kChannels, type);
  if (!dpOk || !pvOk || !typeOk) {
    Adc_failed(adc);
    return 0;
  }
  for (int k = 0; k < kChannels; k++) {
    char text[32] = "";
    float value = 0.0f;
    int colour = Format_pv(pv[k], dp[k], text, sizeof text, &value);
    if (colour == UI_BLUE) colour = UI_GREEN;  // a valid PV is green on this page
    Set_Ring_Index(kDpRing1 + k, dp[k]);
    Set_Ctrl_Attribute(kPvDisplay1 + k, ATTR_TEXT_COLOR, colour);
    Set_String(kPvDisplay1 + k, text);
    Set_Ring_Index(kTypeRing1 + k, type[k]);
  }

  int32_t counts[kAdcCounts] = {};
  if (!Read_block(kAdcStart, kAdcCounts, counts)) {
    Adc_failed(adc);
    return 0;
  }
  for (int i = 0; i < kAdcCounts; i++) adc[i] = counts[i];
  if (gvlog_ADC_On) ADC_Cnt_Record(adc, 1);
  for (int i = 0; i < kAdcCounts; i++) SetCtrlVal(gvCali, CALI_ADC_COUNT_1 + i, adc[i]);
  Cali_note_adc(adc);
  Show_Cali_text(CALI_STATUS, "Reading", UI_BLUE);
  return 0;
}

int Cali_type_F(int, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  const int k = Channel_of(control, kTypeRing1);
  if (k == 0) return 0;
  Pause_adc_reading();
  gvCali_type = Get_Ring_Index(kTypeRing1 + k - 1);
  // Only the types with calibration points are set from here; the others stay paused and red
  // until the user picks a valid one or switches the reading off and on.
  if (Find_point(gvCali_type) == nullptr) {
    Set_Ctrl_Attribute(kTypeRing1 + k - 1, ATTR_FRAME_COLOR, UI_RED);
    Red_frame_tooltip(kTypeRing1 + k - 1);
    return 0;
  }
  Set_Ctrl_Attribute(kTypeRing1 + k - 1, ATTR_FRAME_COLOR, UI_NEUTRAL);
  Red_frame_tooltip(kTypeRing1 + k - 1);
  Stage_single_write(kTypeRegBefore1 + k, gvCali_type, kTypeRing1 + k - 1);
  Buttons_neutral(k);
  return 0;
}

int Cali_DP_F(int, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  const int k = Channel_of(control, kDpRing1);
  if (k == 0) return 0;
  Pause_adc_reading();
  const int d = Get_Ring_Index(kDpRing1 + k - 1);
  const int t = Get_Ring_Index(kTypeRing1 + k - 1);
  // A temperature type with two or three decimals is unusual, not impossible: warn, write anyway.
  const bool unusual = t < kFirstLinearType && d != 0 && d != 1;
  Set_Ctrl_Attribute(kDpRing1 + k - 1, ATTR_FRAME_COLOR, unusual ? UI_RED : UI_NEUTRAL);
  Red_frame_tooltip(kDpRing1 + k - 1);
  Stage_single_write(kDpRegBefore1 + k, d, kDpRing1 + k - 1);
  Buttons_neutral(k);
  return 0;
}

int btn_Save_F(int, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  const int offset = control - CALI_BTN_L_1;
  if (offset < 0 || offset >= 2 * kChannels) return 0;
  const int k = offset / 2 + 1, high = offset % 2;
  Pause_adc_reading();
  gvCali_type = Get_Ring_Index(kTypeRing1 + k - 1);
  const Cali_point* point = Find_point(gvCali_type);
  if (point == nullptr) {
    Set_Ctrl_Attribute(kTypeRing1 + k - 1, ATTR_FRAME_COLOR, UI_RED);
    Red_frame_tooltip(kTypeRing1 + k - 1);
    return 0;
  }

  Reference ref[2];
  for (int h = 0; h <= 1; h++) ref[h] = Read_reference(point->valueInput[h]);
  // A calibration point rewrites how the instrument turns counts into values: a stray press, an
  // untouched reference or two equal points would spoil every later reading of the channel.
  if (ref[high].fits) {
    if (ref[0].fits && ref[1].fits && ref[0].data == ref[1].data) {
      Refuse_equal_points(k, gvCali_type, ref[high]);
      Resume_adc_reading();
      return 0;
    }
    if (!ConfirmPopup(Say(kCaliTitle), Cali_question(k, gvCali_type, high, ref[high]).c_str())) {
      Resume_adc_reading();
      return 0;
    }
  }
  gvCali_addr = Cali_point_register(k, gvCali_type, high);
  gvCali_Msg_Ctrl = CALI_MSG_1 + k - 1;
  // A value no calibration register holds is kept out of range here, so the write refuses it.
  gvCali_data = ref[high].fits ? ref[high].data : INT32_MIN;

  int colour = 0;
  GetCtrlAttribute(gvCali, control, ATTR_CMD_BUTTON_COLOR, &colour);
  if (colour == UI_NEUTRAL) SetCtrlAttribute(gvCali, control, ATTR_CMD_BUTTON_COLOR, UI_HIGHLIGHT);
  Show_Cali_text(gvCali_Msg_Ctrl, high ? "H" : "L", UI_BLUE);
  SetCtrlAttribute(gvCali, CALI_WRITE_TIMER, ATTR_ENABLED, 1);
  return 0;
}

int W_Cali_Cmd_T_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  if (!Role_permits(NEED_CALIBRATION, panel, control, event)) return 0;
  int result = -1;
  if (Cali_value_fits(gvCali_data)) {
    Link_reopen_if_gone();
    result = Mobus_RW_datas_COM(gvCOM, gvID, kWriteSingle, gvCali_addr, gvCali_data, kDelay, nullptr);
  }
  std::string text;
  GetCtrlVal(gvCali, gvCali_Msg_Ctrl, &text);
  text += result > 0 ? " OK" : " Err";
  Show_Cali_text(gvCali_Msg_Ctrl, text.c_str(), result > 0 ? UI_GREEN : UI_RED);
  // One write per request: the timer only delays it after the press.
  SetCtrlAttribute(gvCali, CALI_WRITE_TIMER, ATTR_ENABLED, 0);
  Resume_adc_reading();
  return 0;
}
