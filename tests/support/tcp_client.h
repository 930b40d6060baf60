// A bare TCP client on 127.0.0.1, independent of the platform's serial layer: tests use it to talk
// to the simulator's network listeners byte by byte, and to build Modbus TCP requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "frame.h"

namespace kt9m_test {

class TcpClient {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error with the reason.
  explicit TcpClient(uint16_t port);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  void Send(const sim::Bytes& bytes);
  // Collects up to `count` bytes, returning early once all came or the server closed; fewer at the
  // time-out.
  sim::Bytes Receive(size_t count, std::chrono::milliseconds timeout);
  // Sends, then collects the awaited count.
  sim::Bytes Transact(const sim::Bytes& request, size_t awaited, std::chrono::milliseconds timeout = std::chrono::seconds(1));
  // Whether the server ended the connection within the time-out (bytes before its end are
  // dropped).
  bool ClosedByServer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

// A Modbus TCP request or reply: MBAP header (transaction, protocol 0, length) and unit, then the PDU.
sim::Bytes Mbap(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);
// The PDU of an 8-byte RTU request (function, address, count or value).
sim::Bytes Pdu(uint8_t function, uint16_t address, uint16_t value);
// The Modbus TCP form of an RTU frame with its CRC: the address becomes the unit, the CRC goes.
sim::Bytes MbapOfRtu(uint16_t transaction, const sim::Bytes& rtu);

}  // namespace kt9m_test
