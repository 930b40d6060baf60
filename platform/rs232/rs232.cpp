// Serial ports by number: the open-port table, exclusive opening and time-bounded reads and writes.
#include "rs232.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "rs232_internal.h"

namespace rs232 {
namespace {

using detail::Outcome;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 10.0;

// Numbers every open of this process, so what was learnt about one opening of a port (an
// echoing line) is not carried over to the next.
std::atomic<unsigned long> gOpenings{0};

// One open port. Owns the descriptor: the exclusive mark and the lock go with it.
class Port {
 public:
  Port(int fd, std::string path) : fd_(fd), path_(std::move(path)), opening_(++gOpenings) {}
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() {
    // The exclusive mark lives on the terminal, not on our descriptor: a pseudo-terminal or a
    // port that another program still holds would keep refusing opens without this.
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also releases the flock
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  double timeout() const { return timeout_; }
  void setTimeout(double seconds) { timeout_ = seconds; }
  double charSeconds() const { return charSeconds_; }
  unsigned long opening() const { return opening_; }
  Link link() const { return link_; }
  void setLine(long baudRate, int bitsPerChar) { charSeconds_ = static_cast<double>(bitsPerChar) / static_cast<double>(baudRate); }

 private:
  int fd_;
  std::string path_;
  unsigned long opening_;
  Link link_ = Link::Device;
  double timeout_ = kDefaultTimeoutSeconds;
  double charSeconds_ = 0.0;
};

// The run-time style API names ports by number, so the open ports live in one table.
class PortTable {
 public:
  static PortTable& instance() {
    static PortTable table;
    return table;
  }
  std::shared_ptr<Port> get(int port) {
    std::lock_guard lock(mutex_);
    return ports_[port];
  }
  std::shared_ptr<Port> take(int port) {
    std::lock_guard lock(mutex_);
    return std::move(ports_[port]);
  }
  void put(int port, std::shared_ptr<Port> p) {
    std::lock_guard lock(mutex_);
    ports_[port] = std::move(p);
  }
  // Which number of this process holds a device path, 0 when none.
  int holderOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (int n = detail::kFirstPort; n <= detail::kLastPort; ++n) {
      if (ports_[n] && ports_[n]->path() == path) return n;
    }
    return 0;
  }
  void setSettings(int port, ComSettings settings) {
    std::lock_guard lock(mutex_);
    settings_[port] = std::move(settings);
  }
  void setTimeout(int port, double seconds) {
    std::lock_guard lock(mutex_);
    settings_[port].timeoutSeconds = seconds;
  }
  std::optional<ComSettings> settings(int port) {
    std::lock_guard lock(mutex_);
    if (settings_[port].path.empty()) return std::nullopt;
    return settings_[port];
  }
  void setReason(int port, std::string reason) {
    std::lock_guard lock(mutex_);
    reasons_[port] = std::move(reason);
  }
  std::string reason(int port) {
    std::lock_guard lock(mutex_);
    return reasons_[port];
  }

 private:
  std::mutex mutex_;
  std::array<std::shared_ptr<Port>, detail::kLastPort + 1> ports_;
  std::array<std::string, detail::kLastPort + 1> reasons_;
  std::array<ComSettings, detail::kLastPort + 1> settings_;  // path empty: never opened
};

bool ValidNumber(int port) { return port >= detail::kFirstPort && port <= detail::kLastPort; }

// The tests' parity side channel: device path to the parity of its last open.
struct ParityRecord {
  std::mutex mutex;
  bool on = false;
  std::map<std::string, int> parity;
};
ParityRecord& Parities() {
  static ParityRecord record;
  return record;
}

// Records the outcome as the port's last failure (or clears it) and returns the status.
int Report(int port, const Outcome& outcome) {
  if (ValidNumber(port)) PortTable::instance().setReason(port, outcome.ok() ? std::string() : outcome.reason);
  return outcome.status;
}

// A device refused as busy that no process of this user has open: on a pseudo-terminal the
// exclusive mark outlives the program that set it when that program ended without clearing it
// (killed), because the master side keeps the terminal alive.
Outcome BusyFailure(const std::string& path) {
  const DeviceUsers users = FindDeviceUsers(path);
  if (users.holder.empty() && !users.farEnd.empty()) {
    return {COM_IN_USE, "marked exclusive, though no program of yours has it open: a program that used it ended "
                        "without releasing it; restart " + users.farEnd + ", which serves this pseudo-terminal"};
  }
  return {COM_IN_USE, detail::OpenFailureReason(EBUSY, users.holder)};
}

Outcome OpenFailure(const std::string& path, int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return {COM_NO_DEVICE, detail::OpenFailureReason(err)};
    case EBUSY:
      return BusyFailure(path);
    default:
      return {COM_OPEN_FAILED, detail::OpenFailureReason(err)};
  }
}

// Opens the device exclusively. A port is a single conversation: two programs talking to the
// instrument at once would take each other's replies.
Outcome OpenDevice(const std::string& path, int& fdOut) {
  // O_NONBLOCK: an open must not wait for a carrier, and reads and writes wait in poll().
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(path, errno);
  auto fail = [fd](Outcome outcome) {
    close(fd);
    return outcome;
  };
  if (!isatty(fd)) return fail({COM_OPEN_FAILED, path + ": not a serial device"});
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail({COM_IN_USE, detail::OpenFailureReason(EWOULDBLOCK, DeviceHolder(path))});
    return fail({COM_OPEN_FAILED, detail::ErrnoReason(path + ": locking", errno)});
  }
  // TIOCEXCL also keeps out programs that do not use flock (terminal programs, modem managers).
  if (ioctl(fd, TIOCEXCL) != 0) return fail({COM_OPEN_FAILED, detail::ErrnoReason(path + ": exclusive mode", errno)});
  fdOut = fd;
  return {};
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits until the descriptor is ready for `events` or the deadline passes: 1 ready, 0 time-out,
// -1 error (errno set). A line that hung up (an adapter pulled out) is an error: its reads would
// return nothing at once, and waiting on them would spin until the time-out.
int WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, RemainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    if ((p.revents & events) != 0) return 1;
    errno = (p.revents & POLLNVAL) != 0 ? EBADF : EIO;
    return -1;
  }
}

