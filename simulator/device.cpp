// The line the instruments sit on, with its fault injection and request log: one received frame
// in, one reply (or none) out.
#include "device.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

namespace {
// Device IDs a bus member may be given; 0 is left out because HearsLocked treats a frame addressed
// to 0 as a broadcast that every instrument hears.
constexpr int kMinId = 1;
constexpr int kMaxId = 247;

// What one instrument made of a request it heard.
struct Answer {
  int id = 0;  // its own device ID when the request came
  // What the instrument's Handle returned, or the refusal Route builds itself for an injected
  // exception.
  Outcome out;
  // The hitting fault's description, prefixed "ID n: " on a bus when it came from the instrument's
  // own rules; empty when no fault hit.
  std::string fault;
  // Delay, split and transaction-id changes made by ApplyFault; only the first replier's are used
  // for the exchange.
  ReplyTiming timing;
  int turnaround_ms = 0;
};

// Time for `bytes` characters of `bits_per_char` bits at `baud`, cut to whole nanoseconds: an
// 8-byte request plus a 7-byte reply at 11 bits and 9600 baud is 165/9600 s, which is 17,187,500
// ns.
std::chrono::nanoseconds WireTime(size_t bytes, int bits_per_char, long baud) {
  const double seconds = static_cast<double>(bytes * static_cast<size_t>(bits_per_char)) / static_cast<double>(baud);
  return std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
}

// Two instruments driving the line at once: each bit is whichever level wins, so the master sees
// the bytes of both merged (the same reply twice reads as one; any other fails its CRC).
Bytes Collide(const Bytes& a, const Bytes& b) {
  // Bytes past the end of the shorter reply count as 0xFF, the idle level, so the AND leaves the
  // longer reply's tail unchanged; 0x03 from one and 0x05 from the other read as 0x01.
  Bytes out(std::max(a.size(), b.size()), 0xFF);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i < a.size() ? a[i] : 0xFF) & (i < b.size() ? b[i] : 0xFF));
  return out;
}
}  // namespace

// Single-instrument line: bus_ stays false, the ID is not range- or duplicate-checked, and notes
// and faults get no "ID n: " prefix.
Device::Device(Config config) { members_.push_back(std::make_unique<struct Member>(std::move(config))); }

Device::Device(std::vector<Config> bus) : bus_(true) {
  // members_ must not be empty, since instrument() reads members_.front().
  if (bus.empty()) throw std::invalid_argument("a line needs at least one instrument");
  for (Config& config : bus) {
    const int id = config.link.id;
    if (id < kMinId || id > kMaxId) throw std::invalid_argument("device ID " + std::to_string(id) + " outside 1 to 247");
    // Compared only with members already added, so of two equal IDs the second is the one
    // reported.
    for (const auto& m : members_)
      if (m->instrument.OwnLink().id == id) throw std::invalid_argument("device ID " + std::to_string(id) + " given twice");
    // Checked before the Member is built, because Member copies the value into its atomic.
    if (config.turnaround_ms < 0) throw std::invalid_argument("turnaround of device ID " + std::to_string(id) + " below 0");
    members_.push_back(std::make_unique<struct Member>(std::move(config)));
  }
}

// Reads each instrument's own ID registers, so an ID written over Modbus shows here, but a scan's
// service ID does not.
std::vector<int> Device::Ids() const {
  std::vector<int> ids;
  for (const auto& m : members_) ids.push_back(m->instrument.OwnLink().id);
  return ids;
}

// Linear search on each member's current own ID; the first match in member order wins.
struct Device::Member& Device::MemberOf(int id) const {
  for (const auto& m : members_)
    if (m->instrument.OwnLink().id == id) return *m;
  throw std::out_of_range("no instrument with device ID " + std::to_string(id) + " on this line");
}

void Device::SetTurnaround(int id, int ms) {
  // Checked before the lookup, so a negative value throws std::invalid_argument even for an
  // unknown ID; Route reads the new value on its next call.
  if (ms < 0) throw std::invalid_argument("turnaround below 0");
  MemberOf(id).turnaround_ms = ms;
}

bool Device::Answers(int id) const {
  // Uses the active link, so while an instrument scans it answers at the service settings' ID and
  // not at its own.
  return std::any_of(members_.begin(), members_.end(), [id](const auto& m) { return m->instrument.ActiveLink().id == id; });
}

