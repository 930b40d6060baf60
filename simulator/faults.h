// Fault injection: replies the instrument gets wrong on purpose, chosen by tests or options.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"

namespace sim {

enum class FaultKind {
  kNoReply,     // the request is acted on, the reply is lost
  kCrcLow,      // first CRC byte of the reply wrong
  kCrcHigh,     // second CRC byte of the reply wrong
  kException,   // exception reply with code `param`; the request is not acted on
  kShortReply,  // only the first `param` bytes of the reply
  kByteCount,   // read reply whose byte count field is `param` (CRC made to match)
  kWrongEcho,   // write echo carrying the value `param` (CRC made to match)
  kDelay,       // reply `param` milliseconds late
  kGarbage,     // `param` bytes that are no frame instead of the reply (0: as long as the reply)
  kUnplugged,   // the request never reaches the instrument
  kReplyId,     // reply carrying device ID `param` (CRC made to match)
  kReplyFunction,  // reply carrying function code `param` (CRC made to match)
  kSplit,          // the reply in two halves with a pause of `param` milliseconds between them
  kTrailing,       // `param` bytes of noise right after the reply (a late echo, a disturbed line)
  kTransactionId,  // Modbus TCP: the reply carries another transaction id (no effect on RTU links)
};

struct Fault {
  FaultKind kind = FaultKind::kNoReply;
  int param = 0;
};

// Which requests a fault hits. Empty matchers match every request the instrument hears.
struct FaultRule {
  Fault fault;
  std::optional<uint16_t> address;  // start address of the request
  std::optional<uint8_t> function;
  int times = -1;  // how many matching requests it hits; -1 for every one
  // Matching requests let through before the rule starts to hit: an instrument that answers a
  // while and then falls silent, without the test having to time it.
  int after = 0;
};

// "crc-low", "exception=2", "short=5", "delay=300", "unplugged", "reply-id=7", ... (the option syntax)
std::string Describe(const Fault& fault);
// Parses "KIND[=PARAM][@ADDRESS][/FUNCTION][*TIMES][+AFTER]", e.g. "exception=2@0x002C*1" or
// "unplugged+20"; a rule without address, function, times or after hits the next request only,
// one with any of address, function or after but no times every matching request.
// std::nullopt and `error` on a bad text.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

// How a reply goes out beyond its bytes: held back, or in two pieces with a pause between them.
struct ReplyTiming {
  std::chrono::milliseconds extra_delay{0};  // injected reply delay
  size_t split_at = 0;                        // bytes of the first piece; 0 sends the reply whole
  std::chrono::milliseconds split_gap{0};     // pause between the two pieces
  bool wrong_transaction_id = false;          // Modbus TCP: not the request's transaction id
};

// Applies a fault to a reply about to be sent, and to how it goes out.
void ApplyFault(const Fault& fault, std::optional<Bytes>& reply, ReplyTiming& timing);

// The rules in force; thread-safe (tests arm faults while the server thread answers).
class Faults {
 public:
  void Add(FaultRule rule);
  // The next `n` requests heard.
  void Next(Fault fault, int n = 1) { Add({fault, std::nullopt, std::nullopt, n}); }
  // Every request (or the next `times`) starting at `address`, optionally of one function code.
  void OnAddress(Fault fault, uint16_t address, std::optional<uint8_t> function = std::nullopt, int times = -1) {
    Add({fault, address, function, times});
  }
  void Clear();
  // A lasting unplugged line, independent of the rules.
  void SetUnplugged(bool unplugged);
  bool Unplugged() const;
  // The fault for this request, if any rule matches; uses up one hit of that rule.
  std::optional<Fault> Take(std::span<const uint8_t> frame, bool unplugged_only = false);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  bool unplugged_ = false;
};

}  // namespace sim
