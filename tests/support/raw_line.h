// A bare termios client of a serial device, independent of the platform's serial layer: tests
// use it to talk to the simulator byte by byte at chosen line settings.
#pragma once

#include <chrono>
#include <string>

#include "frame.h"
#include "line.h"

namespace kt9m_test {

class RawLine {
 public:
  // Opens the device raw at these settings; throws std::runtime_error with the reason.
  explicit RawLine(const std::string& device, sim::LineSettings line = {});
  ~RawLine();
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  void Configure(const sim::LineSettings& line);
  void Send(const sim::Bytes& bytes);
  // Collects up to `count` bytes, returning early once all came; fewer at the time-out.
  sim::Bytes Receive(size_t count, std::chrono::milliseconds timeout);
  // Discards what is waiting, sends, collects the awaited count.
  sim::Bytes Transact(const sim::Bytes& request, size_t awaited, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

 private:
  int fd_ = -1;
};

}  // namespace kt9m_test
