// The simulator's link: line settings, device ID, broadcasts, link changes, scan and initialize.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ordinary_user.h"
#include "rs232.h"
#include "sim_test_util.h"

namespace kt9m_test {
namespace {

class SimLink : public SimLineTest {
 protected:
  // The last logged request was not answered, for the given reason.
  void ExpectIgnored(const char* reason_part) {
    const auto entry = log().Last();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->answered);
    EXPECT_FALSE(entry->acted);
    EXPECT_NE(entry->note.find(reason_part), std::string::npos) << entry->note;
  }
};

TEST_F(SimLink, IgnoresRequestsAtAnotherBaudRateOrStopBits) {
  const sim::LineSettings wrong[] = {{19200, 1, {}}, {115200, 1, {}}, {9600, 2, {}}, {38400, 2, {}}};
  for (const auto& settings : wrong) {
    SCOPED_TRACE(sim::Describe(settings));
    line().Configure(settings);
    EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
    ExpectIgnored("instrument listens at 9600");
    // A write at the wrong settings changes nothing either.
    EXPECT_TRUE(Write(1, 6, 42).empty());
  }
  line().Configure({9600, 1, {}});
  EXPECT_EQ(Reg(0x1F00), 0x6105);
  EXPECT_EQ(Reg(6), 0);
}

class SimLinkAt38400N2 : public SimLink {
  SessionOptions Options() override {
    SessionOptions o;
    o.config.link = {5, 2, 1};  // ID 5, 38400, 8N2
    return o;
  }
};

TEST_F(SimLinkAt38400N2, AnswersOnlyAtItsOwnSettingsAndId) {
  EXPECT_TRUE(Read(5, 0x1F00, 1).empty());
  ExpectIgnored("38400 8N2");
  line().Configure({38400, 2, {}});
  EXPECT_EQ(Reg(0x1F00, 5), 0x6105);
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  ExpectIgnored("addressed to device 1");
}

TEST(SimLinkParity, ParityIsComparedWhenTheLineCarriesIt) {
  sim::Config config;
  config.link = {1, 0, 3};  // 9600 8E1
  sim::Instrument instrument(config);
  const sim::Bytes read = sim::MakeRequest(1, 3, 0x1F00, 1);
  EXPECT_FALSE(instrument.Handle(read, {9600, 1, sim::Parity::kNone}).reply);
  EXPECT_FALSE(instrument.Handle(read, {9600, 1, sim::Parity::kOdd}).reply);
  EXPECT_TRUE(instrument.Handle(read, {9600, 1, sim::Parity::kEven}).reply);
  EXPECT_TRUE(instrument.Handle(read, {9600, 1, std::nullopt}).reply) << "a pseudo-terminal cannot show parity";
}

TEST_F(SimLink, AnswersOnlyItsOwnId) {
  for (uint8_t id : {2, 7, 247, 255}) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_TRUE(Read(id, 0x1F00, 1).empty());
    ExpectIgnored("addressed to device");
  }
  EXPECT_EQ(Reg(0x1F00, 1), 0x6105);
}

TEST_F(SimLink, BroadcastIsActedOnWithoutReply) {
  EXPECT_TRUE(Write(0, 6, 77).empty());
  auto entry = log().Last();
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->acted);
  EXPECT_FALSE(entry->answered);
  EXPECT_EQ(Reg(6), 77);
  // A broadcast read gets no reply either.
  EXPECT_TRUE(Read(0, 0x1F00, 1).empty());
}

TEST_F(SimLink, NewIdIsInForceAfterTheReply) {
  // The echo still comes from device 1.
  EXPECT_EQ(sim::Hex(Write(1, 30, 7)), sim::Hex(sim::MakeRequest(1, 6, 30, 7)));
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  EXPECT_EQ(Reg(30, 7), 7);
}

TEST_F(SimLink, NewBaudRateAndFormatAreInForceAfterTheReply) {
  EXPECT_EQ(sim::Hex(Write(1, 31, 2)), sim::Hex(sim::MakeRequest(1, 6, 31, 2)));  // answered at 9600
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  line().Configure({38400, 1, {}});
  EXPECT_EQ(Reg(31), 2);
  EXPECT_EQ(sim::Hex(Write(1, 32, 1)), sim::Hex(sim::MakeRequest(1, 6, 32, 1)));  // answered at 38400 8N1
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  line().Configure({38400, 2, {}});
  EXPECT_EQ(Reg(32), 1);
  EXPECT_EQ(instrument().OwnLink().format_code, 1);
}

TEST_F(SimLinkAt38400N2, ScanCommandsSwitchToTheServiceSettingsAndBack) {
  const auto entry = *kt9m_test::ShippedCommandValues().scan_entry;
  const auto exit = *kt9m_test::ShippedCommandValues().scan_exit;
  // Heard only at the instrument's own settings.
  EXPECT_TRUE(Exchange(sim::MakeRequest(0, 5, 0x1F03, entry), 8).empty());
  EXPECT_FALSE(instrument().InService());
  line().Configure({38400, 2, {}});
  EXPECT_TRUE(Exchange(sim::MakeRequest(0, 5, 0x1F03, entry), 8).empty());
  EXPECT_TRUE(log().Last()->acted);
  EXPECT_TRUE(instrument().InService());
  // Now silent at its own settings, answering at 9600 8N1 as device 1.
  EXPECT_TRUE(Read(5, 0x1F00, 1).empty());
  line().Configure({9600, 1, {}});
  EXPECT_EQ(Reg(0x1F00, 1), 0x6105);
  EXPECT_EQ(sim::Hex(Read(1, 30, 3)), sim::Hex(sim::MakeReadReply(1, 3, std::vector<uint16_t>{5, 2, 1})));
  EXPECT_TRUE(Read(5, 0x1F00, 1).empty());
  // Leaving: the exit value at the service settings.
  EXPECT_TRUE(Exchange(sim::MakeRequest(0, 5, 0x1F03, exit), 8).empty());
  EXPECT_FALSE(instrument().InService());
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  line().Configure({38400, 2, {}});
  EXPECT_EQ(Reg(0x1F00, 5), 0x6105);
}

