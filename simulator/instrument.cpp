// The instrument's behaviour: register map, link settings, scan and initialize commands, live
// values, answered for one request frame at a time.
#include "instrument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace sim {

namespace {
// Keeps the byte count, two per register, within the one byte MakeReadReply writes: 125 gives 250.
constexpr int kMaxReadCount = 125;

// Two's complement reading: 0xFFFF is -1.
int16_t AsSigned(uint16_t v) { return static_cast<int16_t>(v); }

std::string HexWord(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// Marks the request heard but not acted on.
Outcome Refuse(const Request& r, uint8_t code, std::string why) {
  Outcome o;
  o.heard = true;
  o.reply = MakeException(r.id, r.function, code);
  o.note = "exception " + std::to_string(code) + ": " + std::move(why);
  return o;
}
}  // namespace

Instrument::Instrument(Config config) : config_(std::move(config)) {
  const auto map = RegisterMap();
  for (size_t i = 0; i < map.size(); ++i)
    for (uint16_t n = 0; n < map[i].count; ++n) slots_[map[i].first + n * map[i].stride].run = static_cast<int>(i);
  const auto start = std::chrono::steady_clock::now();
  // Seconds since construction, the time base of the live values until SetClock replaces it.
  clock_ = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  ResetLocked();
  // The constructor's own reset is not counted.
  resets_ = 0;
}

void Instrument::ResetLocked() {
  const auto map = RegisterMap();
  for (const auto& run : map)
    for (uint16_t n = 0; n < run.count; ++n) values_[run.first + n * run.stride] = run.default_value;
  // A reset brings the link settings back to the configured ones, not to those last written over
  // Modbus.
  values_[reg::kDeviceId] = static_cast<uint16_t>(config_.link.id);
  values_[reg::kBaudCode] = static_cast<uint16_t>(config_.link.baud_code);
  values_[reg::kFormatCode] = static_cast<uint16_t>(config_.link.format_code);
  // A restart leaves the scan's service settings behind.
  service_ = false;
  ++resets_;
}

bool Instrument::ExistsLocked(uint16_t address) const {
  // Bounds are checked before slots_ is indexed; registers of firmware-5 runs are missing on older
  // firmware.
  if (address >= reg::kAddressSpace || slots_[address].run < 0) return false;
  const auto& run = RegisterMap()[slots_[address].run];
  return !run.needs_fw5 || config_.firmware >= 5;
}

LinkSettings Instrument::OwnLinkLocked() const {
  // Built from the registers, so a written ID, baud or format code is the own link at once.
  return {values_[reg::kDeviceId], values_[reg::kBaudCode], values_[reg::kFormatCode]};
}

LinkSettings Instrument::ActiveLinkLocked() const { return service_ ? kServiceLink : OwnLinkLocked(); }

// The moving value of a channel in engineering units: a slow sine around room temperature whose
// phase comes from the seed, so a run is reproducible for a given seed and clock.
double Instrument::PvPhysicalLocked(int channel) const {
  // Channel 0 moves between 20 and 24 units with a 300 s period; each channel is offset by 1.5 and
  // slowed by 60 s.
  const double t = clock_();
  const double base = 22.0 + 1.5 * channel;
  const double period = 300.0 + 60.0 * channel;
  const double phase = std::fmod(config_.seed * 0.6180339887 * (channel + 1), 1.0) * 2 * std::numbers::pi;
  return base + 2.0 * std::sin(2 * std::numbers::pi * t / period + phase);
}

int16_t Instrument::PvRawLocked(int channel) const {
  // Open and converter-error codes take precedence over a pinned value.
  if (config_.special[channel] == Special::kOpen) return kOpenCode;
  if (config_.special[channel] == Special::kAder) return kAderCode;
  if (pinned_[channel]) return *pinned_[channel];
  const int dp = values_[reg::kDecimalPoint1 + channel];
  // Decimal point 1 scales by 10, so 23.47 reads as 235; a value outside 1 to 3 scales by 1.
  const double scale = dp >= 1 && dp <= 3 ? std::pow(10.0, dp) : 1.0;
  // The offset register is added as a signed value in raw units.
  const long raw = std::lround(PvPhysicalLocked(channel) * scale) + AsSigned(values_[reg::kPvOffset1 + channel]);
  // Keep clear of the two codes that stand for an open input and a converter error.
  return static_cast<int16_t>(std::clamp<long>(raw, -32768, kAderCode - 1));
}

uint16_t Instrument::ReadLocked(uint16_t address) const {
  if (address >= reg::kPv1 && address < reg::kPv1 + kChannels) return static_cast<uint16_t>(PvRawLocked(address - reg::kPv1));
  if (address == reg::kAlarmStatus0 || address == reg::kAlarmStatus1) {
    // Alarm rule: a high alarm per channel in use, active while PV >= its set point (signed,
    // both in the channel's decimal-point units). Word 0: bit 0 any AL1, bit 1 any AL2. Word 1:
    // bits 0..4 AL1 of channels 1..5, bits 5..9 AL2 of channels 1..5.
    const int in_use = std::min<int>(values_[reg::kChannelCount], kChannels);
    uint16_t per_channel = 0;
    for (int ch = 0; ch < in_use; ++ch) {
      const int16_t pv = PvRawLocked(ch);
      if (pv >= AsSigned(values_[reg::kAl1SetPoint1 + ch])) per_channel |= static_cast<uint16_t>(1u << ch);
      if (pv >= AsSigned(values_[reg::kAl2SetPoint1 + ch])) per_channel |= static_cast<uint16_t>(1u << (ch + 5));
    }
    if (address == reg::kAlarmStatus1) return per_channel;
    // 0x1F holds the AL1 bits and 0x3E0 the AL2 bits: channel 1 at 250 with AL1 at 240 sets bit 0
    // of word 1, so word 0 reads 1.
    return static_cast<uint16_t>(((per_channel & 0x1F) ? 1 : 0) | ((per_channel & 0x3E0) ? 2 : 0));
  }
  if (address >= reg::kAdcCount0 && address < reg::kAdcCount0 + 2 * kChannels) {
    // Two converter counts per channel: AD 0 follows the input, AD 1 is the channel's reference.
    if (pinned_adc_[address - reg::kAdcCount0]) return *pinned_adc_[address - reg::kAdcCount0];
    const int ch = (address - reg::kAdcCount0) / 2;
    if ((address - reg::kAdcCount0) % 2 == 1) return static_cast<uint16_t>(16384 + ch);
    if (config_.special[ch] == Special::kOpen) return 0xFFFF;
    if (config_.special[ch] == Special::kAder) return 0;
    // 40 counts per unit above 8000: 22.0 reads 8880; capped below 0xFFFF, the open-input count.
    return static_cast<uint16_t>(std::clamp<long>(8000 + std::lround(PvPhysicalLocked(ch) * 40), 0, 0xFFFE));
  }
  // A base of 250 tenths reads 6000.
  if (address == reg::kTrRaw) return static_cast<uint16_t>(4000 + 8 * config_.tr_base_tenths);
  if (address == reg::kTrTemperature)
    return static_cast<uint16_t>(config_.tr_base_tenths + AsSigned(values_[reg::kTrOffset]));
  if (address == reg::kIdentification) return static_cast<uint16_t>((config_.hardware & 0xFF) << 8 | (config_.firmware & 0xFF));
  // Callers check ExistsLocked first, so the run index is valid; command registers always read 0.
  if (RegisterMap()[slots_[address].run].kind == kCommand) return 0;
  return values_[address];
}

bool Instrument::HearsLocked(std::span<const uint8_t> frame, const LineSettings& line, std::string* why) const {
  // CRC and length are checked before the address, so a garbled frame is never taken as addressed
  // to anyone.
  if (frame.size() < 4 || !CrcOk(frame)) {
    if (why) *why = "not a frame (bad CRC or too short)";
    return false;
  }
  const LinkSettings active = ActiveLinkLocked();
  // The request's line settings must match the active link, which may be the service link during a
  // scan.
  if (!LineMatches(line, LineOf(active), why)) return false;
  if (frame[0] != 0 && frame[0] != active.id) {
    if (why) *why = "addressed to device " + std::to_string(frame[0]) + ", instrument is device " + std::to_string(active.id);
    return false;
  }
  return true;
}

// The reply line is fixed before the request is handled, so an entry or a link write is echoed at
// the settings in force when it arrived.
Outcome Instrument::Handle(std::span<const uint8_t> frame, const LineSettings& line) {
  std::lock_guard lock(mutex_);
  Outcome out;
  const LinkSettings active = ActiveLinkLocked();
  out.reply_line = LineOf(active);
  out.bits_per_char = BitsPerChar(active.format_code);
  if (!HearsLocked(frame, line, &out.note)) return out;

  const auto request = DecodeRequest(frame);
  const bool broadcast = frame[0] == 0;
  Outcome result;
  bool reset = false;
  // Frames of function 15 or 16, and other lengths, do not decode and are refused as illegal
  // functions.
  if (!request) {
    result = Refuse({frame[0], frame[1], 0, 0}, kIllegalFunction, "function code " + std::to_string(frame[1]) + " not supported");
  } else if (request->function == 3 || request->function == 4) {
    result = ReadRegisters(*request);
  } else if (request->function == 6) {
    result = WriteRegister(*request);
    // Only an accepted initialize write resets; a wrong key does not.
    reset = result.acted && request->address == reg::kInitialize;
  } else if (request->function == 5) {
    result = ScanCommand(*request);
  } else {
    result = Refuse(*request, kIllegalFunction, "function code " + std::to_string(request->function) + " not supported");
  }
  result.heard = true;
  result.reply_line = out.reply_line;
  result.bits_per_char = out.bits_per_char;
  if (reset) {
    // The echo is already built, so unless reset_without_reply is set the reply still goes out.
    ResetLocked();
    if (config_.reset_without_reply) {
      result.reply.reset();
      result.note += "; restarted without a reply";
    }
  }
  // A broadcast is carried out but never answered.
  if (broadcast) {
    result.reply.reset();
    result.note = "broadcast: " + result.note + " (no reply)";
  }
  return result;
}

Outcome Instrument::ReadRegisters(const Request& r) {
  // Count 0 or over 125 is an illegal value, checked before any address.
  if (r.value < 1 || r.value > kMaxReadCount) return Refuse(r, kIllegalValue, "count " + std::to_string(r.value) + " outside 1 to 125");
  std::vector<uint16_t> regs;
  // Summed in 32 bits so a read running past 0xFFFF is refused rather than wrapping to 0.
  for (uint32_t a = r.address; a < uint32_t{r.address} + r.value; ++a) {
    // One missing register refuses the whole read; no partial reply is built.
    if (a > 0xFFFF || !ExistsLocked(static_cast<uint16_t>(a))) return Refuse(r, kIllegalAddress, "no register " + HexWord(static_cast<uint16_t>(a)));
    regs.push_back(ReadLocked(static_cast<uint16_t>(a)));
  }
  Outcome o;
  o.acted = true;
  o.reply = MakeReadReply(r.id, r.function, regs);
  o.note = "read " + std::to_string(r.value) + " from " + HexWord(r.address);
  return o;
}

Outcome Instrument::WriteRegister(const Request& r) {
  if (!ExistsLocked(r.address)) return Refuse(r, kIllegalAddress, "no register " + HexWord(r.address));
  const auto& run = RegisterMap()[slots_[r.address].run];
  Outcome o;
  o.acted = true;
  // The echo is built first; any later refusal replaces it.
  o.reply = MakeRequest(r.id, r.function, r.address, r.value);  // the echo
  o.note = "wrote " + std::to_string(r.value) + " to " + HexWord(r.address);
  if (r.address >= reg::kPv1 && r.address < reg::kPv1 + kChannels) {
    // A remote set point input: the written value becomes the channel's PV.
    pinned_[r.address - reg::kPv1] = AsSigned(r.value);
    return o;
  }
  if (r.address == reg::kInitialize) {
    // With no key configured every initialize write is refused.
    if (!config_.initialize_key) return Refuse(r, kIllegalValue, "no initialize key configured");
    if (r.value != *config_.initialize_key) return Refuse(r, kIllegalValue, "wrong initialize key " + HexWord(r.value));
    o.note = "initialize: every parameter back to its default";
    return o;
  }
  if (run.kind != kStored) return Refuse(r, kIllegalAddress, HexWord(r.address) + " cannot be written");
  if (r.value < run.min || r.value > run.max) return Refuse(r, kIllegalValue, std::to_string(r.value) + " outside " + run.what + " range");
  // Firmware 4 and later cannot run at 115200 bit/s.
  if (r.address == reg::kBaudCode && r.value == 4 && config_.firmware >= 4)
    return Refuse(r, kIllegalValue, "115200 bit/s not supported by this firmware");
  // The first clamp set for this address may store a different value than written; the note then
  // shows it.
  values_[r.address] = Clamped(r.address, r.value);
  if (values_[r.address] != r.value) o.note += " (held as " + std::to_string(values_[r.address]) + ")";
  if (r.address >= reg::kDeviceId && r.address <= reg::kFormatCode)
    o.note += "; link settings now " + Describe(OwnLinkLocked()) + (service_ ? " (after the scan exit)" : "");
  return o;
}

Outcome Instrument::ScanCommand(const Request& r) {
  if (r.address != reg::kScanCommand) return Refuse(r, kIllegalAddress, "no coil " + HexWord(r.address));
  Outcome o;
  o.acted = true;
  o.reply = MakeRequest(r.id, r.function, r.address, r.value);
  // Entry is tested first, so if entry and exit share one value, entry wins.
  if (config_.scan_entry && r.value == *config_.scan_entry) {
    service_ = true;
    o.note = "scan entry: answering at the service settings " + Describe(kServiceLink);
  } else if (config_.scan_exit && r.value == *config_.scan_exit) {
    service_ = false;
    o.note = "scan exit: answering at " + Describe(OwnLinkLocked());
  } else {
    return Refuse(r, kIllegalValue, "scan command value " + HexWord(r.value) + " unknown");
  }
  return o;
}

bool Instrument::Hears(std::span<const uint8_t> frame, const LineSettings& line, std::string* why) const {
  std::lock_guard lock(mutex_);
  return HearsLocked(frame, line, why);
}

uint16_t Instrument::Read(uint16_t address) const {
  std::lock_guard lock(mutex_);
  // A missing register reads as 0 instead of throwing.
  return ExistsLocked(address) ? ReadLocked(address) : 0;
}

bool Instrument::Exists(uint16_t address) const {
  std::lock_guard lock(mutex_);
  return ExistsLocked(address);
}

void Instrument::Poke(uint16_t address, uint16_t value) {
  std::lock_guard lock(mutex_);
  // Any address below kAddressSpace, in the map or not, with no range check or clamp.
  if (address < reg::kAddressSpace) values_[address] = value;
}

void Instrument::Clamp(uint16_t address, int lo, int hi) {
  std::lock_guard lock(mutex_);
  // Clamped uses the first clamp for an address, so a later Clamp on the same address has no
  // effect.
  config_.clamps.push_back({address, lo, hi});
}

uint16_t Instrument::Clamped(uint16_t address, uint16_t value) const {
  for (const Config::Clamp& c : config_.clamps) {
    if (c.address != address) continue;
    // A negative lower bound reads the value as signed: 0xFFF6 with lo -20 gives -10.
    const int v = c.lo < 0 ? AsSigned(value) : value;
    return static_cast<uint16_t>(std::clamp(v, c.lo, c.hi));
  }
  return value;
}

void Instrument::PinPv(int channel, int16_t raw) {
  std::lock_guard lock(mutex_);
  // Channels are 1-based here and 0-based inside; out-of-range channels are ignored.
  if (channel >= 1 && channel <= kChannels) pinned_[channel - 1] = raw;
}

void Instrument::PinAdcCount(int index, uint16_t count) {
  std::lock_guard lock(mutex_);
  // Index 0-based over the two counts per channel.
  if (index >= 0 && index < 2 * kChannels) pinned_adc_[index] = count;
}

void Instrument::ReleasePv(int channel) {
  std::lock_guard lock(mutex_);
  if (channel >= 1 && channel <= kChannels) pinned_[channel - 1].reset();
}

void Instrument::SetSpecial(int channel, Special special) {
  std::lock_guard lock(mutex_);
  if (channel >= 1 && channel <= kChannels) config_.special[channel - 1] = special;
}

void Instrument::SetTrBase(int tenths) {
  std::lock_guard lock(mutex_);
  config_.tr_base_tenths = tenths;
}

void Instrument::SetClock(std::function<double()> seconds) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(seconds);
}

void Instrument::ResetToDefaults() {
  std::lock_guard lock(mutex_);
  // Counted in ResetCount like an initialize reset.
  ResetLocked();
}

LinkSettings Instrument::OwnLink() const {
  std::lock_guard lock(mutex_);
  return OwnLinkLocked();
}

LinkSettings Instrument::ActiveLink() const {
  std::lock_guard lock(mutex_);
  return ActiveLinkLocked();
}

bool Instrument::InService() const {
  std::lock_guard lock(mutex_);
  return service_;
}

int Instrument::ResetCount() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

Config Instrument::GetConfig() const {
  std::lock_guard lock(mutex_);
  return config_;
}

}  // namespace sim
