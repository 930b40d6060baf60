// monitor_bench: the PV monitor's timer ticks, read all and write all on the real main panel
// against the simulator, in real time and in both reply modes: how long each takes against its
// floor and the wire time, and how much CPU the program uses, also while it waits for the next
// tick.
//
// The wire time is taken from the simulator's request log: every request and its reply at 9600
// bit/s 8N1 (10 bits a character). The simulator holds each reply back until request and reply
// would have crossed a real line. Floors:
// - after_delay: each transaction max(delay, its wire time), since the reply is on the line while
//   the caller waits its delay of 0.1 s; plus write all's pause of 0.01 s after each register.
// - when_complete: each transaction its wire time, plus the pauses, plus before each request
//   the part of the line's silence (3.5 characters and the 5 ms guard) that no pause covered.
//
// The loop is a real one: a driver that sleeps until the next timer is due and then fires it,
// so the CPU measured between ticks is what the program (with the simulator's thread, which
// shares the process) uses while idle.
//
// Usage: monitor_bench [ticks per row, default 20] [read/write all runs per row, default 2]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cpu_time.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "main_panel.h"
#include "model.h"
#include "modbus_link.h"
#include "monitor.h"
#include "read_all.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "ui.h"
#include "write_all.h"

namespace fs = std::filesystem;

namespace {

constexpr int kToggleId = 6, kStatusId = 22;
constexpr double kBaud = 9600.0;
constexpr double kBitsPerChar = 10.0;
constexpr double kDelay = 0.1;
constexpr double kWriteAllPause = 0.01;

// Wire time and floor of the requests the simulator logged from entry `from` on.
struct Cost {
  double wire = 0;
  double floor = 0;
};

Cost CostSince(const sim::RequestLog& log, size_t from, int mode, double pause) {
  const auto entries = log.Entries();
  const double silence = std::max(3.5 * kBitsPerChar / kBaud, 0.00175) + Mobus_Turnaround_ms() / 1000.0;
  Cost c;
  for (size_t i = from; i < entries.size(); ++i) {
    const double wire = static_cast<double>(entries[i].raw.size() + entries[i].reply.size()) * kBitsPerChar / kBaud;
    c.wire += wire;
    if (mode == MB_REPLY_AFTER_DELAY) {
      c.floor += std::max(kDelay, wire) + pause;
    } else {
      c.floor += wire + pause + (i > from ? std::max(0.0, silence - pause) : 0.0);
    }
  }
  return c;
}

struct Stats {
  int runs = 0;
  int failures = 0;
  double wall = 0, cpu = 0, maxWall = 0, wire = 0, floor = 0;
  double idleWall = 0, idleCpu = 0;
};

// A loop on the real clock: sleeps until the next timer is due, fires it, measures both.
class RealClockDriver : public ui::Driver {
 public:
  RealClockDriver() : start_(std::chrono::steady_clock::now()) { ui::SetDriver(this); }
  ~RealClockDriver() override { ui::SetDriver(nullptr); }
  double now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  void Measure(int ticks, const sim::RequestLog* log, int mode, Stats* stats) {
    ticks_ = ticks;
    log_ = log;
    mode_ = mode;
    stats_ = stats;
    run();
  }
  int run() override {
    while (stats_->runs < ticks_) {
      const std::optional<double> due = ui::NextTimerDue();
      if (!due) return -1;
      const double idleCpu0 = CpuSeconds();
      const double idle0 = now();
      if (*due > idle0) std::this_thread::sleep_for(std::chrono::duration<double>(*due - idle0));
      stats_->idleWall += now() - idle0;
      stats_->idleCpu += CpuSeconds() - idleCpu0;

      SetCtrlVal(gvPanel, kStatusId, "");
      const size_t logged = log_->Size();
      const double cpu0 = CpuSeconds();
      const double t0 = now();
      const int fired = ui::DispatchDueTimers();
      const double wall = now() - t0;
      if (fired == 0) continue;
      const Cost cost = CostSince(*log_, logged, mode_, 0.0);
      stats_->wall += wall;
      stats_->maxWall = std::max(stats_->maxWall, wall);
      stats_->cpu += CpuSeconds() - cpu0;
      stats_->wire += cost.wire;
      stats_->floor += cost.floor;
      char status[256] = "";
      GetCtrlVal(gvPanel, kStatusId, status);
      if (std::string(status) != "Reading") stats_->failures++;
      stats_->runs++;
    }
    return 0;
  }
  void quit(int /*code*/) override {}
  void popup(const std::string& title, const std::string& message) override {
    std::fprintf(stderr, "popup %s: %s\n", title.c_str(), message.c_str());
  }

