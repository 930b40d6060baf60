// The KT9M_Sim program: Com_Map.txt line, options, answering, ending on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "options.h"
#include "process.h"
#include "sim_test_util.h"
#include "tcp_client.h"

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
  // mkdtemp fills in the XXXXXX of the pattern in place, hence the writable data(). The map starts
  // with a COM3 line so each test can check that the program touches only its own line.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt9m-simprog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "Com_Map.txt") << "COM3 /dev/ttyUSB0\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The program's path goes first as argv[0]. The child runs in dir_, so relative names such as
  // Com_Map.txt resolve there, and its output collects in sim.out for Output().
  std::unique_ptr<ChildProcess> Start(std::vector<std::string> args) {
    args.insert(args.begin(), KT9M_SIM_PROGRAM);
    return std::make_unique<ChildProcess>(args, dir_, dir_ / "sim.out");
  }
  std::filesystem::path dir_;
};

TEST_F(SimProgram, ServesOnItsTerminalWithTheOptionsGivenAndTidiesUpOnSigterm) {
  auto sim = Start({"--com", "201", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--firmware", "3",
                    "--id", "4", "--open", "2", "--fault", "exception=2@0x0040*1"});
  // Waits up to five seconds for the program to add its COM201 line and returns the device named
  // there. An empty result stops the test and shows the program's output.
  const std::string device = WaitForComMapLine(dir_ / "Com_Map.txt", 201, 5s);
  ASSERT_FALSE(device.empty()) << sim->Output();
  RawLine line(device);
  // One register read by function 3 answers with 7 bytes: ID, function, byte count 2, the two
  // value bytes and two CRC bytes.
  auto read = [&](uint8_t id, uint16_t address) { return sim::Hex(line.Transact(sim::MakeRequest(id, 3, address, 1), 7, 1s)); };
  // The printed start lines show hardware 0x61 and firmware 5 giving 0x6105, so --firmware 3 turns
  // the identification register into 0x6103.
  EXPECT_EQ(read(4, 0x1F00), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{0x6103})));
  EXPECT_EQ(read(4, 0x0002), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{32767})));
  // The --fault makes the first read of 0x0040 an exception 2 of 5 bytes: ID, 0x83, code and CRC.
  // The read after it gets the plain value 0, so the fault was used up after one request.
  EXPECT_EQ(sim::Hex(line.Transact(sim::MakeRequest(4, 3, 0x0040, 1), 5, 1s)), sim::Hex(sim::MakeException(4, 3, 2)));
  EXPECT_EQ(read(4, 0x0040), sim::Hex(sim::MakeReadReply(4, 3, std::vector<uint16_t>{0})));
  // The shipped scan entry value is known to it.
  const uint16_t entry = *ShippedCommandValues().scan_entry;
  // A function-5 write is answered by echoing its own 8-byte request. The shipped scan entry value
  // must therefore be accepted rather than refused.
  EXPECT_EQ(sim::Hex(line.Transact(sim::MakeRequest(4, 5, 0x1F03, entry), 8, 1s)), sim::Hex(sim::MakeRequest(4, 5, 0x1F03, entry)));

  ASSERT_TRUE(sim->Signal(SIGTERM));
  // SIGTERM is a normal end with status 0, and only after it is the output complete enough to
  // search.
  EXPECT_EQ(sim->Wait(5s), 0);
  const std::string out = sim->Output();
  EXPECT_NE(out.find("COM201 " + device + " written to Com_Map.txt"), std::string::npos) << out;
  // The hex of the identification read sent to ID 4, CRC included, must be in the log, which shows
  // that requests are logged even without --quiet.
  EXPECT_NE(out.find("04 03 1F 00 00 01 83 8B"), std::string::npos) << "requests are logged: " << out;
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n") << "its line goes, others stay";
}

