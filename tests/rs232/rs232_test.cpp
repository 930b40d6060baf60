// Serial ports on real pseudo-terminals: numbering, exclusive opening, line settings, reads, writes.
#include "rs232.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <thread>

#include "ordinary_user.h"
#include "process.h"
#include "rs232_internal.h"
#include "serial_test_support.h"
#include "util.h"

using serial_test::Bytes;
using serial_test::PtyPair;
using serial_test::ReadFile;
using serial_test::SecondsSince;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

// ---- port numbers ----------------------------------------------------------------------------

TEST(Rs232PortMap, MapEntriesWinCommentsBlanksAndBadLinesAreSkipped) {
  TempWorkDir dir;
  WriteFile("Com_Map.txt",
            "# test ports\n"
            "\n"
            "COM3 /dev/pts/99\n"
            "  com4\t/tmp/a path with spaces  \n"
            "COM3 /dev/pts/98\n"  // a later duplicate does not move COM3
            "COM0 /dev/zero0\n"
            "COM257 /dev/x257\n"
            "COMx /dev/xx\n"
            "COM5\n"
            "COM6/dev/no-gap\n"
            "PORT7 /dev/p7\n"
            "   # indented comment COM8 /dev/c8\n"
            "COM40 /dev/pts/40\r\n");
  struct Case {
    int port;
    const char* path;
  };
  const Case cases[] = {
      {3, "/dev/pts/99"}, {4, "/tmp/a path with spaces"}, {40, "/dev/pts/40"},
      {5, "/dev/ttyS4"},  {6, "/dev/ttyS5"},              {7, "/dev/ttyS6"},
      {8, "/dev/ttyS7"},  {1, "/dev/ttyS0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(rs232::DevicePathForPort(c.port), c.path);
    EXPECT_EQ(rs232::PortForDevicePath(c.path), c.port);
  }
  // The usual name of a number that the map gives to another device has no number any more.
  EXPECT_EQ(rs232::PortForDevicePath("/dev/ttyS2"), 0);
  EXPECT_EQ(rs232::PortForDevicePath("/dev/ttyUSB7"), 0);  // COM40 is mapped
  EXPECT_EQ(rs232::PortForDevicePath("/dev/pts/98"), 0);
}

TEST(Rs232PortMap, NetworkAddressesAreParsedAndMalformedOnesSayWhy) {
  struct Case {
    const char* text;
    bool network;
    rs232::Link link;
    const char* host;
    int tcpPort;
    const char* shown;
    const char* why;  // part of the reason; empty for none
  };
  using rs232::Link;
  const Case cases[] = {
      {"rtu-over-tcp://10.0.0.5:4001", true, Link::RtuOverTcp, "10.0.0.5", 4001, "10.0.0.5:4001", ""},
      {"rfc2217://plant-gw.example:2217/", true, Link::Rfc2217, "plant-gw.example", 2217, "plant-gw.example:2217", ""},
      {"modbus-tcp://10.0.0.6", true, Link::ModbusTcp, "10.0.0.6", 502, "10.0.0.6:502", ""},
      {"modbus-tcp://[::1]:1502", true, Link::ModbusTcp, "::1", 1502, "[::1]:1502", ""},
      {"modbus-tcp://[fe80::1]", true, Link::ModbusTcp, "fe80::1", 502, "[fe80::1]:502", ""},
      {"/dev/ttyUSB0", false, Link::Device, "", 0, "", ""},
      {"/tmp/a path with spaces", false, Link::Device, "", 0, "", ""},
      {"rtu-over-tcp://10.0.0.5", false, Link::Device, "", 0, "", "no TCP port: write rtu-over-tcp://HOST:PORT"},
      {"rfc2217://host:0", false, Link::Device, "", 0, "", "TCP port not 1 to 65535"},
      {"rfc2217://host:65536", false, Link::Device, "", 0, "", "TCP port not 1 to 65535"},
      {"rfc2217://host:12x", false, Link::Device, "", 0, "", "TCP port not 1 to 65535"},
      {"modbus-tcp://:502", false, Link::Device, "", 0, "", "no host"},
      {"modbus-tcp://::1:502", false, Link::Device, "", 0, "", "between brackets"},
      {"modbus-tcp://[::1", false, Link::Device, "", 0, "", "closing ']'"},
      {"modbus-tcp://[host]:502", false, Link::Device, "", 0, "", "not an IPv6 address"},
      {"modbus-tcp://user@host", false, Link::Device, "", 0, "", "not a host name or address"},
      {"telnet://host:23", false, Link::Device, "", 0, "", "unknown kind of address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rs232::NetworkAddress address;
    std::string why = "stale";
    EXPECT_EQ(rs232::ParseNetworkAddress(c.text, &address, &why), c.network);
    if (c.network) {
      EXPECT_EQ(address.link, c.link);
      EXPECT_EQ(address.host, c.host);
      EXPECT_EQ(address.tcpPort, c.tcpPort);
      EXPECT_EQ(address.Shown(), c.shown);
    }
    if (*c.why == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  // The map names the address under its number; nothing is opened to learn it.
  TempWorkDir dir;
  WriteFile("Com_Map.txt", "COM250 modbus-tcp://127.0.0.1:1502\nCOM251 rtu-over-tcp://127.0.0.1\n");
  EXPECT_EQ(rs232::PortAddress(250).link, Link::ModbusTcp);
  EXPECT_EQ(rs232::PortAddress(250).Shown(), "127.0.0.1:1502");
  EXPECT_EQ(rs232::PortAddress(251).link, Link::Device);  // malformed: its open says why
  EXPECT_EQ(rs232::PortAddress(33).link, Link::Device);
}

TEST(Rs232PortMap, ConventionalNumberingBothWays) {
  TempWorkDir dir;  // no Com_Map.txt here
  struct Case {
    const char* path;
    int port;
  };
  const Case both[] = {
      {"/dev/ttyS0", 1},    {"/dev/ttyS31", 32},   {"/dev/ttyUSB0", 33},    {"/dev/ttyUSB5", 38},
      {"/dev/ttyUSB31", 64}, {"/dev/ttyACM0", 65}, {"/dev/ttyACM191", 256},
  };
  for (const Case& c : both) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rs232::PortForDevicePath(c.path), c.port);
    EXPECT_EQ(rs232::DevicePathForPort(c.port), c.path);
  }
  for (const char* path : {"/dev/ttyS32", "/dev/ttyUSB32", "/dev/ttyACM192", "/dev/ttyS01", "/dev/ttyS", "/dev/ttySx",
                           "/dev/pts/3", "ttyS0", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(rs232::PortForDevicePath(path), 0);
  }
  for (int port : {0, -1, 257}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(rs232::DevicePathForPort(port), "");
  }
}

// An adapter that the map numbers is reachable under that number only: under its usual number as
// well, the scanner would hold it as one port while listing it as another.
TEST(Rs232PortMap, ADeviceTheMapNumbersIsReachableOnlyUnderTheMapsNumber) {
  TempWorkDir dir;
  WriteFile("Com_Map.txt", "COM5 /dev/ttyUSB0\nCOM70 /dev/ttyS3\n");
  struct Case {
    int port;
    const char* path;     // what the number names, "" for nothing
    const char* because;  // part of the reason an open of a number that names nothing gives
  };
  const Case cases[] = {
      {5, "/dev/ttyUSB0", nullptr},
      {33, "", "/dev/ttyUSB0 is COM5 in Com_Map.txt"},
      {34, "/dev/ttyUSB1", nullptr},
      {70, "/dev/ttyS3", nullptr},
      {4, "", "/dev/ttyS3 is COM70 in Com_Map.txt"},
      {3, "/dev/ttyS2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(rs232::DevicePathForPort(c.port), c.path);
    if (c.because == nullptr) continue;
    EXPECT_EQ(OpenCom(c.port, ""), COM_NO_DEVICE);
    EXPECT_NE(GetComErrorText(c.port).find(c.because), std::string::npos) << GetComErrorText(c.port);
  }
  EXPECT_EQ(rs232::PortForDevicePath("/dev/ttyUSB0"), 5);
  EXPECT_EQ(rs232::PortForDevicePath("/dev/ttyS3"), 70);
}

// A device or address a program was given on its command line: named for this process only,
// ahead of the map, which is neither read for that number nor written.
TEST(Rs232PortMap, AnEntryOfThisProcessWinsOverTheMapWithoutTouchingIt) {
  TempWorkDir dir;
  const std::string map = "COM5 /dev/pts/99\nCOM256 /dev/pts/97\n";
  WriteFile("Com_Map.txt", map);
  PtyPair line;
  rs232::MapPortInProcess(5, line.slavePath());
  rs232::MapPortInProcess(200, "rtu-over-tcp://127.0.0.1:4001");
  EXPECT_EQ(rs232::DevicePathForPort(5), line.slavePath());
  EXPECT_EQ(rs232::PortForDevicePath(line.slavePath()), 5);
  EXPECT_EQ(rs232::PortAddress(200).link, rs232::Link::RtuOverTcp);
  ASSERT_EQ(OpenCom(5, "COM5"), 0) << GetComErrorText(5);
  EXPECT_EQ(ComWrt(5, "AB", 2), 2);
  EXPECT_EQ(line.read(2, 2.0), Bytes({'A', 'B'}));
  CloseCom(5);
  EXPECT_EQ(ReadFile("Com_Map.txt"), map);

  // Free numbers are counted from the top, past the map's and this process's own.
  EXPECT_EQ(rs232::UnusedPortNumber(), 255);
  rs232::MapPortInProcess(255, "/dev/pts/96");
  EXPECT_EQ(rs232::UnusedPortNumber(), 254);

  for (int port : {5, 200, 255}) rs232::MapPortInProcess(port, "");
  EXPECT_EQ(rs232::DevicePathForPort(5), "/dev/pts/99");
  EXPECT_EQ(rs232::DevicePathForPort(200), "/dev/ttyACM135");
  EXPECT_EQ(rs232::UnusedPortNumber(), 255);
}

// ---- opening, settings, reading and writing --------------------------------------------------

class Rs232Port : public ::testing::Test {
 protected:
  static constexpr int kPort = 11;
  static constexpr int kOther = 12;
  static constexpr int kAlias = 13;  // the same device as kPort under another number

  void SetUp() override {
    WriteFile("Com_Map.txt", "COM11 " + pty_.slavePath() + "\nCOM12 " + other_.slavePath() + "\nCOM13 " +
                                 pty_.slavePath() + "\nCOM14 /nonexistent/tty\nCOM15 " +
                                 (dir_.path() / "plain.txt").string() + "\n");
    WriteFile("plain.txt", "not a terminal\n");
  }
  void TearDown() override {
    for (int port : {kPort, kOther, kAlias}) CloseCom(port);
  }

  TempWorkDir dir_;
  PtyPair pty_;
  PtyPair other_;
};

TEST_F(Rs232Port, SeveralPortsOpenAtOnceAndCarryBytesBothWays) {
  ASSERT_EQ(OpenComConfig(kPort, "COM11", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
  ASSERT_EQ(OpenComConfig(kOther, "COM12", 19200, PARITY_EVEN, 8, 1, 0, 0), 0) << GetComErrorText(kOther);
  ASSERT_EQ(SetComTime(kPort, 2.0), 0);
  ASSERT_EQ(SetComTime(kOther, 2.0), 0);
  EXPECT_TRUE(rs232::IsOpen(kPort));
  EXPECT_TRUE(rs232::IsOpen(kOther));

  // Every byte value passes untouched: carriage return, line feed, XON/XOFF, 0xFF, NUL.
  const Bytes frame{0x01, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x00, 0x80};
  ASSERT_EQ(ComWrt(kPort, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size())), 10);
  EXPECT_EQ(pty_.read(frame.size(), 2.0), frame);
  EXPECT_TRUE(other_.read(1, 0.1).empty()) << "bytes went to the wrong port";

  other_.write(frame);
  char in[10] = {};
  ASSERT_EQ(ComRd(kOther, in, 10), 10);
  EXPECT_EQ(Bytes(in, in + 10), frame);
}

TEST_F(Rs232Port, SecondOpenOfAHeldDeviceInThisProcessFails) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0) << GetComErrorText(kPort);
  EXPECT_EQ(OpenCom(kAlias, "COM13"), COM_IN_USE);
  EXPECT_NE(GetComErrorText(kAlias).find("held"), std::string::npos) << GetComErrorText(kAlias);
  EXPECT_FALSE(rs232::IsOpen(kAlias));
  // Reopening the same number is how callers change settings: it closes and opens again.
  EXPECT_EQ(OpenComConfig(kPort, "COM11", 57600, PARITY_NONE, 8, 2, 0, 0), 0) << GetComErrorText(kPort);
  EXPECT_EQ(OpenCom(kAlias, "COM13"), COM_IN_USE);
  // Once closed, the device is free for the other number.
  EXPECT_EQ(CloseCom(kPort), 0);
  EXPECT_EQ(OpenCom(kAlias, "COM13"), 0) << GetComErrorText(kAlias);
}

TEST_F(Rs232Port, APortHeldByAnotherProcessFailsToOpenUntilReleased) {
  kt9m_test::ForkedHolder holder([] { return OpenCom(kPort, "COM11"); });
  ASSERT_EQ(holder.report(), 0);

  EXPECT_EQ(OpenCom(kPort, "COM11"), COM_IN_USE);
  EXPECT_NE(GetComErrorText(kPort).find("held by another process"), std::string::npos) << GetComErrorText(kPort);
  EXPECT_FALSE(rs232::IsOpen(kPort));

  ASSERT_TRUE(holder.End());
  EXPECT_EQ(OpenCom(kPort, "COM11"), 0) << GetComErrorText(kPort);
}

// A program that holds the device without a lock or the exclusive mark (a terminal program, a
// modem manager) is named, and its line is left as it was: no new settings, no flushed input.
TEST_F(Rs232Port, APortHeldWithoutALockIsLeftAloneAndItsHolderNamed) {
  kt9m_test::ForkedHolder holder([this] {
    close(pty_.master());  // the master side's holder is the line's far end, not a user of the port
    const int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag |= CSTOPB;
    cfsetspeed(&t, B57600);
    return fd >= 0 && tcsetattr(fd, TCSANOW, &t) == 0 ? 1 : 0;
  });
  ASSERT_EQ(holder.report(), 1);
  const pid_t child = holder.pid();
  pty_.write({0x01, 0x03, 0x02});  // input the holder has not read yet

  const std::string named = "held by another process (rs232_tests, pid " + std::to_string(child) + ")";
  for (int number : {kPort, kAlias}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(OpenComConfig(number, "", 9600, PARITY_EVEN, 8, 1, 0, 0), COM_IN_USE);
    EXPECT_EQ(GetComErrorText(number), named);
    EXPECT_FALSE(rs232::IsOpen(number));
  }
  termios seen{};
  ASSERT_EQ(tcgetattr(pty_.master(), &seen), 0);
  EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B57600)) << "the holder's line was reset";
  EXPECT_NE(seen.c_cflag & CSTOPB, 0u);
  const int look = open(pty_.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(look, 0);
  int waiting = 0;
  EXPECT_EQ(ioctl(look, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 3) << "the holder's input was flushed";
  close(look);

  ASSERT_TRUE(holder.End());
  EXPECT_EQ(OpenCom(kPort, "COM11"), 0) << GetComErrorText(kPort);
}

// A pseudo-terminal keeps its exclusive mark after the program that set it ended without clearing
// it, as long as the program on its master side keeps it alive. The port is then refused to an
// ordinary user, and the reason says so and names that program instead of blaming it as a holder.
TEST(Rs232Exclusive, AMarkLeftBehindIsToldApartFromAHolder) {
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempWorkDir dir;
  kt9m_test::GrantToOrdinaryUser(dir.path());
  // A line server run by the same user, holding both sides of its terminal as the simulator does.
  kt9m_test::ChildProcess server({"/usr/bin/python3", "-c",
                                  "import os,pty,time\n"
                                  "m,s=pty.openpty()\n"
                                  "print(os.ttyname(s),flush=True)\n"
                                  "time.sleep(120)\n"},
                                 dir.path(), dir.path() / "server.out", kt9m_test::RunAs::kOrdinaryUser);
  ASSERT_TRUE(serial_test::WaitFor([&] { return server.Output().find('\n') != std::string::npos; }, 20.0)) << server.Output();
  const std::string device = server.Output().substr(0, server.Output().find('\n'));
  WriteFile("Com_Map.txt", "COM11 " + device + "\n");
  kt9m_test::GrantToOrdinaryUser(dir.path() / "Com_Map.txt");

  const kt9m_test::OrdinaryRun peer = kt9m_test::RunAsOrdinaryUser([&device](std::string& out) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) out = "cannot take the port";
    return fd < 0 ? 1 : 0;  // ends without clearing the mark
  });
  ASSERT_EQ(peer.status, 0) << peer.output;
  const kt9m_test::OrdinaryRun next = kt9m_test::RunAsOrdinaryUser([](std::string& out) {
    const int status = OpenCom(11, "COM11");
    out = GetComErrorText(11);
    return status == COM_IN_USE ? 0 : 1;
  });
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(next.output, "marked exclusive, though no program of yours has it open: a program that used it ended without "
                         "releasing it; restart python3, pid " + std::to_string(server.pid()) +
                             ", which serves this pseudo-terminal");
}

// Between ordinary users the exclusive mark keeps a second program out as well (root passes it),
// and a port closed by its holder is free again: the mark goes with the close.
TEST_F(Rs232Port, BetweenOrdinaryUsersAHeldPortIsRefusedAndFreedOnClose) {
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  kt9m_test::GrantToOrdinaryUser(dir_.path());
  kt9m_test::GrantToOrdinaryUser(dir_.path() / "Com_Map.txt");
  kt9m_test::GrantToOrdinaryUser(pty_.slavePath());
  kt9m_test::ForkedHolder holder(
      [this] {
        close(pty_.master());  // the master side's holder is the line's far end, not a user of the port
        return kt9m_test::BecomeOrdinaryUser() ? OpenCom(kPort, "COM11") : -100;
      },
      [] { return CloseCom(kPort); });
  ASSERT_EQ(holder.report(), 0);
  const pid_t child = holder.pid();
  auto openAsOrdinaryUser = [] {
    return kt9m_test::RunAsOrdinaryUser([](std::string& out) {
      const int status = OpenComConfig(kAlias, "COM13", 19200, PARITY_EVEN, 8, 1, 0, 0);
      out = GetComErrorText(kAlias);
      CloseCom(kAlias);
      return status == 0 ? 0 : status == COM_IN_USE ? 1 : 2;
    });
  };
  const kt9m_test::OrdinaryRun refused = openAsOrdinaryUser();
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_EQ(refused.output, "held by another process (rs232_tests, pid " + std::to_string(child) + ")");

  ASSERT_EQ(holder.Step(), 0);  // the holder closes the port and keeps running
  const kt9m_test::OrdinaryRun freed = openAsOrdinaryUser();
  EXPECT_EQ(freed.status, 0) << freed.output;
  ASSERT_TRUE(holder.End());
}

TEST_F(Rs232Port, EveryBaudRateAndFrameFormatOpensAndShowsOnTheLine) {
  struct Format {
    const char* name;
    int parity;
    int stopBits;
  };
  const Format formats[] = {{"8N1", PARITY_NONE, 1}, {"8N2", PARITY_NONE, 2}, {"8O1", PARITY_ODD, 1}, {"8E1", PARITY_EVEN, 1}};
  struct Baud {
    long rate;
    speed_t code;
  };
  const Baud bauds[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const Baud& baud : bauds) {
    for (const Format& format : formats) {
      SCOPED_TRACE(std::to_string(baud.rate) + " " + format.name);
      ASSERT_EQ(OpenComConfig(kPort, "COM11", baud.rate, format.parity, 8, format.stopBits, 0, 0), 0)
          << GetComErrorText(kPort);
      // What a device on the line (the simulator, on the master side) sees.
      termios seen{};
      ASSERT_EQ(tcgetattr(pty_.master(), &seen), 0);
      EXPECT_EQ(cfgetospeed(&seen), baud.code);
      EXPECT_EQ((seen.c_cflag & CSTOPB) != 0, format.stopBits == 2);
      EXPECT_EQ(seen.c_cflag & CRTSCTS, 0u);
      EXPECT_NE(seen.c_cflag & CLOCAL, 0u);
      EXPECT_EQ(seen.c_lflag & (ICANON | ECHO | ISIG), 0u);
      EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
      EXPECT_EQ(seen.c_oflag & OPOST, 0u);
    }
  }
}

// A pseudo-terminal holds 8 bits without parity whatever it is asked; an open with parity must
// succeed whatever the line held before, first open, reopen and open after a close alike.
TEST_F(Rs232Port, ParityOnAPseudoTerminalOpensWhateverTheLineHeldBefore) {
  struct Format {
    const char* name;
    int parity;
    int stopBits;
  };
  const Format formats[] = {{"8N1", PARITY_NONE, 1}, {"8N2", PARITY_NONE, 2}, {"8O1", PARITY_ODD, 1}, {"8E1", PARITY_EVEN, 1}};
  for (const Format& before : formats) {
    for (const Format& after : formats) {
      SCOPED_TRACE(std::string(before.name) + " then " + after.name);
      ASSERT_EQ(OpenComConfig(kPort, "COM11", 19200, before.parity, 8, before.stopBits, 0, 0), 0) << GetComErrorText(kPort);
      EXPECT_EQ(OpenComConfig(kPort, "COM11", 19200, after.parity, 8, after.stopBits, 0, 0), 0) << GetComErrorText(kPort);
      EXPECT_EQ(ReopenCom(kPort), 0) << GetComErrorText(kPort);
      CloseCom(kPort);
      EXPECT_EQ(OpenComConfig(kPort, "COM11", 19200, after.parity, 8, after.stopBits, 0, 0), 0) << GetComErrorText(kPort);
      termios seen{};
      ASSERT_EQ(tcgetattr(pty_.master(), &seen), 0);
      EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B19200));
      EXPECT_EQ((seen.c_cflag & CSTOPB) != 0, after.stopBits == 2);
      CloseCom(kPort);
    }
  }
}

