// The simulated instrument on a pseudo-terminal: what tests and the KT9M_Sim program start. Network
// listeners (a serial device server in raw TCP mode, a Modbus TCP gateway) may be added beside it;
// every link reaches the same instrument, faults and request log. Several instruments may share
// the line as on an RS-485 bus, each answering at its own device ID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "net_listener.h"
#include "pty_server.h"

namespace sim {

class Simulator {
 public:
  explicit Simulator(Config config = {}, ServerOptions options = {})
      : device_(std::make_unique<Device>(std::move(config))),
        pace_replies_(options.pace_replies),
        echo_(options.echo),
        server_(std::make_unique<PtyServer>(*device_, options)) {}
  // Several instruments on the one line; each Config's link.id is its device ID (distinct, 1..247).
  // Throws std::invalid_argument with the reason otherwise. Name the vector for a bus of one:
  // Simulator({config}) is the single instrument above.
  explicit Simulator(std::vector<Config> bus, ServerOptions options = {})
      : device_(std::make_unique<Device>(std::move(bus))),
        pace_replies_(options.pace_replies),
        echo_(options.echo),
        server_(std::make_unique<PtyServer>(*device_, options)) {}
  ~Simulator() {  // the threads go before the device they call
    rtu_over_tcp_.reset();
    modbus_tcp_.reset();
    server_.reset();
  }

  const std::string& SlavePath() const { return server_->SlavePath(); }
  LineSettings CurrentLine() const { return server_->CurrentLine(); }
  void SettlePeers() { server_->SettlePeers(); }
  // Echo and spoiled echoes on the pseudo-terminal and on RTU over TCP (each link counts its own).
  void SpoilEchoes(int count) {
    server_->SpoilEchoes(count);
    if (rtu_over_tcp_) rtu_over_tcp_->SpoilEchoes(count);
  }
  void SetEcho(bool on) {
    echo_ = on;
    server_->SetEcho(on);
    if (rtu_over_tcp_) rtu_over_tcp_->SetEcho(on);
  }

  // Listens on 127.0.0.1:`port` (0: a free port) as a serial device server in raw TCP mode with
  // the instrument on its serial side, replacing an earlier such listener; returns the port.
  // Throws std::runtime_error with the reason (e.g. the port is taken).
  uint16_t ListenRtuOverTcp(uint16_t port = 0) {
    rtu_over_tcp_.reset();
    rtu_over_tcp_ = std::make_unique<NetListener>(*device_, NetOptions{NetProtocol::kRtuOverTcp, port, pace_replies_, echo_});
    return rtu_over_tcp_->Port();
  }
  // The same as a Modbus TCP gateway; `gateway_exception` is what a unit no instrument holds gets
  // (kGatewayTargetFailed or kGatewayPathUnavailable).
  uint16_t ListenModbusTcp(uint16_t port = 0, uint8_t gateway_exception = kGatewayTargetFailed) {
    modbus_tcp_.reset();
    modbus_tcp_ = std::make_unique<NetListener>(
        *device_, NetOptions{NetProtocol::kModbusTcp, port, pace_replies_, false, gateway_exception});
    return modbus_tcp_->Port();
  }
  // The listener, or nullptr when there is none: its port, URL, clients.
  NetListener* RtuOverTcp() { return rtu_over_tcp_.get(); }
  NetListener* ModbusTcp() { return modbus_tcp_.get(); }
  // Stops listening and closes its connections (a server switched off); Listen...() again with the
  // same port brings it back.
  void CloseRtuOverTcp() { rtu_over_tcp_.reset(); }
  void CloseModbusTcp() { modbus_tcp_.reset(); }

  Device& device() { return *device_; }
  // The first instrument, the faults of the whole line and the line's one request log.
  Instrument& instrument() { return device_->instrument(); }
  Faults& faults() { return device_->faults(); }
  RequestLog& log() { return device_->log(); }

  std::vector<int> Ids() const { return device_->Ids(); }  // the device IDs the instruments have now, in the order given
  // The instrument whose own device ID is `id` now (a write of register 30 moves it); throws
  // std::out_of_range when none has it.
  Instrument& instrument(int id) { return device_->instrument(id); }
  Faults& faults(int id) { return device_->faults(id); }  // that instrument's own faults
  // That instrument's turnaround from the next request on; std::out_of_range as instrument(id),
  // std::invalid_argument below 0.
  void SetTurnaround(int id, int ms) { device_->SetTurnaround(id, ms); }

 private:
  std::unique_ptr<Device> device_;
  bool pace_replies_;
  bool echo_;
  std::unique_ptr<PtyServer> server_;
  std::unique_ptr<NetListener> rtu_over_tcp_;
  std::unique_ptr<NetListener> modbus_tcp_;
};

}  // namespace sim
