// A test-open: whether a port opens, leaving the device's line settings as another program set them.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "rs232.h"

namespace {

// A terminal keeps its line settings after the last close, so opening one to see whether it opens
// would leave it in raw 9600 mode: a console, a modem or another program's line would then
// misbehave until reconfigured.
std::optional<termios> SavedLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios line{};
  const bool read = tcgetattr(fd, &line) == 0;
  close(fd);
  if (!read) return std::nullopt;
  return line;
}

void RestoreLine(const std::string& path, const termios& line) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  tcsetattr(fd, TCSANOW, &line);
  close(fd);
}

}  // namespace

int TestOpenCom(int port, const char* deviceName) {
  const std::string path = rs232::DevicePathForPort(port);
  // Read before the open takes the device; unreadable (absent, refused, held) means the open
  // below fails too and changes nothing.
  // A network port has no line of its own here: its test-open is a connect.
  const bool device = !path.empty() && path.find("://") == std::string::npos;
  const std::optional<termios> before = device ? SavedLine(path) : std::nullopt;
  const int status = OpenCom(port, deviceName);
  if (status < 0) return status;
  CloseCom(port);
  if (before) RestoreLine(path, *before);
  return status;
}
