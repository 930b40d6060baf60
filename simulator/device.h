// The instrument with its fault injection and request log: one received frame in, one reply out.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "faults.h"
#include "instrument.h"
#include "request_log.h"

namespace sim {

// What to send for one received frame, and when.
struct Exchange {
  std::optional<Bytes> reply;
  // Time the request and the reply take on a real line at the settings they travel with: a
  // pseudo-terminal moves bytes at once, so the server holds the reply back this long.
  std::chrono::nanoseconds wire_time{0};
  ReplyTiming timing;  // injected delay or split
};

class Device {
 public:
  explicit Device(Config config = {});

  // `link` names the network listener the frame came through (empty for the terminal); the
  // request log keeps it.
  Exchange OnFrame(std::span<const uint8_t> frame, const LineSettings& line, const std::string& link = {});

  Instrument& instrument() { return instrument_; }
  Faults& faults() { return faults_; }
  RequestLog& log() { return log_; }
  // Called with one line per request (the program prints them); not called when empty.
  void SetPrinter(std::function<void(const std::string&)> printer) { printer_ = std::move(printer); }
  // A line about the links (a client connecting, a connection closed) for the same output.
  void Print(const std::string& line) const {
    if (printer_) printer_(line);
  }

 private:
  Instrument instrument_;
  Faults faults_;
  RequestLog log_;
  std::function<void(const std::string&)> printer_;
};

}  // namespace sim
