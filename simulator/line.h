// Serial line settings: the instrument's baud-rate and data-format codes and what a line carries.
#pragma once

#include <optional>
#include <string>

namespace sim {

enum class Parity { kNone, kOdd, kEven };

// What a request arrived with. A pseudo-terminal carries the baud rate and the stop bits but the
// kernel drops the parity bit, so parity is unknown there (std::nullopt) and is not compared.
// A network link carries none (baud 0): the serial side of a device server or a gateway is set
// up by whoever runs it, so its requests are heard at whatever the instrument listens with.
struct LineSettings {
  long baud = 9600;
  int stop_bits = 1;
  std::optional<Parity> parity;
};

// The instrument's own link settings (registers 30 to 32).
struct LinkSettings {
  int id = 1;
  int baud_code = 0;    // 0 9600, 1 19200, 2 38400, 3 57600, 4 115200
  int format_code = 0;  // 0 8N1, 1 8N2, 2 8O1, 3 8E1
};

constexpr int kBaudCodes = 5;
constexpr int kFormatCodes = 4;

// Baud rate of a code, 0 for a code outside 0 to 4.
long BaudOfCode(int code);
int StopBitsOfFormat(int format_code);
Parity ParityOfFormat(int format_code);
// Bits a character takes on the wire: start, 8 data, parity when any, stop bits.
int BitsPerChar(int format_code);
// The line settings the instrument listens with for these link settings.
LineSettings LineOf(const LinkSettings& link);
// What a request over a network link arrived with.
constexpr LineSettings kNetworkLine{0, 1, std::nullopt};

// "9600 8N1", "network" for a network link
std::string Describe(const LineSettings& line);
std::string Describe(const LinkSettings& link);

// Whether a request sent with `sent` is heard by an instrument listening with `own`; when not,
// `why` says what differs.
bool LineMatches(const LineSettings& sent, const LineSettings& own, std::string* why);

}  // namespace sim
