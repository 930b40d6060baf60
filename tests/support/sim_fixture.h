// Shared test fixture: the instrument simulator in-process on a real pseudo-terminal, reached as
// COM<port> through Com_Map.txt in a fresh temporary working folder.
//
// Use it one of two ways:
//
//   class MyTest : public kt9m_test::SimTest {};          // GoogleTest fixture
//   TEST_F(MyTest, ReadsId) {
//     // the working folder is a fresh temp folder holding Com_Map.txt: "COM200 /dev/pts/N"
//     ASSERT_EQ(OpenComConfig(port(), "", 9600, 0, 8, 1, 0, 0), 0);
//     ...
//     ASSERT_TRUE(log().WaitForCount(1, std::chrono::seconds(2)));
//     EXPECT_EQ(log().Last()->request->address, 0x1F00);
//   }
//
// Override Options() to change the instrument before it starts (firmware, ID, baud code, OPEN
// channels, reset without reply, server pacing), or to put several on the line (`bus`; then
// instrument(id) and faults(id) reach each). The network listeners start on demand:
// simulator().ListenRtuOverTcp() / ListenModbusTcp() return their ports, MapPort() names them in
// Com_Map.txt. Faults, pinned PVs and registers can be changed
// at any time through faults() and instrument(); the request log is log().
//
//   kt9m_test::SimSession session;                        // the same without GoogleTest
//
// The session chdirs into its folder and back on destruction, then deletes the folder; the
// working folder is process-wide, so keep one session per process at a time (each ctest test is
// its own process). The initialize key and the scan values are those of the shipped
// settings/KT9M_Setup.ini; WriteSetupIni() puts an [instrument] section with them into the folder
// for code under test that reads KT9M_Setup.ini.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings.h"
#include "simulator.h"

namespace kt9m_test {

// The command values of the repository's settings/KT9M_Setup.ini.
sim::CommandValues ShippedCommandValues();
// The default instrument: ID 1, 9600 8N1, firmware 5, the shipped command values.
sim::Config DefaultConfig();

struct SessionOptions {
  sim::Config config = DefaultConfig();
  // Several instruments on the line, each at its Config's link.id (start from DefaultConfig() for
  // the command values); empty: the one instrument of `config`.
  std::vector<sim::Config> bus;
  sim::ServerOptions server{};
  int port = 200;  // the COM number written into Com_Map.txt
  // The line carries parity too (through the serial layer's test side channel), so a request at
  // the wrong parity goes unheard as on a real line.
  bool carry_parity = false;
};

class SimSession {
 public:
  explicit SimSession(SessionOptions options = {});
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& device() const { return simulator_->SlavePath(); }
  sim::Simulator& simulator() { return *simulator_; }
  sim::Instrument& instrument() { return simulator_->instrument(); }
  sim::Faults& faults() { return simulator_->faults(); }
  sim::RequestLog& log() { return simulator_->log(); }
  // On a bus: the instrument at device ID `id` now and its own faults (std::out_of_range when none).
  sim::Instrument& instrument(int id) { return simulator_->instrument(id); }
  sim::Faults& faults(int id) { return simulator_->faults(id); }
  // Writes "COM<com> <address>" into the folder's Com_Map.txt beside the terminal's line, e.g.
  // MapPort(300, simulator().RtuOverTcp()->Url()) after simulator().ListenRtuOverTcp(), so the
  // programs reach the instrument over that listener as COM300.
  void MapPort(int com, const std::string& address) const;
  // Writes KT9M_Setup.ini into the folder: the [instrument] section with the simulator's command
  // values, followed by `more` (other sections) as given.
  void WriteSetupIni(const std::string& more = "") const;

 private:
  int port_;
  bool carry_parity_;
  std::filesystem::path previous_dir_;
  std::filesystem::path folder_;
  std::unique_ptr<sim::Simulator> simulator_;
};

class SimTest : public ::testing::Test {
 protected:
  virtual SessionOptions Options() { return {}; }
  void SetUp() override { session_ = std::make_unique<SimSession>(Options()); }
  void TearDown() override { session_.reset(); }

  SimSession& session() { return *session_; }
  int port() const { return session_->port(); }
  sim::Instrument& instrument() { return session_->instrument(); }
  sim::Faults& faults() { return session_->faults(); }
  sim::RequestLog& log() { return session_->log(); }
  sim::Instrument& instrument(int id) { return session_->instrument(id); }
  sim::Faults& faults(int id) { return session_->faults(id); }

 private:
  std::unique_ptr<SimSession> session_;
};

}  // namespace kt9m_test