TEST_F(Rs232Port, ParityOnAPseudoTerminalOpensForAnOrdinaryUser) {
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  kt9m_test::GrantToOrdinaryUser(dir_.path());
  kt9m_test::GrantToOrdinaryUser(dir_.path() / "Com_Map.txt");
  kt9m_test::GrantToOrdinaryUser(pty_.slavePath());
  // The scanner's 8N1 look, then the configurator's 8E1 and 8O1 at the same rate, in one process
  // and in the next.
  const kt9m_test::OrdinaryRun first = kt9m_test::RunAsOrdinaryUser([](std::string& out) {
    int failures = 0;
    for (int parity : {PARITY_NONE, PARITY_EVEN, PARITY_ODD, PARITY_EVEN}) {
      if (OpenComConfig(kPort, "COM11", 19200, parity, 8, 1, 0, 0) != 0) {
        out += "parity " + std::to_string(parity) + ": " + GetComErrorText(kPort) + "\n";
        failures++;
      }
    }
    CloseCom(kPort);
    return failures;
  });
  EXPECT_EQ(first.status, 0) << first.output;
  const kt9m_test::OrdinaryRun second = kt9m_test::RunAsOrdinaryUser([](std::string& out) {
    const int status = OpenComConfig(kPort, "COM11", 19200, PARITY_EVEN, 8, 1, 0, 0);
    out = GetComErrorText(kPort);
    CloseCom(kPort);
    return status == 0 ? 0 : 1;
  });
  EXPECT_EQ(second.status, 0) << second.output;
}

