// The simulated instrument on a pseudo-terminal: what tests and the KT9M_Sim program start.
#pragma once

#include <memory>
#include <string>

#include "device.h"
#include "pty_server.h"

namespace sim {

class Simulator {
 public:
  explicit Simulator(Config config = {}, ServerOptions options = {})
      : device_(std::make_unique<Device>(std::move(config))), server_(std::make_unique<PtyServer>(*device_, options)) {}
  ~Simulator() { server_.reset(); }  // the thread goes before the device it calls

  const std::string& SlavePath() const { return server_->SlavePath(); }
  LineSettings CurrentLine() const { return server_->CurrentLine(); }
  void SettlePeers() { server_->SettlePeers(); }
  void SpoilEchoes(int count) { server_->SpoilEchoes(count); }
  void SetEcho(bool on) { server_->SetEcho(on); }
  Device& device() { return *device_; }
  Instrument& instrument() { return device_->instrument(); }
  Faults& faults() { return device_->faults(); }
  RequestLog& log() { return device_->log(); }

 private:
  std::unique_ptr<Device> device_;
  std::unique_ptr<PtyServer> server_;
};

}  // namespace sim
