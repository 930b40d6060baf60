// scan_bench: the scanner's automatic search against a silent instrument on a pseudo-terminal, in
// real time: one unanswered step and the whole unanswered search of 20 steps, each against its
// floor, and the CPU the program uses meanwhile.
//
// Floor of one unanswered step = two Modbus delays of 0.05 s (scan entry, identification read)
// plus two port time-outs of 0.2 s (no reply to either). The search's floor adds the scan timer's
// interval before each step (the timer is re-armed one interval after a step returns).
//
// The instrument refuses the scan entry and listens at another device ID, so nothing ever
// answers; the loop sleeps until the next timer tick is due, then fires it.
//
// Usage: scan_bench [searches, default 1]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cpu_time.h"
#include "handles_scan.h"
#include "install_settings.h"
#include "model.h"
#include "rs232.h"
#include "scan_panel.h"
#include "search.h"
#include "sim_fixture.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

constexpr double kStepFloor = 2 * 0.05 + 2 * 0.2;
constexpr int kSteps = 20;

struct Stats {
  int steps = 0;
  double stepWall = 0, stepCpu = 0, maxStep = 0;
  double idleWall = 0, idleCpu = 0;
  double searchWall = 0;
};

// The real clock: sleeps until the next tick is due and fires it, until the search stops itself.
class RealClockDriver : public ui::Driver {
 public:
  RealClockDriver() : start_(std::chrono::steady_clock::now()) { ui::SetDriver(this); }
  ~RealClockDriver() override { ui::SetDriver(nullptr); }
  double now() const override { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  void Search(Stats* s) {
    stats_ = s;
    const double t0 = now();
    Start_search();
    run();
    s->searchWall += now() - t0;
  }
  int run() override {
    for (;;) {
      int enabled = 0;
      GetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_ENABLED, &enabled);
      const std::optional<double> due = ui::NextTimerDue();
      if (!enabled || !due) return 0;
      const double idleCpu0 = CpuSeconds(), idle0 = now();
      if (*due > idle0) std::this_thread::sleep_for(std::chrono::duration<double>(*due - idle0));
      stats_->idleWall += now() - idle0;
      stats_->idleCpu += CpuSeconds() - idleCpu0;
      const double cpu0 = CpuSeconds(), t0 = now();
      if (ui::DispatchDueTimers() == 0) continue;
      const double wall = now() - t0;
      stats_->steps++;
      stats_->stepWall += wall;
      stats_->maxStep = std::max(stats_->maxStep, wall);
      stats_->stepCpu += CpuSeconds() - cpu0;
    }
  }
  void quit(int /*code*/) override {}
  void popup(const std::string& title, const std::string& message) override {
    std::fprintf(stderr, "popup %s: %s\n", title.c_str(), message.c_str());
  }

 private:
  std::chrono::steady_clock::time_point start_;
  Stats* stats_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const int searches = argc > 1 ? std::atoi(argv[1]) : 1;
  if (searches <= 0) {
    std::fprintf(stderr, "usage: %s [searches]\n", argv[0]);
    return 2;
  }
  kt9m_test::SessionOptions options;
  options.config.link.id = 5;
  options.config.scan_entry.reset();  // a firmware that never enters the service settings
  kt9m_test::SimSession session(options);
  const fs::path root = session.folder();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "ui");
  fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "UART.uir", root / "ui" / "UART.uir");
  fs::copy_file(root / "Com_Map.txt", root / "bin" / "Com_Map.txt");
  fs::current_path(root / "bin");
  const sim::CommandValues values = kt9m_test::ShippedCommandValues();
  std::ofstream(SETUP_INI_FILE) << "[instrument]\nscan_entry = " << *values.scan_entry
                                << "\nscan_exit = " << *values.scan_exit << "\n";

  RealClockDriver driver;
  Register_Scan_Callbacks();
  if (Load_Commu_Panel() != 1) {
    std::fprintf(stderr, "cannot load the scanner panel: %s\n", GetUILastErrorText());
    return 1;
  }
  SetCtrlVal(gvCommu, COMMU_COM, session.port());
  double interval = 0;
  GetCtrlAttribute(gvCommu, COMMU_TIMER, ATTR_INTERVAL, &interval);

  Stats s;
  for (int i = 0; i < searches; i++) driver.Search(&s);
  char status[256] = "";
  GetCtrlVal(gvCommu, COMMU_STATUS, status);
  if (s.steps != searches * kSteps || std::string(status) != "Read NG") {
    std::fprintf(stderr, "unexpected end: %d steps, status \"%s\"\n", s.steps, status);
    return 1;
  }
  const double step = s.stepWall / s.steps;
  const double search = s.searchWall / searches;
  const double searchFloor = kSteps * (kStepFloor + interval);
  std::printf("%-26s %10s %10s %10s %7s %12s\n", "row", "mean ms", "max ms", "floor ms", "ratio", "cpu");
  std::printf("%-26s %10.1f %10.1f %10.1f %7.3f %11.3f%%\n", "one unanswered step", step * 1e3, s.maxStep * 1e3,
              kStepFloor * 1e3, step / kStepFloor, 100.0 * s.stepCpu / s.stepWall);
  std::printf("%-26s %10.1f %10s %10.1f %7.3f %11.3f%%\n", "search of 20 steps", search * 1e3, "-", searchFloor * 1e3,
              search / searchFloor, 100.0 * (s.stepCpu + s.idleCpu) / s.searchWall);
  std::printf("cpu while waiting between steps: %.3f%% of a core\n", s.idleWall > 0 ? 100.0 * s.idleCpu / s.idleWall : 0.0);
  CloseCom(session.port());
  ui::ResetRuntime();
  return 0;
}
