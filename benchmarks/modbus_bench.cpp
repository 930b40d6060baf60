// modbus_bench: Modbus transactions against the simulator, per baud rate, in both reply modes and
// beside mbpoll on the same pseudo-terminal, each as a ratio to what the line allows.
//
// Wire time of one transaction = request and reply on the line at its settings (10 bits a
// character at 8N1). A pseudo-terminal moves bytes at once, so the simulator holds each reply back
// until request and reply would have crossed a real line; no master can beat the wire time.
//
// Columns, all with the configurator's delay of 0.1 s:
// - after_delay: the documented transaction. It reads once the delay is over, so its floor is
//   max(delay, wire time): the reply is on the line while it waits. An exception reply ends
//   its read only at the port's time-out (0.5 s): floor delay + time-out.
// - when_complete "tx": one call, from the call to its return, with the calls spaced by the
//   line's silence and guard (so the call has no silence of its own left to wait).
// - when_complete "loop": calls back to back; each waits the silence (3.5 characters, at least
//   1.75 ms) plus the guard (5 ms) after the previous reply, so this is the rate a caller gets.
// - mbpoll: one run of `mbpoll -1` (start, open and set up the line, one request, the reply,
//   exit), a generic master's whole transaction; "from rq" is the part from the moment the
//   simulator had its request to the end of the run.
//
// Usage: modbus_bench [transactions per row, default 100] [--no-pacing] [--traffic]
// (--traffic keeps a traffic log, as the open traffic window does, for the whole run.)
// (--no-pacing lets the simulator reply at once: the wire time then means nothing, the time is
// the bare overhead.)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "modbus.h"
#include "modbus_link.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "traffic_log.h"
#include "util.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kDelay = 0.1f;     // the configurator's
constexpr double kTimeout = 0.5;  // the configurator's port time-out
constexpr int kBaudCodes = 5;
constexpr int kFormat = 0;  // 8N1

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Row {
  const char* what;
  int function;
  int address;
  int count_or_value;
  int reply_bytes;
  int result;  // what the transaction returns: 1, or -1 for the instrument's exception reply
};
constexpr Row kRows[] = {
    {"read 10", 3, 0x0031, 10, 25, 1},
    {"write 1", 6, 0x0006, 5, 8, 1},
    {"except.", 3, 0x0041, 1, 5, -1},  // an address outside the map: exception 2, 5 bytes
};

struct Timing {
  double per_tx = 0;  // seconds
  double cpu = 0;     // seconds of CPU per transaction
  int failures = 0;
};

int Call(int port, const Row& row) {
  int32_t values[16];
  return Mobus_RW_datas_COM(port, 1, row.function, row.address, row.count_or_value, kDelay, values);
}

// Back to back: the period a caller that does nothing between transactions gets.
Timing Loop(int port, const Row& row, int rounds) {
  Timing t;
  Call(port, row);  // warm-up
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i)
    if (Call(port, row) != row.result) ++t.failures;
  t.per_tx = SecondsSince(t0) / rounds;
  t.cpu = (CpuSeconds() - cpu0) / rounds;
  return t;
}

// Each call timed alone, after the caller has let the line's silence pass.
Timing Spaced(int port, const Row& row, int rounds, double silence) {
  Timing t;
  Call(port, row);
  double total = 0;
  for (int i = 0; i < rounds; ++i) {
    Delay(silence);
    const auto t0 = Clock::now();
    if (Call(port, row) != row.result) ++t.failures;
    total += SecondsSince(t0);
  }
  t.per_tx = total / rounds;
  return t;
}

