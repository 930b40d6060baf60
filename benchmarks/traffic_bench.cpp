// traffic_bench: the traffic window open for an hour of simulated monitoring, through the headless
// driver and through the Qt view (offscreen): what the window costs per exchange as its table
// fills up to the ring's 5000 rows and then drops its oldest row for each new one.
//
// Each simulated second makes six Modbus transactions, as a monitor tick does, to a port that is
// not open: each is a real transaction (request built, "Mobus_Error.txt" written, the traffic
// observer called) that fails at once, so an hour runs in seconds. Then the window's timer ticks
// (its interval is 0.5 s) and the new rows go into the table.
//
// Printed per driver: the window's CPU per new row over 50 simulated seconds from about 300 rows,
// from 1000, from the full 5000 and at the end of the hour (rows shown at the end of each span),
// and the ratios to the first. Flat costs give ratios near 1; a table drawn afresh for every row
// gives ratios near the ratio of the row counts. The Qt view here draws after every change (the
// tick is called directly, not from the view's own timer, which would draw once per tick), so its
// costs are an upper bound.
//
// Usage: traffic_bench [simulated seconds, default 3600] [qt|headless|both, default both]
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "globals.h"
#include "headless.h"
#include "main_panel.h"
#include "modbus.h"
#include "qt_view.h"
#include "traffic_window.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExchangesPerSecond = 6;
constexpr int kClosedPort = 250;  // never opened: each transaction fails at once
// The first mark lies past the 200 rows whose column widths the Qt view still measures.
constexpr int kMarks[] = {300, 1000, 5000};

struct Sample {
  int rows = 0;
  double cpuPerRow = 0;
};

// One simulated second: the monitor's transactions, then two ticks of the window's timer.
void Exchanges(void) {
  int32_t values[8] = {};
  for (int i = 0; i < kExchangesPerSecond; i++) Mobus_RW_datas_COM(kClosedPort, 1, 3, 0x0100 + i, 5, 0.0f, values);
}

int Rows(void) {
  int rows = 0;
  GetNumTableRows(Traffic_panel(), TRAFFIC_ROWS, &rows);
  return rows;
}

// Runs the hour; `tick` fires the window's timer once. Samples the window's CPU per new row over
// 50 simulated seconds around each mark and over the last 50 seconds.
std::vector<Sample> Run(int seconds, const std::function<void()>& tick) {
  std::vector<Sample> samples;
  size_t next = 0;
  double windowCpu = 0;
  int windowRows = 0;
  int sampled = 0;
  const int window = 50;
  const int addedPerSecond = kExchangesPerSecond;
  for (int s = 0; s < seconds; s++) {
    Exchanges();
    const double before = CpuSeconds();
    tick();
    tick();
    const double spent = CpuSeconds() - before;
    const int rows = Rows();
    const bool atMark = next < std::size(kMarks) && rows >= kMarks[next];
    const bool atEnd = s >= seconds - window;
    if (atMark || atEnd || sampled > 0) {
      windowCpu += spent;
      windowRows += addedPerSecond;
      if (++sampled == window) {
        samples.push_back({rows, windowCpu / windowRows});
        windowCpu = 0;
        windowRows = 0;
        sampled = 0;
        if (atMark || next < std::size(kMarks)) next++;
      }
    }
  }
  return samples;
}

void Print(const char* driver, const std::vector<Sample>& samples) {
  if (samples.empty()) return;
  const double base = samples.front().cpuPerRow;
  std::printf("%s:\n  %-10s %-16s %s\n", driver, "rows", "CPU per row", "ratio to the first");
  for (const Sample& s : samples)
    std::printf("  %-10d %10.1f us   %6.2f\n", s.rows, s.cpuPerRow * 1e6, base > 0 ? s.cpuPerRow / base : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
  const std::string which = argc > 2 ? argv[2] : "both";
  char tmpl[] = "/tmp/kt9m_traffic_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  fs::create_directories(root / "bin");
  fs::create_directories(root / "ui");
  fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "Traffic.uir", root / "ui" / "Traffic.uir");
  fs::current_path(root / "bin");
  Register_KT9M_Callbacks();

  std::printf("traffic_bench: %d simulated seconds, %d exchanges a second, window timer 0.5 s\n", seconds,
              kExchangesPerSecond);
  if (which == "headless" || which == "both") {
    ui::HeadlessDriver driver;
    Traffic_F(0, 0, nullptr, 0);
    if (Traffic_panel() <= 0) {
      std::fprintf(stderr, "traffic_bench: the window did not open: %s\n", GetUILastErrorText());
      return 1;
    }
    Print("headless driver", Run(seconds, [&] { driver.advance(0.5); }));
    Traffic_Panel_F(Traffic_panel(), EVENT_CLOSE, nullptr, 0, 0);
    ui::ResetRuntime();
  }
  if (which == "qt" || which == "both") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (InitUserInterface(argc, argv) < 0) {
      std::fprintf(stderr, "traffic_bench: no Qt view: %s\n", GetUILastErrorText());
      return 1;
    }
    Traffic_F(0, 0, nullptr, 0);
    const int panel = Traffic_panel();
    // The tick as the view's timer delivers it, then whatever the window has to draw.
    Print("Qt view (offscreen)", Run(seconds, [&] {
            CallCtrlCallback(panel, TRAFFIC_TIMER, EVENT_TIMER_TICK, 0, 0, nullptr);
            QApplication::processEvents();
          }));
  }
  fs::current_path("/");
  fs::remove_all(root);
  return 0;
}
