// survey_bench: the survey of device IDs 1 to 247 against a simulated bus (instruments at 1, 2
// and 7, ID 2 another kind of instrument) on a pseudo-terminal at 9600 8N1, when_complete, each
// instrument answering 20 ms after a request (its turnaround), the simulator pacing every reply to
// the line's wire time. The survey learns its time-out from ID 1 before the sweep.
//
// Floor: each of the 247 IDs costs at least its request's wire time and, for the silent ones, the
// learnt time-out: 247 x (request wire time + learnt time-out). The answering IDs cost a little
// more (the reply's wire time), and every request after a reply waits the line's silence and
// guard: the ratio shows what the engine adds to that floor.
//
// Usage: survey_bench [runs, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu_time.h"
#include "modbus_link.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "survey.h"

namespace {

constexpr double kTimeout = 0.5;  // the configurator's port time-out
constexpr int kTurnaroundMs = 20;
constexpr double kGoalSeconds = 10.0;
constexpr int kRequestBytes = 8;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
    return 2;
  }
  kt9m_test::SessionOptions options;
  options.server.pace_replies = true;
  const struct {
    int id;
    int hardware;
  } kBus[] = {{1, 0x61}, {2, 0x62}, {7, 0x61}};
  for (const auto& b : kBus) {
    sim::Config c = kt9m_test::DefaultConfig();
    c.link.id = b.id;
    c.hardware = b.hardware;
    c.turnaround_ms = kTurnaroundMs;
    options.bus.push_back(c);
  }
  kt9m_test::SimSession session(options);
  const int port = session.port();
  if (OpenComConfig(port, "", 9600, PARITY_NONE, 8, 1, 512, 512) != 0) {
    std::fprintf(stderr, "cannot open COM%d: %s\n", port, GetComErrorText(port).c_str());
    return 1;
  }
  SetComTime(port, kTimeout);
  Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, MB_TURNAROUND_MS_DEFAULT);
  const double wire = kRequestBytes * rs232::CharSeconds(port);

  std::printf("survey of IDs 1 to 247, bus 1, 2 (0x62), 7 at 9600 8N1, when_complete, turnaround %d ms, paced\n",
              kTurnaroundMs);
  std::printf("%4s %10s %10s %12s %10s %8s %8s %6s\n", "run", "seconds", "cpu s", "learnt ms", "floor s", "ratio",
              "found", "goal");
  int failed = 0;
  for (int run = 1; run <= runs; ++run) {
    std::string why;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (!Survey_begin(port, SURVEY_ID_FIRST, SURVEY_ID_LAST, 1, &why)) {
      std::fprintf(stderr, "the survey did not start: %s\n", why.c_str());
      return 1;
    }
    while (Survey_step()) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    int learnt = 0;
    const double timeout = Survey_timeout(&learnt);
    const double floor = (SURVEY_ID_LAST - SURVEY_ID_FIRST + 1) * (wire + timeout);
    const std::vector<Survey_found>& found = Survey_last(nullptr);
    std::string ids;
    for (const Survey_found& f : found) ids += (ids.empty() ? "" : ",") + std::to_string(f.id);
    const bool met = seconds <= kGoalSeconds && ids == "1,2,7" && learnt;
    failed += !met;
    std::printf("%4d %10.3f %10.3f %12.2f %10.3f %8.3f %8s %6s\n", run, seconds, cpu, timeout * 1000, floor,
                seconds / floor, ids.c_str(), met ? "met" : "MISSED");
  }
  std::printf("request wire time %.2f ms; goal: the whole range within %.0f s, finding exactly 1, 2 and 7\n", wire * 1000,
              kGoalSeconds);
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  CloseCom(port);
  return failed == 0 ? 0 : 1;
}