TEST_F(Rs232Port, UnsupportedSettingsAndMissingDevicesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    int port;
    long baud;
    int parity;
    int dataBits;
    int stopBits;
    int expected;
  };
  const Case cases[] = {
      {"baud 4800", kPort, 4800, 0, 8, 1, COM_BAD_SETTING},
      {"baud 12345", kPort, 12345, 0, 8, 1, COM_BAD_SETTING},
      {"parity 3", kPort, 9600, 3, 8, 1, COM_BAD_SETTING},
      {"parity -1", kPort, 9600, -1, 8, 1, COM_BAD_SETTING},
      {"data bits 9", kPort, 9600, 0, 9, 1, COM_BAD_SETTING},
      {"data bits 4", kPort, 9600, 0, 4, 1, COM_BAD_SETTING},
      {"stop bits 0", kPort, 9600, 0, 8, 0, COM_BAD_SETTING},
      {"stop bits 3", kPort, 9600, 0, 8, 3, COM_BAD_SETTING},
      {"missing device", 14, 9600, 0, 8, 1, COM_NO_DEVICE},
      {"not a terminal", 15, 9600, 0, 8, 1, COM_OPEN_FAILED},
      {"port 0", 0, 9600, 0, 8, 1, COM_BAD_PORT_NUMBER},
      {"port 257", 257, 9600, 0, 8, 1, COM_BAD_PORT_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenComConfig(c.port, "COM", c.baud, c.parity, c.dataBits, c.stopBits, 0, 0), c.expected);
    EXPECT_FALSE(rs232::IsOpen(c.port));
    if (c.port >= 1 && c.port <= 256) {
      EXPECT_FALSE(GetComErrorText(c.port).empty());
    }
    EXPECT_STRNE(GetComStatusText(c.expected), "unknown error");
  }
  // A failed reopen leaves the number closed, and the device free.
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  EXPECT_EQ(OpenComConfig(kPort, "COM11", 4800, 0, 8, 1, 0, 0), COM_BAD_SETTING);
  EXPECT_FALSE(rs232::IsOpen(kPort));
  EXPECT_EQ(OpenCom(kAlias, "COM13"), 0) << GetComErrorText(kAlias);
}

