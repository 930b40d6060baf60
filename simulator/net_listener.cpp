// The instrument reached over the network: a serial device server in raw TCP mode or a Modbus TCP
// gateway in front of it, on 127.0.0.1.
#include "net_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {
// As on the pseudo-terminal: a frame whose length the function code cannot tell ends when the
// client falls silent.
constexpr auto kSilence = std::chrono::milliseconds(20);
// The MBAP length field counts the unit identifier and the PDU: at least a function code, at
// most the 253 bytes of the largest PDU.
constexpr uint16_t kMinMbapLength = 2;
constexpr uint16_t kMaxMbapLength = 254;
constexpr size_t kMbapHeader = 6;  // transaction, protocol, length; the unit id is counted in the length
constexpr int kBacklog = 16;

std::string Endpoint(const sockaddr_in& a) {
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

void PutWord(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

uint16_t WordAt(const Bytes& b, size_t i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); }
}  // namespace

const char* SchemeOf(NetProtocol protocol) { return protocol == NetProtocol::kRtuOverTcp ? "rtu-over-tcp" : "modbus-tcp"; }

NetListener::NetListener(Device& device, NetOptions options) : device_(device), options_(options) {
  echo_ = options_.echo;
  auto failure = [&](const char* what) {
    const int error = errno;
    if (listen_ >= 0) close(listen_);
    return std::runtime_error(std::string(SchemeOf(options_.protocol)) + " 127.0.0.1:" + std::to_string(options_.port) + ": " +
                              what + std::strerror(error));
  };
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_ < 0) throw failure("socket: ");
  // A listener started again on its old port (a test that restarts the server) must not wait for
  // the old connections' TIME_WAIT to pass.
  const int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throw failure("");
  if (listen(listen_, kBacklog) != 0) throw failure("listen: ");
  socklen_t length = sizeof address;
  if (getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) throw failure("getsockname: ");
  port_ = ntohs(address.sin_port);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw failure("eventfd: ");
  thread_ = std::thread([this] { Serve(); });
}

NetListener::~NetListener() {
  Stop();
  for (const auto& c : connections_) close(c.fd);
  close(wake_);
  close(listen_);
}

void NetListener::Stop() {
  if (stopping_.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

std::string NetListener::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string NetListener::Url() const { return std::string(SchemeOf(options_.protocol)) + "://" + Address(); }

size_t NetListener::Clients() const {
  std::lock_guard lock(connections_mutex_);
  return connections_.size();
}

void NetListener::DropClients() {
  std::lock_guard lock(connections_mutex_);
  // The thread owns the sockets; a shutdown sends the end to the client now, and the thread closes
  // the socket when it sees it.
  for (auto& c : connections_) {
    c.dropped = true;
    shutdown(c.fd, SHUT_RDWR);
  }
}

bool NetListener::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    pollfd pfd{wake_, POLLIN, 0};
    const int r = ppoll(&pfd, 1, &ts, nullptr);
    if (r > 0 || stopping_) return false;
  }
}

void NetListener::Send(Connection& c, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stopping_ && !c.broken) {
    const ssize_t n = send(c.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfds[2] = {{c.fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
      poll(pfds, 2, 100);
    } else {
      c.broken = true;  // the client is gone; the reply is lost as on a cut line
    }
  }
}

void NetListener::Close(size_t index, const std::string& why) {
  std::string peer;
  bool dropped = false;
  {
    std::lock_guard lock(connections_mutex_);
    close(connections_[index].fd);
    peer = connections_[index].peer;
    dropped = connections_[index].dropped;
    connections_.erase(connections_.begin() + static_cast<long>(index));
  }
  device_.Print(std::string(SchemeOf(options_.protocol)) + ": " + peer + " " + (dropped ? "closed by the simulator" : why));
}

void NetListener::Accept() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int fd = accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  const std::string scheme = SchemeOf(options_.protocol);
  const size_t limit = options_.protocol == NetProtocol::kRtuOverTcp ? 1 : kMaxGatewayClients;
  if (connections_.size() >= limit) {
    // A client that has closed and connects again at once must not be turned away by its own old
    // connection whose end has not been read yet.
    for (size_t i = connections_.size(); i-- > 0;) {
      uint8_t byte = 0;
      const ssize_t n = recv(connections_[i].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) Close(i, "closed by the client");
    }
  }
  if (connections_.size() >= limit) {
    close(fd);
    device_.Print(scheme + ": " + Endpoint(peer) + " turned away: " +
                  (limit == 1 ? "a device server in raw mode serves one connection at a time"
                              : "already serving " + std::to_string(limit) + " clients"));
    return;
  }
  // Each reply in a segment of its own at once, as a device server or gateway sends it.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    std::lock_guard lock(connections_mutex_);
    connections_.push_back({fd, Endpoint(peer), {}, std::chrono::steady_clock::now(), false, false});
  }
  device_.Print(scheme + ": " + Endpoint(peer) + " connected");
}

