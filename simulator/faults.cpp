// Fault injection: replies the instrument gets wrong on purpose, chosen by tests or options.
#include "faults.h"

#include <cstdlib>

namespace sim {

namespace {
// Maps each kind to its option name and whether it takes "=PARAM"; Describe and ParseFaultRule
// both search this table, so one entry serves both.
struct KindName {
  FaultKind kind;
  const char* name;
  bool has_param;
};
constexpr KindName kKinds[] = {
    {FaultKind::kNoReply, "no-reply", false},     {FaultKind::kCrcLow, "crc-low", false},
    {FaultKind::kCrcHigh, "crc-high", false},     {FaultKind::kException, "exception", true},
    {FaultKind::kShortReply, "short", true},      {FaultKind::kByteCount, "byte-count", true},
    {FaultKind::kWrongEcho, "echo", true},        {FaultKind::kDelay, "delay", true},
    {FaultKind::kGarbage, "garbage", true},       {FaultKind::kUnplugged, "unplugged", false},
    {FaultKind::kReplyId, "reply-id", true},      {FaultKind::kReplyFunction, "reply-fc", true},
    {FaultKind::kSplit, "split", true},           {FaultKind::kTrailing, "trail", true},
    {FaultKind::kTransactionId, "transaction-id", false},
};

// A pattern that never starts a frame of this instrument and never carries a valid CRC.
Bytes Junk(size_t n) {
  // Each byte depends only on its position, so a given length always yields the same bytes.
  Bytes junk(n);
  for (size_t i = 0; i < n; ++i) junk[i] = static_cast<uint8_t>(0xF5 ^ (i * 37));
  // A pattern that by chance ends in a matching CRC has its last byte flipped; below 3 bytes CrcOk
  // fails anyway.
  if (n >= 3 && CrcOk(junk)) junk.back() ^= 0xFF;
  return junk;
}

// Base 0 lets strtol take "0x" hex and leading-zero octal as well as decimal; any trailing text
// rejects the number, and a value too large for long reads as LONG_MAX or LONG_MIN, which every
// caller's range check rejects.
std::optional<long> Number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return v;
}

bool Matches(const FaultRule& rule, std::span<const uint8_t> frame) {
  // A rule without matchers hits any frame, even one DecodeRequest rejects, such as a
  // write-multiple or a garbled frame.
  if (!rule.address && !rule.function) return true;
  const auto r = DecodeRequest(frame);
  // A rule with matchers never hits a frame that does not decode.
  if (!r) return false;
  return (!rule.address || *rule.address == r->address) && (!rule.function || *rule.function == r->function);
}
}  // namespace

// {kException, 2} gives "exception=2"; a kind missing from kKinds gives "?".
std::string Describe(const Fault& fault) {
  for (const auto& k : kKinds)
    if (k.kind == fault.kind) return k.has_param ? std::string(k.name) + "=" + std::to_string(fault.param) : k.name;
  return "?";
}

std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<FaultRule> {
    if (error) *error = "fault \"" + text + "\": " + why;
    return std::nullopt;
  };
  std::string rest = text;
  FaultRule rule;
  // Default for a bare kind: the next matching request only.
  rule.times = 1;
  bool times_given = false;
  // Suffixes, right to left: +AFTER, *TIMES, /FUNCTION, @ADDRESS. A '+' right after '=', '@',
  // '/' or '*' is the sign of that number, as strtol reads it.
  bool after_given = false;
  // The p > 0 test keeps a leading '+' out; "exception=+2" keeps its '+' because '=' precedes it,
  // while "delay=300+5" splits into delay 300 after 5.
  if (auto p = rest.rfind('+'); p != std::string::npos && p > 0 && std::string("=@/*").find(rest[p - 1]) == std::string::npos) {
    const auto n = Number(rest.substr(p + 1));
    if (!n || *n < 0 || *n > 0x7FFFFFFF) return fail("after must be a number of requests, 0 or more");
    rule.after = static_cast<int>(*n);
    after_given = true;
    // Dropping each suffix lets the next search see only what is left, so suffixes must come in
    // the order @, /, *, +; "x*3@5" fails because "3@5" is read as the times.
    rest.resize(p);
  }
  if (auto p = rest.rfind('*'); p != std::string::npos) {
    const auto n = Number(rest.substr(p + 1));
    // Zero and anything below -1 are rejected; -1 means every matching request.
    if (!n || *n < -1 || *n == 0) return fail("times must be a positive number or -1");
    rule.times = static_cast<int>(*n);
    times_given = true;
    rest.resize(p);
  }
  if (auto p = rest.rfind('/'); p != std::string::npos) {
    const auto n = Number(rest.substr(p + 1));
    if (!n || *n < 0 || *n > 255) return fail("function code must be 0 to 255");
    rule.function = static_cast<uint8_t>(*n);
    rest.resize(p);
  }
  if (auto p = rest.rfind('@'); p != std::string::npos) {
    const auto n = Number(rest.substr(p + 1));
    if (!n || *n < 0 || *n > 0xFFFF) return fail("address must be 0 to 0xFFFF");
    rule.address = static_cast<uint16_t>(*n);
    rest.resize(p);
  }
  // "unplugged+20" ends with after 20 and times -1: silent for good from the 21st matching request
  // on.
  if ((rule.address || rule.function || after_given) && !times_given) rule.times = -1;
  std::string name = rest, param;
  if (auto p = rest.find('='); p != std::string::npos) {
    name = rest.substr(0, p);
    param = rest.substr(p + 1);
  }
  for (const auto& k : kKinds) {
    if (name != k.name) continue;
    if (k.has_param) {
      const auto n = Number(param);
      // Every parametrised kind accepts 0 to 65535, including those later cast to one byte.
      if (!n || *n < 0 || *n > 0xFFFF) return fail("needs a value 0 to 65535 after '='");
      rule.fault = {k.kind, static_cast<int>(*n)};
    } else {
      if (!param.empty()) return fail(std::string(k.name) + " takes no value");
      rule.fault = {k.kind, 0};
    }
    return rule;
  }
  return fail("unknown kind (no-reply, crc-low, crc-high, exception=C, short=N, byte-count=N, echo=V, delay=MS, garbage=N, unplugged, reply-id=N, reply-fc=N, split=MS, trail=N, transaction-id)");
}