TEST_F(Rs232Port, CallsOnAPortThatIsNotOpenReturnNotOpen) {
  char buf[4] = {};
  struct Call {
    const char* name;
    int (*call)(int, char*);
  };
  const Call calls[] = {
      {"CloseCom", [](int p, char*) { return CloseCom(p); }},
      {"SetComTime", [](int p, char*) { return SetComTime(p, 1.0); }},
      {"FlushInQ", [](int p, char*) { return FlushInQ(p); }},
      {"FlushOutQ", [](int p, char*) { return FlushOutQ(p); }},
      {"ComWrt", [](int p, char* b) { return ComWrt(p, b, 4); }},
      {"ComRd", [](int p, char* b) { return ComRd(p, b, 4); }},
  };
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(CloseCom(kPort), 0);
  EXPECT_FALSE(rs232::IsOpen(kPort));
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(kPort, buf), COM_NOT_OPEN);
    EXPECT_FALSE(GetComErrorText(kPort).empty());
    EXPECT_EQ(c.call(0, buf), COM_BAD_PORT_NUMBER);
  }
}

TEST_F(Rs232Port, ReadEndsAtTheAwaitedCountWhenDataComesInPieces) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 5.0), 0);
  pty_.write({1, 2, 3});
  std::atomic<bool> reading{false};
  std::thread late([&] {
    ASSERT_TRUE(serial_test::WaitFor([&] { return reading.load(); }, 5.0));
    Delay(0.05);  // gives the read time to take the first piece; the result is the same either way
    pty_.write({4, 5, 6, 7, 8});
  });
  char in[8] = {};
  reading = true;
  const auto start = std::chrono::steady_clock::now();
  const int got = ComRd(kPort, in, 8);
  const double took = SecondsSince(start);
  late.join();
  ASSERT_EQ(got, 8);
  EXPECT_EQ(Bytes(in, in + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_LT(took, 4.0) << "the read waited for the time-out although all bytes had come";
}

TEST_F(Rs232Port, ReadEndsAtTheTimeOutWithWhatCame) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 0.3), 0);
  char in[8] = {};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ComRd(kPort, in, 8), 0);
  EXPECT_GE(SecondsSince(start), 0.29);

  pty_.write({0x41, 0x42});
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(ComRd(kPort, in, 8), 2);
  EXPECT_GE(SecondsSince(start), 0.29);
  EXPECT_EQ(in[0], 0x41);
  EXPECT_EQ(in[1], 0x42);
  EXPECT_NE(GetComErrorText(kPort).find("time-out"), std::string::npos);
}

