// A bare TCP client on 127.0.0.1 for the simulator's network listeners.
#include "tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9m_test {

// The connect blocks. On failure the socket is closed before throwing, because the destructor does
// not run for a constructor that throws.
TcpClient::TcpClient(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd_);
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error));
  }
  const int one = 1;
  // TCP_NODELAY sends each small request at once instead of holding it back to join later data.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpClient::~TcpClient() { close(fd_); }

void TcpClient::Send(const sim::Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, which throws, instead of raising
    // SIGPIPE.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else throw std::runtime_error(std::string("send: ") + std::strerror(errno));
  }
}

sim::Bytes TcpClient::Receive(size_t count, std::chrono::milliseconds timeout) {
  sim::Bytes out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Once closed_ is set it stays set, so later calls return at once with nothing.
  while (out.size() < count && !closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t buf[512];
    // MSG_DONTWAIT keeps recv from blocking. A zero return is the peer's orderly close, and any
    // error other than EAGAIN or EINTR is also treated as closed.
    const ssize_t n = recv(fd_, buf, std::min(sizeof buf, count - out.size()), MSG_DONTWAIT);
    if (n > 0) out.insert(out.end(), buf, buf + n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
  }
  return out;
}

// Nothing is discarded before sending, so bytes left over from an earlier exchange arrive ahead of
// this reply.
sim::Bytes TcpClient::Transact(const sim::Bytes& request, size_t awaited, std::chrono::milliseconds timeout) {
  Send(request);
  return Receive(awaited, timeout);
}

bool TcpClient::ClosedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) Receive(512, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  return closed_;
}

sim::Bytes Mbap(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
  // The MBAP length counts the unit byte plus the PDU: a 5-byte PDU gives 6.
  const auto length = static_cast<uint16_t>(pdu.size() + 1);
  sim::Bytes out;
  out.reserve(7 + pdu.size());
  // Writes three big-endian 16-bit words: transaction, protocol identifier 0 and length. These six
  // header bytes plus the unit make the 7 reserved above.
  for (const uint16_t word : {transaction, uint16_t{0}, length}) {
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word & 0xFF));
  }
  out.push_back(unit);
  for (const uint8_t b : pdu) out.push_back(b);
  return out;
}

sim::Bytes Pdu(uint8_t function, uint16_t address, uint16_t value) {
  return {function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value & 0xFF)};
}

sim::Bytes MbapOfRtu(uint16_t transaction, const sim::Bytes& rtu) {
  // In an 8-byte RTU frame, byte 0 becomes the unit and bytes 1 to 5 the PDU; the last two CRC
  // bytes are left out.
  return Mbap(transaction, rtu.at(0), std::span(rtu).subspan(1, rtu.size() - 3));
}

}  // namespace kt9m_test
