// A bare termios client of a serial device, independent of the platform's serial layer.
#include "raw_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9m_test {

namespace {
// Maps a numeric baud rate onto its termios speed constant. Only the five listed rates are
// accepted; any other, such as 4800, throws before the port settings are changed.
speed_t SpeedOf(long baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: throw std::runtime_error("unsupported baud rate " + std::to_string(baud));
  }
}
}  // namespace

RawLine::RawLine(const std::string& device, sim::LineSettings line) {
  // O_NONBLOCK keeps open from waiting on modem lines, and afterwards makes write and read return
  // EAGAIN rather than block; Send and Receive cover that with poll.
  fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(device + ": " + std::strerror(errno));
  Configure(line);
}

RawLine::~RawLine() {
  if (fd_ >= 0) close(fd_);
}

void RawLine::Configure(const sim::LineSettings& line) {
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
  // cfmakeraw first turns off echo, line editing and byte translation. The speed, CLOCAL|CREAD and
  // stop-bit flags are then laid over that raw state, so this call must come first.
  cfmakeraw(&tio);
  cfsetispeed(&tio, SpeedOf(line.baud));
  cfsetospeed(&tio, SpeedOf(line.baud));
  tio.c_cflag |= CLOCAL | CREAD;
  // Two stop bits only when exactly 2 is asked; any other value gives one.
  if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
  else tio.c_cflag &= ~CSTOPB;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
}

void RawLine::Send(const sim::Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    // A short write advances `done` and loops. EAGAIN or EINTR waits up to 100 ms for room, then
    // tries again. Any other error throws.
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    }
  }
}

sim::Bytes RawLine::Receive(size_t count, std::chrono::milliseconds timeout) {
  sim::Bytes out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.size() < count) {
    // The time left is worked out again on each pass from one fixed deadline, so several partial
    // reads cannot stretch the total wait past `timeout`. A poll time-out or error just loops back
    // to this check.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t buf[256];
    // Asks for no more than is still wanted, at most 256 bytes at once, so bytes beyond `count`
    // stay queued for a later call.
    const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
    if (n > 0) out.insert(out.end(), buf, buf + n);
  }
  return out;
}

sim::Bytes RawLine::Transact(const sim::Bytes& request, size_t awaited, std::chrono::milliseconds timeout) {
  // TCIFLUSH drops input that came in but was not read, so stale bytes from an earlier exchange
  // are not taken as this reply.
  tcflush(fd_, TCIFLUSH);
  Send(request);
  return Receive(awaited, timeout);
}

}  // namespace kt9m_test