TEST_F(Rs232Port, AHungUpLineFailsAtOnceInsteadOfWaitingOutTheTimeOut) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 5.0), 0);
  pty_.closeMaster();
  char in[8] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ComRd(kPort, in, 8), COM_IO_ERROR);
  EXPECT_LT(SecondsSince(start), 4.0);
  EXPECT_FALSE(GetComErrorText(kPort).empty());
  EXPECT_LT(ComWrt(kPort, in, 8), 0);
}

// Looking for a hang-up neither waits nor takes bytes: a live line with a byte waiting is not hung
// up and keeps the byte; a line whose other end closed is.
TEST_F(Rs232Port, AHungUpLineIsSeenWithoutReadingOrWriting) {
  EXPECT_FALSE(rs232::HungUp(kPort)) << "a port that is not open";
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  EXPECT_FALSE(rs232::HungUp(kPort));
  pty_.write({0x42});
  EXPECT_FALSE(rs232::HungUp(kPort)) << "a byte waiting";
  char in[1] = {};
  EXPECT_EQ(ComRd(kPort, in, 1), 1);
  EXPECT_EQ(in[0], 0x42);
  pty_.closeMaster();
  EXPECT_TRUE(rs232::HungUp(kPort));
  EXPECT_FALSE(rs232::HungUp(kOther)) << "only the line that hung up";
}