TEST_F(SimLink, InitializeKeyResetsEveryParameter) {
  const uint16_t key = *kt9m_test::ShippedCommandValues().initialize_key;
  Write(1, 6, 99);
  Write(1, 0x1815, 123);
  Write(1, 0x180C, 0xFFF6);
  Write(1, 30, 9);
  EXPECT_EQ(Reg(6, 9), 99);
  // The echo comes from the old ID; the defaults are in force after it.
  EXPECT_EQ(sim::Hex(Write(9, 0x1F04, key)), sim::Hex(sim::MakeRequest(9, 6, 0x1F04, key)));
  EXPECT_EQ(instrument().ResetCount(), 1);
  EXPECT_EQ(Reg(6), 0);
  EXPECT_EQ(Reg(0x1815), 400);
  EXPECT_EQ(Reg(0x180C), 0);
  EXPECT_EQ(Reg(30), 1);
}

class SimResetWithoutReply : public SimLink {
  SessionOptions Options() override {
    SessionOptions o;
    o.config.reset_without_reply = true;
    return o;
  }
};

TEST_F(SimResetWithoutReply, InitializeResetsWithoutAnswering) {
  Write(1, 6, 99);
  EXPECT_TRUE(Write(1, 0x1F04, *kt9m_test::ShippedCommandValues().initialize_key).empty());
  EXPECT_TRUE(log().Last()->acted);
  EXPECT_EQ(instrument().ResetCount(), 1);
  EXPECT_EQ(Reg(6), 0);
}

// A program that marked the port exclusive and ended without clearing the mark (killed, or a
// program that never clears it) must not lock every ordinary user out while the simulator keeps
// the terminal alive: the simulator clears the mark once nobody has the port open.
class SimExclusive : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    if (const std::string why = OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    GrantToOrdinaryUser(session().folder());
    GrantToOrdinaryUser(session().folder() / "Com_Map.txt");
    GrantToOrdinaryUser(session().device());
  }
  // Whether an ordinary user opens the port now, with the reason when not.
  OrdinaryRun OpenAsOrdinaryUser() {
    const int port = session().port();
    return RunAsOrdinaryUser([port](std::string& out) {
      const int status = OpenCom(port, "");
      out = GetComErrorText(port);
      CloseCom(port);
      return status == 0 ? 0 : 1;
    });
  }
};

TEST_F(SimExclusive, TheMarkOfAProgramThatEndedWithoutClearingItIsCleared) {
  struct Case {
    const char* what;
    bool killed;  // dies holding the port, else closes it without clearing the mark
  };
  for (const Case c : {Case{"killed while holding the port", true}, Case{"closed without clearing", false}}) {
    SCOPED_TRACE(c.what);
    const std::string device = session().device();
    const OrdinaryRun peer = RunAsOrdinaryUser([&device, c](std::string& out) {
      const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) {
        out = "cannot take the port";
        return 1;
      }
      if (c.killed) raise(SIGKILL);
      close(fd);
      return 0;
    });
    ASSERT_EQ(peer.status, c.killed ? 128 + SIGKILL : 0) << peer.output;
    session().simulator().SettlePeers();
    const OrdinaryRun next = OpenAsOrdinaryUser();
    EXPECT_EQ(next.status, 0) << next.output;
  }
}

// The close event of a program that is ending can come while its process still has the port (a
// forked child with a copy of the simulator's own descriptor, a killed program being torn down):
// the mark is cleared once it has gone, not left until some later close.
TEST_F(SimExclusive, AMarkWhoseProgramStillHadThePortAtItsCloseIsClearedOnceItHasGone) {
  const std::string device = session().device();
  int closed[2];
  int release[2];
  ASSERT_EQ(pipe(closed), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char ok = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
    close(fd);
    char go = 0;
    if (write(closed[1], &ok, 1) != 1 || read(release[0], &go, 1) != 1) _exit(2);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(closed[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  session().simulator().SettlePeers();  // the close is seen while the child still has the port
  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (const int fd : {closed[0], closed[1], release[0], release[1]}) close(fd);
  session().simulator().SettlePeers();
  const int probe = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(probe, 0);
  int exclusive = -1;
  EXPECT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "the mark of a program that has gone stays";
  close(probe);
}

TEST_F(SimExclusive, AProgramStillHoldingThePortKeepsItsMark) {
  const int holder = open(session().device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  // Another program comes and goes (root may open an exclusive port).
  if (geteuid() == 0) {
    const int other = open(session().device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    close(other);
  }
  session().simulator().SettlePeers();
  int exclusive = 0;
  EXPECT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  EXPECT_NE(OpenAsOrdinaryUser().status, 0) << "the port is still held";
  ioctl(holder, TIOCNXCL);
  close(holder);
}

}  // namespace
}  // namespace kt9m_test
