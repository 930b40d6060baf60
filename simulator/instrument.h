// The instrument's behaviour: register map, link settings, scan and initialize commands, live
// values. Pure logic: it takes a request frame and the line settings it came with and returns the
// reply (or none); no terminal involved, so tests can drive it directly.
//
// Live values: each PV is a slow sine (period 5 to 9 minutes, +-2 degrees around 22 to 28)
// whose phase comes from the seed, counted in the channel's decimal point plus its PV offset;
// a pinned PV (test hook or a write of the PV register, the RSP input) or OPEN/ADER overrides it.
// Alarm status 0x1005/0x1006: a high alarm per channel within the channel count, active while
// PV >= set point; word 0 bit 0 any AL1, bit 1 any AL2; word 1 bits 0..4 AL1 of channels 1..5,
// bits 5..9 AL2 of channels 1..5. ADC counts: AD 0 = 8000 + 40 x PV (0xFFFF when OPEN, 0 when
// ADER), AD 1 = 16384 + channel index; a pinned count (test hook) overrides either.
// Tr temperature = Tr base + Tr offset (tenths).
// The initialize command resets every stored register to its default and ends the scan's service
// settings (the firmware restarts); pinned PVs, OPEN/ADER and the Tr base are input conditions,
// not parameters, and stay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame.h"
#include "line.h"
#include "registers.h"

namespace sim {

// A channel's input condition that overrides its live value.
enum class Special { kNone, kOpen, kAder };
constexpr int16_t kOpenCode = 32767;
constexpr int16_t kAderCode = 32766;

// The service settings the instrument answers at between the scan entry and scan exit commands.
constexpr LinkSettings kServiceLink{1, 0, 0};

struct Config {
  int firmware = 5;       // low byte of 0x1F00
  int hardware = 0x61;    // high byte of 0x1F00; 0x61 is a KT9M
  LinkSettings link{};    // registers 30 to 32 at start and after an initialize
  // Command values the firmware expects; a command whose value is not configured is refused.
  std::optional<uint16_t> initialize_key;
  std::optional<uint16_t> scan_entry;
  std::optional<uint16_t> scan_exit;
  bool reset_without_reply = false;  // firmware that restarts at once on the initialize command
  uint32_t seed = 1;                 // picks the phases of the live PVs
  std::array<Special, kChannels> special{};
  int tr_base_tenths = 253;  // Tr before its offset, in tenths of a degree
  // Registers the firmware keeps within a range narrower than their own: a written value outside
  // it is answered as taken, and stored as the nearest end.
  struct Clamp {
    uint16_t address;
    int lo;  // as the register means it: a negative end reads the register as signed
    int hi;
  };
  std::vector<Clamp> clamps;
  // Milliseconds between the end of a request on the line and the start of the reply.
  int turnaround_ms = 0;
};

struct Outcome {
  bool heard = false;  // passed CRC, line settings and device ID
  bool acted = false;  // the request changed or read the instrument
  std::optional<Bytes> reply;
  std::string note;  // what was done, or why nothing was
  LineSettings reply_line;  // settings the reply goes out with (for pacing)
  int bits_per_char = 10;
};

class Instrument {
 public:
  explicit Instrument(Config config = {});

  // One received frame. Link settings and the initialize command take effect once this returns:
  // the reply itself still goes out under the old settings.
  Outcome Handle(std::span<const uint8_t> frame, const LineSettings& line);
  // Whether a frame would be heard (CRC, line settings, device ID or broadcast); `why` when not.
  bool Hears(std::span<const uint8_t> frame, const LineSettings& line, std::string* why) const;

  // Test hooks; all thread-safe.
  uint16_t Read(uint16_t address) const;  // the register as a read would give it now
  bool Exists(uint16_t address) const;
  void Poke(uint16_t address, uint16_t value);  // stores without any check or side effect
  void PinPv(int channel, int16_t raw);         // channel 1 to 5 holds this raw PV
  void ReleasePv(int channel);                  // back to the moving value
  void PinAdcCount(int index, uint16_t count);  // ADC count 0..9 (0x1800 + index) holds this
  void SetSpecial(int channel, Special special);
  void SetTrBase(int tenths);
  void SetClock(std::function<double()> seconds);  // time base of the live values
  // From now on a write to address stores its value held within lo..hi (see Config::clamps).
  void Clamp(uint16_t address, int lo, int hi);
  void ResetToDefaults();
  LinkSettings OwnLink() const;     // registers 30 to 32
  LinkSettings ActiveLink() const;  // the service settings while scanning, else OwnLink()
  bool InService() const;
  int ResetCount() const;
  Config GetConfig() const;

 private:
  struct Slot {
    int run = -1;  // index into RegisterMap(), -1 when the address does not exist
  };
  bool ExistsLocked(uint16_t address) const;
  uint16_t ReadLocked(uint16_t address) const;
  int16_t PvRawLocked(int channel) const;
  double PvPhysicalLocked(int channel) const;
  LinkSettings OwnLinkLocked() const;
  LinkSettings ActiveLinkLocked() const;
  bool HearsLocked(std::span<const uint8_t> frame, const LineSettings& line, std::string* why) const;
  void ResetLocked();
  uint16_t Clamped(uint16_t address, uint16_t value) const;
  Outcome ReadRegisters(const Request& r);
  Outcome WriteRegister(const Request& r);
  Outcome ScanCommand(const Request& r);

  mutable std::mutex mutex_;
  Config config_;
  std::array<Slot, reg::kAddressSpace> slots_{};
  std::array<uint16_t, reg::kAddressSpace> values_{};
  std::array<std::optional<int16_t>, kChannels> pinned_{};
  std::array<std::optional<uint16_t>, 2 * kChannels> pinned_adc_{};
  std::function<double()> clock_;
  bool service_ = false;
  int resets_ = 0;
};

}  // namespace sim
