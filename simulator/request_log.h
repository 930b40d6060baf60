// The log of every request the instrument received, with what became of it; for tests to assert on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "line.h"

namespace sim {

struct LoggedRequest {
  std::chrono::system_clock::time_point time;
  Bytes raw;
  std::optional<Request> request;  // decoded when it is an 8-byte frame with a valid CRC
  LineSettings line;               // the settings the request arrived with
  std::string link;                // the network listener it came through; empty for the terminal
  bool heard = false;              // reached the instrument and was meant for it
  bool acted = false;              // changed or read the instrument
  bool answered = false;           // a reply was sent
  Bytes reply;                     // what was sent (after any fault)
  std::string fault;               // the injected fault, empty when none
  std::string note;                // what was done, or why it was not answered
};

// One line for the program's output: "12:00:01.234 01 03 1F 00 00 01 83 DE  id 1 fc 3 ..."
std::string Describe(const LoggedRequest& entry);

class RequestLog {
 public:
  void Add(LoggedRequest entry);
  std::vector<LoggedRequest> Entries() const;
  size_t Size() const;
  std::optional<LoggedRequest> Last() const;
  // Entries decoded as this function code (and start address, when given).
  std::vector<LoggedRequest> Matching(uint8_t function, std::optional<uint16_t> address = std::nullopt) const;
  // Waits until at least `count` entries are logged; false at the deadline.
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LoggedRequest> entries_;
};

}  // namespace sim