std::string NetListener::Receive(Connection& c) {
  uint8_t buf[4096];
  const ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0) return "closed by the client";
  if (n < 0) return errno == EAGAIN || errno == EINTR ? std::string() : std::string("lost: ") + std::strerror(errno);
  c.pending.insert(c.pending.end(), buf, buf + n);
  c.last_byte = std::chrono::steady_clock::now();
  return {};
}

void NetListener::AnswerRtuFrame(Connection& c, const Bytes& frame) {
  if (echo_) {
    Bytes echo = frame;
    if (spoil_echoes_.load() > 0 && !echo.empty()) {
      --spoil_echoes_;
      echo[echo.size() / 2] ^= 0x01;
    }
    Send(c, echo);
  }
  const Exchange ex = device_.OnFrame(frame, kNetworkLine, SchemeOf(options_.protocol));
  if (!ex.reply) return;
  auto deadline = c.last_byte + ex.timing.extra_delay + ex.turnaround;
  if (options_.pace_replies) deadline += ex.wire_time;
  if (!WaitUntil(deadline)) return;
  const std::span<const uint8_t> reply(*ex.reply);
  const size_t first = ex.timing.split_at > 0 && ex.timing.split_at < reply.size() ? ex.timing.split_at : reply.size();
  Send(c, reply.first(first));
  if (first == reply.size()) return;
  if (!WaitUntil(std::chrono::steady_clock::now() + ex.timing.split_gap)) return;
  Send(c, reply.subspan(first));
}

std::string NetListener::AnswerRtu(Connection& c, bool all_in) {
  while (!c.pending.empty() && !c.broken) {
    const size_t take = NextFrameLength(c.pending, all_in || std::chrono::steady_clock::now() - c.last_byte >= kSilence);
    if (take == 0) break;
    const Bytes frame(c.pending.begin(), c.pending.begin() + static_cast<long>(take));
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(take));
    AnswerRtuFrame(c, frame);
  }
  return c.broken ? "gone before its reply" : "";
}

// The gateway puts the request on its serial line as an RTU frame and turns the instrument's reply
// back into Modbus TCP. A reply that fails its CRC on the serial side is dropped by the gateway, so
// the client learns of it as of no reply at all: exception 0x0B.
void NetListener::AnswerMbapRequest(Connection& c, uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
  const uint8_t function = pdu[0];
  auto send_adu = [&](uint16_t id, uint8_t reply_unit, std::span<const uint8_t> reply_pdu, size_t split_at, std::chrono::milliseconds gap) {
    Bytes adu;
    PutWord(adu, id);
    PutWord(adu, 0);
    PutWord(adu, static_cast<uint16_t>(1 + reply_pdu.size()));
    adu.push_back(reply_unit);
    adu.insert(adu.end(), reply_pdu.begin(), reply_pdu.end());
    const std::span<const uint8_t> whole(adu);
    const size_t first = split_at > 0 && split_at < adu.size() ? split_at : adu.size();
    Send(c, whole.first(first));
    if (first == adu.size() || !WaitUntil(std::chrono::steady_clock::now() + gap)) return;
    Send(c, whole.subspan(first));
  };
  const std::string scheme = SchemeOf(options_.protocol);

  if (options_.gateway_exception == kGatewayPathUnavailable && unit != 0 && !device_.Answers(unit)) {
    device_.Print(scheme + ": unit " + std::to_string(unit) + " has no path behind the gateway: exception 0x0A");
    const uint8_t refusal[] = {static_cast<uint8_t>(function | 0x80), kGatewayPathUnavailable};
    send_adu(transaction, unit, refusal, 0, {});
    return;
  }
  // Sized first and filled: GCC 12 at -O3 misreads an insert after a one-byte initialiser.
  Bytes frame(1 + pdu.size());
  frame[0] = unit;
  std::copy(pdu.begin(), pdu.end(), frame.begin() + 1);
  AppendCrc(frame);
  const Exchange ex = device_.OnFrame(frame, kNetworkLine, scheme);
  if (unit == 0) return;  // a broadcast: neither the instrument nor the gateway answers

  const uint16_t id = ex.timing.wrong_transaction_id ? static_cast<uint16_t>(transaction - 1) : transaction;  // as a late reply to the one before
  if (!ex.reply || ex.reply->size() < 4 || !CrcOk(*ex.reply)) {
    if (ex.reply) {
      // The spoiled reply took its time on the serial side before the gateway dropped it.
      auto deadline = c.last_byte + ex.timing.extra_delay + ex.turnaround;
      if (options_.pace_replies) deadline += ex.wire_time;
      if (!WaitUntil(deadline)) return;
    }
    const uint8_t failed[] = {static_cast<uint8_t>(function | 0x80), kGatewayTargetFailed};
    send_adu(id, unit, failed, 0, {});
    return;
  }
  auto deadline = c.last_byte + ex.timing.extra_delay + ex.turnaround;
  if (options_.pace_replies) deadline += ex.wire_time;
  if (!WaitUntil(deadline)) return;
  const Bytes& reply = *ex.reply;
  const std::span<const uint8_t> reply_pdu = std::span(reply).subspan(1, reply.size() - 3);
  const size_t split_at = ex.timing.split_at > 0 ? (kMbapHeader + 1 + reply_pdu.size()) / 2 : 0;
  // The unit identifier is the address the reply came back with, as a gateway passes it on.
  send_adu(id, reply[0], reply_pdu, split_at, ex.timing.split_gap);
}