TEST_F(Rs232Port, FlushInQDropsBytesAlreadyReceived) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 2.0), 0);
  pty_.write({9, 8, 7, 6});
  char in[4] = {};
  ASSERT_EQ(ComRd(kPort, in, 1), 1);  // the rest of the burst is in the input queue now
  EXPECT_EQ(FlushInQ(kPort), 0);
  EXPECT_EQ(FlushOutQ(kPort), 0);
  ASSERT_EQ(SetComTime(kPort, 0.2), 0);
  EXPECT_EQ(ComRd(kPort, in, 3), 0);
}

TEST_F(Rs232Port, AWriteToAStalledLineEndsAtTheTimeOut) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 0.3), 0);
  // Nobody reads the other end: the line's buffers fill up and the write must give up.
  const std::vector<char> big(1 << 20, 0x55);
  const auto start = std::chrono::steady_clock::now();
  const int written = ComWrt(kPort, big.data(), static_cast<int>(big.size()));
  EXPECT_GE(SecondsSince(start), 0.29);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(big.size()));
  EXPECT_NE(GetComErrorText(kPort).find("write time-out"), std::string::npos) << GetComErrorText(kPort);
}

TEST_F(Rs232Port, BadArgumentsAreRefused) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  char in[2] = {};
  EXPECT_EQ(ComRd(kPort, nullptr, 2), COM_BAD_ARGUMENT);
  EXPECT_EQ(ComRd(kPort, in, -1), COM_BAD_ARGUMENT);
  EXPECT_EQ(ComWrt(kPort, nullptr, 2), COM_BAD_ARGUMENT);
  EXPECT_EQ(ComRd(kPort, in, 0), 0);
  EXPECT_EQ(SetComTime(kPort, -1.0), COM_BAD_SETTING);
}