 private:
  std::chrono::steady_clock::time_point start_;
  int ticks_ = 0;
  const sim::RequestLog* log_ = nullptr;
  int mode_ = MB_REPLY_AFTER_DELAY;
  Stats* stats_ = nullptr;
};

// Runs a whole operation `runs` times (monitor stopped), each as one measurement.
Stats MeasureOperation(int runs, const sim::RequestLog& log, int mode, double pause, const std::function<int()>& op) {
  Stats s;
  for (int i = 0; i < runs; ++i) {
    const size_t logged = log.Size();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (op() != 1) s.failures++;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Cost cost = CostSince(log, logged, mode, pause);
    s.wall += wall;
    s.maxWall = std::max(s.maxWall, wall);
    s.cpu += CpuSeconds() - cpu0;
    s.wire += cost.wire;
    s.floor += cost.floor;
    s.runs++;
  }
  return s;
}

void Print(const char* mode, const char* row, const Stats& s, bool idle) {
  const double n = s.runs;
  std::printf("%-13s %-28s %4d %9.1f %9.1f %9.1f %7.3f %9.1f %7.3f %9.2f", mode, row, s.runs, s.wall / n * 1e3,
              s.maxWall * 1e3, s.floor / n * 1e3, s.wall / s.floor, s.wire / n * 1e3, s.wall / s.wire, s.cpu / n * 1e3);
  if (idle) std::printf(" %7.3f%%", s.idleWall > 0 ? 100.0 * s.idleCpu / s.idleWall : 0.0);
  else std::printf(" %8s", "-");
  if (s.failures) std::printf("  failures: %d", s.failures);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20;
  const int opRuns = argc > 2 ? std::atoi(argv[2]) : 2;
  if (n <= 0 || opRuns <= 0) {
    std::fprintf(stderr, "usage: %s [ticks per row] [read/write all runs per row]\n", argv[0]);
    return 2;
  }
  kt9m_test::SimSession session;  // in-process simulator on a real pseudo-terminal, temp folder
  const fs::path root = session.folder();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "ui");
  fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root / "ui" / "KT9M.uir");
  fs::copy_file(root / "Com_Map.txt", root / "bin" / "Com_Map.txt");
  fs::current_path(root / "bin");

  RealClockDriver driver;
  Register_KT9M_Callbacks();
  if (Load_Main_Panel() != 1) {
    std::fprintf(stderr, "cannot load the main panel: %s\n", GetUILastErrorText());
    return 1;
  }
  gvCOM = session.port();
  gvID = 1;
  gvHW = 0x61;
  gvFW = 5;
  if (OpenComConfig(gvCOM, "", 9600, 0, 8, 1, 512, 512) != 0) {
    std::fprintf(stderr, "cannot open COM%d: %s\n", gvCOM, GetComErrorText(gvCOM).c_str());
    return 1;
  }
  SetComTime(gvCOM, 0.5);

  struct Row {
    const char* what;
    int pvLog;
    int adcLog;
  } rows[] = {
      {"monitor: 5 reads", 0, 0},
      {"monitor: 6 reads, recording", 1, 1},
  };
  std::printf("9600 bit/s 8N1, delay 0.1 s; ms per tick or per operation\n");
  std::printf("%-13s %-28s %4s %9s %9s %9s %7s %9s %7s %9s %9s\n", "mode", "row", "n", "ms", "max ms", "floor ms",
              "ratio", "wire ms", "/wire", "cpu ms", "idle cpu");
  const struct {
    int mode;
    const char* name;
  } modes[] = {{MB_REPLY_AFTER_DELAY, "after_delay"}, {MB_REPLY_WHEN_COMPLETE, "when_complete"}};
  for (const auto& m : modes) {
    Mobus_Set_Reply_Mode(m.mode, MB_TURNAROUND_MS_DEFAULT);
    SetCtrlVal(gvPanel, kToggleId, 1);
    ui::DispatchControlEvent(gvPanel, kToggleId, EVENT_COMMIT);
    for (const Row& row : rows) {
      gvlog_On = row.pvLog;
      gvlog_ADC_On = row.adcLog;
      Stats s;
      driver.Measure(n, &session.log(), m.mode, &s);
      Print(m.name, row.what, s, true);
    }
    gvlog_On = gvlog_ADC_On = 0;
    SetCtrlVal(gvPanel, kToggleId, 0);
    ui::DispatchControlEvent(gvPanel, kToggleId, EVENT_COMMIT);
    Print(m.name, "read all", MeasureOperation(opRuns, session.log(), m.mode, 0.0, Read_all_Paras), false);
    // Writes back what the read put on the pages: the instrument keeps its settings.
    Print(m.name, "write all", MeasureOperation(opRuns, session.log(), m.mode, kWriteAllPause, Write_all_Paras), false);
  }
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  CloseCom(gvCOM);
  ui::ResetRuntime();
  return 0;
}
