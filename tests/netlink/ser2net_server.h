// ser2net in front of a pseudo-terminal, on a port of 127.0.0.1, started and stopped with the
// object: a real serial device server for the tests and benchmarks of network links.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net_test_support.h"
#include "process.h"
#include "serial_test_support.h"

namespace net_test {

inline constexpr const char* kSer2net = "/usr/sbin/ser2net";

inline bool Ser2netInstalled() { return std::filesystem::exists(kSer2net); }

class Ser2net {
 public:
  // `accepter` is "tcp" (raw TCP) or "telnet(rfc2217),tcp" (COM-port control); the device's line
  // starts at 9600 8N1. Its configuration and output go into `folder`.
  Ser2net(const std::filesystem::path& folder, const std::string& accepter, const std::string& device)
      : port_(FreePort()) {
    const std::string name = "ser2net-" + std::to_string(port_);
    const std::filesystem::path config = folder / (name + ".yaml");
    // kickolduser: a probe for the listening port may still be held when the port under test
    // connects.
    serial_test::WriteFile(config, "%YAML 1.1\n---\n"
                                   "connection: &line\n"
                                   "  accepter: " + accepter + ",127.0.0.1," + std::to_string(port_) + "\n"
                                   "  connector: serialdev," + device + ",9600n81,local\n"
                                   "  options:\n"
                                   "    kickolduser: true\n");
    // -u: no UUCP lock files in /var/lock for a test's pseudo-terminal.
    child_ = std::make_unique<kt9m_test::ChildProcess>(
        std::vector<std::string>{kSer2net, "-n", "-d", "-u", "-c", config.string()}, folder, folder / (name + ".log"));
    ready_ = serial_test::WaitFor([this] { return Accepting(port_); }, 10.0);
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string log() const { return child_->Output(); }

 private:
  int port_;
  std::unique_ptr<kt9m_test::ChildProcess> child_;
  bool ready_ = false;
};

}  // namespace net_test
