// Network ports of Com_Map.txt in the scanner: their lines in the port list, test-opens that are
// connects (refused, never answered, all waited for together), and the search over a serial device
// server, which tries device IDs only. Every address is on 127.0.0.1.
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "handover.h"
#include "process.h"
#include "scanner_fixture.h"
#include "search.h"
#include "tcp_parts.h"

namespace kt9m_scan_test {
namespace {

std::string Loopback(int tcpPort) { return "127.0.0.1:" + std::to_string(tcpPort); }

class NetworkPorts : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    Register_Scan_Callbacks();
    ASSERT_GT(Load_Commu_Panel(), 0) << GetUILastErrorText();
  }
  void Discover() {
    Get_Windows_Device_info(ALL_DEV_FILE);
    ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);
  }
  std::string Popups() {
    std::string all;
    for (const auto& p : driver().popups()) all += p.message + "\n";
    return all;
  }
};

// A server and a gateway that answer are listed by name with their numbers, after the
// simulator's local port; a server that refuses is left out of the list and of Com_Num.txt, as a
// device that does not open is, and named with its reason, since someone put it in the map.
TEST_F(NetworkPorts, ListedByNameAndNumberARefusedOneNamedWithItsReason) {
  kt9m_test::QuietListener server, gateway;
  const int refused = kt9m_test::RefusingPort();
  AddMapLine(30, "rtu-over-tcp://" + Loopback(server.port()));
  AddMapLine(31, "modbus-tcp://" + Loopback(gateway.port()));
  AddMapLine(32, "rtu-over-tcp://" + Loopback(refused));
  Discover();

  const std::string local = "Virtual serial port, pseudo-terminal [" + session().device() + "] (COM200)";
  const std::string serverLine = "Serial device server " + Loopback(server.port()) + " (COM30)";
  const std::string gatewayLine = "Modbus TCP gateway " + Loopback(gateway.port()) + " (COM31)";
  const std::string refusedLine = "Serial device server " + Loopback(refused) + " (COM32)";
  EXPECT_EQ(List(), (std::vector<std::pair<std::string, int>>{{local, 200}, {serverLine, 30}, {gatewayLine, 31}}));
  EXPECT_EQ(Read(ALL_COM_FILE), local + "\n" + serverLine + "\n" + gatewayLine + "\n" + refusedLine + "\n");
  EXPECT_EQ(Read(COM_NUM_FILE), "COM200\nCOM30\nCOM31\n");
  EXPECT_EQ(Val(COMMU_COM), 31) << "the last usable port, no Prolific port being there";
  ASSERT_EQ(driver().popups().size(), 1u) << Popups();
  EXPECT_NE(Popups().find("COM32 [rtu-over-tcp://" + Loopback(refused) + "]: connection refused by " + Loopback(refused)),
            std::string::npos)
      << Popups();
  for (int port : {30, 31, 32}) EXPECT_FALSE(rs232::IsOpen(port)) << "every test-open is closed again";

  // Picked by number all the same, the refused port says so after the documented text.
  driver().statuses.clear();
  driver().typeNumber(gvCommu, COMMU_COM, 32);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Connecting to " + Loopback(refused) + "...",
                                                  "Open COM32 NG: connection refused by " + Loopback(refused) +
                                                      " (is the server running, and is this its port?)"}));
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_FALSE(rs232::IsOpen(32));

  // A refresh says nothing new about the same refusal.
  driver().clearPopups();
  Discover();
  EXPECT_EQ(List().size(), 3u);
  EXPECT_TRUE(driver().popups().empty()) << Popups();
}