// --ids: several instruments on the one terminal, each with its own options; one that stops
// answering after a number of requests; an ID nobody holds left unanswered and said so.
TEST_F(SimProgram, AnswersAsSeveralInstrumentsOnOneLine) {
  // Per-instrument options take the form ID:value, while --fault 7:unplugged+1 lets ID 7 answer
  // one request before it is unplugged.
  auto sim = Start({"--com", "205", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--ids", "1,2,7",
                    "--hardware", "2:0x62", "--firmware", "7:4", "--fault", "7:unplugged+1", "--turnaround-ms", "7:40"});
  const std::string device = WaitForComMapLine(dir_ / "Com_Map.txt", 205, 5s);
  ASSERT_FALSE(device.empty()) << sim->Output();
  RawLine line(device);
  auto read = [&](uint8_t id, uint16_t address) { return sim::Hex(line.Transact(sim::MakeRequest(id, 3, address, 1), 7, 1s)); };
  auto reply = [](uint8_t id, uint16_t value) { return sim::Hex(sim::MakeReadReply(id, 3, std::vector<uint16_t>{value})); };
  EXPECT_EQ(read(1, 0x1F00), reply(1, 0x6105));
  EXPECT_EQ(read(2, 0x1F00), reply(2, 0x6205));
  // The clock starts only for ID 7's read, so its 40 ms turnaround is measured apart from the
  // replies of IDs 1 and 2.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(read(7, 0x1F00), reply(7, 0x6104));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 40ms) << "ID 7's turnaround";
  EXPECT_EQ(read(7, 0x001E), "") << "ID 7 answered once, then no more";
  EXPECT_EQ(read(9, 0x1F00), "");
  // One byte is awaited for 300 ms and none comes. The two reads after it show that both ID 1 and
  // ID 2 took the broadcast write of 77.
  EXPECT_EQ(sim::Hex(line.Transact(sim::MakeRequest(0, 6, 0x0006, 77), 1, 300ms)), "") << "a broadcast gets no reply";
  EXPECT_EQ(read(1, 0x0006), reply(1, 77));
  EXPECT_EQ(read(2, 0x0006), reply(2, 77));

  ASSERT_TRUE(sim->Signal(SIGTERM));
  EXPECT_EQ(sim->Wait(5s), 0);
  const std::string out = sim->Output();
  for (const char* said : {"KT9M_Sim: hardware 0x61 firmware 5, ID 1, 9600 8N1\n", "KT9M_Sim: hardware 0x62 firmware 5, ID 2, 9600 8N1\n",
                           "KT9M_Sim: hardware 0x61 firmware 4, ID 7, 9600 8N1, turnaround 40 ms\n",
                           "KT9M_Sim: 3 instruments on the line; Ctrl-C ends\n", "(no instrument with device ID 9 on this line)",
                           "[fault ID 7: unplugged]  (instrument with device ID 7 unplugged: never reached it)"})
    EXPECT_NE(out.find(said), std::string::npos) << said << " not in:\n" << out;
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n");

  // No --com or --map is needed for this check, because the program refuses a fault for an ID
  // absent from --ids and exits with status 2 before serving.
  auto refused = Start({"--ids", "1,2", "--fault", "7:no-reply"});
  EXPECT_EQ(refused->Wait(5s), 2);
  EXPECT_NE(refused->Output().find("KT9M_Sim: --fault 7:no-reply: no instrument with device ID 7 on the line (--ids 1,2)"),
            std::string::npos)
      << refused->Output();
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
  // With --echo the 8 request bytes come back ahead of the 7-byte reply, 15 bytes in all.
  EXPECT_EQ(sim::Hex(line.Transact(read, echoed.size(), 1s)), sim::Hex(echoed));
  const sim::Bytes unanswered = sim::MakeRequest(9, 3, 0x1F00, 1);
  // One byte more than the request is awaited, so a reply would show. Only the echo arrives within
  // 300 ms, as ID 9 is on no instrument.
  EXPECT_EQ(sim::Hex(line.Transact(unanswered, unanswered.size() + 1, 300ms)), sim::Hex(unanswered));
  ASSERT_TRUE(sim->Signal(SIGTERM));
  EXPECT_EQ(sim->Wait(5s), 0);
}

