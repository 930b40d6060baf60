// Ports that Com_Map.txt maps to network addresses: connecting, bytes both ways, the faults of a
// connection, against listeners of the test itself on the loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <numeric>
#include <string>
#include <vector>

#include "net_test_support.h"
#include "rs232.h"
#include "serial_test_support.h"

using net_test::Listener;
using net_test::Peer;
using serial_test::Bytes;
using serial_test::SecondsSince;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

namespace {

constexpr int kPort = 201;
constexpr int kOther = 202;
constexpr int kThird = 203;

Bytes AllByteValues() {
  Bytes all(256);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

std::string Name(int port) { return "COM" + std::to_string(port); }

class NetLink : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int port : {kPort, kOther, kThird}) CloseCom(port);
  }
  void Map(const std::string& lines) { WriteFile("Com_Map.txt", lines); }
  static std::string Local(const std::string& scheme, int tcpPort) {
    return scheme + "://127.0.0.1:" + std::to_string(tcpPort);
  }

  TempWorkDir dir_;
};

// Raw TCP (a device server's raw mode, a gateway's Modbus TCP): every byte value both ways as it
// is; the settings are kept though the server owns its line; the port waits and times out as a
// device does.
TEST_F(NetLink, RawLinksCarryEveryByteBothWaysAndKeepTheSettings) {
  struct Case {
    const char* scheme;
    const char* host;
    rs232::Link link;
  };
  const Case cases[] = {
      {"rtu-over-tcp", "127.0.0.1", rs232::Link::RtuOverTcp},
      {"modbus-tcp", "127.0.0.1", rs232::Link::ModbusTcp},
      // A name: looked up, and each of its addresses tried (localhost may be ::1 first, where
      // nothing listens).
      {"rtu-over-tcp", "localhost", rs232::Link::RtuOverTcp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host);
    Listener server;
    const std::string address = std::string(c.scheme) + "://" + c.host + ":" + std::to_string(server.port());
    Map(Name(kPort) + " " + address + "\n");
    EXPECT_EQ(rs232::PortAddress(kPort).link, c.link);
    ASSERT_EQ(OpenComConfig(kPort, "", 19200, PARITY_EVEN, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
    Peer peer = server.accept(2.0);
    ASSERT_TRUE(peer.connected());
    EXPECT_EQ(rs232::OpenLink(kPort), c.link);
    EXPECT_TRUE(rs232::IsOpen(kPort));
    EXPECT_DOUBLE_EQ(rs232::CharSeconds(kPort), 11.0 / 19200.0);
    rs232::ComSettings kept;
    ASSERT_TRUE(rs232::LastComSettings(kPort, &kept));
    EXPECT_EQ(kept.path, address);
    EXPECT_EQ(kept.baudRate, 19200);
    EXPECT_EQ(kept.parity, PARITY_EVEN);

    const Bytes all = AllByteValues();
    ASSERT_EQ(ComWrt(kPort, reinterpret_cast<const char*>(all.data()), 256), 256) << GetComErrorText(kPort);
    EXPECT_EQ(peer.read(256, 2.0), all);
    peer.send(all);
    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    char in[256] = {};
    ASSERT_EQ(ComRd(kPort, in, 256), 256) << GetComErrorText(kPort);
    EXPECT_EQ(Bytes(in, in + 256), all);

    // Nothing more comes: the read ends at the port's time-out with what came.
    peer.send(Bytes{0x41});
    ASSERT_EQ(SetComTime(kPort, 0.3), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ComRd(kPort, in, 4), 1);
    EXPECT_GE(SecondsSince(start), 0.29);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_NE(GetComErrorText(kPort).find("read time-out: 1 of 4"), std::string::npos) << GetComErrorText(kPort);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(rs232::ReadAvailable(kPort, in, 8, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)), 0);
    EXPECT_GE(SecondsSince(start), 0.19);

    // Bytes already received are dropped at once; what was sent cannot be taken back, and is not
    // a failure.
    peer.send(Bytes{1, 2, 3, 4});
    ASSERT_EQ(rs232::ReadAvailable(kPort, in, 1, std::chrono::steady_clock::now() + std::chrono::seconds(2)), 1);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(FlushInQ(kPort), 0) << GetComErrorText(kPort);
    EXPECT_EQ(FlushOutQ(kPort), 0) << GetComErrorText(kPort);
    EXPECT_LT(SecondsSince(start), 0.2) << "a flush must not wait for more";
    ASSERT_EQ(SetComTime(kPort, 0.2), 0);
    EXPECT_EQ(ComRd(kPort, in, 3), 0) << "bytes survived the flush";
    EXPECT_FALSE(rs232::HungUp(kPort));
    EXPECT_EQ(CloseCom(kPort), 0);
    EXPECT_EQ(peer.read(1, 2.0), Bytes{}) << "the connection ends with the port";
    EXPECT_EQ(rs232::OpenLink(kPort), rs232::Link::Device) << "not open";
  }
}

TEST_F(NetLink, AnIpv6LiteralInBracketsConnects) {
  std::unique_ptr<Listener> server;
  try {
    server = std::make_unique<Listener>(8, true);
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback address on this machine";
  }
  Map(Name(kPort) + " rtu-over-tcp://[::1]:" + std::to_string(server->port()) + "\n");
  ASSERT_EQ(OpenCom(kPort, ""), 0) << GetComErrorText(kPort);
  Peer peer = server->accept(2.0);
  ASSERT_TRUE(peer.connected());
  ASSERT_EQ(ComWrt(kPort, "\x01\x03", 2), 2);
  EXPECT_EQ(peer.read(2, 2.0), (Bytes{1, 3}));
}

// A server that closes or resets mid-read: the bytes that came are the caller's, the read fails at
// once (not at its time-out) with the reason, the port says it hung up, and a reopen connects to
// whatever the map names by then.
TEST_F(NetLink, AConnectionThatEndsFailsTheReadAndReopensToTheMapsAddressNow) {
  struct Case {
    bool reset;
    const char* reason;
  };
  const Case cases[] = {{false, "connection closed by the server"}, {true, "connection reset by the server"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Listener first;
    Map(Name(kPort) + " " + Local("rtu-over-tcp", first.port()) + "\n");
    ASSERT_EQ(OpenComConfig(kPort, "", 38400, PARITY_NONE, 8, 2, 0, 0), 0) << GetComErrorText(kPort);
    ASSERT_EQ(SetComTime(kPort, 5.0), 0);
    Peer peer = first.accept(2.0);
    ASSERT_TRUE(peer.connected());
    const unsigned long opening = rs232::Opening(kPort);
    char in[8] = {};
    if (c.reset) {
      peer.reset();
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(ComRd(kPort, in, 8), COM_IO_ERROR);
      EXPECT_LT(SecondsSince(start), 4.0);
    } else {
      EXPECT_FALSE(rs232::HungUp(kPort));
      peer.send(Bytes{7, 8});
      peer.close();
      // Seen without reading, as a device that hung up is.
      EXPECT_TRUE(serial_test::WaitFor([] { return rs232::HungUp(kPort); }, 3.0));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(ComRd(kPort, in, 8), 2) << "the bytes before the close";
      EXPECT_LT(SecondsSince(start), 4.0);
      EXPECT_EQ(Bytes(in, in + 2), (Bytes{7, 8}));
      EXPECT_EQ(ComRd(kPort, in, 8), COM_IO_ERROR);
      EXPECT_EQ(rs232::ReadAvailable(kPort, in, 8, std::chrono::steady_clock::now() + std::chrono::seconds(5)), COM_IO_ERROR);
    }
    EXPECT_EQ(GetComErrorText(kPort), c.reason);
    EXPECT_TRUE(rs232::HungUp(kPort));
    EXPECT_LT(FlushInQ(kPort), 0);

    // The server came back elsewhere: the map says so, and the reopen follows it.
    Listener second;
    Map(Name(kPort) + " " + Local("rtu-over-tcp", second.port()) + "\n");
    ASSERT_EQ(ReopenCom(kPort), 0) << GetComErrorText(kPort);
    Peer again = second.accept(2.0);
    ASSERT_TRUE(again.connected());
    EXPECT_NE(rs232::Opening(kPort), opening);
    EXPECT_FALSE(rs232::HungUp(kPort));
    EXPECT_EQ(rs232::ReadTimeout(kPort), 5.0);
    rs232::ComSettings kept;
    ASSERT_TRUE(rs232::LastComSettings(kPort, &kept));
    EXPECT_EQ(kept.baudRate, 38400);
    EXPECT_EQ(kept.stopBits, 2);
    ASSERT_EQ(ComWrt(kPort, "\x11\x22", 2), 2);
    EXPECT_EQ(again.read(2, 2.0), (Bytes{0x11, 0x22}));
    again.send(Bytes{0x33});
    EXPECT_EQ(ComRd(kPort, in, 1), 1);
    EXPECT_EQ(in[0], 0x33);
    CloseCom(kPort);
  }
}

// A write to a server that is gone fails with the reason instead of killing the program (SIGPIPE).
TEST_F(NetLink, AWriteToAServerThatIsGoneFailsWithTheReason) {
  Listener server;
  Map(Name(kPort) + " " + Local("rtu-over-tcp", server.port()) + "\n");
  ASSERT_EQ(OpenCom(kPort, ""), 0) << GetComErrorText(kPort);
  server.accept(2.0).close();
  ASSERT_TRUE(serial_test::WaitFor([] { return rs232::HungUp(kPort); }, 3.0));
  const std::vector<char> request(64, 0x55);
  int status = 0;
  // The first write may still be taken by the system; the server's reset fails a later one.
  EXPECT_TRUE(serial_test::WaitFor(
      [&] {
        status = ComWrt(kPort, request.data(), static_cast<int>(request.size()));
        return status < 0;
      },
      3.0));
  EXPECT_EQ(status, COM_IO_ERROR);
  const std::string why = GetComErrorText(kPort);
  EXPECT_TRUE(why == "connection closed by the server" || why == "connection reset by the server") << why;
}

// Each failure to connect says what happened and what to check, after "Open COMn NG: ".
TEST_F(NetLink, FailedConnectsSayWhyAndWhatToCheck) {
  const int closed = net_test::FreePort();
  // A name that cannot exist and is refused before any query leaves this machine (a label longer
  // than 63 characters).
  const std::string noSuchHost = std::string(64, 'a') + ".invalid";
  Listener server;
  struct Case {
    std::string address;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {Local("rtu-over-tcp", closed), COM_OPEN_FAILED,
       "connection refused by 127.0.0.1:" + std::to_string(closed) + " (is the server running, and is this its port?)"},
      {Local("rfc2217", closed), COM_OPEN_FAILED,
       "connection refused by 127.0.0.1:" + std::to_string(closed) + " (is the server running, and is this its port?)"},
      {"modbus-tcp://" + noSuchHost + ":1502", COM_NO_DEVICE,
       "name not found: " + noSuchHost + " (check the host in Com_Map.txt)"},
      {"rtu-over-tcp://127.0.0.1", COM_NO_DEVICE,
       "Com_Map.txt: COM201 rtu-over-tcp://127.0.0.1: no TCP port: write rtu-over-tcp://HOST:PORT"},
      {"rtu-over-tcp://10.0.0.5:99999", COM_NO_DEVICE,
       "Com_Map.txt: COM201 rtu-over-tcp://10.0.0.5:99999: TCP port not 1 to 65535: write rtu-over-tcp://HOST:PORT"},
      {"telnet://10.0.0.5:23", COM_NO_DEVICE,
       "Com_Map.txt: COM201 telnet://10.0.0.5:23: unknown kind of address: use rtu-over-tcp://HOST:PORT, "
       "rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Map(Name(kPort) + " " + c.address + "\n");
    EXPECT_EQ(OpenCom(kPort, ""), c.status);
    EXPECT_EQ(GetComErrorText(kPort), c.reason);
    EXPECT_FALSE(rs232::IsOpen(kPort));
    EXPECT_EQ(TestOpenCom(kPort, ""), c.status) << "a test-open fails alike";
    EXPECT_EQ(GetComErrorText(kPort), c.reason);
  }
  // Settings no port takes are refused before anything connects.
  Map(Name(kPort) + " " + Local("rtu-over-tcp", server.port()) + "\n");
  EXPECT_EQ(OpenComConfig(kPort, "", 1234, PARITY_NONE, 8, 1, 0, 0), COM_BAD_SETTING);
  EXPECT_EQ(GetComErrorText(kPort), "baud rate 1234 not supported");
  EXPECT_EQ(OpenComConfig(kPort, "", 9600, PARITY_NONE, 8, 3, 0, 0), COM_BAD_SETTING);
  EXPECT_FALSE(server.accept(0.2).connected());
}

// A listener whose backlog is full takes no more connections: the connect never completes, and
// gives up at the short time-out instead of the system's two minutes.
TEST_F(NetLink, AConnectThatNeverCompletesGivesUpAtTheShortTimeOut) {
  Listener full(0);
  // One connection fills a backlog of 0; a second one is held in case the first went through
  // before the listener was counted full.
  const int fillers[] = {net_test::StartConnect(full.port()), net_test::StartConnect(full.port())};
  Map(Name(kPort) + " " + Local("rtu-over-tcp", full.port()) + "\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenCom(kPort, ""), COM_TIMEOUT);
  const double took = SecondsSince(start);
  EXPECT_GE(took, rs232::kConnectSeconds - 0.05);
  EXPECT_LT(took, rs232::kConnectSeconds + 1.5);
  EXPECT_EQ(GetComErrorText(kPort), "no answer from 127.0.0.1:" + std::to_string(full.port()) +
                                        " within 3 s (check the address and the network)");
  EXPECT_FALSE(rs232::IsOpen(kPort));
  for (int fd : fillers) close(fd);
}

// One server is one conversation: a second number of this program on the same address is refused
// as a second number on one device is.
TEST_F(NetLink, AServerHeldUnderOneNumberIsRefusedUnderAnother) {
  Listener server;
  Map(Name(kPort) + " " + Local("rtu-over-tcp", server.port()) + "\n" + Name(kOther) + " " +
      Local("rtu-over-tcp", server.port()) + "/\n");
  ASSERT_EQ(OpenCom(kPort, ""), 0) << GetComErrorText(kPort);
  EXPECT_EQ(OpenCom(kOther, ""), COM_IN_USE);
  EXPECT_EQ(GetComErrorText(kOther), "held by this program as COM201");
  EXPECT_EQ(TestOpenCom(kOther, ""), COM_IN_USE);
  CloseCom(kPort);
  EXPECT_EQ(OpenCom(kOther, ""), 0) << GetComErrorText(kOther);
}

// The scanner tests several network ports at once from worker threads: each test-open connects,
// closes again and answers for its own number.
TEST_F(NetLink, TestOpensOfSeveralNetworkPortsRunAtOnce) {
  Listener a;
  Listener b;
  const int closed = net_test::FreePort();
  Map(Name(kPort) + " " + Local("rtu-over-tcp", a.port()) + "\n" + Name(kOther) + " " + Local("modbus-tcp", b.port()) +
      "\n" + Name(kThird) + " " + Local("rtu-over-tcp", closed) + "\n");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::future<std::pair<int, std::string>>> tests;
    for (int port : {kPort, kOther, kThird}) {
      tests.push_back(std::async(std::launch::async, [port] {
        const int status = TestOpenCom(port, "");
        return std::make_pair(status, GetComErrorText(port));
      }));
    }
    EXPECT_EQ(tests[0].get(), std::make_pair(0, std::string()));
    EXPECT_EQ(tests[1].get(), std::make_pair(0, std::string()));
    const auto refused = tests[2].get();
    EXPECT_EQ(refused.first, COM_OPEN_FAILED);
    EXPECT_EQ(refused.second.rfind("connection refused by 127.0.0.1:", 0), 0u) << refused.second;
    for (int port : {kPort, kOther, kThird}) EXPECT_FALSE(rs232::IsOpen(port));
    Peer pa = a.accept(2.0);
    Peer pb = b.accept(2.0);
    EXPECT_TRUE(pa.connected());
    EXPECT_TRUE(pb.connected());
    EXPECT_EQ(pa.read(1, 2.0), Bytes{}) << "a test-open only connects and closes";
  }
}

// ---- RFC 2217 against a scripted server ---------------------------------------------------------
// ser2net shows the common case; a scripted server shows what ser2net cannot be made to do: split
// commands between reads, refuse, set another baud rate.

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241;
constexpr uint8_t kComPortOption = 44;

// What the port sends first: binary both ways, no go-aheads, COM-port control.
const Bytes kClientHello{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, kComPortOption};

// The line settings of 19200 bit/s, 8 data bits, even parity, 1 stop bit, no flow control.
const Bytes kSet19200E81{IAC, SB, 44, 1, 0, 0, 0x4B, 0, IAC, SE, IAC, SB, 44, 2, 8, IAC, SE, IAC, SB, 44, 3, 3, IAC, SE,
                         IAC, SB, 44, 4, 1, IAC, SE, IAC, SB, 44, 5, 1, IAC, SE};

Bytes Replies(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
  return {IAC, SB, 44, 101, static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16), static_cast<uint8_t>(baud >> 8),
          static_cast<uint8_t>(baud), IAC, SE, IAC, SB, 44, 102, dataBits, IAC, SE, IAC, SB, 44, 103, parity, IAC, SE,
          IAC, SB, 44, 104, stopBits, IAC, SE, IAC, SB, 44, 105, 1, IAC, SE};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class Rfc2217Script : public NetLink {
 protected:
  void SetUp() override { Map(Name(kPort) + " " + Local("rfc2217", server_.port()) + "\n"); }
  // Opens the port at 19200 8E1 in another thread while the test plays the server.
  void StartOpen() {
    opening_ = std::async(std::launch::async, [] {
      const int status = OpenComConfig(kPort, "", 19200, PARITY_EVEN, 8, 1, 0, 0);
      return std::make_pair(status, GetComErrorText(kPort));
    });
    peer_ = server_.accept(2.0);
    ASSERT_TRUE(peer_.connected());
    ASSERT_EQ(peer_.read(kClientHello.size(), 2.0), kClientHello);
  }
  std::pair<int, std::string> Opened() { return opening_.get(); }
  std::string At() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  Listener server_;
  Peer peer_;
  std::future<std::pair<int, std::string>> opening_;
};

TEST_F(Rfc2217Script, OptionsAreAgreedOnceTheLineIsSetAndCommandsAreStrippedWhereverTheyAreCut) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  // The server agrees, offers an option the port does not want (echo) and asks for one it does
  // not do (terminal type): each is refused once, and nothing agreed is answered again.
  peer_.send(Bytes{IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, WILL, 1, IAC, DO, 24, IAC, DO, kComPortOption});
  EXPECT_EQ(peer_.read(6 + kSet19200E81.size(), 2.0), Join({{IAC, DONT, 1, IAC, WONT, 24}, kSet19200E81}));
  // A byte of the line under its old settings comes before the replies: it is not the caller's.
  peer_.send(Join({{'Z'}, Replies(19200, 8, 3, 1)}));
  EXPECT_EQ(Opened(), std::make_pair(0, std::string()));
  EXPECT_EQ(rs232::OpenLink(kPort), rs232::Link::Rfc2217);

  ASSERT_EQ(ComWrt(kPort, "\x01\xFF\x02\xFF", 4), 4) << GetComErrorText(kPort);
  EXPECT_EQ(peer_.read(6, 2.0), (Bytes{1, IAC, IAC, 2, IAC, IAC}));

  using Clock = std::chrono::steady_clock;
  char in[16] = {};
  const auto take = [&](const Bytes& sent, double seconds = 2.0) {
    peer_.send(sent);
    const int n = rs232::ReadAvailable(kPort, in, sizeof in, net_test::After(seconds));
    return n >= 0 ? Bytes(in, in + n) : Bytes{};
  };
  // Each piece is taken before the next is sent, so the cut falls between two reads.
  EXPECT_EQ(take({'A', IAC}), Bytes{'A'});
  EXPECT_EQ(take({IAC, 'B', IAC, SB, kComPortOption, 106, IAC}), (Bytes{0xFF, 'B'})) << "an escaped 0xFF cut in two";
  EXPECT_EQ(take({IAC, 0x10, IAC}, 0.3), Bytes{}) << "a line-state notice, its 0xFF escaped, cut before its end";
  EXPECT_EQ(take({SE, 'C', IAC, NOP, 'D', IAC, WILL, 5}), (Bytes{'C', 'D'}));
  EXPECT_EQ(peer_.read(3, 2.0), (Bytes{IAC, DONT, 5})) << "an option offered after the start is refused too";

  // Only commands: nothing for the caller, and not an end of the connection.
  peer_.send(Bytes{IAC, DO, kComPortOption, IAC, NOP});
  EXPECT_EQ(rs232::ReadAvailable(kPort, in, sizeof in, Clock::now() + std::chrono::milliseconds(300)), 0);
  EXPECT_FALSE(rs232::HungUp(kPort));
  EXPECT_EQ(peer_.read(1, 0.3), Bytes{}) << "an option already agreed is not answered again";
  peer_.send(Bytes{'E', IAC, IAC});
  ASSERT_EQ(SetComTime(kPort, 2.0), 0);
  EXPECT_EQ(ComRd(kPort, in, 2), 2);
  EXPECT_EQ(Bytes(in, in + 2), (Bytes{'E', 0xFF}));
}

TEST_F(Rfc2217Script, AServerThatRefusesOrMisSetsTheLineFailsTheOpenWithTheReason) {
  struct Case {
    const char* what;
    Bytes answer;    // to the port's first bytes
    Bytes settings;  // to its line settings; empty: the server does not get that far
    bool close;
    int status;
    std::string reason;
  };
  const std::string noRfc2217 = "the server at " + At() +
                                " does not take RFC 2217 COM-port control: use rtu-over-tcp:// for a raw port";
  const Case cases[] = {
      {"refused", {IAC, DONT, kComPortOption}, {}, false, COM_OPEN_FAILED, noRfc2217},
      {"refused by WONT", {IAC, WONT, kComPortOption}, {}, false, COM_OPEN_FAILED, noRfc2217},
      {"another baud rate", {IAC, DO, kComPortOption}, Replies(9600, 8, 3, 1), false, COM_BAD_SETTING,
       "the server at " + At() + " did not take 19200 bit/s (it set 9600 bit/s)"},
      {"no parity", {IAC, DO, kComPortOption}, Replies(19200, 8, 1, 1), false, COM_BAD_SETTING,
       "the server at " + At() + " did not take even parity (it set no parity)"},
      {"closed", {}, {}, true, COM_OPEN_FAILED,
       "connection closed by the server while agreeing on RFC 2217 with " + At()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    if (!c.answer.empty()) peer_.send(c.answer);
    if (!c.settings.empty()) {
      EXPECT_EQ(peer_.read(kSet19200E81.size(), 2.0), kSet19200E81);
      peer_.send(c.settings);
    }
    if (c.close) peer_.close();
    EXPECT_EQ(Opened(), std::make_pair(c.status, c.reason));
    EXPECT_FALSE(rs232::IsOpen(kPort));
    peer_.close();
  }
}

}  // namespace
