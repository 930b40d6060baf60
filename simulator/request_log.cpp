// The log of every request the instrument received, with what became of it; for tests to assert on.
#include "request_log.h"

#include <cstdio>
#include <ctime>

namespace sim {

// Builds the local time of day with the milliseconds of the time point, then the listener name or,
// for the terminal, the line settings in brackets, then the raw bytes in hex, the decoded fields
// when the frame was decoded, the reply or "no reply", and last any fault and note.
std::string Describe(const LoggedRequest& e) {
  const auto t = std::chrono::system_clock::to_time_t(e.time);
  // to_time_t drops the fraction, so the milliseconds come from the epoch count: 1700000001234 ms
  // gives 234.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  std::string out = std::string(stamp) + " [" + (e.link.empty() ? Describe(e.line) : e.link) + "] " + Hex(e.raw);
  if (e.request) {
    char decoded[96];
    // Function codes up to 4 label the decoded number "count"; every higher code labels it
    // "value".
    std::snprintf(decoded, sizeof decoded, "  id %u fc %u addr 0x%04X %s %u", e.request->id, e.request->function,
                  e.request->address, e.request->function <= 4 ? "count" : "value", e.request->value);
    out += decoded;
  }
  out += e.answered ? "  -> " + Hex(e.reply) : "  -> no reply";
  if (!e.fault.empty()) out += "  [fault " + e.fault + "]";
  if (!e.note.empty()) out += "  (" + e.note + ")";
  return out;
}

// The lock is released before notify_all, so a woken WaitForCount can take the mutex at once and
// re-check the size.
void RequestLog::Add(LoggedRequest entry) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  changed_.notify_all();
}

// Returns a copy, so callers can walk the entries while other threads keep adding.
std::vector<LoggedRequest> RequestLog::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t RequestLog::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<LoggedRequest> RequestLog::Last() const {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  return entries_.back();
}

// Entries whose frame was not decoded never match; without an address, every start address
// matches.
std::vector<LoggedRequest> RequestLog::Matching(uint8_t function, std::optional<uint16_t> address) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const auto& e : entries_)
    if (e.request && e.request->function == function && (!address || e.request->address == *address)) out.push_back(e);
  return out;
}

bool RequestLog::WaitForCount(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before any waiting, so enough entries already logged return true at
  // once.
  return changed_.wait_for(lock, timeout, [&] { return entries_.size() >= count; });
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace sim
