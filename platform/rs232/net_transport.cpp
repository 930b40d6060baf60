// Network links as a port's transport: a TCP connection to a serial device server or gateway,
// raw or speaking Telnet with COM-port control (RFC 2217).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "transport.h"

namespace rs232::detail {
namespace {

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

std::string Seconds(double s) {
  const double whole = std::round(s);
  if (std::fabs(s - whole) < 1e-9) return std::to_string(static_cast<long long>(whole)) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// ---- name look-up ------------------------------------------------------------------------------

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// A look-up that may outlive the wait for it: getaddrinfo cannot be interrupted, and a dead name
// server holds it far longer than a connect may take. The thread finishes on its own.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int error = 0;
  AddrList list;
};

addrinfo Hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags | AI_NUMERICSERV;
  return hints;
}

// Resolves host and port; an error of getaddrinfo, or EAI_AGAIN with *timedOut when the deadline
// came first.
int Resolve(const NetworkAddress& address, Clock::time_point deadline, AddrList* out, bool* timedOut) {
  *timedOut = false;
  const std::string service = std::to_string(address.tcpPort);
  // A literal needs no name server and no thread.
  {
    const addrinfo hints = Hints(AI_NUMERICHOST);
    addrinfo* list = nullptr;
    const int error = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &list);
    out->reset(list);
    if (error != EAI_NONAME) return error;
  }
  auto lookup = std::make_shared<Lookup>();
  auto resolve = [lookup, host = address.host, service] {
    const addrinfo hints = Hints(0);
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    std::lock_guard lock(lookup->mutex);
    lookup->error = error;
    lookup->list.reset(list);
    lookup->finished = true;
    lookup->done.notify_all();
  };
  try {
    std::thread(resolve).detach();
  } catch (const std::system_error&) {
    resolve();  // no thread to spare: wait for the name server in this one
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    *timedOut = true;
    return EAI_AGAIN;
  }
  *out = std::move(lookup->list);
  return lookup->error;
}

// ---- connecting --------------------------------------------------------------------------------

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr int kNoAnswer = -1;  // a connect attempt that the deadline ended

// One non-blocking connect: the socket, or an errno (kNoAnswer when the time ran out).
int ConnectOne(const addrinfo& ai, Clock::time_point deadline, Fd* out) {
  Fd fd(socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (fd.get() < 0) return errno;
  if (connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    for (;;) {
      pollfd p{fd.get(), POLLOUT, 0};
      const int r = poll(&p, 1, RemainingMs(deadline));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno;
      if (r == 0) return kNoAnswer;
      break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    if (err != 0) return err;
  }
  // Requests are small and each waits for its reply: Nagle's delay would add to every one.
  const int on = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanished without closing (power cut, cable) is found while the port is idle,
  // within about a minute rather than the system's two hours.
  setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  const int idle = 30, interval = 10, count = 3;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  *out = std::move(fd);
  return 0;
}

Outcome ConnectFailure(const NetworkAddress& address, int err) {
  const std::string at = address.Shown();
  switch (err) {
    case kNoAnswer:
    case ETIMEDOUT:
      return {COM_TIMEOUT, "no answer from " + at + " within " + Seconds(kConnectSeconds) +
                               " (check the address and the network)"};
    case ECONNREFUSED:
      return {COM_OPEN_FAILED, "connection refused by " + at + " (is the server running, and is this its port?)"};
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return {COM_OPEN_FAILED, "host unreachable: " + at + " (check the network and the address)"};
    case ENETUNREACH:
    case ENETDOWN:
      return {COM_OPEN_FAILED, "network unreachable: " + at + " (check the network and the address)"};
    default:
      return {COM_OPEN_FAILED, ErrnoReason("connecting to " + at, err)};
  }
}

// Which failure of several addresses of one name to tell: a refusal says most (the host is
// there, the port is not), then no answer, then whatever came last.
int Rank(int err) {
  if (err == ECONNREFUSED) return 3;
  if (err == kNoAnswer || err == ETIMEDOUT) return 2;
  return 1;
}

// Tries each address of the name in turn within the deadline; each but the last gets a share of
// the time left, so one address that never answers leaves time for the next.
Outcome ConnectTcp(const NetworkAddress& address, Clock::time_point deadline, Fd* out) {
  AddrList list;
  bool timedOut = false;
  if (const int error = Resolve(address, deadline, &list, &timedOut); error != 0) {
    if (timedOut) {
      return {COM_TIMEOUT, "name look-up of " + address.host + " took longer than " + Seconds(kConnectSeconds) +
                               " (check the name server and the network)"};
    }
    if (error == EAI_NONAME || error == EAI_NODATA || error == EAI_FAIL) {
      return {COM_NO_DEVICE, "name not found: " + address.host + " (check the host in Com_Map.txt)"};
    }
    return {COM_OPEN_FAILED,
            "name look-up of " + address.host + " failed: " + gai_strerror(error) + " (check the name server and the network)"};
  }
  std::vector<const addrinfo*> candidates;
  for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) candidates.push_back(ai);
  int worst = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      if (worst == 0 || Rank(kNoAnswer) > Rank(worst)) worst = kNoAnswer;
      break;
    }
    const auto share = left / static_cast<long>(candidates.size() - i);
    const int err = ConnectOne(*candidates[i], Clock::now() + share, out);
    if (err == 0) return {};
    if (worst == 0 || Rank(err) >= Rank(worst)) worst = err;
  }
  return ConnectFailure(address, worst == 0 ? ENOENT : worst);
}

