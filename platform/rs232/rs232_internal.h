// Pieces of the serial layer shared between its files: the port map and the termios line set-up.
#pragma once

#include <string>
#include <string_view>

namespace rs232::detail {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 256;

// The outcome of a step that can fail: a ComStatus and, when negative, the reason for the user.
struct Outcome {
  int status = 0;
  std::string reason;
  bool ok() const { return status >= 0; }
};

// Parses one line of Com_Map.txt; returns the port number (0 for a comment, a blank or a bad
// line) and fills `path`.
int ParseMapLine(std::string_view line, std::string& path);
// When port n has no map entry and its usual device (/dev/ttyUSB0 for COM33) is in the map under
// another number: that number, and the usual path in `path`. 0 otherwise.
int MapNumberOfUsualDevice(int port, std::string* path);
// Why Com_Map.txt was not used at the last look-up (not a regular file, unreadable); empty when
// it was read or is simply missing.
const std::string& MapFileProblem();

// Whether the open descriptor is the slave side of a pseudo-terminal.
bool IsPseudoTerminal(int fd);

// Applies raw 8-bit mode and the line settings to an open terminal and reads them back.
Outcome ConfigureLine(int fd, long baudRate, int parity, int dataBits, int stopBits);

// The reason an open of a device failed with errno `err`, as the user reads it after "Open COMn
// NG: ": "no such device", "permission denied (add the user ...)", "held by another process
// (ModemManager, pid 812)" when `holder` names the holder, else the system's text.
std::string OpenFailureReason(int err, const std::string& holder = {});

// errno as a reason, prefixed by what was being done.
std::string ErrnoReason(std::string_view what, int err);

}  // namespace rs232::detail
