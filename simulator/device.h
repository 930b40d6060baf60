// The line the instruments sit on, with its fault injection and request log: one received frame
// in, one reply (or none) out. Usually one instrument; on a bus several, each with its own device
// ID, registers, faults and turnaround, all hearing the same requests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  std::chrono::nanoseconds request_time{0};  // the request's share of wire_time
  std::chrono::nanoseconds char_time{0};     // one character of the reply on the line
  // The answering instrument's pause between the request's end and its reply's start; with it
  // the reply's first byte is seen on its own before the rest, as on a real line.
  std::chrono::milliseconds turnaround{0};
  ReplyTiming timing;  // injected delay or split
};

class Device {
 public:
  // One instrument on the line.
  explicit Device(Config config = {});
  // Several instruments on the line; each Config's link.id is its device ID (distinct, 1 to 247).
  // Throws std::invalid_argument with the reason otherwise.
  explicit Device(std::vector<Config> bus);

  // `link` names the network listener the frame came through (empty for the terminal); the
  // request log keeps it.
  Exchange OnFrame(std::span<const uint8_t> frame, const LineSettings& line, const std::string& link = {});

  // The first instrument and the faults of the whole line.
  Instrument& instrument() { return members_.front()->instrument; }
  Faults& faults() { return faults_; }
  RequestLog& log() { return log_; }

  // The device IDs the instruments have now (register 30), in the order given.
  std::vector<int> Ids() const;
  // The instrument whose own device ID is `id` now, and its own faults; std::out_of_range when
  // none has it.
  Instrument& instrument(int id) { return MemberOf(id).instrument; }
  Faults& faults(int id) { return MemberOf(id).faults; }
  // That instrument's turnaround from the next request on.
  void SetTurnaround(int id, int ms);
  // Whether an instrument answers at this device ID now (its own, or the service settings' while
  // it scans): what a gateway with routes knows.
  bool Answers(int id) const;

  // Called with one line per request (the program prints them); not called when empty.
  void SetPrinter(std::function<void(const std::string&)> printer) { printer_ = std::move(printer); }
  // A line about the links (a client connecting, a connection closed) for the same output.
  void Print(const std::string& line) const {
    if (printer_) printer_(line);
  }

 private:
  struct Member {
    explicit Member(Config config) : turnaround_ms(config.turnaround_ms), instrument(std::move(config)) {}
    std::atomic<int> turnaround_ms;
    Instrument instrument;
    Faults faults;
  };
  struct Member& MemberOf(int id) const;
  Exchange Route(std::span<const uint8_t> frame, const LineSettings& line, LoggedRequest& entry);

  bool bus_ = false;  // built as a bus: notes name the line, not the one instrument
  std::vector<std::unique_ptr<struct Member>> members_;
  // One request on the line at a time, whichever link it came through: the instruments decide
  // together who hears it.
  std::mutex line_mutex_;
  Faults faults_;
  RequestLog log_;
  std::function<void(const std::string&)> printer_;
};

}  // namespace sim
