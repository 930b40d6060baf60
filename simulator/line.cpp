// Serial line settings: the instrument's baud-rate and data-format codes and what a line carries.
#include "line.h"

namespace sim {

namespace {
// Indexed by the baud code of register 31's kind (0 to 4), so code 2 gives 38400; BaudOfCode
// guards the index.
constexpr long kBaudTable[kBaudCodes] = {9600, 19200, 38400, 57600, 115200};

struct Format {
  int stop_bits;
  Parity parity;
  char letter;
};
// Indexed by format code: codes 0 and 1 differ only in stop bits, and only codes 2 and 3 carry a
// parity bit.
constexpr Format kFormatTable[kFormatCodes] = {
    {1, Parity::kNone, 'N'}, {2, Parity::kNone, 'N'}, {1, Parity::kOdd, 'O'}, {1, Parity::kEven, 'E'}};

// '?' stands for an unknown parity, as a pseudo-terminal reports, so Describe can print "9600
// 8?1".
char ParityLetter(std::optional<Parity> p) {
  if (!p) return '?';
  switch (*p) {
    case Parity::kNone: return 'N';
    case Parity::kOdd: return 'O';
    case Parity::kEven: return 'E';
  }
  return '?';
}
}  // namespace

// A code outside the table gives 0, which Describe prints as "network" and LineMatches treats as a
// line that is always heard.
long BaudOfCode(int code) { return code >= 0 && code < kBaudCodes ? kBaudTable[code] : 0; }

// Out-of-range codes fall back to one stop bit and no parity, the 8N1 shape of code 0.
int StopBitsOfFormat(int format_code) {
  return format_code >= 0 && format_code < kFormatCodes ? kFormatTable[format_code].stop_bits : 1;
}

Parity ParityOfFormat(int format_code) {
  return format_code >= 0 && format_code < kFormatCodes ? kFormatTable[format_code].parity : Parity::kNone;
}

// Example: format 3 (8E1) is 1 + 8 + 1 + 1 = 11 bits, format 1 (8N2) also 11, and format 0 (8N1)
// 10.
int BitsPerChar(int format_code) {
  return 1 + 8 + (ParityOfFormat(format_code) == Parity::kNone ? 0 : 1) + StopBitsOfFormat(format_code);
}

LineSettings LineOf(const LinkSettings& link) {
  return {BaudOfCode(link.baud_code), StopBitsOfFormat(link.format_code), ParityOfFormat(link.format_code)};
}

std::string Describe(const LineSettings& line) {
  if (line.baud == 0) return "network";
  return std::to_string(line.baud) + " 8" + ParityLetter(line.parity) + std::to_string(line.stop_bits);
}

std::string Describe(const LinkSettings& link) {
  return "ID " + std::to_string(link.id) + ", " + Describe(LineOf(link));
}

// Parity counts only when both sides know it, so a pseudo-terminal request (parity nullopt) is
// heard whenever baud and stop bits agree.
bool LineMatches(const LineSettings& sent, const LineSettings& own, std::string* why) {
  if (sent.baud == 0) return true;
  const bool parity_differs = sent.parity && own.parity && *sent.parity != *own.parity;
  if (sent.baud == own.baud && sent.stop_bits == own.stop_bits && !parity_differs) return true;
  if (why) *why = "line is " + Describe(sent) + ", instrument listens at " + Describe(own);
  return false;
}

}  // namespace sim