// Three servers that never answer: their connects are all under way at the same moment (seen in
// the kernel's table of connects waiting for an answer), so the list waits one time-out, not three.
TEST_F(NetworkPorts, ConnectsToServersThatNeverAnswerAreWaitedForTogether) {
  kt9m_test::DeadListener a, b, c;
  const std::set<int> ports{a.port(), b.port(), c.port()};
  int com = 40;
  for (int p : ports) AddMapLine(com++, "rtu-over-tcp://" + Loopback(p));
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  // Samples what the kernel holds while the discovery runs; it decides nothing about the order.
  std::thread watcher([&] {
    while (!done) {
      most = std::max(most.load(), kt9m_test::ConnectsPending(ports));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Discover();
  done = true;
  watcher.join();
  // One after another, never more than one connect would wait at a time; side by side, all three
  // do unless a starved machine starts a worker only after another has given up, so two suffice
  // as proof.
  EXPECT_GE(most.load(), 2) << "the test-opens of the three servers ran side by side";
  EXPECT_EQ(kt9m_test::ConnectsPending(ports), 0) << "no connect left behind";
  EXPECT_EQ(List().size(), 1u) << "only the simulator's local port";
  for (int p : ports) {
    EXPECT_NE(Popups().find("no answer from " + Loopback(p) + " within"), std::string::npos) << Popups();
  }
}

// The search over a serial device server in raw mode: the instrument (ID 3) sits behind a relay
// from TCP to its pseudo-terminal, as behind a device server.
class NetworkSearch : public ScannerTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.firmware = 0x12;
    o.config.link = {3, 0, 0};
    return o;
  }
  void SetUp() override {
    ScannerTest::SetUp();
    relay_ = std::make_unique<kt9m_test::TcpRelay>(session().device());
    Write("Com_Map.txt", "COM30 rtu-over-tcp://" + Loopback(relay_->port()) + "\n");
    WriteSetup();
    BecomeDesigner();
    Write(SCAN_TYPE_FILE, "1");
    Write(COM_STAT_FILE, "30\n0\n0\n8\n1\n");
  }
  void TearDown() override {
    CloseCom(30);
    relay_.reset();
    ScannerTest::TearDown();
  }
  std::unique_ptr<kt9m_test::TcpRelay> relay_;
};

TEST_F(NetworkSearch, TriesDeviceIdsOnlyAndSaysWhy) {
  InstallStandIn("KT9M");
  std::string note, progress;
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    note = Status();
    GetCtrlVal(gvCommu, COMMU_PROGRESS, &progress);
    for (int ticks = 0; ticks < 10 && !d.quitRequested() && Attr(COMMU_TIMER, ATTR_ENABLED) == 1; ticks++) d.advance(0.1);
  });
  // Each opening says what it connects to before the connect, then how it went.
  const std::string connecting = "Connecting to " + Loopback(relay_->port()) + "...";
  const auto& s = Statuses();
  const auto at = std::find(s.begin(), s.end(), connecting);
  ASSERT_NE(at, s.end());
  ASSERT_NE(at + 1, s.end());
  EXPECT_EQ(*(at + 1), "Open COM30 OK");
  EXPECT_EQ(note, "network link: the server sets the baud rate, so only device IDs are tried");
  EXPECT_EQ(progress, "device ID 1 of 247");
  EXPECT_TRUE(driver().quitRequested()) << Status();
  EXPECT_TRUE(WaitForFile("KT9M.ran"));
  EXPECT_EQ(Read("KT9M_COMs.dat"), "30\t9600\t0\t8\t1\t3\n61\t12\n");
  EXPECT_EQ(Read("Com_Map.txt"), "COM30 rtu-over-tcp://" + Loopback(relay_->port()) + "\n")
      << "an address has no stable device name to record";
  EXPECT_TRUE(log().Matching(5).empty()) << "no scan command: it would move the instrument off the server's settings";
  std::vector<int> asked;
  for (const auto& e : log().Matching(3, 0x1F00)) {
    asked.push_back(e.request->id);
    EXPECT_EQ(e.line.baud, 9600) << "every request at the port's one setting";
  }
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 3), (std::vector<int>{1, 2, 3}));
}

// The decision alone, in both languages: a Modbus TCP gateway is searched by device ID too, a
// local port by baud rate and frame format as before.
struct Decision {
  int lang;
  int port;
  const char* status;
  const char* progress;
};

class SearchDecision : public NetworkSearch, public ::testing::WithParamInterface<Decision> {
 protected:
  void SetUp() override {
    NetworkSearch::SetUp();
    Write("Com_Map.txt", "COM30 modbus-tcp://" + Loopback(gateway_.port()) + "\nCOM200 " + session().device() + "\n");
    Write(LANG_TYPE_FILE, std::to_string(GetParam().lang));
    Write(COM_STAT_FILE, std::to_string(GetParam().port) + "\n0\n0\n8\n1\n");
  }
  kt9m_test::QuietListener gateway_;
};

TEST_P(SearchDecision, ShownAtStart) {
  std::string status, progress;
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    status = Status();
    GetCtrlVal(gvCommu, COMMU_PROGRESS, &progress);
    d.pressKey(gvCommu, KEY_ESC);
    d.close(gvCommu);
  });
  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(progress, GetParam().progress);
  EXPECT_TRUE(log().Matching(5).empty()) << "no tick ran";
}

