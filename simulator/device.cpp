// The instrument with its fault injection and request log: one received frame in, one reply out.
#include "device.h"

namespace sim {

Device::Device(Config config) : instrument_(std::move(config)) {}

Exchange Device::OnFrame(std::span<const uint8_t> frame, const LineSettings& line, const std::string& link) {
  LoggedRequest entry;
  entry.time = std::chrono::system_clock::now();
  entry.raw.assign(frame.begin(), frame.end());
  entry.request = DecodeRequest(frame);
  entry.line = line;
  entry.link = link;

  Exchange ex;
  std::optional<Fault> unplugged = faults_.Take(frame, /*unplugged_only=*/true);
  if (!unplugged && faults_.Unplugged()) unplugged = Fault{FaultKind::kUnplugged, 0};
  if (unplugged) {
    entry.fault = Describe(*unplugged);
    entry.note = "line unplugged: never reached the instrument";
  } else if (std::string why; !instrument_.Hears(frame, line, &why)) {
    entry.note = why;
  } else {
    const std::optional<Fault> fault = faults_.Take(frame);
    Outcome out;
    if (fault && fault->kind == FaultKind::kException) {
      // Refused before it is carried out: the instrument stays as it was.
      out.heard = true;
      if (frame[0] != 0) out.reply = MakeException(frame[0], frame[1], static_cast<uint8_t>(fault->param));
      out.note = "refused by the injected fault";
      const LinkSettings active = instrument_.ActiveLink();
      out.reply_line = LineOf(active);
      out.bits_per_char = BitsPerChar(active.format_code);
    } else {
      out = instrument_.Handle(frame, line);
    }
    if (fault) {
      entry.fault = Describe(*fault);
      if (fault->kind != FaultKind::kException) ApplyFault(*fault, out.reply, ex.timing);
    }
    entry.heard = out.heard;
    entry.acted = out.acted;
    entry.note = out.note;
    ex.reply = std::move(out.reply);
    if (ex.reply) {
      const double seconds = static_cast<double>((frame.size() + ex.reply->size()) * out.bits_per_char) / out.reply_line.baud;
      ex.wire_time = std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
    }
  }
  entry.answered = ex.reply.has_value();
  if (ex.reply) entry.reply = *ex.reply;
  if (printer_) printer_(Describe(entry));
  log_.Add(std::move(entry));
  return ex;
}

}  // namespace sim
