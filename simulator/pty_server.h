// The pseudo-terminal the instrument sits behind: the programs open its slave side as a serial
// port; a thread serves the master side, frames requests and answers them through a Device.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device.h"

namespace sim {

struct ServerOptions {
  // Hold each reply back to the time request and reply take on a real line at the line's baud
  // rate, so time-outs and transaction times behave as with hardware.
  bool pace_replies = true;
  // Return every request byte before the reply, as a half-duplex RS-485 adapter without echo
  // suppression does (also for requests the instrument does not answer).
  bool echo = false;
  // In-process tests only: the parity the program on the other side set, which a pseudo-terminal
  // cannot carry. When given, requests are heard only at the instrument's own parity too.
  std::function<std::optional<Parity>()> parity_of_line;
};

class PtyServer {
 public:
  // Creates the pseudo-terminal and starts serving. Throws std::runtime_error with the reason when
  // the pseudo-terminal cannot be created.
  PtyServer(Device& device, ServerOptions options = {});
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // The device path the programs open, e.g. /dev/pts/7.
  const std::string& SlavePath() const { return slave_path_; }
  // The line settings the slave side has right now (baud rate and stop bits; parity unknown).
  LineSettings CurrentLine() const;
  // Takes note of the closes of the slave side so far, as the serving thread does when they come:
  // once no other program has it open, the terminal's exclusive mark is cleared. Tests call it to
  // be sure a close has been seen.
  void SettlePeers();
  // With echo: the echoes of the next `count` requests come back with one byte changed, as a
  // collision or noise on the bus would leave them.
  void SpoilEchoes(int count) { spoil_echoes_ = count; }
  // Echo on or off from the next request on (ServerOptions::echo is the start).
  void SetEcho(bool on) { echo_ = on; }
  void Stop();

 private:
  void Serve();
  void Answer(const Bytes& frame, std::chrono::steady_clock::time_point received);
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);  // false when stopping
  void WriteAll(std::span<const uint8_t> bytes);
  bool SlaveHeldElsewhere() const;

  Device& device_;
  ServerOptions options_;
  int master_ = -1;
  int slave_ = -1;  // held open so the master side never sees a hang-up between clients
  int wake_ = -1;   // eventfd that ends the thread
  int watch_ = -1;  // inotify on the slave path: programs closing it
  std::mutex peers_mutex_;
  // Until when a close whose program was still on its way out (dying, or a forked child still
  // holding a copy) is looked at again: its close event came while it still held the port.
  std::atomic<std::chrono::steady_clock::rep> settle_again_until_{0};
  std::string slave_path_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> spoil_echoes_{0};
  std::atomic<bool> echo_{false};
  std::thread thread_;
};

}  // namespace sim
