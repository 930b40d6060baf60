// Serial ports by number: the open-port table, exclusive opening and time-bounded reads and writes.
#include "rs232.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "transport.h"

namespace rs232 {
namespace {

using detail::Outcome;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 10.0;

// Numbers every open of this process, so what was learnt about one opening of a port (an
// echoing line) is not carried over to the next.
std::atomic<unsigned long> gOpenings{0};

// One open port. Owns its transport: for a device, the descriptor with its exclusive mark and
// lock; for a network link, the connection.
class Port {
 public:
  Port(std::unique_ptr<detail::Transport> io, std::string key, Link link)
      : io_(std::move(io)), key_(std::move(key)), opening_(++gOpenings), link_(link) {}
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  detail::Transport& io() { return *io_; }
  // What the port holds, so one device or server is never held under two numbers.
  const std::string& key() const { return key_; }
  double timeout() const { return timeout_; }
  void setTimeout(double seconds) { timeout_ = seconds; }
  double charSeconds() const { return charSeconds_; }
  unsigned long opening() const { return opening_; }
  Link link() const { return link_; }
  void setLine(long baudRate, int bitsPerChar) { charSeconds_ = static_cast<double>(bitsPerChar) / static_cast<double>(baudRate); }

 private:
  std::unique_ptr<detail::Transport> io_;
  std::string key_;
  unsigned long opening_;
  Link link_;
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
  // Claims what a port is about to open (a device path, a server) for number `port`: the number
  // of this process that holds it already or is opening it, else 0 and the claim is made. Opens
  // of several numbers may run at once (tests of network ports in worker threads).
  int claim(int port, const std::string& key) {
    std::lock_guard lock(mutex_);
    for (int n = detail::kFirstPort; n <= detail::kLastPort; ++n) {
      if (n == port) continue;
      if ((ports_[n] && ports_[n]->key() == key) || claims_[n] == key) return n;
    }
    claims_[port] = key;
    return 0;
  }
  void release(int port) {
    std::lock_guard lock(mutex_);
    claims_[port].clear();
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
  std::array<std::string, detail::kLastPort + 1> claims_;  // being opened, not yet in ports_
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

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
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

// Opens `path` as port n with the line settings and time-out given, and keeps them for ReopenCom.
// The claim keeps a second number of this process off the same device while this one opens it.
Outcome OpenDevicePort(const ComSettings& line, std::shared_ptr<Port>* opened) {
  const std::string& path = line.path;
  // A program that holds the device without a lock (a terminal program, a modem manager) is
  // neither kept out by the lock nor by the exclusive mark it never set; our set-up would reset
  // its line and flush its input. Such a port is left alone, before anything touches it.
  if (const std::string other = DeviceHolder(path); !other.empty()) {
    return {COM_IN_USE, detail::OpenFailureReason(EBUSY, other)};
  }
  int fd = -1;
  if (Outcome device = OpenDevice(path, fd); !device.ok()) return WithMapProblem(device);
  auto held = std::make_shared<Port>(detail::DeviceTransport(fd), path, Link::Device);
  if (Outcome set = detail::ConfigureLine(fd, line.baudRate, line.parity, line.dataBits, line.stopBits); !set.ok()) {
    set.reason = path + ": " + set.reason;
    return set;
  }
  tcflush(fd, TCIOFLUSH);  // nothing received under the old settings belongs to the new line
  {
    ParityRecord& record = Parities();
    std::lock_guard lock(record.mutex);
    if (record.on) record.parity[path] = line.parity;
  }
  *opened = std::move(held);
  return {};
}

// A server is one conversation like a device: two numbers connected to it would take each
// other's replies. The key names the endpoint whatever the kind of link.
std::string ServerKey(const NetworkAddress& address) {
  std::string host = address.host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "tcp " + NetworkAddress{address.link, host, address.tcpPort}.Shown();
}

// Connects port n to a server. Baud rate and frame format are checked as for a device; an
// RFC 2217 server is asked to set them, a raw one keeps its own.
Outcome OpenNetworkPort(const NetworkAddress& address, const ComSettings& line, std::shared_ptr<Port>* opened) {
  if (Outcome checked = detail::CheckLineSettings(line.baudRate, line.parity, line.dataBits, line.stopBits); !checked.ok()) {
    return checked;
  }
  Outcome failure;
  auto io = detail::ConnectNetwork(address, {line.baudRate, line.parity, line.dataBits, line.stopBits},
                                   DeadlineAfter(kConnectSeconds), &failure);
  if (!io) return failure;
  *opened = std::make_shared<Port>(std::move(io), ServerKey(address), address.link);
  return {};
}

int OpenPath(int port, const ComSettings& line) {
  const std::string name = "COM" + std::to_string(port);
  NetworkAddress address;
  std::string malformed;
  const bool network = ParseNetworkAddress(line.path, &address, &malformed);
  if (!network && !malformed.empty()) {
    return Report(port, {COM_NO_DEVICE, "Com_Map.txt: " + name + " " + line.path + ": " + malformed});
  }
  const std::string key = network ? ServerKey(address) : line.path;
  if (const int holder = PortTable::instance().claim(port, key); holder != 0) {
    return Report(port, {COM_IN_USE, "held by this program as COM" + std::to_string(holder)});
  }
  std::shared_ptr<Port> held;
  const Outcome opened = network ? OpenNetworkPort(address, line, &held) : OpenDevicePort(line, &held);
  if (!opened.ok()) {
    PortTable::instance().release(port);
    return Report(port, opened);
  }
  held->setTimeout(line.timeoutSeconds);
  held->setLine(line.baudRate, 1 + line.dataBits + (line.parity == PARITY_NONE ? 0 : 1) + line.stopBits);
  PortTable::instance().put(port, std::move(held));
  PortTable::instance().release(port);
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
int Flush(int port, bool in) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  return rs232::Report(port, in ? p->io().flushIn() : p->io().flushOut());
}
}  // namespace

int FlushInQ(int port) { return Flush(port, true); }
int FlushOutQ(int port) { return Flush(port, false); }

int ComWrt(int port, const char* buffer, int count) {
  std::shared_ptr<rs232::Port> p;
  if (auto v = rs232::ValidatePort(port, p); !v.ok()) return rs232::Report(port, v);
  if (count < 0 || (count > 0 && buffer == nullptr)) return rs232::Report(port, {COM_BAD_ARGUMENT, "bad write buffer or count"});
  const auto deadline = rs232::DeadlineAfter(p->timeout());
  int done = 0;
  std::string why;
  while (done < count) {
    const int n = p->io().write(buffer + done, count - done, &why);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0) return rs232::Report(port, {COM_IO_ERROR, why});
    const int ready = p->io().wait(POLLOUT, deadline, &why);
    if (ready < 0) return rs232::Report(port, {COM_IO_ERROR, why});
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

// Bytes already read are the caller's; the error is kept as the reason.
int ReadFailed(int port, int got, std::string why) {
  const int status = Report(port, {COM_IO_ERROR, std::move(why)});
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
  std::string why;
  while (got < count) {
    const int n = p->io().read(buffer + got, count - got, pollSaidReady, &why);
    if (n < 0) return rs232::ReadFailed(port, got, why);
    pollSaidReady = false;
    if (n > 0) {
      got += n;
      continue;
    }
    const int ready = p->io().wait(POLLIN, deadline, &why);
    if (ready < 0) return rs232::ReadFailed(port, got, why);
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
  std::string why;
  for (;;) {
    const int n = p->io().read(buffer, count, pollSaidReady, &why);
    if (n < 0) return ReadFailed(port, 0, why);
    if (n > 0) return Report(port, {n, {}});
    const int ready = p->io().wait(POLLIN, deadline, &why);
    if (ready < 0) return ReadFailed(port, 0, why);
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
  return ValidatePort(port, p).ok() && p->io().hungUp();
}