// ---- reads that the caller frames itself -----------------------------------------------------

TEST_F(Rs232Port, ReadAvailableTakesWhatHasComeAndWaitsForMoreOnlyUntilTheDeadline) {
  ASSERT_EQ(OpenCom(kPort, "COM11"), 0);
  ASSERT_EQ(SetComTime(kPort, 10.0), 0);  // must not matter: the caller's deadline rules
  using Clock = std::chrono::steady_clock;
  char in[8] = {};
  pty_.write({1, 2, 3});
  auto start = Clock::now();
  EXPECT_EQ(rs232::ReadAvailable(kPort, in, 8, Clock::now() + std::chrono::seconds(5)), 3) << "no wait for the other 5";
  EXPECT_LT(SecondsSince(start), 4.0);
  EXPECT_EQ(Bytes(in, in + 3), (Bytes{1, 2, 3}));

  pty_.write({4, 5, 6});
  EXPECT_EQ(rs232::ReadAvailable(kPort, in, 2, Clock::now() + std::chrono::seconds(5)), 2) << "never more than asked";
  EXPECT_EQ(rs232::ReadAvailable(kPort, in + 2, 2, Clock::now() + std::chrono::seconds(5)), 1);
  EXPECT_EQ(Bytes(in, in + 3), (Bytes{4, 5, 6}));

  start = Clock::now();
  EXPECT_EQ(rs232::ReadAvailable(kPort, in, 8, Clock::now() + std::chrono::milliseconds(200)), 0);
  EXPECT_GE(SecondsSince(start), 0.19);
  EXPECT_LT(SecondsSince(start), 5.0) << "the port's own 10 s time-out was waited";
  EXPECT_NE(GetComErrorText(kPort).find("time-out"), std::string::npos);

  EXPECT_EQ(rs232::ReadAvailable(kPort, nullptr, 2, Clock::now()), COM_BAD_ARGUMENT);
  EXPECT_EQ(rs232::ReadAvailable(kOther, in, 2, Clock::now()), COM_NOT_OPEN);
  pty_.closeMaster();
  EXPECT_EQ(rs232::ReadAvailable(kPort, in, 8, Clock::now() + std::chrono::seconds(5)), COM_IO_ERROR);
}

