// What carries an open port's bytes: a local serial device, a TCP connection, or a TCP connection
// speaking Telnet with COM-port control. The port table and the reads and writes by number sit
// on top and do not know which.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "rs232.h"
#include "rs232_internal.h"

namespace rs232::detail {

using Clock = std::chrono::steady_clock;

class Transport {
 public:
  virtual ~Transport() = default;
  // Data bytes that have come, without waiting: the count, 0 when none yet, -1 when the link
  // failed (*why says how). `pollSaidReady`: the last wait said the link was readable.
  virtual int read(char* at, int want, bool pollSaidReady, std::string* why) = 0;
  // Hands bytes to the link without waiting: how many it took (0 when it is full for now), or -1.
  virtual int write(const char* data, int count, std::string* why) = 0;
  // Waits until the link is ready for `events` (POLLIN, POLLOUT) or the deadline: 1 ready, 0
  // time-out, -1 failed.
  virtual int wait(short events, Clock::time_point deadline, std::string* why) = 0;
  virtual Outcome flushIn() = 0;
  virtual Outcome flushOut() = 0;
  // Whether the other end has gone, asked without waiting or reading.
  virtual bool hungUp() = 0;
};

// A serial device opened by the caller; the transport owns the descriptor from now on.
std::unique_ptr<Transport> DeviceTransport(int fd);

// The line settings a network link asks of its server (RFC 2217) or only keeps (raw TCP).
struct LineRequest {
  long baudRate = 0;
  int parity = 0;
  int dataBits = 0;
  int stopBits = 0;
};

// Connects to a network address within `deadline` (name look-up, TCP connect and, for
// RFC 2217, the negotiation and the line settings). Null with `failure` set when it does not.
std::unique_ptr<Transport> ConnectNetwork(const NetworkAddress& address, const LineRequest& line,
                                          Clock::time_point deadline, Outcome* failure);

// Whether baud rate, parity, data and stop bits are ones a port takes; the reason when not.
Outcome CheckLineSettings(long baudRate, int parity, int dataBits, int stopBits);

}  // namespace rs232::detail
