// The Modbus transaction against a real peer: pymodbus's RTU server over a linked pseudo-terminal pair.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modbus.h"
#include "modbus_link.h"
#include "rs232.h"
#include "serial_test_support.h"

extern char** environ;

namespace fs = std::filesystem;
using serial_test::ReadFile;
using serial_test::TempWorkDir;
using serial_test::WaitFor;
using serial_test::WriteFile;

namespace {

// A child process for the length of a test; stopped (and reaped) when the object goes.
class Child {
 public:
  // Spawns argv[0] by full path, since posix_spawn does not search PATH. On a spawn failure pid_
  // stays -1, so started() reports it and the destructor sends no signal.
  Child(const std::vector<std::string>& argv, bool captureStdout) {
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureStdout) {
      // The read end is close-on-exec so the child does not inherit it. The dup2 onto stdout gives
      // the child a copy of the write end that stays open across exec.
      if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int err = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end. Once the child exits, read then returns 0 and firstLine
    // stops instead of waiting out its deadline.
    if (captureStdout) close(out[1]);
    stdout_ = out[0];
    if (err != 0) pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Asks the child to stop with SIGTERM and polls for its exit for up to 5 seconds. If it has not
  // exited, sends SIGKILL and blocks in waitpid, so the child is always reaped.
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitFor([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5.0)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (stdout_ >= 0) close(stdout_);
  }
  bool started() const { return pid_ > 0; }

  // The first line the child prints, or "" when none comes in time.
  std::string firstLine(double seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Reads in chunks until a newline arrives, with each poll waiting only for the time left. For
    // example, chunks "REA" and "DY x\nmore" give "READY x"; bytes after the newline are dropped.
    // A timeout, a poll or read failure, or EOF returns "". If stdout was not captured, stdout_ is
    // -1, which poll ignores, so the call ends at the deadline with "".
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[256];
      const ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return "";
      line.append(buf, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

const std::string kComma = "\xA1\x41";

}  // namespace

// socat links two pseudo-terminals: our port opens one end, pymodbus serves on the other. Each
// case runs in both reply modes: a real peer's timing, not the simulator's, meets the framing.
class PeerPymodbus : public ::testing::TestWithParam<int> {
 protected:
  static constexpr int kPort = 31;

  void SetUp() override {
    // Each instantiation switches the library to its reply mode, and TearDown restores
    // MB_REPLY_AFTER_DELAY so later suites see the default.
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    ours_ = dir_.path() / "ttyMaster";
    theirs_ = dir_.path() / "ttyPeer";
    link_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + ours_.string(),
                                                              "pty,raw,echo=0,link=" + theirs_.string()},
                                    false);
    ASSERT_TRUE(link_->started()) << "socat missing";
    // socat creates the link paths only once its ptys exist, so the port is not opened until both
    // paths are present.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ours_) && fs::exists(theirs_); }, 10.0)) << "socat made no link";
    server_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/python3", KT9M_PYMODBUS_SERVER, theirs_.string()}, true);
    ASSERT_TRUE(server_->started());
    // The server is only ready once it prints "READY " followed by the pty it serves; until then
    // requests would go unanswered.
    ASSERT_EQ(server_->firstLine(30.0), "READY " + theirs_.string()) << "the pymodbus server did not start";

    // Maps the name COM31 to the linked pty, so OpenComConfig opens that pty. A return of 0 means
    // it opened.
    WriteFile("Com_Map.txt", "COM31 " + ours_.string() + "\n");
    ASSERT_EQ(OpenComConfig(kPort, "COM31", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
  }
  void TearDown() override {
    // Closes the port before stopping the server and socat, so it is not left open on a pty that
    // has gone.
    CloseCom(kPort);
    server_.reset();
    link_.reset();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
  static std::string Log() { return ReadFile("Mobus_Error.txt"); }

  TempWorkDir dir_;
  fs::path ours_;
  fs::path theirs_;
  std::unique_ptr<Child> link_;
  std::unique_ptr<Child> server_;
};

TEST_P(PeerPymodbus, ReadsOneAndTenRegisters) {
  int32_t values[10] = {};
  // Arguments are port, device ID 1, function 3, start address 7 and count 1. The reply's data
  // bytes 03 EF read as 0x03EF = 1007, which is what values[0] must hold.
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 7, 1, 0.1f, values), 1) << Log();
  EXPECT_EQ(values[0], 1007);
  EXPECT_EQ(Log(), "Modbus Tx: (HEX)\n01\t03\t00\t07\t00\t01\t35\tCB\t\nModbus Rx: (HEX)\n01\t03\t02\t03\tEF\tF9\t"
                   "38\t\nNo error" + kComma + "Modbus RW OK!\n");

  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 20, 10, 0.1f, values), 1) << Log();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i], 1020 + i);
  }
}

