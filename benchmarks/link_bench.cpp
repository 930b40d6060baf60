// link_bench: read all over each kind of link, in when_complete (what a network link wants), as a
// ratio to the same over the local pseudo-terminal: the simulator's own Modbus TCP and raw TCP
// listeners, and ser2net in raw TCP mode in front of the simulator's pseudo-terminal. The
// simulator holds each reply back until request and reply would have crossed a 9600 bit/s line on
// every link, so the ratio shows what the network path and its framing add to the same work.
//
// Everything talks to 127.0.0.1 only.
//
// Usage: link_bench [read alls per link, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "modbus_link.h"
#include "ser2net_server.h"
#include "process.h"
#include "read_all.h"
#include "rs232.h"
#include "serial_test_support.h"
#include "sim_fixture.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNetPort = 230;

struct Result {
  double ms = 0;      // mean wall time of one read all
  double cpuMs = 0;   // mean CPU time
  int failures = 0;
};

Result Measure(int runs) {
  Result r;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (Read_all_Paras() != 1) r.failures++;
    r.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs += (CpuSeconds() - cpu0) * 1e3;
  }
  r.ms /= runs;
  r.cpuMs /= runs;
  return r;
}

// Opens `port` (mapped to `path` in Com_Map.txt beside the simulator's own line) as the link.
bool Use(int port, const std::string& localLine, const std::string& path) {
  CloseCom(gvCOM);
  std::FILE* map = std::fopen("Com_Map.txt", "w");
  if (map == nullptr) return false;
  std::fprintf(map, "%s", localLine.c_str());
  if (!path.empty()) std::fprintf(map, "COM%d %s\n", port, path.c_str());
  std::fclose(map);
  gvCOM = port;
  if (OpenComConfig(gvCOM, "", 9600, 0, 8, 1, 512, 512) != 0) {
    std::fprintf(stderr, "cannot open COM%d (%s): %s\n", port, path.c_str(), GetComErrorText(port).c_str());
    return false;
  }
  SetComTime(gvCOM, 0.5);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: %s [read alls per link]\n", argv[0]);
    return 2;
  }
  kt9m_test::SimSession session;  // in-process simulator on a real pseudo-terminal, temp folder
  const fs::path root = session.folder();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "ui");
  fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root / "ui" / "KT9M.uir");
  const std::string localLine = "COM" + std::to_string(session.port()) + " " + session.device() + "\n";
  fs::current_path(root / "bin");

  ui::HeadlessDriver driver;
  if (Load_Main_Panel() != 1) {
    std::fprintf(stderr, "cannot load the main panel: %s\n", GetUILastErrorText());
    return 1;
  }
  gvID = 1;
  gvHW = 0x61;
  gvFW = 5;
  Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, MB_TURNAROUND_MS_DEFAULT);

  std::printf("read all (17 reads), 9600 bit/s paced by the simulator, when_complete; ms per read all\n");
  std::printf("%-34s %4s %9s %9s %8s\n", "link", "n", "ms", "cpu ms", "/local");
  gvCOM = session.port();
  if (!Use(session.port(), localLine, "")) return 1;
  const Result local = Measure(runs);
  auto print = [&](const char* name, const Result& r) {
    std::printf("%-34s %4d %9.1f %9.2f %8.3f", name, runs, r.ms, r.cpuMs, r.ms / local.ms);
    if (r.failures) std::printf("  failures: %d", r.failures);
    std::printf("\n");
  };
  print("local pseudo-terminal", local);

  const uint16_t gateway = session.simulator().ListenModbusTcp();
  if (Use(kNetPort, localLine, "modbus-tcp://127.0.0.1:" + std::to_string(gateway))) print("modbus-tcp, simulator", Measure(runs));
  const uint16_t raw = session.simulator().ListenRtuOverTcp();
  if (Use(kNetPort, localLine, "rtu-over-tcp://127.0.0.1:" + std::to_string(raw)))
    print("rtu-over-tcp, simulator", Measure(runs));

  if (net_test::Ser2netInstalled()) {
    CloseCom(gvCOM);
    net_test::Ser2net ser2net(root, "tcp", session.device());
    if (!ser2net.ready()) {
      std::fprintf(stderr, "ser2net did not start: %s\n", ser2net.log().c_str());
      return 1;
    }
    const int tcpPort = ser2net.port();
    if (Use(kNetPort, localLine, "rtu-over-tcp://127.0.0.1:" + std::to_string(tcpPort)))
      print("rtu-over-tcp, ser2net raw", Measure(runs));
    CloseCom(gvCOM);
  } else {
    std::printf("%-34s (ser2net is not installed)\n", "rtu-over-tcp, ser2net raw");
  }
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  CloseCom(gvCOM);
  ui::ResetRuntime();
  return 0;
}
