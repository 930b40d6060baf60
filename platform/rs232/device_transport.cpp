// A local serial device as a port's transport: non-blocking reads and writes on its descriptor,
// waits in poll(), the queues flushed by the terminal driver.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "transport.h"

namespace rs232::detail {
namespace {

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

class Device final : public Transport {
 public:
  explicit Device(int fd) : fd_(fd) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() override {
    // The exclusive mark lives on the terminal, not on our descriptor: a pseudo-terminal or a
    // port that another program still holds would keep refusing opens without this.
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also releases the flock
  }

  // Readable (poll said so) but nothing to read is the end of the line: it hung up, an adapter
  // was pulled out.
  int read(char* at, int want, bool pollSaidReady, std::string* why) override {
    for (;;) {
      const ssize_t n = ::read(fd_, at, static_cast<size_t>(want));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return Failed("reading", errno, why);
      if (pollSaidReady) return Failed("reading", EIO, why);
      return 0;
    }
  }

  int write(const char* data, int count, std::string* why) override {
    for (;;) {
      const ssize_t n = ::write(fd_, data, static_cast<size_t>(count));
      if (n >= 0) return static_cast<int>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return Failed("writing", errno, why);
    }
  }

  // A line that hung up (an adapter pulled out) is an error: its reads would return nothing at
  // once, and waiting on them would spin until the time-out.
  int wait(short events, Clock::time_point deadline, std::string* why) override {
    for (;;) {
      pollfd p{fd_, events, 0};
      const int r = poll(&p, 1, RemainingMs(deadline));
      if (r < 0 && errno == EINTR) continue;
      const char* what = events == POLLIN ? "waiting to read" : "waiting to write";
      if (r < 0) return Failed(what, errno, why);
      if (r == 0) return 0;
      if ((p.revents & events) != 0) return 1;
      return Failed(what, (p.revents & POLLNVAL) != 0 ? EBADF : EIO, why);
    }
  }

  Outcome flushIn() override { return Flush(TCIFLUSH, "flushing the input queue"); }
  Outcome flushOut() override { return Flush(TCOFLUSH, "flushing the output queue"); }

  bool hungUp() override {
    pollfd ask{fd_, 0, 0};
    // POLLHUP and POLLERR are reported whatever is asked for; waiting 0 ms only looks.
    while (poll(&ask, 1, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return (ask.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

 private:
  static int Failed(const char* what, int err, std::string* why) {
    *why = ErrnoReason(what, err);
    return -1;
  }
  Outcome Flush(int queue, const char* what) {
    if (tcflush(fd_, queue) != 0) return {COM_IO_ERROR, ErrnoReason(what, errno)};
    return {};
  }

  int fd_;
};

}  // namespace

std::unique_ptr<Transport> DeviceTransport(int fd) { return std::make_unique<Device>(fd); }

}  // namespace rs232::detail
