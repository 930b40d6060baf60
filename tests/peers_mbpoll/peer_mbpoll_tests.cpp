// mbpoll as the master against the KT9M_Sim program: identification, a write and its read-back,
// on its pseudo-terminal in RTU and on its Modbus TCP listener.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>

#include "process.h"

namespace kt9m_test {
namespace {

using namespace std::chrono_literals;

class PeerMbpoll : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt9m-mbpoll-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    sim_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{KT9M_SIM_PROGRAM, "--com", "200", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS},
        dir_, dir_ / "sim.out");
    device_ = WaitForComMapLine(dir_ / "Com_Map.txt", 200, 5s);
    ASSERT_FALSE(device_.empty()) << sim_->Output();
  }
  void TearDown() override {
    if (sim_) {
      sim_->Signal(SIGTERM);
      EXPECT_EQ(sim_->Wait(5s), 0);
    }
    std::filesystem::remove_all(dir_);
  }
  // mbpoll in RTU mode at 9600 8N1, device 1, holding registers, 0-based addresses, one poll.
  CommandResult Mbpoll(const std::string& type, int address, int count, std::vector<std::string> values = {}) {
    std::vector<std::string> argv = {MBPOLL_PROGRAM, "-m", "rtu", "-b", "9600", "-P", "none", "-s", "1", "-a", "1",
                                     "-t", type, "-0", "-r", std::to_string(address), "-1", "-o", "1", device_};
    // mbpoll refuses a count with values to write: the count is the number of values.
    if (values.empty()) argv.insert(argv.end() - 1, {"-c", std::to_string(count)});
    else argv.push_back("--");
    argv.insert(argv.end(), values.begin(), values.end());
    return RunCommand(argv, 10s);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> sim_;
  std::string device_;
};

TEST_F(PeerMbpoll, ReadsIdentificationWritesARegisterAndReadsItBack) {
  const CommandResult id = Mbpoll("4:hex", 0x1F00, 1);
  EXPECT_EQ(id.status, 0) << id.output;
  EXPECT_NE(id.output.find("[7936]: \t0x6105"), std::string::npos) << id.output;

  const CommandResult write = Mbpoll("4", 0x0006, 1, {"65531"});
  EXPECT_EQ(write.status, 0) << write.output;
  EXPECT_NE(write.output.find("Written 1 references"), std::string::npos) << write.output;

  const CommandResult back = Mbpoll("4", 0x0006, 3);
  EXPECT_EQ(back.status, 0) << back.output;
  EXPECT_NE(back.output.find("[6]: \t65531"), std::string::npos) << back.output;
  EXPECT_NE(back.output.find("[7]: \t0"), std::string::npos) << back.output;

  // The simulator logged mbpoll's write as a function 6 request with the value's 16 bits.
  EXPECT_NE(sim_->Output().find("01 06 00 06 FF FB"), std::string::npos) << sim_->Output();
}

TEST_F(PeerMbpoll, GetsTheInstrumentsExceptionForAnAddressOutsideTheMap) {
  const CommandResult r = Mbpoll("4", 0x0041, 1);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("Illegal data address"), std::string::npos) << r.output;
}

// mbpoll's Modbus TCP (libmodbus) against the simulator's gateway listener: an independent peer
// for the MBAP framing, the transaction id it checks and the gateway's exceptions.
class PeerMbpollTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt9m-mbpoll-tcp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (sim_) {
      sim_->Signal(SIGTERM);
      EXPECT_EQ(sim_->Wait(5s), 0);
    }
    std::filesystem::remove_all(dir_);
  }
  void StartSim(std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {KT9M_SIM_PROGRAM, "--com", "200", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--modbus-tcp", "0"};
    argv.insert(argv.end(), more.begin(), more.end());
    sim_ = std::make_unique<ChildProcess>(argv, dir_, dir_ / "sim.out");
    port_ = WaitForListenerPort(dir_ / "sim.out", "modbus-tcp", 5s);
    ASSERT_NE(port_, 0) << sim_->Output();
  }
  // mbpoll in TCP mode to 127.0.0.1 at the listener's port, holding registers, 0-based, one poll.
  CommandResult Mbpoll(int unit, const std::string& type, int address, int count, std::vector<std::string> values = {}) {
    std::vector<std::string> argv = {MBPOLL_PROGRAM, "-m", "tcp", "-p", std::to_string(port_), "-a", std::to_string(unit),
                                     "-t", type, "-0", "-r", std::to_string(address), "-1", "-o", "1", "127.0.0.1"};
    if (values.empty()) argv.insert(argv.end() - 1, {"-c", std::to_string(count)});
    else argv.push_back("--");
    argv.insert(argv.end(), values.begin(), values.end());
    return RunCommand(argv, 10s);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> sim_;
  uint16_t port_ = 0;
};

TEST_F(PeerMbpollTcp, ReadsWritesAndGetsTheGatewaysExceptions) {
  StartSim();
  const CommandResult id = Mbpoll(1, "4:hex", 0x1F00, 1);
  EXPECT_EQ(id.status, 0) << id.output;
  EXPECT_NE(id.output.find("[7936]: \t0x6105"), std::string::npos) << id.output;

  const CommandResult write = Mbpoll(1, "4", 0x0006, 1, {"65531"});
  EXPECT_EQ(write.status, 0) << write.output;
  EXPECT_NE(write.output.find("Written 1 references"), std::string::npos) << write.output;
  const CommandResult back = Mbpoll(1, "4", 0x0006, 3);
  EXPECT_EQ(back.status, 0) << back.output;
  EXPECT_NE(back.output.find("[6]: \t65531"), std::string::npos) << back.output;
  EXPECT_NE(back.output.find("[7]: \t0"), std::string::npos) << back.output;

  const CommandResult outside = Mbpoll(1, "4", 0x0041, 1);
  EXPECT_NE(outside.status, 0);
  EXPECT_NE(outside.output.find("Illegal data address"), std::string::npos) << outside.output;
  const CommandResult nobody = Mbpoll(9, "4", 0x1F00, 1);
  EXPECT_NE(nobody.status, 0);
  EXPECT_NE(nobody.output.find("Target device failed to respond"), std::string::npos) << nobody.output;

  // The gateway put mbpoll's write on its serial side as the RTU frame of function 6.
  EXPECT_NE(sim_->Output().find("[modbus-tcp] 01 06 00 06 FF FB"), std::string::npos) << sim_->Output();
}

// libmodbus checks the transaction id and refuses a reply that carries another one.
TEST_F(PeerMbpollTcp, RefusesASpoiledTransactionIdAndGetsPathUnavailable) {
  StartSim({"--fault", "transaction-id", "--gateway-exception", "10"});
  const CommandResult spoiled = Mbpoll(1, "4", 0x1F00, 1);
  EXPECT_NE(spoiled.status, 0) << spoiled.output;
  EXPECT_NE(spoiled.output.find("Invalid data"), std::string::npos) << spoiled.output;
  const CommandResult next = Mbpoll(1, "4:hex", 0x1F00, 1);
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("[7936]: \t0x6105"), std::string::npos) << next.output;
  const CommandResult no_path = Mbpoll(9, "4", 0x1F00, 1);
  EXPECT_NE(no_path.status, 0);
  EXPECT_NE(no_path.output.find("Gateway path unavailable"), std::string::npos) << no_path.output;
}

}  // namespace
}  // namespace kt9m_test