TEST_F(SimProgram, PrintsTheLineWithoutMapAndRefusesBadOptions) {
  // Without --map the COM7 line goes to the program's output, which is why sim.out is searched for
  // it. Com_Map.txt is left unchanged.
  auto sim = Start({"--com", "7", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--quiet"});
  EXPECT_FALSE(WaitForComMapLine(dir_ / "sim.out", 7, 5s).empty()) << sim->Output();
  // SIGINT ends the program with status 0 just as SIGTERM does.
  sim->Signal(SIGINT);
  EXPECT_EQ(sim->Wait(5s), 0);
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n");

  // Each set is refused with status 2 and a message starting "KT9M_Sim: ". A missing settings file
  // counts among the bad options.
  const std::vector<std::string> bad[] = {{"--com", "0"}, {"--fault", "bogus"}, {"--baud-code", "5"}, {"--frobnicate"},
                                          {"--settings", "missing.ini"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    auto failing = Start(args);
    EXPECT_EQ(failing->Wait(5s), 2);
    EXPECT_NE(failing->Output().find("KT9M_Sim: "), std::string::npos);
  }
}

// The listeners are extras beside the terminal: their lines come after the port's line, and they
// serve until the program ends.
TEST_F(SimProgram, ListensOnTcpWhenAskedAndSaysWhere) {
  // Port 0 lets the system choose a free port. Both "--opt value" and "--opt=value" forms are
  // given, and gateway exception 10 is chosen for unreachable units.
  auto sim = Start({"--com", "203", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--rtu-over-tcp", "0",
                    "--modbus-tcp=0", "--gateway-exception", "10", "--quiet"});
  const std::string device = WaitForComMapLine(dir_ / "Com_Map.txt", 203, 5s);
  ASSERT_FALSE(device.empty()) << sim->Output();
  // The chosen ports can only be learned from the listener lines in sim.out, and 0 means none was
  // found in time.
  const uint16_t rtu_port = WaitForListenerPort(dir_ / "sim.out", "rtu-over-tcp", 5s);
  const uint16_t mbap_port = WaitForListenerPort(dir_ / "sim.out", "modbus-tcp", 5s);
  ASSERT_NE(rtu_port, 0) << sim->Output();
  ASSERT_NE(mbap_port, 0) << sim->Output();
  EXPECT_NE(rtu_port, mbap_port);
  const std::string out = sim->Output();
  const size_t com_line = out.find("COM203 " + device);
  const size_t rtu_line = out.find("\nrtu-over-tcp 127.0.0.1:" + std::to_string(rtu_port) + "\n");
  const size_t mbap_line = out.find("\nmodbus-tcp 127.0.0.1:" + std::to_string(mbap_port) + "\n");
  EXPECT_LT(com_line, rtu_line) << out;
  EXPECT_LT(rtu_line, mbap_line) << out;
  // npos is the largest size_t, so a missing modbus-tcp line would pass the EXPECT_LT above. It is
  // checked here on its own.
  EXPECT_NE(mbap_line, std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\nCOM203 " + device + "\n") << "the map names the terminal only";

  const sim::Bytes read = sim::MakeRequest(1, 3, 0x1F00, 1);
  const std::string reply = sim::Hex(sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105}));
  EXPECT_EQ(sim::Hex(TcpClient(rtu_port).Transact(read, 7, 2s)), reply);
  EXPECT_EQ(sim::Hex(RawLine(device).Transact(read, 7, 1s)), reply);
  TcpClient gateway(mbap_port);
  EXPECT_EQ(sim::Hex(gateway.Transact(MbapOfRtu(0x55AA, read), 11, 2s)), sim::Hex(Mbap(0x55AA, 1, sim::Bytes{3, 2, 0x61, 0x05})));
  // Unit 9 is held by nobody, so the gateway answers at once with exception 0x0A as set by
  // --gateway-exception 10. The reply is 9 bytes: a 7-byte MBAP header and a 2-byte PDU.
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(1, 9, Pdu(3, 0x1F00, 1)), 9, 2s)), sim::Hex(Mbap(1, 9, sim::Bytes{0x83, 0x0A})));

  ASSERT_TRUE(sim->Signal(SIGTERM));
  EXPECT_EQ(sim->Wait(5s), 0);
  EXPECT_TRUE(gateway.ClosedByServer(2s));
  // The TcpClient constructor throws when the connection is refused, which shows the port was
  // released at the end.
  EXPECT_THROW(TcpClient{mbap_port}, std::runtime_error) << "nobody listens after the end";
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n");
}

