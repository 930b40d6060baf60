// The KT9M_Sim program: Com_Map.txt line, options, answering, ending on SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "process.h"
#include "sim_test_util.h"

namespace kt9m_test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// A fresh folder for the program to run in.
class SimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt9m-simprog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "Com_Map.txt") << "COM3 /dev/ttyUSB0\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::unique_ptr<ChildProcess> Start(std::vector<std::string> args) {
    args.insert(args.begin(), KT9M_SIM_PROGRAM);
    return std::make_unique<ChildProcess>(args, dir_, dir_ / "sim.out");
  }
  std::filesystem::path dir_;
};

TEST_F(SimProgram, ServesOnItsTerminalWithTheOptionsGivenAndTidiesUpOnSigterm) {
  auto sim = Start({"--com", "201", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--firmware", "3",
                    "--id", "4", "--open", "2", "--fault", "exception=2@0x0040*1"});
  const std::string device = WaitForComMapLine(dir_ / "Com_Map.txt", 201, 5s);
  ASSERT_FALSE(device.empty()) << sim->Output();
  RawLine line(device);
  auto read = [&](uint8_t id, uint16_t address) { return sim::Hex(line.Transact(sim::MakeRequest(id, 3, address, 1), 7, 1s)); };
  EXPECT_EQ(read(4, 0x1F00), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{0x6103})));
  EXPECT_EQ(read(4, 0x0002), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{32767})));
  EXPECT_EQ(sim::Hex(line.Transact(sim::MakeRequest(4, 3, 0x0040, 1), 5, 1s)), sim::Hex(sim::MakeException(4, 3, 2)));
  EXPECT_EQ(read(4, 0x0040), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{0})));
  // The shipped scan entry value is known to it.
  const uint16_t entry = *ShippedCommandValues().scan_entry;
  EXPECT_EQ(sim::Hex(line.Transact(sim::MakeRequest(4, 5, 0x1F03, entry), 8, 1s)), sim::Hex(sim::MakeRequest(4, 5, 0x1F03, entry)));

  ASSERT_TRUE(sim->Signal(SIGTERM));
  EXPECT_EQ(sim->Wait(5s), 0);
  const std::string out = sim->Output();
  EXPECT_NE(out.find("COM201 " + device + " written to Com_Map.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("04 03 1F 00 00 01 83 8B"), std::string::npos) << "requests are logged: " << out;
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n") << "its line goes, others stay";
}

// --echo returns every request byte before the reply, as a half-duplex RS-485 adapter without
// echo suppression does, also for a request the instrument does not answer.
TEST_F(SimProgram, EchoReturnsTheRequestBeforeTheReply) {
  auto sim = Start({"--com", "202", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--echo",
                    "--quiet"});
  const std::string device = WaitForComMapLine(dir_ / "Com_Map.txt", 202, 5s);
  ASSERT_FALSE(device.empty()) << sim->Output();
  RawLine line(device);
  const sim::Bytes read = sim::MakeRequest(1, 3, 0x1F00, 1);
  sim::Bytes echoed = read;
  const sim::Bytes reply = sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105});
  echoed.insert(echoed.end(), reply.begin(), reply.end());
  EXPECT_EQ(sim::Hex(line.Transact(read, echoed.size(), 1s)), sim::Hex(echoed));
  const sim::Bytes unanswered = sim::MakeRequest(9, 3, 0x1F00, 1);
  EXPECT_EQ(sim::Hex(line.Transact(unanswered, unanswered.size() + 1, 300ms)), sim::Hex(unanswered));
  ASSERT_TRUE(sim->Signal(SIGTERM));
  EXPECT_EQ(sim->Wait(5s), 0);
}

TEST_F(SimProgram, PrintsTheLineWithoutMapAndRefusesBadOptions) {
  auto sim = Start({"--com", "7", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--quiet"});
  EXPECT_FALSE(WaitForComMapLine(dir_ / "sim.out", 7, 5s).empty()) << sim->Output();
  sim->Signal(SIGINT);
  EXPECT_EQ(sim->Wait(5s), 0);
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n");

  const std::vector<std::string> bad[] = {{"--com", "0"}, {"--fault", "bogus"}, {"--baud-code", "5"}, {"--frobnicate"},
                                          {"--settings", "missing.ini"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    auto failing = Start(args);
    EXPECT_EQ(failing->Wait(5s), 2);
    EXPECT_NE(failing->Output().find("KT9M_Sim: "), std::string::npos);
  }
}

// Under a file-size limit the rewrite of a long Com_Map.txt fails: the program says why and leaves
// the map as it was, rather than being ended by the limit's signal with its temporary file left.
TEST_F(SimProgram, AFileSizeLimitIsAReasonNotAnEnd) {
  std::string map = "COM3 /dev/ttyUSB0\n";
  for (int i = 0; i < 100; i++) map += "# a port mapped by hand, kept as it was written\n";
  std::ofstream(dir_ / "Com_Map.txt") << map;
  // One 512-byte block: room for the program's message, not for the rewritten map.
  auto sim = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh", KT9M_SIM_PROGRAM, "--com", "201", "--map",
                               "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--quiet"},
      dir_, dir_ / "sim.out");
  const int status = sim->Wait(5s);
  EXPECT_NE(status, 128 + SIGXFSZ) << "ended by the file-size signal";
  EXPECT_EQ(status, 1) << sim->Output();
  EXPECT_NE(sim->Output().find("File too large"), std::string::npos) << sim->Output();
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), map);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kt9m_test