Outcome ValidatePort(int port, std::shared_ptr<Port>& out) {
  if (!ValidNumber(port)) return {COM_BAD_PORT_NUMBER, "port number " + std::to_string(port) + " is not 1 to 256"};
  out = PortTable::instance().get(port);
  if (!out) return {COM_NOT_OPEN, "COM" + std::to_string(port) + " is not open"};
  return {};
}

// Opens `path` as port n with the line settings and time-out given, and keeps them for ReopenCom.
// A port map that could not be read explains why a mapped port ended up on the wrong device.
Outcome WithMapProblem(Outcome outcome) {
  const std::string& mapProblem = detail::MapFileProblem();
  if (!mapProblem.empty()) outcome.reason += " (" + mapProblem + ", so its entries were not used)";
  return outcome;
}

// Why number n names no device: the map gives its usual device another number, or nothing names it.
Outcome NoDevicePath(int port) {
  const std::string name = "COM" + std::to_string(port);
  std::string usual;
  if (const int mapped = detail::MapNumberOfUsualDevice(port, &usual); mapped != 0) {
    const std::string other = "COM" + std::to_string(mapped);
    return {COM_NO_DEVICE, "no such device: " + usual + " is " + other + " in Com_Map.txt (use " + other + ")"};
  }
  return WithMapProblem({COM_NO_DEVICE, "no such device (add a line \"" + name + " /dev/...\" to Com_Map.txt)"});
}

int OpenPath(int port, const ComSettings& line) {
  const std::string& path = line.path;
  if (const int holder = PortTable::instance().holderOf(path); holder != 0) {
    return Report(port, {COM_IN_USE, "held by this program as COM" + std::to_string(holder)});
  }
  // A program that holds the device without a lock (a terminal program, a modem manager) is
  // neither kept out by the lock nor by the exclusive mark it never set; our set-up would reset
  // its line and flush its input. Such a port is left alone, before anything touches it.
  if (const std::string other = DeviceHolder(path); !other.empty()) {
    return Report(port, {COM_IN_USE, detail::OpenFailureReason(EBUSY, other)});
  }
  int fd = -1;
  if (Outcome opened = OpenDevice(path, fd); !opened.ok()) return Report(port, WithMapProblem(opened));
  auto held = std::make_shared<Port>(fd, path);
  if (Outcome set = detail::ConfigureLine(fd, line.baudRate, line.parity, line.dataBits, line.stopBits); !set.ok()) {
    set.reason = path + ": " + set.reason;
    return Report(port, set);
  }
  tcflush(fd, TCIOFLUSH);  // nothing received under the old settings belongs to the new line
  {
    ParityRecord& record = Parities();
    std::lock_guard lock(record.mutex);
    if (record.on) record.parity[path] = line.parity;
  }
  held->setTimeout(line.timeoutSeconds);
  held->setLine(line.baudRate, 1 + line.dataBits + (line.parity == PARITY_NONE ? 0 : 1) + line.stopBits);
  PortTable::instance().put(port, std::move(held));
  PortTable::instance().setSettings(port, line);
  return Report(port, {});
}

}  // namespace

bool IsOpen(int port) { return ValidNumber(port) && PortTable::instance().get(port) != nullptr; }

