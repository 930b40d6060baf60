// Every kind of link reaches the same instrument with the same requests: read all, write all and
// the monitor over a serial device server (the simulator's own raw TCP listener, ser2net in raw
// TCP and in RFC 2217 mode in front of the simulator's pseudo-terminal) and over a Modbus TCP
// gateway (the simulator's listener), against the same work over the local pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "globals.h"
#include "link_status.h"
#include "handles_kt9m.h"
#include "modbus.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "monitor.h"
#include "ser2net_server.h"
#include "process.h"
#include "read_all.h"
#include "read_all_fixture.h"
#include "rs232.h"
#include "serial_test_support.h"
#include "ui.h"
#include "write_all.h"

namespace {

using read_all_test::ReadFile;
using read_all_test::WriteFile;

constexpr int kNetPort = 230;  // the number the network address is mapped to
constexpr int kMonitorToggle = 6, kMonitorStatus = 22;

class LinkKinds : public kt9m_test::ConfiguratorTest {
 protected:
  // The monitor runs too, so the panel's callbacks are registered as at start-up.
  void SetUp() override {
    ConfiguratorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.5));
    gvHW = 0x61;
    gvFW = 5;
  }
  // A report without its date and time line.
  static std::string Undated(const std::string& report) {
    const size_t first = report.find('\n');
    const size_t second = first == std::string::npos ? first : report.find('\n', first + 1);
    return second == std::string::npos ? report : report.substr(0, first + 1) + report.substr(second + 1);
  }

  // What one read all, one write all and three monitor ticks did, as the instrument saw it.
  struct Work {
    int readResult = -9, writeResult = -9;
    std::string readReport, writeReport, monitorStatus;
    std::vector<std::string> exchanges;  // request and reply, as RTU frames on the instrument's side
  };

  Work DoWork() {
    Work w;
    log().Clear();
    w.readResult = Read_all_Paras();
    w.writeResult = Write_all_Paras();
    w.readReport = Undated(ReadFile("R_all_paras.txt"));
    w.writeReport = Undated(ReadFile("W_all_paras .txt"));
    // Three ticks of the monitor (its interval is one second), then off again.
    driver_->setState(gvPanel, kMonitorToggle, 1);
    for (int tick = 0; tick < 3; ++tick) {
      driver_->advance(1.0);
      std::string status;
      GetCtrlVal(gvPanel, kMonitorStatus, &status);
      w.monitorStatus += status + ";";
    }
    driver_->setState(gvPanel, kMonitorToggle, 0);
    // The PVs move between ticks: of the monitor's reads only the requests are compared.
    const auto entries = log().Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool live = i >= 17 + 62;
      w.exchanges.push_back(sim::Hex(entries[i].raw) + (live ? "" : " -> " + sim::Hex(entries[i].reply)));
    }
    return w;
  }

  // Maps the network number to `address` and makes it the configurator's port.
  void UseAddress(const std::string& address) {
    CloseCom(gvCOM);
    WriteFile("Com_Map.txt", "COM" + std::to_string(port()) + " " + session().device() + "\nCOM" +
                                 std::to_string(kNetPort) + " " + address + "\n");
    ASSERT_EQ(OpenComConfig(kNetPort, "", 9600, PARITY_NONE, 8, 1, 512, 512), 0) << GetComErrorText(kNetPort);
    ASSERT_EQ(SetComTime(kNetPort, 0.5), 0);
    gvCOM = kNetPort;
  }

  void UseLocal() {
    CloseCom(gvCOM);
    gvCOM = port();
    ASSERT_EQ(OpenComConfig(gvCOM, "", 9600, PARITY_NONE, 8, 1, 512, 512), 0) << GetComErrorText(gvCOM);
    ASSERT_EQ(SetComTime(gvCOM, 0.5), 0);
  }

  void TearDown() override {
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
    ConfiguratorTest::TearDown();
  }
};