// One mbpoll run, output discarded; its exit status (-1 when it could not be started).
int RunMbpoll(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct MbpollTiming {
  double run = 0;           // seconds per run
  double from_request = 0;  // seconds from the request's arrival at the simulator to the run's end
  int failures = 0;
  bool available = true;
};

MbpollTiming Mbpoll(kt9m_test::SimSession& session, const Row& row, long baud, int runs) {
  std::vector<std::string> args = {"/usr/bin/mbpoll", "-m", "rtu", "-b", std::to_string(baud), "-P", "none", "-s", "1",
                                   "-a", "1", "-t", "4", "-0", "-r", std::to_string(row.address), "-1", "-o", "1"};
  if (row.function == 3) {
    args.insert(args.end(), {"-c", std::to_string(row.count_or_value), session.device()});
  } else {
    args.insert(args.end(), {session.device(), std::to_string(row.count_or_value)});
  }
  MbpollTiming t;
  if (RunMbpoll(args) < 0) {  // warm-up, and whether mbpoll is there at all
    t.available = false;
    return t;
  }
  double total = 0, from_request = 0;
  for (int i = 0; i < runs; ++i) {
    const size_t before = session.log().Size();
    const auto t0 = Clock::now();
    const int status = RunMbpoll(args);
    const auto end = Clock::now();
    const auto wall_end = std::chrono::system_clock::now();
    total += std::chrono::duration<double>(end - t0).count();
    const auto entries = session.log().Entries();
    if ((status == 0) != (row.result == 1) || entries.size() != before + 1 || !entries.back().answered) {
      ++t.failures;
      continue;
    }
    from_request += std::chrono::duration<double>(wall_end - entries.back().time).count();
  }
  t.run = total / runs;
  t.from_request = runs > t.failures ? from_request / (runs - t.failures) : 0;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100;
  kt9m_test::SessionOptions options;
  std::unique_ptr<Traffic_log> traffic;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-pacing") options.server.pace_replies = false;
    else if (std::string(argv[i]) == "--traffic") traffic = std::make_unique<Traffic_log>();
    else n = std::atoi(argv[i]);
  }
  if (n <= 0) {
    std::fprintf(stderr, "usage: %s [transactions per row] [--no-pacing] [--traffic]\n", argv[0]);
    return 2;
  }
  kt9m_test::SimSession session(options);  // in-process simulator on a real pseudo-terminal, temp folder
  const int port = session.port();
  std::printf("delay %.2f s, 8N1, guard %d ms; ratios to the wire time unless marked; ms per transaction\n", kDelay,
              MB_TURNAROUND_MS_DEFAULT);
  std::printf("%-7s %-8s %7s | %9s %7s %7s | %7s %6s %7s %6s %7s | %8s %6s %8s %6s | %s\n", "baud", "request", "wire",
              "after_dl", "floor", "/floor", "wc tx", "ratio", "wc loop", "ratio", "cpu", "mbpoll", "ratio", "from rq",
              "ratio", "failures");
  for (int code = 0; code < kBaudCodes; ++code) {
    const long baud = sim::BaudOfCode(code);
    session.instrument().Poke(sim::reg::kBaudCode, static_cast<uint16_t>(code));
    session.instrument().Poke(sim::reg::kFormatCode, static_cast<uint16_t>(kFormat));
    const double char_s = static_cast<double>(sim::BitsPerChar(kFormat)) / baud;
    const double silence = std::max(3.5 * char_s, 0.00175) + MB_TURNAROUND_MS_DEFAULT / 1000.0;
    for (const Row& row : kRows) {
      if (OpenComConfig(port, "COM200", baud, PARITY_NONE, 8, sim::StopBitsOfFormat(kFormat), 0, 0) != 0) {
        std::fprintf(stderr, "cannot open COM%d: %s\n", port, GetComErrorText(port).c_str());
        return 1;
      }
      SetComTime(port, kTimeout);
      const double wire = (8 + row.reply_bytes) * char_s;

      Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
      // At 0.1 s each (0.6 s for an exception, read at the time-out), fewer tell the same.
      const Timing after = Loop(port, row, std::max(1, n / (row.result == 1 ? 5 : 20)));
      Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, MB_TURNAROUND_MS_DEFAULT);
      const Timing tx = Spaced(port, row, n, silence);
      const Timing loop = Loop(port, row, n);
      Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
      CloseCom(port);  // mbpoll needs the line to itself

      const MbpollTiming mb = Mbpoll(session, row, baud, std::max(1, n / 5));
      const double floor = row.result == 1 ? std::max(static_cast<double>(kDelay), wire) : kDelay + kTimeout;
      std::printf("%-7ld %-8s %7.2f | %9.2f %7.2f %7.4f | %7.2f %6.3f %7.2f %6.3f %7.3f | ", baud, row.what, wire * 1e3,
                  after.per_tx * 1e3, floor * 1e3, after.per_tx / floor, tx.per_tx * 1e3, tx.per_tx / wire,
                  loop.per_tx * 1e3, loop.per_tx / wire, loop.cpu * 1e3);
      if (mb.available) {
        std::printf("%8.2f %6.2f %8.2f %6.2f | ", mb.run * 1e3, mb.run / wire, mb.from_request * 1e3, mb.from_request / wire);
      } else {
        std::printf("%8s %6s %8s %6s | ", "-", "-", "-", "-");
      }
      std::printf("%d %d %d %d\n", after.failures, tx.failures, loop.failures, mb.failures);
    }
  }
  return 0;
}
