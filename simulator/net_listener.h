// The instrument reached over the network, on 127.0.0.1: behind a serial device server in raw TCP
// mode (Modbus RTU frames over a TCP connection) or behind a Modbus TCP gateway (MBAP header, no
// CRC). A thread accepts and serves the connections; requests go to the same Device as those of
// the pseudo-terminal, so registers, faults and the request log are shared by every link.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device.h"

namespace sim {

enum class NetProtocol { kRtuOverTcp, kModbusTcp };

// Exceptions a Modbus TCP gateway answers with itself.
constexpr uint8_t kGatewayPathUnavailable = 0x0A;
constexpr uint8_t kGatewayTargetFailed = 0x0B;

// "rtu-over-tcp", "modbus-tcp": the option's name and the scheme of the address programs use.
const char* SchemeOf(NetProtocol protocol);

struct NetOptions {
  NetProtocol protocol = NetProtocol::kRtuOverTcp;
  uint16_t port = 0;  // 0: a free port, chosen by the system
  // As ServerOptions::pace_replies: the reply waits for the time request and reply take on the
  // serial side at the instrument's baud rate.
  bool pace_replies = true;
  // RTU over TCP only: every request byte comes back before the reply, as through a device server
  // in front of a half-duplex RS-485 adapter without echo suppression.
  bool echo = false;
  // Modbus TCP only: what a request to a unit no instrument holds gets. kGatewayTargetFailed: the
  // gateway puts it on the serial line (the request log shows it) and nobody answers.
  // kGatewayPathUnavailable: the gateway knows no route to that unit and answers at once.
  uint8_t gateway_exception = kGatewayTargetFailed;
};

// A serial device server in raw TCP mode serves one connection at a time: a second connection is
// closed at once, without a byte. A gateway serves up to kMaxGatewayClients at once, one request
// at a time on its serial side.
class NetListener {
 public:
  static constexpr size_t kMaxGatewayClients = 16;

  // Listens and starts serving. Throws std::runtime_error with the reason, e.g.
  // "modbus-tcp 127.0.0.1:502: Permission denied".
  NetListener(Device& device, NetOptions options);
  ~NetListener();  // closes the listener and every connection; joins the thread
  NetListener(const NetListener&) = delete;
  NetListener& operator=(const NetListener&) = delete;

  NetProtocol protocol() const { return options_.protocol; }
  uint16_t Port() const { return port_; }
  // "127.0.0.1:5020"
  std::string Address() const;
  // "rtu-over-tcp://127.0.0.1:5020": what a Com_Map.txt line names to reach it.
  std::string Url() const;
  // Connections open now.
  size_t Clients() const;
  // Closes every connection from the server's side now (a server restarted, a network cut); the
  // listener stays and accepts new ones.
  void DropClients();
  // RTU over TCP: echo on or off from the next request on; the echoes of the next `count`
  // requests come back with one byte changed.
  void SetEcho(bool on) { echo_ = on; }
  void SpoilEchoes(int count) { spoil_echoes_ = count; }
  void Stop();

 private:
  struct Connection {
    int fd = -1;
    std::string peer;  // "127.0.0.1:45678"
    Bytes pending;
    std::chrono::steady_clock::time_point last_byte;
    bool broken = false;   // a reply could not be sent: the client is gone
    bool dropped = false;  // DropClients() ended it (under the list's mutex)
  };

  void Serve();
  void Accept();
  // Each returns why the connection ends (the client left, a malformed Modbus TCP header), or an
  // empty string while it goes on.
  std::string Receive(Connection& c);
  // `all_in`: no more bytes can come, so what is pending is a frame however short.
  std::string AnswerRtu(Connection& c, bool all_in);
  std::string AnswerMbap(Connection& c);
  void AnswerRtuFrame(Connection& c, const Bytes& frame);
  void AnswerMbapRequest(Connection& c, uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);  // false when stopping
  void Send(Connection& c, std::span<const uint8_t> bytes);
  void Close(size_t index, const std::string& why);

  Device& device_;
  NetOptions options_;
  int listen_ = -1;
  int wake_ = -1;  // eventfd that ends the thread
  uint16_t port_ = 0;
  mutable std::mutex connections_mutex_;  // the list; the thread alone reads and writes the sockets
  std::vector<Connection> connections_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> echo_{false};
  std::atomic<int> spoil_echoes_{0};
  std::thread thread_;
};

}  // namespace sim