void ExpectSameWork(const char* link, const auto& got, const auto& local) {
  SCOPED_TRACE(link);
  EXPECT_EQ(got.readResult, 1);
  EXPECT_EQ(got.writeResult, 1);
  EXPECT_EQ(got.readReport, local.readReport);
  EXPECT_EQ(got.writeReport, local.writeReport);
  EXPECT_EQ(got.monitorStatus, "Reading;Reading;Reading;");
  EXPECT_EQ(got.exchanges, local.exchanges);
}

// One link each, so they run side by side: when_complete is what a network link wants; the
// gateway also runs after_delay, the mode with the most waiting, since its framing differs most
// from the local line's.
struct LinkCase {
  const char* name;
  const char* scheme;
  const char* server;  // "simulator", or ser2net's accepter
  rs232::Link kind;
  int mode;
};

class LinkKindsEach : public LinkKinds, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkKindsEach, ReadAllAndWriteAllSendTheSameRequestsAsOverTheLocalLine) {
  const LinkCase& c = GetParam();
  ASSERT_EQ(Mobus_Set_Reply_Mode(c.mode, MB_TURNAROUND_MS_DEFAULT), 1);
  const Work local = DoWork();
  ASSERT_EQ(local.readResult, 1);
  ASSERT_EQ(local.exchanges.size(), 17u + 62u + 3u * 5u) << "read all, write all, three monitor ticks";