// The entry's time, bytes and decode are taken before the lock, so the time is when the frame
// arrived, not when the line came free; the printer runs under the lock, so printed lines follow
// request order.
Exchange Device::OnFrame(std::span<const uint8_t> frame, const LineSettings& line, const std::string& link) {
  LoggedRequest entry;
  entry.time = std::chrono::system_clock::now();
  entry.raw.assign(frame.begin(), frame.end());
  // nullopt for anything but a valid 8-byte request of function 1 to 6; the log still keeps the
  // raw bytes.
  entry.request = DecodeRequest(frame);
  entry.line = line;
  entry.link = link;
  std::lock_guard lock(line_mutex_);
  Exchange ex = Route(frame, line, entry);
  entry.answered = ex.reply.has_value();
  if (ex.reply) entry.reply = *ex.reply;
  if (printer_) printer_(Describe(entry));
  log_.Add(std::move(entry));
  return ex;
}

// Steps in order: the line's unplug, who hears, each hearer's own unplug, then line rules before
// each instrument's rules, then merging the replies.
Exchange Device::Route(std::span<const uint8_t> frame, const LineSettings& line, LoggedRequest& entry) {
  Exchange ex;
  // The rule is taken before the lasting flag is looked at, so a matching unplugged rule uses up a
  // hit even when the line is unplugged anyway.
  std::optional<Fault> unplugged = faults_.Take(frame, /*unplugged_only=*/true);
  // A lasting unplug uses no rule's hit and is logged as "unplugged" with parameter 0.
  if (!unplugged && faults_.Unplugged()) unplugged = Fault{FaultKind::kUnplugged, 0};
  if (unplugged) {
    entry.fault = Describe(*unplugged);
    entry.note = "line unplugged: never reached the instrument";
    // No reply, heard and acted left false, and no instrument's rules are consumed.
    return ex;
  }

  // Every instrument looks at the request; those it is meant for (its ID, or a broadcast) and
  // whose line settings it matches hear it.
  std::vector<struct Member*> hearers;
  // The first non-hearer's reason, replaced once by the reason of the first instrument whose
  // active ID equals the address byte, since its refusal (a line-setting mismatch) says more.
  std::string first_why;
  bool id_held = false;
  for (const auto& m : members_) {
    std::string why;
    if (m->instrument.Hears(frame, line, &why)) {
      hearers.push_back(m.get());
      continue;
    }
    // The instrument holds the frame's address byte as its active ID but did not hear, so its line
    // settings differ or the CRC is bad.
    const bool holds_id = frame.size() >= 4 && m->instrument.ActiveLink().id == frame[0];
    if (first_why.empty() || (holds_id && !id_held)) first_why = why;
    id_held |= holds_id;
  }
  if (hearers.empty()) {
    // A valid frame to a non-zero ID held by nobody on a bus gets its own note: a request to ID 9
    // on a line of 1 and 2 logs "no instrument with device ID 9 on this line"; otherwise the
    // chosen instrument's reason is logged.
    const bool is_frame = frame.size() >= 4 && CrcOk(frame);
    entry.note = bus_ && is_frame && frame[0] != 0 && !id_held
                     ? "no instrument with device ID " + std::to_string(frame[0]) + " on this line"
                     : first_why;
    return ex;
  }

  // An instrument's own unplugged rule keeps the request from it alone.
  std::vector<std::string> faults_seen;
  // Every hearer's own unplugged rule is taken, even after another hearer has been cut, so each
  // rule loses a hit.
  for (auto it = hearers.begin(); it != hearers.end();) {
    Faults& own = (*it)->faults;
    std::optional<Fault> cut = own.Take(frame, /*unplugged_only=*/true);
    if (!cut && own.Unplugged()) cut = Fault{FaultKind::kUnplugged, 0};
    if (!cut) {
      ++it;
      continue;
    }
    const std::string id = std::to_string((*it)->instrument.OwnLink().id);
    faults_seen.push_back(bus_ ? "ID " + id + ": " + Describe(*cut) : Describe(*cut));
    entry.note += (entry.note.empty() ? "" : "; ") + std::string("instrument with device ID ") + id + " unplugged: never reached it";
    // erase returns the next hearer, so the iterator is not advanced here.
    it = hearers.erase(it);
  }
  if (hearers.empty()) {
    // Each removed hearer added one entry, so faults_seen is not empty here.
    entry.fault = faults_seen.front();
    for (size_t i = 1; i < faults_seen.size(); ++i) entry.fault += ", " + faults_seen[i];
    return ex;
  }

  // The line's rules come first; an instrument's own are looked at only when none of them hit.
  const std::optional<Fault> line_fault = faults_.Take(frame);
  std::vector<Answer> answers;
  for (struct Member* m : hearers) {
    Answer a;
    a.id = m->instrument.OwnLink().id;
    a.turnaround_ms = m->turnaround_ms;
    // When a line rule hit, the instrument's own rules are not consulted and keep their hits.
    const std::optional<Fault> fault = line_fault ? line_fault : m->faults.Take(frame);
    if (fault && fault->kind == FaultKind::kException) {
      // Refused before it is carried out: the instrument stays as it was.
      a.out.heard = true;
      // A broadcast gets no exception reply; the instrument's registers and link stay untouched on
      // this path.
      if (frame[0] != 0) a.out.reply = MakeException(frame[0], frame[1], static_cast<uint8_t>(fault->param));
      a.out.note = "refused by the injected fault";
      const LinkSettings active = m->instrument.ActiveLink();
      // Reply line and bits per character are still set, since Route's timing reads them from the
      // replier.
      a.out.reply_line = LineOf(active);
      a.out.bits_per_char = BitsPerChar(active.format_code);
    } else {
      a.out = m->instrument.Handle(frame, line);
    }
    if (fault) {
      a.fault = Describe(*fault);
      // An exception fault has already built its reply; other kinds change the instrument's reply
      // or its timing: no-reply drops the reply though the instrument acted.
      if (fault->kind != FaultKind::kException) ApplyFault(*fault, a.out.reply, a.timing);
      // Line faults stay unprefixed because they hit every hearer alike.
      if (!line_fault && bus_) a.fault = "ID " + std::to_string(a.id) + ": " + a.fault;
    }
    answers.push_back(std::move(a));
  }

  const bool several = answers.size() > 1;
  std::string note, fault;
  const Answer* replier = nullptr;
  for (const Answer& a : answers) {
    entry.heard |= a.out.heard;
    entry.acted |= a.out.acted;
    const std::string part = several ? "ID " + std::to_string(a.id) + ": " + a.out.note : a.out.note;
    note += (note.empty() ? "" : "; ") + part;
    // A text already present is skipped, so one line rule hitting three hearers is logged once.
    if (!a.fault.empty() && fault.find(a.fault) == std::string::npos) fault += (fault.empty() ? "" : ", ") + a.fault;
    if (!a.out.reply) continue;
    // The first instrument in member order with a reply decides the timing; later replies are only
    // ANDed into it.
    if (!replier) {
      replier = &a;
      ex.reply = a.out.reply;
    } else {
      ex.reply = Collide(*ex.reply, *a.out.reply);
    }
  }
  int repliers = 0;
  for (const Answer& a : answers) repliers += a.out.reply ? 1 : 0;
  if (repliers > 1) note += "; " + std::to_string(repliers) + " instruments answered at once: their replies collided";
  // Unplug notes added earlier in Route come before the instruments' notes.
  entry.note = entry.note.empty() ? note : entry.note + "; " + note;
  // Own unplug faults of removed hearers are listed after the faults of those that heard.
  for (const std::string& f : faults_seen) fault += (fault.empty() ? "" : ", ") + f;
  entry.fault = fault;
  // With no reply, the Exchange keeps its zero times and default timing.
  if (replier) {
    ex.timing = replier->timing;
    const long baud = replier->out.reply_line.baud;
    // Wire time covers request and reply at the replier's settings, not at the request's line
    // settings.
    ex.wire_time = WireTime(frame.size() + ex.reply->size(), replier->out.bits_per_char, baud);
    ex.request_time = WireTime(frame.size(), replier->out.bits_per_char, baud);
    ex.char_time = WireTime(1, replier->out.bits_per_char, baud);
    ex.turnaround = std::chrono::milliseconds(replier->turnaround_ms);
  }
  return ex;
}

}  // namespace sim