TEST_F(Rs232Port, TheLineTellsItsTimeOutAndCharacterTime) {
  const struct {
    long baud;
    int parity, stopBits, bits;
  } cases[] = {{9600, PARITY_NONE, 1, 10}, {9600, PARITY_NONE, 2, 11}, {19200, PARITY_EVEN, 1, 11}, {115200, PARITY_ODD, 1, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    ASSERT_EQ(OpenComConfig(kPort, "COM11", c.baud, c.parity, 8, c.stopBits, 0, 0), 0) << GetComErrorText(kPort);
    EXPECT_DOUBLE_EQ(rs232::CharSeconds(kPort), static_cast<double>(c.bits) / static_cast<double>(c.baud));
    ASSERT_EQ(SetComTime(kPort, 0.35), 0);
    EXPECT_DOUBLE_EQ(rs232::ReadTimeout(kPort), 0.35);
  }
  CloseCom(kPort);
  EXPECT_EQ(rs232::CharSeconds(kPort), 0.0);
  EXPECT_EQ(rs232::ReadTimeout(kPort), 0.0);
}

TEST(Rs232Reasons, OpenFailuresReadAsTheUserActsOnThem) {
  // Permission cannot be shown as root, so the mapping of the error is checked on its own.
  EXPECT_EQ(rs232::detail::OpenFailureReason(EACCES), "permission denied (add the user to the group dialout and log in again)");
  EXPECT_EQ(rs232::detail::OpenFailureReason(EBUSY, "ModemManager, pid 812"), "held by another process (ModemManager, pid 812)");
  EXPECT_EQ(rs232::detail::OpenFailureReason(EBUSY), "held by another process");
  EXPECT_EQ(rs232::detail::OpenFailureReason(ENOENT), "no such device");
  EXPECT_EQ(rs232::DeviceHolder("/nonexistent/tty"), "");
}