  std::unique_ptr<net_test::Ser2net> ser2net;
  int tcpPort = 0;
  if (std::string(c.server) == "simulator") {
    tcpPort = c.kind == rs232::Link::ModbusTcp ? session().simulator().ListenModbusTcp()
                                               : session().simulator().ListenRtuOverTcp();
  } else {
    if (!net_test::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    // ser2net holds the pseudo-terminal while it serves it.
    CloseCom(gvCOM);
    ser2net = std::make_unique<net_test::Ser2net>(root_, c.server, session().device());
    ASSERT_TRUE(ser2net->ready()) << ser2net->log();
    tcpPort = ser2net->port();
  }
  ASSERT_NO_FATAL_FAILURE(UseAddress(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(tcpPort)));
  EXPECT_EQ(rs232::OpenLink(gvCOM), c.kind);
  ExpectSameWork(c.name, DoWork(), local);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkKindsEach,
    ::testing::Values(
        LinkCase{"SimulatorRtuOverTcp", "rtu-over-tcp", "simulator", rs232::Link::RtuOverTcp, MB_REPLY_WHEN_COMPLETE},
        LinkCase{"SimulatorModbusTcp", "modbus-tcp", "simulator", rs232::Link::ModbusTcp, MB_REPLY_WHEN_COMPLETE},
        LinkCase{"SimulatorModbusTcpAfterDelay", "modbus-tcp", "simulator", rs232::Link::ModbusTcp,
                 MB_REPLY_AFTER_DELAY},
        LinkCase{"Ser2netRaw", "rtu-over-tcp", "tcp", rs232::Link::RtuOverTcp, MB_REPLY_WHEN_COMPLETE},
        LinkCase{"Ser2netRfc2217", "rfc2217", "telnet(rfc2217),tcp", rs232::Link::Rfc2217, MB_REPLY_WHEN_COMPLETE}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A gateway answers for a device it cannot reach; the reason says which side to look at. A reply
// carrying another transaction identifier is not taken, and the next request is answered as usual.
TEST_F(LinkKinds, AGatewaysFaultsReadAsTheirCause) {
  ASSERT_EQ(Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, MB_TURNAROUND_MS_DEFAULT), 1);
  const uint16_t gatewayPort = session().simulator().ListenModbusTcp(0, 0x0B);
  ASSERT_NO_FATAL_FAILURE(UseAddress("modbus-tcp://localhost:" + std::to_string(gatewayPort)));
  int32_t values[3] = {-7, -7, -7};
  char reason[600];

  EXPECT_EQ(Mobus_RW_datas_COM(gvCOM, 7, 3, 0x1F00, 1, 0.1f, values), -1);
  EXPECT_EQ(values[0], -7);
  EXPECT_NE(ReadFile("Mobus_Error.txt").find("Error Number: 83\nGateway error : device 7 behind the gateway did not answer\n"),
            std::string::npos)
      << ReadFile("Mobus_Error.txt");
  Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
  EXPECT_STREQ(reason,
               "device 7 behind the gateway did not answer (exception 11): check the ID, and the baud rate, frame and "
               "wiring on the gateway's serial side");

  session().simulator().ListenModbusTcp(gatewayPort, 0x0A);
  ASSERT_EQ(ReopenCom(gvCOM), 0) << GetComErrorText(gvCOM);
  EXPECT_EQ(Mobus_RW_datas_COM(gvCOM, 7, 3, 0x1F00, 1, 0.1f, values), -1);
  Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
  EXPECT_STREQ(reason, "the gateway has no path to device 7 (exception 10): check the gateway's set-up for this ID");

  faults().Next({sim::FaultKind::kTransactionId, 0});
  EXPECT_EQ(Mobus_RW_datas_COM(gvCOM, 1, 3, 0x1F00, 1, 0.1f, values), -3);
  EXPECT_EQ(values[0], -7) << "a reply to another request is never taken";
  EXPECT_NE(ReadFile("Mobus_Error.txt").find("Header error : transaction identifier not the request's"), std::string::npos)
      << ReadFile("Mobus_Error.txt");
  Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
  EXPECT_NE(std::string(reason).find("is not this request's (MBAP header: transaction identifier"), std::string::npos)
      << reason;
  EXPECT_EQ(Mobus_RW_datas_COM(gvCOM, 1, 3, 0x1F00, 1, 0.1f, values), 1) << ReadFile("Mobus_Error.txt");
  EXPECT_EQ(values[0], 0x6105);
}

// A server that closes the connection in the middle of a read all: the read all stops with the
// server's reason, and the next action connects again and reads it all.
TEST_F(LinkKinds, AConnectionClosedMidReadAllSaysWhyAndTheNextActionReconnects) {
  ASSERT_EQ(Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, MB_TURNAROUND_MS_DEFAULT), 1);
  const uint16_t tcpPort = session().simulator().ListenRtuOverTcp();
  ASSERT_NO_FATAL_FAILURE(UseAddress("rtu-over-tcp://127.0.0.1:" + std::to_string(tcpPort)));
  log().Clear();
  // The server drops its client once the fifth request has been answered.
  std::thread server([&] {
    if (log().WaitForCount(5, std::chrono::seconds(10))) session().simulator().RtuOverTcp()->DropClients();
  });
  const int result = Read_all_Paras();
  server.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(log().Size(), 17u) << "nothing reached the instrument after the drop";
  const MB_Outcome failed = Mobus_last_outcome();
  // The close comes while a reply is awaited (a reply that did not come, the read's failure in
  // the file) or, when the fifth reply was already out, at the next request (the write fails).
  if (failed.result == -1) {
    EXPECT_NE(ReadFile("Mobus_Error.txt").find("ComRd error CRstat=-7\n"), std::string::npos) << ReadFile("Mobus_Error.txt");
  } else {
    EXPECT_EQ(failed.result, COM_IO_ERROR);
  }
  char reason[600];
  Mobus_reason(failed, 0, reason, sizeof reason);
  EXPECT_EQ(std::string(reason),
            "connection lost: COM" + std::to_string(kNetPort) + " (rtu-over-tcp://127.0.0.1:" + std::to_string(tcpPort) +
                "), 9600 8N1 (connection closed by the server); reconnecting");
  EXPECT_TRUE(rs232::HungUp(gvCOM));

  Link_reopen_if_gone();
  EXPECT_FALSE(rs232::HungUp(gvCOM));
  EXPECT_EQ(Read_all_Paras(), 1);
}

}  // namespace