// The first switch handles kinds that drop or replace the whole reply or touch only timing; the
// second edits bytes in place and needs at least address, function and CRC.
void ApplyFault(const Fault& fault, std::optional<Bytes>& reply, ReplyTiming& timing) {
  switch (fault.kind) {
    case FaultKind::kNoReply:
    case FaultKind::kUnplugged:
      reply.reset();
      return;
    case FaultKind::kDelay:
      timing.extra_delay += std::chrono::milliseconds(fault.param);
      return;
    case FaultKind::kGarbage:
      // garbage=0 uses the reply's length, or 8 when there is no reply; a missing reply is
      // replaced too.
      reply = Junk(fault.param > 0 ? static_cast<size_t>(fault.param) : (reply ? reply->size() : 8));
      return;
    case FaultKind::kSplit:
      if (reply && reply->size() >= 2) {
        // A 7-byte reply goes out as 3 bytes, the pause, then 4.
        timing.split_at = reply->size() / 2;
        timing.split_gap = std::chrono::milliseconds(fault.param);
      }
      return;
    case FaultKind::kTransactionId:
      timing.wrong_transaction_id = true;
      return;
    case FaultKind::kTrailing:
      if (reply) {
        // trail=0 appends nothing.
        const Bytes junk = Junk(static_cast<size_t>(fault.param));
        reply->insert(reply->end(), junk.begin(), junk.end());
      }
      return;
    default:
      break;
  }
  if (!reply || reply->size() < 4) return;
  Bytes& f = *reply;
  switch (fault.kind) {
    // The CRC goes low byte first, so crc-low touches the second-to-last byte.
    case FaultKind::kCrcLow: f[f.size() - 2] ^= 0x5A; break;
    case FaultKind::kCrcHigh: f[f.size() - 1] ^= 0x5A; break;
    case FaultKind::kException:
      // Masking bit 7 lets MakeException set it exactly once, even on an exception reply.
      f = MakeException(f[0], f[1] & 0x7F, static_cast<uint8_t>(fault.param));
      break;
    case FaultKind::kShortReply:
      // short=5 on a 7-byte reply keeps 5 bytes; a param at or above the length leaves it whole.
      f.resize(std::min(f.size(), static_cast<size_t>(fault.param)));
      break;
    case FaultKind::kByteCount:
      // Only read replies of at least 5 bytes; the old CRC is cut off and a matching one appended,
      // so only the byte count is wrong.
      if ((f[1] == 3 || f[1] == 4) && f.size() >= 5) {
        f[2] = static_cast<uint8_t>(fault.param);
        f.resize(f.size() - 2);
        AppendCrc(f);
      }
      break;
    case FaultKind::kWrongEcho:
      if ((f[1] == 5 || f[1] == 6) && f.size() == 8) {
        // The value goes big-endian into the echo's value field: echo=4660 (0x1234) gives 12 34.
        f[4] = static_cast<uint8_t>(fault.param >> 8);
        f[5] = static_cast<uint8_t>(fault.param & 0xFF);
        f.resize(6);
        AppendCrc(f);
      }
      break;
    case FaultKind::kReplyId:
    case FaultKind::kReplyFunction:
      // Replaces the ID or function byte, then recomputes the CRC so the frame still checks.
      f[fault.kind == FaultKind::kReplyId ? 0 : 1] = static_cast<uint8_t>(fault.param);
      f.resize(f.size() - 2);
      AppendCrc(f);
      break;
    default:
      break;
  }
}

void Faults::Add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void Faults::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  // Clearing also lifts the lasting unplug.
  unplugged_ = false;
}

void Faults::SetUnplugged(bool unplugged) {
  std::lock_guard lock(mutex_);
  unplugged_ = unplugged;
}

bool Faults::Unplugged() const {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

// Rules are searched in the order added; the first that matches and has no "after" left wins.
std::optional<Fault> Faults::Take(std::span<const uint8_t> frame, bool unplugged_only) {
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    // unplugged_only splits the rules into two sets, each consumed by its own call.
    if (unplugged_only != (it->fault.kind == FaultKind::kUnplugged)) continue;
    if (!Matches(*it, frame)) continue;
    if (it->after > 0) {  // let through; a later rule may still hit it
      --it->after;
      continue;
    }
    const Fault f = it->fault;
    // times -1 never reaches zero, so such a rule stays; the fault is copied before erase because
    // the iterator becomes invalid.
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    return f;
  }
  return std::nullopt;
}

}  // namespace sim
