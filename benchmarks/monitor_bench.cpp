// monitor_bench: the PV monitor's timer ticks on the real main panel against the simulator, in
// real time: how long a tick takes against its floor, and how much CPU the program uses while
// it waits for the next tick.
//
// Floor of one tick = for each of its transactions, the caller's delay (0.1 s) + the wire time
// of request and reply at the line's settings (10 bits a character at 9600 bit/s 8N1). The
// simulator holds each reply back until request and reply would have crossed a real line. With
// the delay the wire time overlaps it (the reply is on the line while the caller waits), so a
// tick tends to the sum of the delays and the ratio falls below 1; the column "ratio to delays"
// shows the overhead on top of the delays alone.
//
// The loop is a real one: a driver that sleeps until the next timer is due and then fires it,
// so the CPU measured between ticks is what the program (with the simulator's thread, which
// shares the process) uses while idle.
//
// Usage: monitor_bench [ticks per row, default 20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cpu_time.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "main_panel.h"
#include "model.h"
#include "monitor.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kToggleId = 6, kStatusId = 22;
constexpr double kBaud = 9600.0;
constexpr double kBitsPerChar = 10.0;
constexpr double kDelay = 0.1;

// One transaction's floor: the delay plus request (8 bytes) and reply (5 + 2 per register).
double Floor(int registers) { return kDelay + (8.0 + 5.0 + 2.0 * registers) * kBitsPerChar / kBaud; }

struct Stats {
  int ticks = 0;
  int failures = 0;
  double tickWall = 0, tickCpu = 0, maxTick = 0;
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
  void Measure(int ticks, Stats* stats) {
    ticks_ = ticks;
    stats_ = stats;
    run();
  }
  int run() override {
    while (stats_->ticks < ticks_) {
      const std::optional<double> due = ui::NextTimerDue();
      if (!due) return -1;
      const double idleCpu0 = CpuSeconds();
      const double idle0 = now();
      if (*due > idle0) std::this_thread::sleep_for(std::chrono::duration<double>(*due - idle0));
      stats_->idleWall += now() - idle0;
      stats_->idleCpu += CpuSeconds() - idleCpu0;

      SetCtrlVal(gvPanel, kStatusId, "");
      const double cpu0 = CpuSeconds();
      const double t0 = now();
      const int fired = ui::DispatchDueTimers();
      const double wall = now() - t0;
      if (fired == 0) continue;
      stats_->tickWall += wall;
      stats_->maxTick = std::max(stats_->maxTick, wall);
      stats_->tickCpu += CpuSeconds() - cpu0;
      char status[256] = "";
      GetCtrlVal(gvPanel, kStatusId, status);
      if (std::string(status) != "Reading") stats_->failures++;
      stats_->ticks++;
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
  Stats* stats_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20;
  if (n <= 0) {
    std::fprintf(stderr, "usage: %s [ticks per row]\n", argv[0]);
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
  if (OpenComConfig(gvCOM, "", 9600, 0, 8, 1, 512, 512) != 0) {
    std::fprintf(stderr, "cannot open COM%d: %s\n", gvCOM, GetComErrorText(gvCOM).c_str());
    return 1;
  }
  SetComTime(gvCOM, 0.5);
  SetCtrlVal(gvPanel, kToggleId, 1);
  ui::DispatchControlEvent(gvPanel, kToggleId, EVENT_COMMIT);

  struct Row {
    const char* what;
    int pvLog;
    int adcLog;
  } rows[] = {
      {"5 reads, no recording", 0, 0},
      {"6 reads, PV + ADC recording", 1, 1},
  };
  std::printf("%-28s %5s %10s %10s %10s %7s %10s %9s %11s %8s\n", "row", "ticks", "tick ms", "max ms", "floor ms",
              "ratio", "delays ms", "ratio/dl", "cpu ms/tick", "idle cpu");
  for (const Row& row : rows) {
    gvlog_On = row.pvLog;
    gvlog_ADC_On = row.adcLog;
    const double floor = Floor(1) + Floor(5) * 3 + Floor(2) + (row.adcLog ? Floor(10) : 0.0);
    const double delays = kDelay * (row.adcLog ? 6 : 5);
    Stats s;
    driver.Measure(n, &s);
    const double tick = s.tickWall / s.ticks;
    std::printf("%-28s %5d %10.1f %10.1f %10.1f %7.3f %10.1f %9.3f %11.2f %7.3f%%%s\n", row.what, s.ticks, tick * 1e3,
                s.maxTick * 1e3, floor * 1e3, tick / floor, delays * 1e3, tick / delays, s.tickCpu / s.ticks * 1e3,
                s.idleWall > 0 ? 100.0 * s.idleCpu / s.idleWall : 0.0,
                s.failures ? ("  failures: " + std::to_string(s.failures)).c_str() : "");
  }
  CloseCom(gvCOM);
  ui::ResetRuntime();
  return 0;
}
