// The live PV monitor of the main panel: the toggle, and the timer tick that polls the instrument.
#include "monitor.h"

#include <cstdint>
#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "identification.h"
#include "link_status.h"
#include "modbus.h"
#include "modbus_reason.h"
#include "records.h"
#include "register_map.h"
#include "trend.h"
#include "ui.h"

int gvMB_RW_Err_Cnt = 0;

namespace {

constexpr int kChannels = 5;
constexpr int kAdcCounts = 10;
constexpr float kDelay = 0.1f;
constexpr int kReadHolding = 3;

// Logical indices (control registry).
constexpr int kPvDisplay[kChannels] = {1, 2, 3, 4, 5};
constexpr int kMonitorToggle = 19, kMonitorTimer = 20, kMonitorStatus = 21, kChannelCount = 33;

// Register blocks of one tick.
constexpr int kDpStart = 44, kPvStart = 1, kAdcStart = 0x1800, kUnitStart = 39, kAlarmStart = 0x1005;

// Three failed reads in a row before the user is told: one lost reply is no news.
constexpr int kFailuresShown = 3;

constexpr int kOpenCode = 32767;  // open input
constexpr int kAderCode = 32766;  // A/D converter error

struct Status_texts {
  const char* reading;
  const char* error;
};
constexpr Status_texts kStatusTexts[] = {{"Reading", "Read Error"}, {"讀取中", "讀取錯誤"}};

struct Dp_format {
  int dp;
  float divisor;
  const char* format;
};
// Any other DP code shows the raw integer.
constexpr Dp_format kDpFormats[] = {{1, 10.0f, "%#.1f"}, {2, 100.0f, "%#.2f"}, {3, 1000.0f, "%#.3f"}};

struct Alarm_led {
  int index;  // logical index of the LED
  int word;   // word of the alarm status block
  int bit;
};
constexpr Alarm_led kAlarmLeds[] = {
    {6, 0, 0},  {7, 0, 1},  {9, 1, 0},  {10, 1, 1}, {11, 1, 2}, {12, 1, 3},
    {13, 1, 4}, {14, 1, 5}, {15, 1, 6}, {16, 1, 7}, {17, 1, 8}, {18, 1, 9},
};

enum Failure_kind { FAILED_PV, FAILED_ADC };

// What one tick has read so far; the failure step records it as it stands.
struct Tick {
  const Status_texts* texts;
  int channelCount;
  int dp[kChannels];
  float pv[kChannels];
  int32_t adc[kAdcCounts];
};

void Show_status(const char* text, int colour) {
  Set_Ctrl_Attribute(kMonitorStatus, ATTR_TEXT_COLOR, colour);
  Set_String(kMonitorStatus, text);
}

bool Read_block(int start, int count, int32_t* values) {
  // Any result of 0 or more is a reply the monitor can use.
  return Mobus_RW_datas_COM(gvCOM, gvID, kReadHolding, start, count, kDelay, values) >= 0;
}

void Failure_step(Failure_kind kind, const Tick& tick) {
  if (kind == FAILED_PV) Trend_monitor_failed();
  gvMB_RW_Err_Cnt++;
  if (gvMB_RW_Err_Cnt < kFailuresShown) return;
  gvMB_RW_Err_Cnt = 0;
  char reason[400];
  Mobus_reason(Mobus_last_outcome(), gvLang, reason, sizeof reason);
  Link_show_read_error(tick.texts->error, reason);
  if (kind == FAILED_PV) {
    if (gvlog_On) PV_Record(tick.channelCount, tick.dp, tick.pv, 0);
  } else {
    int values[kAdcCounts];
    for (int i = 0; i < kAdcCounts; i++) values[i] = tick.adc[i];
    ADC_Cnt_Record(values, 0);
  }
}

}  // namespace

int Format_pv(int raw, int dp, char* text, size_t size, float* pv) {
  const int r = static_cast<int16_t>(raw & 0xFFFF);
  *pv = static_cast<float>(r);
  if (r == kOpenCode) {
    std::snprintf(text, size, "OPEN");
    return UI_RED;
  }
  if (r == kAderCode) {
    std::snprintf(text, size, "ADER");
    return UI_RED;
  }
  for (const Dp_format& f : kDpFormats) {
    if (f.dp == dp) {
      *pv = static_cast<float>(r) / f.divisor;
      std::snprintf(text, size, f.format, static_cast<double>(*pv));
      return UI_BLUE;
    }
  }
  std::snprintf(text, size, "%d", r);
  return UI_BLUE;
}