bool LastComSettings(int port, ComSettings* settings) {
  if (!ValidNumber(port) || settings == nullptr) return false;
  auto kept = PortTable::instance().settings(port);
  if (!kept) return false;
  *settings = *kept;
  return true;
}

}  // namespace rs232

using rs232::PortTable;

int OpenComConfig(int port, const char* /*deviceName*/, long baudRate, int parity, int dataBits, int stopBits,
                  int /*inputQueueSize*/, int /*outputQueueSize*/) {
  if (!rs232::ValidNumber(port)) {
    return rs232::Report(port, {COM_BAD_PORT_NUMBER, "port number " + std::to_string(port) + " is not 1 to 256"});
  }
  // Reopening a number is how callers change its settings: the old descriptor goes first, so
  // the device is free for the new one.
  PortTable::instance().take(port).reset();
  const std::string path = rs232::DevicePathForPort(port);
  if (path.empty()) return rs232::Report(port, rs232::NoDevicePath(port));
  return rs232::OpenPath(port, {path, baudRate, parity, dataBits, stopBits, rs232::kDefaultTimeoutSeconds});
}

int ReopenCom(int port) {
  rs232::ComSettings line;
  if (!rs232::LastComSettings(port, &line)) {
    return rs232::Report(port, {COM_NOT_OPEN, "COM" + std::to_string(port) + " was never opened"});
  }
  // The dead descriptor goes first: it holds the lock and the exclusive mark of the old device.
  PortTable::instance().take(port).reset();
  // The number is looked up again: a device that came back under another path (a simulator
  // restarted on a new pseudo-terminal, an adapter on another USB socket) is found through the
  // map's new line or the usual numbering.
  line.path = rs232::DevicePathForPort(port);
  if (line.path.empty()) return rs232::Report(port, rs232::NoDevicePath(port));
  return rs232::OpenPath(port, line);
}

int OpenCom(int port, const char* deviceName) {
  return OpenComConfig(port, deviceName, 9600, PARITY_NONE, 8, 1, 0, 0);
}

int CloseCom(int port) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  PortTable::instance().take(port).reset();
  return rs232::Report(port, {});
}

int SetComTime(int port, double timeoutSeconds) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  if (!(timeoutSeconds >= 0.0) || !std::isfinite(timeoutSeconds)) {
    return rs232::Report(port, {COM_BAD_SETTING, "time-out " + std::to_string(timeoutSeconds) + " s not supported"});
  }
  p->setTimeout(timeoutSeconds);
  PortTable::instance().setTimeout(port, timeoutSeconds);
  return rs232::Report(port, {});
}

namespace {
int Flush(int port, int queue, const char* what) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  if (tcflush(p->fd(), queue) != 0) return rs232::Report(port, {COM_IO_ERROR, rs232::detail::ErrnoReason(what, errno)});
  return rs232::Report(port, {});
}
}  // namespace

int FlushInQ(int port) { return Flush(port, TCIFLUSH, "flushing the input queue"); }
int FlushOutQ(int port) { return Flush(port, TCOFLUSH, "flushing the output queue"); }

int ComWrt(int port, const char* buffer, int count) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  if (count < 0 || (count > 0 && buffer == nullptr)) return rs232::Report(port, {COM_BAD_ARGUMENT, "bad write buffer or count"});
  const auto deadline = rs232::DeadlineAfter(p->timeout());
  int done = 0;
  while (done < count) {
    const ssize_t n = write(p->fd(), buffer + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return rs232::Report(port, {COM_IO_ERROR, rs232::detail::ErrnoReason("writing", errno)});
    const int ready = rs232::WaitReady(p->fd(), POLLOUT, deadline);
    if (ready < 0) return rs232::Report(port, {COM_IO_ERROR, rs232::detail::ErrnoReason("waiting to write", errno)});
    if (ready == 0) {
      // What went out stays out; the caller learns how much from the count.
      const std::string why = "write time-out after " + std::to_string(done) + " of " + std::to_string(count) + " bytes";
      if (done == 0) return rs232::Report(port, {COM_TIMEOUT, why});
      rs232::Report(port, {COM_TIMEOUT, why});
      return done;
    }
  }
  return rs232::Report(port, {done, {}});
}

