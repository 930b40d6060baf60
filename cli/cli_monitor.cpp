// kt9m-cli monitor: the configurator's monitor timer ticking headless, one line per tick from
// what it painted (PVs as the monitor formats them, OPEN and ADER by name, alarm indicators).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cli.h"
#include "ctrl_access.h"
#include "globals.h"
#include "menu_commands.h"
#include "modbus.h"
#include "modbus_reason.h"
#include "monitor.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr int kChannels = 5;
constexpr int kPvIndex[kChannels] = {1, 2, 3, 4, 5};  // logical indices of the PV displays
constexpr int kMonitorToggle = 19, kMonitorTimer = 20;

// The alarm indicators as the panel's captions name them, with the stable names of the output.
struct Alarm {
  int index;
  const char* key;    // JSON and CSV
  const char* shown;  // for people
};
constexpr Alarm kAlarms[] = {
    {6, "al1_out", "AL1 OUT"}, {7, "al2_out", "AL2 OUT"}, {9, "ch1_al1", "CH1 AL1"},  {10, "ch2_al1", "CH2 AL1"},
    {11, "ch3_al1", "CH3 AL1"}, {12, "ch4_al1", "CH4 AL1"}, {13, "ch5_al1", "CH5 AL1"}, {14, "ch1_al2", "CH1 AL2"},
    {15, "ch2_al2", "CH2 AL2"}, {16, "ch3_al2", "CH3 AL2"}, {17, "ch4_al2", "CH4 AL2"}, {18, "ch5_al2", "CH5 AL2"},
};

struct Tick_state {
  int result;
  const char* key;  // "status" of the output
};
constexpr Tick_state kStates[] = {{MONITOR_TICK_ALL, "ok"},
                                  {MONITOR_TICK_PVS, "partial"},
                                  {MONITOR_TICK_FAILED, "failed"},
                                  {MONITOR_TICK_NOT_KT9M, "not_kt9m"},
                                  {MONITOR_TICK_NONE, "failed"}};

constexpr Lang_text kAlarmsCaption{{"alarms", "警報"}};
constexpr Lang_text kNone{{"none", "無"}};
constexpr Lang_text kNoReading{{"no reading", "未讀到"}};
constexpr Lang_text kNotKt9m{{"not a KT9M", "不是 KT9M"}};

const char* State_key(int result) {
  for (const Tick_state& s : kStates)
    if (s.result == result) return s.key;
  return "failed";
}

std::string Csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

const char* Pv_state(const std::string& text) {
  if (text == "OPEN") return "open";
  if (text == "ADER") return "ader";
  if (text.empty()) return "off";
  return "value";
}