std::string NetListener::AnswerMbap(Connection& c) {
  while (c.pending.size() >= kMbapHeader && !c.broken) {
    const uint16_t transaction = WordAt(c.pending, 0);
    const uint16_t protocol = WordAt(c.pending, 2);
    const uint16_t length = WordAt(c.pending, 4);
    if (protocol != 0) return "sent protocol identifier " + std::to_string(protocol) + ", not Modbus (0): connection closed";
    if (length < kMinMbapLength || length > kMaxMbapLength)
      return "sent a length of " + std::to_string(length) + ", outside " + std::to_string(kMinMbapLength) + " to " +
             std::to_string(kMaxMbapLength) + ": connection closed";
    if (c.pending.size() < kMbapHeader + length) break;
    const uint8_t unit = c.pending[kMbapHeader];
    const Bytes pdu(c.pending.begin() + kMbapHeader + 1, c.pending.begin() + static_cast<long>(kMbapHeader + length));
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(kMbapHeader + length));
    AnswerMbapRequest(c, transaction, unit, pdu);
  }
  return c.broken ? "gone before its reply" : "";
}

void NetListener::Serve() {
  // Replies are timed to the wire time of the serial side, as on the pseudo-terminal.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  const bool rtu = options_.protocol == NetProtocol::kRtuOverTcp;
  std::vector<pollfd> pfds;
  while (!stopping_) {
    pfds.assign({{wake_, POLLIN, 0}, {listen_, POLLIN, 0}});
    int timeout_ms = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& c : connections_) {
      pfds.push_back({c.fd, POLLIN, 0});
      if (rtu && !c.pending.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kSilence - (now - c.last_byte)).count() + 1;
        const int ms = static_cast<int>(std::max<long long>(0, left));
        timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
      }
    }
    const int r = poll(pfds.data(), pfds.size(), timeout_ms);
    if (stopping_ || (r > 0 && (pfds[0].revents & POLLIN))) return;
    if (r < 0) continue;
    // The connections before the listener: a client that closed and connects again at once finds
    // its old connection gone.
    std::vector<std::pair<size_t, std::string>> ended;
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = connections_[i];
      std::string why;
      if (pfds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) why = Receive(c);
      // A client that sent its request and then closed its side still gets the reply.
      const std::string answered = rtu ? AnswerRtu(c, !why.empty()) : AnswerMbap(c);
      if (why.empty() || !answered.empty()) why = answered;
      if (!why.empty()) ended.emplace_back(i, why);
    }
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) Close(it->first, it->second);
    if (pfds[1].revents & POLLIN) Accept();
  }
}

}  // namespace sim