namespace rs232 {
namespace {

// One read() step: the bytes it gave, 0 for none yet, -1 with errno on failure. Readable (poll
// said so) but nothing to read is the end of the line: it hung up, an adapter was pulled out.
int ReadSome(int fd, char* at, int want, bool pollSaidReady) {
  for (;;) {
    const ssize_t n = read(fd, at, static_cast<size_t>(want));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return -1;
    if (pollSaidReady) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
}

// Bytes already read are the caller's; the error is kept as the reason.
int ReadFailed(int port, int got, const char* what) {
  const int status = Report(port, {COM_IO_ERROR, detail::ErrnoReason(what, errno)});
  return got > 0 ? got : status;
}

}  // namespace
}  // namespace rs232

int ComRd(int port, char* buffer, int count) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  if (count < 0 || (count > 0 && buffer == nullptr)) return rs232::Report(port, {COM_BAD_ARGUMENT, "bad read buffer or count"});
  const auto deadline = rs232::DeadlineAfter(p->timeout());
  int got = 0;
  bool pollSaidReady = false;
  while (got < count) {
    const int n = rs232::ReadSome(p->fd(), buffer + got, count - got, pollSaidReady);
    if (n < 0) return rs232::ReadFailed(port, got, "reading");
    pollSaidReady = false;
    if (n > 0) {
      got += n;
      continue;
    }
    const int ready = rs232::WaitReady(p->fd(), POLLIN, deadline);
    if (ready < 0) return rs232::ReadFailed(port, got, "waiting to read");
    if (ready == 0) break;
    pollSaidReady = true;
  }
  // A short read is the caller's time-out, not an error; the reason says what was missing.
  if (got < count) {
    rs232::Report(port, {COM_TIMEOUT, "read time-out: " + std::to_string(got) + " of " + std::to_string(count) + " bytes"});
  } else {
    rs232::Report(port, {});
  }
  return got;
}

int rs232::ReadAvailable(int port, char* buffer, int count, std::chrono::steady_clock::time_point deadline) {
  std::shared_ptr<Port> p;
  if (auto v = ValidatePort(port, p); !v.ok()) return Report(port, v);
  if (count < 0 || (count > 0 && buffer == nullptr)) return Report(port, {COM_BAD_ARGUMENT, "bad read buffer or count"});
  if (count == 0) return Report(port, {});
  bool pollSaidReady = false;
  for (;;) {
    const int n = ReadSome(p->fd(), buffer, count, pollSaidReady);
    if (n < 0) return ReadFailed(port, 0, "reading");
    if (n > 0) return Report(port, {n, {}});
    const int ready = WaitReady(p->fd(), POLLIN, deadline);
    if (ready < 0) return ReadFailed(port, 0, "waiting to read");
    if (ready == 0) {
      Report(port, {COM_TIMEOUT, "read time-out: no byte by the deadline"});
      return 0;
    }
    pollSaidReady = true;
  }
}

rs232::Link rs232::OpenLink(int port) {
  std::shared_ptr<Port> p;
  return ValidatePort(port, p).ok() ? p->link() : Link::Device;
}

double rs232::ReadTimeout(int port) {
  std::shared_ptr<Port> p;
  return ValidatePort(port, p).ok() ? p->timeout() : 0.0;
}

unsigned long rs232::Opening(int port) {
  std::shared_ptr<Port> p;
  return ValidatePort(port, p).ok() ? p->opening() : 0;
}

double rs232::CharSeconds(int port) {
  std::shared_ptr<Port> p;
  return ValidatePort(port, p).ok() ? p->charSeconds() : 0.0;
}

void rs232::testing::RecordLineParity(bool on) {
  ParityRecord& record = Parities();
  std::lock_guard lock(record.mutex);
  record.on = on;
  record.parity.clear();
}

int rs232::testing::LineParity(const std::string& path) {
  ParityRecord& record = Parities();
  std::lock_guard lock(record.mutex);
  const auto it = record.parity.find(path);
  return it == record.parity.end() ? -1 : it->second;
}

std::string GetComErrorText(int port) { return rs232::ValidNumber(port) ? PortTable::instance().reason(port) : std::string(); }

const char* GetComStatusText(int status) {
  struct Text {
    int status;
    const char* text;
  };
  static constexpr std::array<Text, 10> kTexts{{
      {COM_OK, "no error"},
      {COM_BAD_PORT_NUMBER, "port number not 1 to 256"},
      {COM_NO_DEVICE, "no device for the port"},
      {COM_OPEN_FAILED, "the port cannot be opened"},
      {COM_IN_USE, "the port is in use"},
      {COM_BAD_SETTING, "setting not supported"},
      {COM_NOT_OPEN, "the port is not open"},
      {COM_IO_ERROR, "input/output error"},
      {COM_TIMEOUT, "time-out"},
      {COM_BAD_ARGUMENT, "bad buffer or count"},
  }};
  for (const Text& t : kTexts) {
    if (t.status == status) return t.text;
  }
  return status >= 0 ? "no error" : "unknown error";
}

bool rs232::HungUp(int port) {
  std::shared_ptr<Port> p;
  if (!ValidatePort(port, p).ok()) return false;
  pollfd ask{p->fd(), 0, 0};
  // POLLHUP and POLLERR are reported whatever is asked for; waiting 0 ms only looks.
  while (poll(&ask, 1, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return (ask.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