// ---- a raw TCP link ------------------------------------------------------------------------------

// The bytes on the connection are the line's bytes.
class Tcp : public Transport {
 public:
  Tcp(Fd fd, std::string shown) : fd_(std::move(fd)), shown_(std::move(shown)) {}

  int read(char* at, int want, bool /*pollSaidReady*/, std::string* why) override {
    for (;;) {
      const int n = Receive(at, want, why);
      if (n <= 0) return n;
      const int data = Decode(reinterpret_cast<uint8_t*>(at), n);
      if (data > 0) return data;
      // Only Telnet commands came: not an end, just nothing for the caller yet.
    }
  }

  int write(const char* data, int count, std::string* why) override { return Send(data, count, why); }

  // Every event counts as ready: the read or write that follows says what happened (a close is
  // a read of nothing, a reset an error), in the words of the link.
  int wait(short events, Clock::time_point deadline, std::string* why) override {
    for (;;) {
      pollfd p{fd_.get(), events, 0};
      const int r = poll(&p, 1, RemainingMs(deadline));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        *why = ErrnoReason(events == POLLIN ? "waiting to read" : "waiting to write", errno);
        return -1;
      }
      return r == 0 ? 0 : 1;
    }
  }

  // What has come is dropped without waiting for more.
  Outcome flushIn() override {
    char scrap[512];
    std::string why;
    for (;;) {
      const int n = read(scrap, sizeof scrap, false, &why);
      if (n == 0) return {};
      if (n < 0) return {COM_IO_ERROR, why};
    }
  }
  // What was sent is on its way: TCP cannot take it back.
  Outcome flushOut() override { return {}; }

  bool hungUp() override {
    if (closed_) return true;
    pollfd ask{fd_.get(), POLLRDHUP, 0};
    while (poll(&ask, 1, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return (ask.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

 protected:
  // Turns received bytes into data bytes in place; how many are data.
  virtual int Decode(uint8_t* /*bytes*/, int n) { return n; }

  // recv(): the count, 0 for nothing yet, -1 when the connection ended or failed.
  int Receive(char* at, int want, std::string* why) {
    for (;;) {
      const ssize_t n = recv(fd_.get(), at, static_cast<size_t>(want), 0);
      if (n > 0) return static_cast<int>(n);
      if (n == 0) {
        closed_ = true;
        *why = "connection closed by the server";
        return -1;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return Failed("reading", errno, why);
    }
  }

  int Send(const char* data, int count, std::string* why) {
    for (;;) {
      const ssize_t n = send(fd_.get(), data, static_cast<size_t>(count), MSG_NOSIGNAL);
      if (n >= 0) return static_cast<int>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return Failed("writing", errno, why);
    }
  }

  int Failed(const char* what, int err, std::string* why) {
    switch (err) {
      case ECONNRESET:
        closed_ = true;
        *why = "connection reset by the server";
        break;
      case EPIPE:
        closed_ = true;
        *why = "connection closed by the server";
        break;
      case ETIMEDOUT:
        closed_ = true;
        *why = "the connection to " + shown_ + " timed out: no answer from the server (check the network)";
        break;
      case EHOSTUNREACH:
      case ENETUNREACH:
        *why = "host unreachable: " + shown_ + " (check the network and the address)";
        break;
      default:
        *why = ErrnoReason(what, err);
    }
    return -1;
  }

  int fd() const { return fd_.get(); }
  const std::string& shown() const { return shown_; }

 private:
  Fd fd_;
  std::string shown_;
  std::atomic<bool> closed_{false};
};

// ---- RFC 2217: Telnet with COM-port control -------------------------------------------------

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
// COM-port commands from the client; the server answers each with the command plus 100.
constexpr uint8_t kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5;
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kNoFlowControl = 1;
// Parity codes of SET-PARITY, by ComParity.
constexpr std::array<uint8_t, 3> kParityCodes{1, 2, 3};  // none, odd, even
constexpr std::array<const char*, 3> kParityNames{"no parity", "odd parity", "even parity"};
// Options this side takes on (WILL) and asks of the server (DO). Binary both ways, or the
// server may turn a carriage return into CR NUL; no go-aheads, as every client asks.
bool WeWill(uint8_t option) { return option == kBinary || option == kSuppressGoAhead || option == kComPort; }
bool WeWantHim(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }
}  // namespace telnet

// Data bytes 0xFF go out doubled; what comes in is stripped of commands and option talk, which
// may be split anywhere between two receives.
class Telnet final : public Tcp {
 public:
  Telnet(Fd fd, std::string shown) : Tcp(std::move(fd), std::move(shown)) {}

  Outcome start(const LineRequest& line, Clock::time_point deadline);

  int write(const char* data, int count, std::string* why) override {
    if (!pending_.empty()) {
      if (FlushPending(why) < 0) return -1;
      if (!pending_.empty()) return 0;
    }
    const int take = std::min(count, 4096);
    coded_.clear();
    for (int i = 0; i < take; ++i) {
      const auto b = static_cast<uint8_t>(data[i]);
      coded_.push_back(b);
      if (b == telnet::kIac) coded_.push_back(b);
    }
    const int sent = Send(reinterpret_cast<const char*>(coded_.data()), static_cast<int>(coded_.size()), why);
    if (sent < 0) return -1;
    // Which of the caller's bytes went: an escaped 0xFF cut in half is taken, its second half due
    // before anything else.
    int consumed = 0;
    int at = 0;
    while (consumed < take && at < sent) {
      if (static_cast<uint8_t>(data[consumed]) == telnet::kIac && at + 1 == sent) pending_.push_back(telnet::kIac);
      at += static_cast<uint8_t>(data[consumed]) == telnet::kIac ? 2 : 1;
      ++consumed;
    }
    return consumed;
  }

 protected:
  int Decode(uint8_t* bytes, int n) override {
    int out = 0;
    for (int i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      switch (state_) {
        case State::Data:
          if (b == telnet::kIac) {
            state_ = State::Iac;
          } else {
            bytes[out++] = b;
          }
          break;
        case State::Iac:
          state_ = State::Data;
          if (b == telnet::kIac) {
            bytes[out++] = b;
          } else if (b >= telnet::kWill && b <= telnet::kDont) {
            verb_ = b;
            state_ = State::Option;
          } else if (b == telnet::kSb) {
            sub_.clear();
            state_ = State::Sub;
          }  // other commands (NOP, go-ahead, data mark, ...) carry nothing for the line
          break;
        case State::Option:
          state_ = State::Data;
          Negotiate(verb_, b);
          break;
        case State::Sub:
          if (b == telnet::kIac) {
            state_ = State::SubIac;
          } else if (sub_.size() < kMaxSub) {
            sub_.push_back(b);
          }
          break;
        case State::SubIac:
          if (b == telnet::kIac) {
            if (sub_.size() < kMaxSub) sub_.push_back(b);
            state_ = State::Sub;
          } else {
            // IAC SE ends it; anything else after an IAC ends it too, and is taken as a command.
            Subnegotiation();
            state_ = State::Data;
            if (b != telnet::kSe) {
              state_ = State::Iac;
              --i;
            }
          }
          break;
      }
    }
    if (!pending_.empty()) {
      std::string ignored;  // a failing connection shows on the next read or write
      FlushPending(&ignored);
    }
    return out;
  }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  enum class Q : uint8_t { No, Yes, WantYes };  // where an option stands, as RFC 1143 keeps it
  static constexpr std::size_t kMaxSub = 64;

  void Control(std::initializer_list<uint8_t> bytes) { pending_.insert(pending_.end(), bytes); }

  void Ask(uint8_t verb, uint8_t option) {
    Control({telnet::kIac, verb, option});
    (verb == telnet::kWill ? us_ : him_)[option] = Q::WantYes;
  }

  // Answers the server's option talk: what this side wants is agreed, anything else refused,
  // and nothing already agreed is answered again, so two ends never echo each other forever.
  void Negotiate(uint8_t verb, uint8_t option) {
    using namespace telnet;
    Q& us = us_[option];
    Q& him = him_[option];
    switch (verb) {
      case kWill:
        if (him == Q::WantYes) {
          him = Q::Yes;
        } else if (him == Q::No) {
          him = WeWantHim(option) ? Q::Yes : Q::No;
          Control({kIac, WeWantHim(option) ? kDo : kDont, option});
        }
        break;
      case kWont:
        if (him == Q::Yes) Control({kIac, kDont, option});
        him = Q::No;
        if (option == kComPort && us == Q::WantYes) comPortRefused_ = true;
        break;
      case kDo:
        if (us == Q::WantYes) {
          us = Q::Yes;
        } else if (us == Q::No) {
          us = WeWill(option) ? Q::Yes : Q::No;
          Control({kIac, WeWill(option) ? kWill : kWont, option});
        }
        break;
      case kDont:
        if (option == kComPort && us != Q::Yes) comPortRefused_ = true;
        if (us == Q::Yes) Control({kIac, kWont, option});
        us = Q::No;
        break;
      default:
        break;
    }
  }

  void Subnegotiation() {
    if (sub_.size() < 2 || sub_[0] != telnet::kComPort) return;
    const int command = sub_[1] - telnet::kServerOffset;
    if (command < telnet::kSetBaud || command > telnet::kSetStopSize) return;  // notices of line and modem state
    uint32_t value = 0;
    const std::size_t width = command == telnet::kSetBaud ? 4 : 1;
    if (sub_.size() < 2 + width) return;
    for (std::size_t k = 0; k < width; ++k) value = (value << 8) | sub_[2 + k];
    replies_[static_cast<std::size_t>(command)] = value;
    answered_[static_cast<std::size_t>(command)] = true;
  }

  void SetLine(uint8_t command, uint32_t value, int width) {
    Control({telnet::kIac, telnet::kSb, telnet::kComPort, command});
    for (int k = width - 1; k >= 0; --k) {
      const auto b = static_cast<uint8_t>(value >> (8 * k));
      pending_.push_back(b);
      if (b == telnet::kIac) pending_.push_back(b);
    }
    Control({telnet::kIac, telnet::kSe});
  }

  // Sends what is due; -1 when the connection failed.
  int FlushPending(std::string* why) {
    while (!pending_.empty()) {
      const int sent = Send(reinterpret_cast<const char*>(pending_.data()), static_cast<int>(pending_.size()), why);
      if (sent < 0) return -1;
      if (sent == 0) break;
      pending_.erase(pending_.begin(), pending_.begin() + sent);
    }
    return 0;
  }

  // Reads and answers the server until `done` or the deadline. Line data before the line is set
  // up came under the old settings and is dropped. 1 done, 0 time-out, -1 failed.
  template <typename Done>
  int Converse(Clock::time_point deadline, Done done, std::string* why) {
    char scrap[256];
    for (;;) {
      if (FlushPending(why) < 0) return -1;
      if (done()) return 1;
      const int n = read(scrap, sizeof scrap, false, why);
      if (n < 0) return -1;
      if (n > 0 || done()) continue;
      const int ready = wait(pending_.empty() ? POLLIN : POLLIN | POLLOUT, deadline, why);
      if (ready <= 0) return ready;
    }
  }

  State state_ = State::Data;
  uint8_t verb_ = 0;
  std::vector<uint8_t> sub_;
  std::array<Q, 256> us_{};
  std::array<Q, 256> him_{};
  // Bytes due on the connection before any more data: option answers, the second half of an
  // escaped 0xFF that a full connection cut off.
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> coded_;
  bool comPortRefused_ = false;
  std::array<uint32_t, 5> replies_{};
  std::array<bool, 5> answered_{};
};

Outcome Telnet::start(const LineRequest& line, Clock::time_point deadline) {
  using namespace telnet;
  const std::string at = shown();
  const std::string within = " within " + Seconds(kConnectSeconds);
  for (const uint8_t option : {kBinary, kSuppressGoAhead}) {
    Ask(kWill, option);
    Ask(kDo, option);
  }
  Ask(kWill, kComPort);
  std::string why;
  int r = Converse(deadline, [&] { return us_[kComPort] == Q::Yes || comPortRefused_; }, &why);
  if (r < 0) return {COM_OPEN_FAILED, why + " while agreeing on RFC 2217 with " + at};
  if (r == 0) {
    return {COM_TIMEOUT, "no RFC 2217 answer from " + at + within +
                             " (is it an RFC 2217 port of the server? use rtu-over-tcp:// for a raw port)"};
  }
  if (comPortRefused_) {
    return {COM_OPEN_FAILED,
            "the server at " + at + " does not take RFC 2217 COM-port control: use rtu-over-tcp:// for a raw port"};
  }
  const auto parityIndex = static_cast<std::size_t>(line.parity);
  SetLine(kSetBaud, static_cast<uint32_t>(line.baudRate), 4);
  SetLine(kSetDataSize, static_cast<uint32_t>(line.dataBits), 1);
  SetLine(kSetParity, kParityCodes[parityIndex], 1);
  SetLine(kSetStopSize, static_cast<uint32_t>(line.stopBits), 1);
  SetLine(kSetControl, kNoFlowControl, 1);
  r = Converse(deadline, [&] { return answered_[kSetBaud] && answered_[kSetDataSize] && answered_[kSetParity] && answered_[kSetStopSize]; }, &why);
  if (r < 0) return {COM_OPEN_FAILED, why + " while setting the line at " + at};
  if (r == 0) return {COM_TIMEOUT, "the server at " + at + " did not confirm the line settings" + within};
  const auto refused = [&](const std::string& asked, const std::string& got) {
    return Outcome{COM_BAD_SETTING, "the server at " + at + " did not take " + asked + " (it set " + got + ")"};
  };
  if (replies_[kSetBaud] != static_cast<uint32_t>(line.baudRate)) {
    return refused(std::to_string(line.baudRate) + " bit/s", std::to_string(replies_[kSetBaud]) + " bit/s");
  }
  if (replies_[kSetDataSize] != static_cast<uint32_t>(line.dataBits)) {
    return refused(std::to_string(line.dataBits) + " data bits", std::to_string(replies_[kSetDataSize]));
  }
  if (replies_[kSetParity] != kParityCodes[parityIndex]) {
    const auto got = std::find(kParityCodes.begin(), kParityCodes.end(), replies_[kSetParity]);
    return refused(kParityNames[parityIndex],
                   got == kParityCodes.end() ? "parity code " + std::to_string(replies_[kSetParity])
                                             : std::string(kParityNames[static_cast<std::size_t>(got - kParityCodes.begin())]));
  }
  if (replies_[kSetStopSize] != static_cast<uint32_t>(line.stopBits)) {
    return refused(std::to_string(line.stopBits) + " stop bits", std::to_string(replies_[kSetStopSize]));
  }
  // Nothing that came before belongs to the new line.
  if (Outcome flushed = flushIn(); !flushed.ok()) return flushed;
  return {};
}

}  // namespace

std::unique_ptr<Transport> ConnectNetwork(const NetworkAddress& address, const LineRequest& line,
                                          Clock::time_point deadline, Outcome* failure) {
  Fd fd;
  if (Outcome connected = ConnectTcp(address, deadline, &fd); !connected.ok()) {
    *failure = connected;
    return nullptr;
  }
  if (address.link == Link::Rfc2217) {
    auto telnet = std::make_unique<Telnet>(std::move(fd), address.Shown());
    if (Outcome started = telnet->start(line, deadline); !started.ok()) {
      *failure = started;
      return nullptr;
    }
    return telnet;
  }
  return std::make_unique<Tcp>(std::move(fd), address.Shown());
}

}  // namespace rs232::detail
