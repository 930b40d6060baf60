// The configurator program ended by a stop signal while it holds the port, run by an ordinary user
// (root is never kept out by the exclusive mark): it ends cleanly and leaves the port free. (The
// scanner's discovery may stop at a popup about this machine's own ports before it opens its
// port, so its ending is shown headless in the scanner's tests.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ordinary_user.h"
#include "process.h"
#include "rs232.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPort = 7;

struct Case {
  const char* program;  // path of the executable
  const char* panelFile;
  int signal;
};

std::string Name(const Case& c) {
  const std::string program = fs::path(c.program).filename().string();
  return program + " " + (c.signal == SIGTERM ? "SIGTERM" : c.signal == SIGINT ? "SIGINT" : "SIGHUP");
}

// An installation in a temporary folder (bin/ the working folder, ui/ beside it) and a
// pseudo-terminal as COM7. The test keeps both sides of the terminal open, as the simulator does,
// so the terminal and its exclusive mark outlive every program that opens it.
class StopSignal : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    char pattern[] = "/tmp/kt9m-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "ui");
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / GetParam().panelFile, root_ / "ui" / GetParam().panelFile);
    // The program finds its panel files beside its own folder, as in a folder install: it runs
    // from bin/ here, not from the build tree.
    program_ = root_ / "bin" / fs::path(GetParam().program).filename();
    fs::copy_file(GetParam().program, program_);
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master_, name, sizeof name), 0);
    device_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    Write("Com_Map.txt", "COM7 " + device_ + "\n");
    // The configurator's link settings and the scanner's saved port: each opens COM7 at start.
    Write("KT9M_COMs.dat", "7\t9600\t0\t8\t1\t1\n61\t05\n");
    Write("Com_Stat_Used.txt", "7\n0\n0\n8\n1\n");
    for (const auto& entry : fs::recursive_directory_iterator(root_)) kt9m_test::GrantToOrdinaryUser(entry.path());
    kt9m_test::GrantToOrdinaryUser(root_);
    kt9m_test::GrantToOrdinaryUser(device_);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  void Write(const std::string& file, const std::string& text) { std::ofstream(root_ / "bin" / file) << text; }
  std::string Read(const std::string& file) {
    std::ifstream in(root_ / "bin" / file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exclusive() {
    int on = 0;
    return ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
  }

  fs::path root_;
  fs::path program_;
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

TEST_P(StopSignal, TheProgramClosesItsPortAndEnds) {
  const Case& c = GetParam();
  SCOPED_TRACE(Name(c));
  {
    kt9m_test::ChildProcess program({program_.string()}, root_ / "bin", root_ / "program.out", kt9m_test::RunAs::kOrdinaryUser);
    // The program holds the port once the terminal carries its exclusive mark; the mark comes and
    // goes from another process, so it is looked for until a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Exclusive() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Exclusive()) << "the program never opened its port: " << program.Output() << Read("KT9M_COMs_state.txt");
    ASSERT_TRUE(program.Signal(c.signal));
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 128 + c.signal) << program.Output();
  }
  EXPECT_FALSE(Exclusive()) << "the port was left marked exclusive";
  const std::string bin = (root_ / "bin").string();
  const kt9m_test::OrdinaryRun next = kt9m_test::RunAsOrdinaryUser([&bin](std::string& out) {
    if (chdir(bin.c_str()) != 0) return 2;
    const int status = OpenCom(kPort, "COM7");
    out = GetComErrorText(kPort);
    CloseCom(kPort);
    return status == 0 ? 0 : 1;
  });
  EXPECT_EQ(next.status, 0) << next.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StopSignal,
    ::testing::Values(Case{KT9M_PROGRAM, "KT9M.uir", SIGTERM}, Case{KT9M_PROGRAM, "KT9M.uir", SIGINT},
                      Case{KT9M_PROGRAM, "KT9M.uir", SIGHUP}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = Name(info.param);
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
