// Ports mapped to a serial device server: ser2net in front of a pseudo-terminal, in raw TCP and in
// RFC 2217 mode, started and stopped by the test.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>

#include "ser2net_server.h"
#include "process.h"
#include "rs232.h"
#include "serial_test_support.h"

using serial_test::Bytes;
using serial_test::PtyPair;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

namespace {

constexpr int kPort = 210;

class Ser2netLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!net_test::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
  }
  void TearDown() override { CloseCom(kPort); }

  void Serve(const std::string& accepter, const std::string& scheme) {
    server_ = std::make_unique<net_test::Ser2net>(dir_.path(), accepter, pty_.slavePath());
    ASSERT_TRUE(server_->ready()) << server_->log();
    WriteFile("Com_Map.txt", "COM" + std::to_string(kPort) + " " + scheme + "://127.0.0.1:" +
                                 std::to_string(server_->port()) + "\n");
  }

  // Every byte value from the port to the line and back.
  void CarriesEveryByte() {
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_EQ(ComWrt(kPort, reinterpret_cast<const char*>(all.data()), 256), 256) << GetComErrorText(kPort);
    EXPECT_EQ(pty_.read(256, 3.0), all);
    pty_.write(all);
    ASSERT_EQ(SetComTime(kPort, 3.0), 0);
    char in[256] = {};
    ASSERT_EQ(ComRd(kPort, in, 256), 256) << GetComErrorText(kPort);
    EXPECT_EQ(Bytes(in, in + 256), all);
  }

  termios Line() const {
    termios line{};
    EXPECT_EQ(tcgetattr(pty_.master(), &line), 0);
    return line;
  }

  TempWorkDir dir_;
  PtyPair pty_;
  std::unique_ptr<net_test::Ser2net> server_;
};

TEST_F(Ser2netLink, RawTcpCarriesEveryByteAndLeavesTheLineToTheServer) {
  ASSERT_NO_FATAL_FAILURE(Serve("tcp", "rtu-over-tcp"));
  ASSERT_EQ(OpenComConfig(kPort, "", 19200, PARITY_NONE, 8, 2, 0, 0), 0) << GetComErrorText(kPort);
  EXPECT_EQ(rs232::OpenLink(kPort), rs232::Link::RtuOverTcp);
  CarriesEveryByte();
  // The server keeps the line as its own configuration says.
  const termios line = Line();
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
}

// The port sets the server's line as it would a local one: the pseudo-terminal behind ser2net
// takes the baud rate and the stop bits (it cannot carry parity).
TEST_F(Ser2netLink, Rfc2217SetsTheServersLineAndEscapesTheByte0xFF) {
  ASSERT_NO_FATAL_FAILURE(Serve("telnet(rfc2217),tcp", "rfc2217"));
  struct Case {
    long baud;
    int parity;
    int stopBits;
    speed_t code;
  };
  const Case cases[] = {{19200, PARITY_EVEN, 1, B19200}, {38400, PARITY_NONE, 2, B38400}, {115200, PARITY_ODD, 1, B115200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    ASSERT_EQ(OpenComConfig(kPort, "", c.baud, c.parity, 8, c.stopBits, 0, 0), 0) << GetComErrorText(kPort);
    EXPECT_EQ(rs232::OpenLink(kPort), rs232::Link::Rfc2217);
    const termios line = Line();
    EXPECT_EQ(cfgetospeed(&line), c.code);
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    CarriesEveryByte();
    CloseCom(kPort);
  }
}

}  // namespace