TEST_P(PeerPymodbus, WritesAreEchoedAndMinusOneReadsBackAs65535) {
  int32_t values[2] = {};
  // For function 6 the count argument carries the value written, so this writes 6 to address 30,
  // as the read of address 30 confirms.
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 6, 30, 6, 0.1f, values), 1) << Log();
  // A value of -1 goes out as FF FF at address 0x1F. Reading it back through 16-bit registers
  // gives 65535, not -1.
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 6, 31, -1, 0.1f, values), 1) << Log();
  EXPECT_NE(Log().find("01\t06\t00\t1F\tFF\tFF\t"), std::string::npos) << Log();
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 30, 2, 0.1f, values), 1) << Log();
  EXPECT_EQ(values[0], 6);
  EXPECT_EQ(values[1], 65535);
}

TEST_P(PeerPymodbus, MissingAddressGivesExceptionTwo) {
  int32_t values[1] = {-7};
  // The peer answers with function 0x83, which is 0x80 | 3, and exception code 2. The call returns
  // -1 and leaves values untouched, so the -7 survives.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0x1F00, 1, 0.1f, values), -1);
  EXPECT_EQ(values[0], -7);
  const std::string log = Log();
  EXPECT_NE(log.find("Error Number: 83\nCommand error : error Addr\nComRd error CRstat=5\n"), std::string::npos) << log;
  // On this path the sent frame is logged in 0x-prefixed form, starting the log, unlike the
  // "(HEX)" dump of a successful exchange.
  EXPECT_EQ(log.rfind("Modbus Tx:0x01\t0x03\t0x1F\t0x00\t0x00\t0x01\t0x83\t0xDE\t\n", 0), 0u) << log;
  // A write to a missing address fails the same way, with its own function code.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 6, 0x1F00, 1, 0.1f, values), -1);
  EXPECT_NE(Log().find("Error Number: 86\nCommand error : error Addr\n"), std::string::npos) << Log();
}

// The name generator gives each instance a readable suffix in place of its index.
INSTANTIATE_TEST_SUITE_P(ReplyModes, PeerPymodbus, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == MB_REPLY_WHEN_COMPLETE ? "WhenComplete" : "AfterDelay");
                         });

// Modbus TCP against pymodbus's TCP server: an independent peer for the MBAP framing, reached
// through a port number whose map line names the address.
class PeerPymodbusTcp : public ::testing::TestWithParam<int> {
 protected:
  static constexpr int kPort = 30;

  void SetUp() override {
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    server_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/python3", KT9M_PYMODBUS_TCP_SERVER}, true);
    ASSERT_TRUE(server_->started());
    const std::string ready = server_->firstLine(30.0);
    ASSERT_EQ(ready.rfind("READY ", 0), 0u) << "the pymodbus server did not start";
    WriteFile("Com_Map.txt", "COM30 modbus-tcp://127.0.0.1:" + ready.substr(6) + "\n");
    ASSERT_EQ(OpenComConfig(kPort, "COM30", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    // Fixes the first MBAP transaction ID at 0x0100, so the dump below can be compared exactly: it
    // begins 01 00.
    MB_Mbap_Set_Next_Transaction(0x0100);
  }
  void TearDown() override {
    CloseCom(kPort);
    server_.reset();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
  static std::string Log() { return ReadFile("Mobus_Error.txt"); }

  TempWorkDir dir_;
  std::unique_ptr<Child> server_;
};

TEST_P(PeerPymodbusTcp, ReadsAndWritesWithTheMbapHeaderInTheDump) {
  EXPECT_EQ(MB_Port_Framing(kPort), &MB_FRAMING_MBAP);
  int32_t values[10] = {};
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 7, 1, 0.1f, values), 1) << Log();
  EXPECT_EQ(values[0], 1007);
  // The dump shows the bytes as they went and came: header, unit, PDU; no CRC.
  EXPECT_EQ(Log(), "Modbus Tx: (HEX)\n01\t00\t00\t00\t00\t06\t01\t03\t00\t07\t00\t01\t\nModbus Rx: (HEX)\n"
                   "01\t00\t00\t00\t00\t05\t01\t03\t02\t03\tEF\t\nNo error" + kComma + "Modbus RW OK!\n");
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 20, 10, 0.1f, values), 1) << Log();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i], 1020 + i);
  }
  // Function 6 with -1 again, here read back over TCP as 65535.
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 6, 31, -1, 0.1f, values), 1) << Log();
  ASSERT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 31, 1, 0.1f, values), 1) << Log();
  EXPECT_EQ(values[0], 65535);
}

TEST_P(PeerPymodbusTcp, AnExceptionIsTheSameFailureAsOverRtu) {
  int32_t values[1] = {-7};
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0x1F00, 1, 0.1f, values), -1);
  EXPECT_EQ(values[0], -7);
  EXPECT_NE(Log().find("Error Number: 83\nCommand error : error Addr\nComRd error CRstat=9\n"), std::string::npos)
      << Log();
  // The exception code from the peer, 2, is kept in the last outcome for callers to read.
  EXPECT_EQ(Mobus_last_outcome().exceptionCode, 2);
}

INSTANTIATE_TEST_SUITE_P(ReplyModes, PeerPymodbusTcp, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == MB_REPLY_WHEN_COMPLETE ? "WhenComplete" : "AfterDelay");
                         });
