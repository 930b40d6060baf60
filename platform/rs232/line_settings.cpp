// The termios set-up of a serial line: raw 8-bit bytes at a fixed baud rate and frame format.
#include <sys/vfs.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "rs232.h"
#include "rs232_internal.h"
#include "transport.h"

namespace rs232::detail {
namespace {

struct BaudEntry {
  long rate;
  speed_t code;
};
// The rates the instrument offers (its baud-rate codes 0 to 4).
constexpr std::array<BaudEntry, 5> kBauds{{
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

struct SizeEntry {
  int bits;
  tcflag_t flag;
};
constexpr std::array<SizeEntry, 4> kSizes{{{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}}};

// The file system of /dev/pts (linux/magic.h).
constexpr decltype(statfs::f_type) kDevptsMagic = 0x1cd1;

}  // namespace

bool IsPseudoTerminal(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && fs.f_type == kDevptsMagic;
}

std::string ErrnoReason(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

Outcome CheckLineSettings(long baudRate, int parity, int dataBits, int stopBits) {
  const auto baud = std::find_if(kBauds.begin(), kBauds.end(), [&](const BaudEntry& e) { return e.rate == baudRate; });
  const auto size = std::find_if(kSizes.begin(), kSizes.end(), [&](const SizeEntry& e) { return e.bits == dataBits; });
  if (baud == kBauds.end()) return {COM_BAD_SETTING, "baud rate " + std::to_string(baudRate) + " not supported"};
  if (size == kSizes.end()) return {COM_BAD_SETTING, "data bits " + std::to_string(dataBits) + " not supported"};
  if (parity < PARITY_NONE || parity > PARITY_EVEN) return {COM_BAD_SETTING, "parity code " + std::to_string(parity) + " not supported"};
  if (stopBits != 1 && stopBits != 2) return {COM_BAD_SETTING, "stop bits " + std::to_string(stopBits) + " not supported"};
  return {};
}

// How the line is set up, flag by flag. A Modbus RTU frame is binary: every byte value 0x00 to
// 0xFF must pass untouched in both directions, and the end of a frame is found by counting bytes
// and by time, never by a character. So the terminal driver must do nothing to the bytes.
//
// c_cflag (control):
//   CLOCAL  ignore the modem lines: a three-wire adapter has no carrier detect, and without
//           CLOCAL an open or a read could wait for a carrier that never comes.
//   CREAD   enable the receiver; without it nothing is ever read.
//   CSIZE   the data bits: CS8 for the instrument (CS5 to CS7 exist for other devices).
//   CSTOPB  two stop bits when set, one when clear.
//   PARENB  generate a parity bit on output and check it on input; PARODD makes it odd,
//           clear PARODD makes it even.
//   CRTSCTS cleared: no hardware flow control; the instrument does not drive RTS/CTS and a
//           set flag would stall every write.
// c_iflag (input):
//   INPCK   check parity of received bytes (only with PARENB); a byte with a bad parity bit is
//           then passed as 0x00 (IGNPAR and PARMRK stay clear), so the CRC check of the reply
//           fails and the transaction reports it, instead of the byte silently passing.
//   IGNBRK, BRKINT, PARMRK, ISTRIP, INLCR, IGNCR, ICRNL cleared: no break handling, no
//           stripping of bit 7, no translation of carriage return and line feed: 0x0D and
//           0x0A are ordinary data bytes in a frame.
//   IXON, IXOFF, IXANY cleared: no software flow control; 0x11 and 0x13 are data too.
// c_oflag (output):
//   OPOST   cleared: no output processing (no line feed to CR LF).
// c_lflag (local):
//   ICANON  cleared: no line editing; bytes are available as they arrive.
//   ECHO, ECHOE, ECHONL cleared: the port must not send back what it receives.
//   ISIG, IEXTEN cleared: no signals or special characters (0x03 is not an interrupt).
// c_cc:
//   VMIN 0, VTIME 0: read() never waits by itself; ComRd waits with poll() and its own
//           deadline, so the time-out is exact and a read never busy-waits.
// The speed is set for both directions; a serial port cannot run them apart.
//
// A pseudo-terminal (the simulator's line) carries the speed and the stop bits but always holds
// 8 bits without parity: the kernel clears PARENB and the size on every change, and refuses a
// change that asks for nothing else ("Invalid argument"). So whether an 8E1 open worked would
// depend on what the line held before. There the parity and the size are not asked for at all:
// every open of a pseudo-terminal succeeds or fails alike, and the parity is only remembered.
Outcome ConfigureLine(int fd, long baudRate, int parity, int dataBits, int stopBits) {
  const BaudEntry* baud = nullptr;
  for (const BaudEntry& entry : kBauds) {
    if (entry.rate == baudRate) baud = &entry;
  }
  const SizeEntry* size = nullptr;
  for (const SizeEntry& entry : kSizes) {
    if (entry.bits == dataBits) size = &entry;
  }
  if (Outcome checked = CheckLineSettings(baudRate, parity, dataBits, stopBits); !checked.ok()) return checked;

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return {COM_OPEN_FAILED, ErrnoReason("reading the line settings", errno)};
  const bool carriesParity = !IsPseudoTerminal(fd);
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | (carriesParity ? size->flag : CS8);
  if (stopBits == 2) tio.c_cflag |= CSTOPB;
  if (carriesParity && parity != PARITY_NONE) tio.c_cflag |= PARENB;
  if (carriesParity && parity == PARITY_ODD) tio.c_cflag |= PARODD;
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
  if (carriesParity && parity != PARITY_NONE) tio.c_iflag |= INPCK;
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, baud->code) != 0 || cfsetospeed(&tio, baud->code) != 0) {
    return {COM_BAD_SETTING, ErrnoReason("setting the baud rate", errno)};
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return {COM_BAD_SETTING, ErrnoReason("applying the line settings", errno)};

  // tcsetattr succeeds when any one setting was taken, so read back what the driver holds.
  // Parity and the data size are not compared: a pseudo-terminal always reports 8 bits without
  // parity, and a driver that cannot do a parity mode refuses it in tcsetattr already.
  termios back{};
  if (tcgetattr(fd, &back) != 0) return {COM_OPEN_FAILED, ErrnoReason("reading back the line settings", errno)};
  if (cfgetospeed(&back) != baud->code) return {COM_BAD_SETTING, "the device did not take " + std::to_string(baudRate) + " bit/s"};
  if ((back.c_cflag & CSTOPB) != (tio.c_cflag & CSTOPB)) {
    return {COM_BAD_SETTING, "the device did not take " + std::to_string(stopBits) + " stop bits"};
  }
  return {};
}

}  // namespace rs232::detail