TEST_F(SimProgram, NetworkOptionsAreCheckedWithTheirReason) {
  // ParseOptions is called in-process here, so defaults can be checked without starting the
  // program.
  sim::ProgramOptions parsed;
  std::string error;
  const char* const good[] = {"KT9M_Sim", "--rtu-over-tcp", "0", "--modbus-tcp=5021"};
  ASSERT_TRUE(sim::ParseOptions(4, good, &parsed, &error)) << error;
  EXPECT_EQ(parsed.rtu_over_tcp, std::optional<uint16_t>(0));
  EXPECT_EQ(parsed.modbus_tcp, std::optional<uint16_t>(5021));
  // Without --gateway-exception the exception for an unreachable unit is target failed.
  EXPECT_EQ(parsed.gateway_exception, sim::kGatewayTargetFailed);
  EXPECT_EQ(sim::ProgramOptions{}.rtu_over_tcp, std::nullopt) << "no listener unless asked";

  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case bad[] = {
      {{"--rtu-over-tcp", "70000"}, "--rtu-over-tcp 70000: needs a number from 0 to 65535"},
      {{"--modbus-tcp", "x"}, "--modbus-tcp x: needs a number from 0 to 65535"},
      {{"--modbus-tcp", "-1"}, "--modbus-tcp -1: needs a number from 0 to 65535"},
      {{"--rtu-over-tcp"}, "--rtu-over-tcp needs a value"},
      {{"--gateway-exception", "12"}, "--gateway-exception 12: needs 10 (gateway path unavailable) or 11"},
      {{"--fault", "transaction-id=1"}, "--fault transaction-id=1: fault \"transaction-id=1\": transaction-id takes no value"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.args[0]);
    auto failing = Start(c.args);
    EXPECT_EQ(failing->Wait(5s), 2);
    EXPECT_NE(failing->Output().find(std::string("KT9M_Sim: ") + c.reason), std::string::npos) << failing->Output();
  }

  // A port another program listens on: the reason, and the map left as it was.
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taken, 0);
  // The socket is bound to loopback port 0, and getsockname then reads back the port the kernel
  // chose, so the test knows a port that is really taken.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  auto refused = Start({"--com", "204", "--map", "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--modbus-tcp", port});
  // Status 1 reports the failed listen, unlike the 2 given for bad options.
  EXPECT_EQ(refused->Wait(5s), 1);
  // The socket is closed only after the program has ended, so the port stays taken for the whole
  // run.
  close(taken);
  EXPECT_NE(refused->Output().find("KT9M_Sim: modbus-tcp 127.0.0.1:" + port + ": Address already in use"), std::string::npos)
      << refused->Output();
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), "COM3 /dev/ttyUSB0\n");
}

// Under a file-size limit the rewrite of a long Com_Map.txt fails: the program says why and leaves
// the map as it was, rather than being ended by the limit's signal with its temporary file left.
TEST_F(SimProgram, AFileSizeLimitIsAReasonNotAnEnd) {
  std::string map = "COM3 /dev/ttyUSB0\n";
  // The map grows to 18 + 100 × 48 = 4818 bytes, far over the 512-byte limit, so the rewrite
  // cannot fit.
  for (int i = 0; i < 100; i++) map += "# a port mapped by hand, kept as it was written\n";
  std::ofstream(dir_ / "Com_Map.txt") << map;
  // One 512-byte block: room for the program's message, not for the rewritten map.
  auto sim = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh", KT9M_SIM_PROGRAM, "--com", "201", "--map",
                               "Com_Map.txt", "--settings", KT9M_SHIPPED_SETUP_INI_FOR_TESTS, "--quiet"},
      dir_, dir_ / "sim.out");
  const int status = sim->Wait(5s);
  // The check assumes that a death by SIGXFSZ would be reported as 128 plus the signal number.
  EXPECT_NE(status, 128 + SIGXFSZ) << "ended by the file-size signal";
  EXPECT_EQ(status, 1) << sim->Output();
  EXPECT_NE(sim->Output().find("File too large"), std::string::npos) << sim->Output();
  EXPECT_EQ(ReadFile(dir_ / "Com_Map.txt"), map);
  // Every entry left in the folder is checked, so a leftover temporary file under any name
  // containing ".tmp" fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kt9m_test