void Print_tick(const Cli_options& o, long tick) {
  const int result = Monitor_last_tick();
  const bool pvs = result == MONITOR_TICK_PVS || result == MONITOR_TICK_ALL;
  const bool alarms = result == MONITOR_TICK_ALL;
  // JSON and CSV are for programs: their reason is always English, as the field names are.
  const int lang = o.json || o.csv ? 0 : gvLang;
  std::string reason;
  if (result != MONITOR_TICK_ALL) {
    char text[400] = "";
    Mobus_reason(Mobus_last_outcome(), lang, text, sizeof text);
    reason = result == MONITOR_TICK_NOT_KT9M ? kNotKt9m.in(lang) : text;
  }
  std::string pv[kChannels], unit[kChannels];
  for (int k = 0; k < kChannels; k++) {
    if (pvs) pv[k] = Cli_ctrl_text(kPvIndex[k]);
    // The monitor writes an empty text into the displays of channels beyond the count.
    if (pv[k] == " ") pv[k].clear();
    unit[k] = Cli_ctrl_label(kPvIndex[k]);
  }
  const std::string time = LocalTimeText("%Y-%m-%dT%H:%M:%S");

  if (o.json) {
    nlohmann::json channels = nlohmann::json::array();
    for (int k = 0; k < kChannels; k++) {
      const char* state = pvs ? Pv_state(pv[k]) : "unread";
      nlohmann::json value = nullptr;
      if (std::string(state) == "value") value = std::strtod(pv[k].c_str(), nullptr);
      channels.push_back({{"channel", k + 1}, {"text", pv[k]}, {"value", value}, {"unit", unit[k]}, {"state", state}});
    }
    nlohmann::json states = nullptr;
    if (alarms) {
      states = nlohmann::json::object();
      for (const Alarm& a : kAlarms) states[a.key] = Get_int_Value(a.index) != 0;
    }
    Cli_print_json({{"time", time}, {"tick", tick}, {"status", State_key(result)}, {"reason", reason},
                    {"pv", channels}, {"alarms", states}},
                   true);
    return;
  }
  if (o.csv) {
    std::string line = time;
    for (int k = 0; k < kChannels; k++) line += "," + Csv_field(pv[k]);
    for (const Alarm& a : kAlarms) line += alarms ? (Get_int_Value(a.index) ? ",1" : ",0") : ",";
    line += std::string(",") + State_key(result) + "," + Csv_field(reason);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  std::string line = time;
  for (int k = 0; k < kChannels; k++) {
    char cell[96];
    std::string shown = pvs ? pv[k] : "-";
    if (pvs && std::string(Pv_state(pv[k])) == "value" && !unit[k].empty()) shown += " " + unit[k];
    std::snprintf(cell, sizeof cell, "  CH%d %-10s", k + 1, shown.c_str());
    line += cell;
  }
  if (alarms) {
    std::string on;
    for (const Alarm& a : kAlarms)
      if (Get_int_Value(a.index)) on += (on.empty() ? "" : ", ") + std::string(a.shown);
    line += std::string("  ") + Cli_say(kAlarmsCaption) + ": " + (on.empty() ? Cli_say(kNone) : on);
  }
  if (!reason.empty()) line += std::string("  ") + (pvs ? "" : std::string(Cli_say(kNoReading)) + ": ") + reason;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int Cli_monitor(const Cli_options& o) {
  int toggle[2] = {0, 0}, timer[2] = {0, 0};
  search_Handle_Ctrl(kMonitorToggle, toggle);
  search_Handle_Ctrl(kMonitorTimer, timer);
  double interval = 1.0;
  GetCtrlAttribute(timer[0], timer[1], ATTR_INTERVAL, &interval);
  if (o.interval > 0) {
    interval = o.interval;
    SetCtrlAttribute(timer[0], timer[1], ATTR_INTERVAL, interval);
  }
  // Recording is switched on as the menu switches it, into the configurator's record files.
  if (o.record) Cli_pick_menu(MENU_PV_LOG);
  if (o.csv && !o.json) {
    std::string header = "time,ch1,ch2,ch3,ch4,ch5";
    for (const Alarm& a : kAlarms) header += std::string(",") + a.key;
    std::printf("%s,status,reason\n", header.c_str());
    std::fflush(stdout);
  }
  Cli_set_toggle(toggle[0], toggle[1], 1);
  const auto start = std::chrono::steady_clock::now();
  bool anyReading = false;
  long tick = 0;
  while (o.count == 0 || tick < o.count) {
    if (tick > 0) {
      const auto due = start + std::chrono::duration<double>(interval * static_cast<double>(tick));
      const std::chrono::duration<double> left = due - std::chrono::steady_clock::now();
      if (!Cli_wait(left.count())) break;
    }
    if (Cli_stop_signal() != 0) break;
    Cli_advance(interval);
    // A tick cut short by a stop is not a reading.
    if (Cli_stop_signal() != 0) break;
    tick++;
    const int result = Monitor_last_tick();
    anyReading = anyReading || result == MONITOR_TICK_PVS || result == MONITOR_TICK_ALL;
    Print_tick(o, tick);
  }
  Cli_set_toggle(toggle[0], toggle[1], 0);
  if (o.record && gvlog_On) Cli_pick_menu(MENU_PV_LOG);
  // Ctrl-C is how a monitor without --count ends; a line that never answered is a link failure.
  if (tick > 0 && !anyReading) {
    char reason[400] = "";
    Mobus_reason(Mobus_last_outcome(), gvLang, reason, sizeof reason);
    Cli_error(reason);
    return CLI_LINK;
  }
  return CLI_DONE;
}