namespace {

void Show_pvs(Tick* tick, const int32_t* raw) {
  for (int k = 0; k < kChannels; k++) {
    char text[32] = "";
    int colour = UI_BLUE;
    // Channels beyond the count show nothing and keep the value 0.0.
    if (k + 1 <= tick->channelCount) colour = Format_pv(raw[k], tick->dp[k], text, sizeof text, &tick->pv[k]);
    Set_Ctrl_Attribute(kPvDisplay[k], ATTR_TEXT_COLOR, colour);
    Set_String(kPvDisplay[k], text);
  }
}

void Show_units(const int32_t* units) {
  // Every display gets its unit, used or not, so a channel count raised later finds it labelled.
  for (int k = 0; k < kChannels; k++) Set_Ctrl_Attribute_TEXT(kPvDisplay[k], ATTR_LABEL_TEXT, Unit_label(units[k]));
}

void Show_alarms(const int32_t* words) {
  for (const Alarm_led& led : kAlarmLeds) Set_int_Value(led.index, (words[led.word] >> led.bit) & 1);
}

int gvMonitor_tick = MONITOR_TICK_NONE;

void Run_tick(void) {
  gvMonitor_tick = MONITOR_TICK_FAILED;
  Tick tick{};
  tick.texts = &kStatusTexts[gvLang == 1 ? 1 : 0];

  // Another model answers the identification: nothing it says can be trusted as a KT9M reading.
  Link_reopen_if_gone();
  const int identified = Read_KT9M_HW_FW();
  Link_show();
  if (identified < 0) {
    char reason[64];
    std::snprintf(reason, sizeof reason, gvLang == 1 ? "不是 KT9M：0x%02X" : "not a KT9M: 0x%02X", gvHW);
    Link_show_read_error(tick.texts->error, reason);
    Trend_monitor_failed();
    gvMonitor_tick = MONITOR_TICK_NOT_KT9M;
    return;
  }
  tick.channelCount = static_cast<int>(Get_float_Value(kChannelCount));

  int32_t dp[kChannels] = {};
  if (!Read_block(kDpStart, kChannels, dp)) {
    Failure_step(FAILED_PV, tick);
    return;
  }
  // The counter is cleared only once every counted read of the tick has succeeded: a PV or ADC
  // read that keeps failing behind a good DP read must still reach "Read Error".
  for (int k = 0; k < kChannels; k++) tick.dp[k] = dp[k];

  int32_t raw[kChannels] = {};
  if (!Read_block(kPvStart, kChannels, raw)) {
    Failure_step(FAILED_PV, tick);
    return;
  }
  if (!gvlog_ADC_On) gvMB_RW_Err_Cnt = 0;
  Link_good_reading();
  Show_pvs(&tick, raw);
  Trend_monitor_values(tick.channelCount, tick.dp, raw);
  if (gvlog_On) PV_Record(tick.channelCount, tick.dp, tick.pv, 1);
  gvMonitor_tick = MONITOR_TICK_PVS;

  if (gvlog_ADC_On) {
    if (!Read_block(kAdcStart, kAdcCounts, tick.adc)) {
      Failure_step(FAILED_ADC, tick);
      return;
    }
    gvMB_RW_Err_Cnt = 0;
    int values[kAdcCounts];
    for (int i = 0; i < kAdcCounts; i++) values[i] = tick.adc[i];
    ADC_Cnt_Record(values, 1);
  }

  // Units and alarm states are extras of the tick: a failed read leaves them and the status as
  // they were.
  int32_t units[kChannels] = {};
  if (!Read_block(kUnitStart, kChannels, units)) return;
  Show_units(units);

  int32_t alarms[2] = {};
  if (!Read_block(kAlarmStart, 2, alarms)) return;
  Show_alarms(alarms);

  Show_status(tick.texts->reading, UI_BLUE);
  gvMonitor_tick = MONITOR_TICK_ALL;
}

}  // namespace

int R_PV_btn_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
               int /*eventData2*/) {
  if (event != EVENT_COMMIT) return 0;
  const int on = Get_int_Value(kMonitorToggle);
  Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, on != 0);
  if (on) {
    // The first tick fills the panel.
    gvMB_RW_Err_Cnt = 0;
    return 0;
  }
  for (int k = 0; k < kChannels; k++) {
    Set_Ctrl_Attribute(kPvDisplay[k], ATTR_TEXT_COLOR, UI_BLACK);
    Set_String(kPvDisplay[k], " ");
  }
  Show_status("---", UI_BLACK);
  Link_clear_lost_look();
  return 0;
}

int T_PV_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
           int /*eventData2*/) {
  if (event == EVENT_TIMER_TICK) Run_tick();
  return 0;
}

int Monitor_last_tick(void) { return gvMonitor_tick; }

const char* Monitor_read_error_text(int lang) { return kStatusTexts[lang == 1 ? 1 : 0].error; }