INSTANTIATE_TEST_SUITE_P(
    ByLink, SearchDecision,
    ::testing::Values(
        Decision{0, 30, "network link: the server sets the baud rate, so only device IDs are tried", "device ID 1 of 247"},
        Decision{1, 30, "網路連線：鮑率由伺服器設定，因此只嘗試裝置位址", "裝置位址 1，共 247 個"},
        Decision{0, 200, "Open COM200 OK", "step 1 of 20"}),
    [](const ::testing::TestParamInfo<Decision>& info) {
      return std::string(info.param.port == 30 ? "Gateway" : "LocalPort") + (info.param.lang == 1 ? "Chinese" : "English");
    });

// Over RFC 2217 the program sets the server's line, so the search sweeps baud rates and frame
// formats as on a local port: ser2net serves the instrument's pseudo-terminal, and the instrument
// (ID 7, 19200 8E1) is found with the scan commands at the trial the server's line was set to.
class Rfc2217Search : public ScannerTest {
 protected:
  static constexpr const char* kSer2net = "/usr/sbin/ser2net";
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.firmware = 0x12;
    o.config.link = {7, 1, 3};
    return o;
  }
  void SetUp() override {
    if (!fs::exists(kSer2net)) GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    ScannerTest::SetUp();
    const int tcpPort = kt9m_test::RefusingPort();
    Write("ser2net.yaml", "%YAML 1.1\n---\nconnection: &line\n  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                              std::to_string(tcpPort) + "\n  connector: serialdev," + session().device() +
                              ",9600n81,local\n  options:\n    kickolduser: true\n");
    // -u: no lock files in /var/lock for the test's pseudo-terminal.
    server_ = std::make_unique<kt9m_test::ChildProcess>(
        std::vector<std::string>{kSer2net, "-n", "-d", "-u", "-c", (bin() / "ser2net.yaml").string()}, bin(),
        bin() / "ser2net.log");
    // Bounded wait for the server's own start; nothing of the scanner runs meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Listening(tcpPort) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Listening(tcpPort)) << server_->Output();
    Write("Com_Map.txt", "COM30 rfc2217://" + Loopback(tcpPort) + "\n");
    WriteSetup();
    BecomeDesigner();
    Write(SCAN_TYPE_FILE, "1");
    Write(COM_STAT_FILE, "30\n0\n0\n8\n1\n");
  }
  void TearDown() override {
    if (server_ == nullptr) return;
    CloseCom(30);
    server_.reset();
    ScannerTest::TearDown();
  }
  static bool Listening(int tcpPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(tcpPort));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }
  std::unique_ptr<kt9m_test::ChildProcess> server_;
};

TEST_F(Rfc2217Search, SweepsBaudRatesAndFramesAsOnALocalPort) {
  InstallStandIn("KT9M");
  std::string progress;
  Start([&](ui::HeadlessDriver& d) {
    d.press(gvCommu, COMMU_START);
    GetCtrlVal(gvCommu, COMMU_PROGRESS, &progress);
    for (int ticks = 0; ticks < 25 && !d.quitRequested() && Attr(COMMU_TIMER, ATTR_ENABLED) == 1; ticks++) d.advance(0.1);
  });
  EXPECT_EQ(progress, "step 1 of 20");
  EXPECT_TRUE(driver().quitRequested()) << Status() << "\n" << server_->Output();
  EXPECT_EQ(Read("KT9M_COMs.dat"), "30\t19200\t2\t8\t1\t7\n61\t12\n");
  const uint16_t entry = *kt9m_test::ShippedCommandValues().scan_entry;
  std::set<long> trialBauds;
  for (const auto& e : log().Matching(5, 0x1F03)) {
    if (e.request->value == entry) trialBauds.insert(e.line.baud);
  }
  EXPECT_EQ(trialBauds, (std::set<long>{9600, 19200})) << "scan entries at the trials the server was set to";
  const auto idents = log().Matching(3, 0x1F00);
  ASSERT_FALSE(idents.empty());
  EXPECT_EQ(idents.back().request->id, 7);
  EXPECT_EQ(idents.back().line.baud, 19200) << "the identification at the instrument's own baud rate, set remotely";
}

}  // namespace
}  // namespace kt9m_scan_test
