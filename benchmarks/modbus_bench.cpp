// modbus_bench: time and CPU of Modbus transactions against the simulator, per baud rate, as a
// ratio to the floor the line allows.
//
// Floor of one transaction = the caller's delay + the wire time of request and reply at the
// line's settings (10 bits a character for 8N1; 11 with parity or two stop bits). A
// pseudo-terminal moves bytes at once, so the simulator holds each reply back until request and
// reply would have crossed a real line (time of arrival of the request + wire time of both);
// only then is the floor a true lower bound for the transaction without a delay. With a delay
// the wire time overlaps it (the reply is on the line while the caller waits), so the measured
// time tends to max(delay, wire time) and the ratio falls below 1: the delay-0 rows are the
// ones that show the overhead of the serial layer, the transaction and the file it writes.
//
// Usage: modbus_bench [transactions per row, default 200] [--no-pacing]
// (--no-pacing lets the simulator reply at once: the floor then means nothing, the time is the
// bare overhead.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu_time.h"
#include "modbus.h"
#include "rs232.h"
#include "sim_fixture.h"

namespace {

struct Row {
  const char* what;
  int function;
  int address;
  int count_or_value;
  int reply_bytes;
};
constexpr Row kRows[] = {
    {"read 10", 3, 0x0031, 10, 25},
    {"write 1", 6, 0x0006, 5, 8},
};
constexpr float kDelays[] = {0.0f, 0.1f};
constexpr int kBaudCodes = 5;
// 8N1 (10 bits a character) for every row; 8N2 (11 bits) without a delay, where the wire time
// shows.
constexpr int kFormats[] = {0, 1};

}  // namespace

int main(int argc, char** argv) {
  int n = 200;
  kt9m_test::SessionOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-pacing") options.server.pace_replies = false;
    else n = std::atoi(argv[i]);
  }
  if (n <= 0) {
    std::fprintf(stderr, "usage: %s [transactions per row] [--no-pacing]\n", argv[0]);
    return 2;
  }
  kt9m_test::SimSession session(options);  // in-process simulator on a real pseudo-terminal, temp folder
  const int port = session.port();
  std::printf("%-7s %-4s %-8s %6s %5s %12s %10s %7s %12s %s\n", "baud", "fmt", "request", "delay", "n", "measured ms",
              "floor ms", "ratio", "cpu ms/tx", "failures");
  int32_t values[16];
  for (int format : kFormats) {
    for (int code = 0; code < kBaudCodes; ++code) {
      const long baud = sim::BaudOfCode(code);
      const int stop_bits = sim::StopBitsOfFormat(format);
      session.instrument().Poke(sim::reg::kBaudCode, static_cast<uint16_t>(code));
      session.instrument().Poke(sim::reg::kFormatCode, static_cast<uint16_t>(format));
      if (OpenComConfig(port, "COM200", baud, PARITY_NONE, 8, stop_bits, 0, 0) != 0) {
        std::fprintf(stderr, "cannot open COM%d: %s\n", port, GetComErrorText(port).c_str());
        return 1;
      }
      SetComTime(port, 1.0);
      const int bits = sim::BitsPerChar(format);
      for (float delay : kDelays) {
        if (format != 0 && delay > 0) continue;
        for (const Row& row : kRows) {
          // With the configurator's delay fewer rounds tell the same story.
          const int rounds = delay > 0 ? std::max(1, n / 10) : n;
          int failures = 0;
          Mobus_RW_datas_COM(port, 1, row.function, row.address, row.count_or_value, delay, values);  // warm-up
          const double cpu0 = CpuSeconds();
          const auto t0 = std::chrono::steady_clock::now();
          for (int i = 0; i < rounds; ++i)
            if (Mobus_RW_datas_COM(port, 1, row.function, row.address, row.count_or_value, delay, values) != 1) ++failures;
          const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
          const double cpu = (CpuSeconds() - cpu0) / rounds;
          const double floor = delay + static_cast<double>((8 + row.reply_bytes) * bits) / baud;
          std::printf("%-7ld 8N%-2d %-8s %6.2f %5d %12.3f %10.3f %7.3f %12.3f %d\n", baud, stop_bits, row.what, delay, rounds,
                      wall * 1e3, floor * 1e3, wall / floor, cpu * 1e3, failures);
        }
      }
      CloseCom(port);
    }
  }
  return 0;
}
