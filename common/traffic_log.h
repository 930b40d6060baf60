// The traffic of the Modbus transactions kept for the traffic window: a ring of rows and counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "modbus_traffic.h"

struct Traffic_row {
  std::string time;     // local wall-clock time "HH:MM:SS.mmm"
  int port = 0;
  std::string request;  // hex bytes "01 03 00 01 00 05 D4 09"
  std::string reply;
  std::string result;   // "OK", "no reply", "CRC error", "exception 2", "short reply (3 of 15 bytes)", ...
  double milliseconds = 0.0;
};

struct Traffic_counters {
  long requests = 0;
  long good = 0;
  long timeouts = 0;
  long crcErrors = 0;
  long exceptions = 0;
  long others = 0;  // short replies, wrong byte counts or echoes, serial failures
  bool operator==(const Traffic_counters&) const = default;
};

// Registers itself as the transaction's observer while it lives (one at a time). Keeps the newest
// `capacity` rows: a long session never grows without bound. While paused, exchanges are neither
// kept nor counted.
class Traffic_log {
 public:
  static constexpr std::size_t kDefaultCapacity = 5000;
  explicit Traffic_log(std::size_t capacity = kDefaultCapacity);
  ~Traffic_log();
  Traffic_log(const Traffic_log&) = delete;
  Traffic_log& operator=(const Traffic_log&) = delete;

  void add(const MB_Exchange& exchange);
  void clear();
  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  const std::deque<Traffic_row>& rows() const { return rows_; }
  const Traffic_counters& counters() const { return counters_; }
  // Rows added since the log began, dropped ones included: a view appends what is new.
  long long added() const { return added_; }

  // The rows as the text file the window saves: a header, then a tab-separated line per row
  // (time, port, request, duration, result, reply), then the counters.
  std::string text() const;
  static std::string line(const Traffic_row& row);
  std::string countersText() const;

 private:
  std::size_t capacity_;
  std::deque<Traffic_row> rows_;
  Traffic_counters counters_;
  long long added_ = 0;
  bool paused_ = false;
};

// The result of an exchange in words, from its return value and the bytes that came back.
std::string Traffic_result(const MB_Exchange& exchange);
std::string Traffic_hex(const uint8_t* bytes, int length);
