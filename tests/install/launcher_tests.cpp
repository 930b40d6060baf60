// The package's launchers on a staged install of the package's files: each user (each HOME) gets
// a working folder of links to the installation, and their files stay in it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;
using kt9m_test::ChildProcess;
using kt9m_test::CommandResult;
using kt9m_test::RunCommand;

namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kt9m_launch_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    stage_ = root_ / "stage";
    // The package's own files, where dpkg would put them, under a scratch root.
    CommandResult staged = RunCommand({"/usr/bin/env", "DESTDIR=" + stage_.string(), KT9M_CMAKE, "--install",
                                       KT9M_BUILD_DIR, "--component", "deb", "--prefix", "/usr"},
                                      kTimeout);
    ASSERT_EQ(staged.status, 0) << staged.output;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The launcher's command line with a clean environment: only PATH and the given variables.
  std::vector<std::string> Command(const std::string& launcher, const std::vector<std::string>& env,
                                   const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
    // A sanitizer build's programs keep the options the test run chose.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(name)) argv.push_back(std::string(name) + "=" + value);
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back((stage_ / "usr" / "bin" / launcher).string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  CommandResult Launch(const std::string& launcher, const std::vector<std::string>& env,
                       const std::vector<std::string>& args) const {
    return RunCommand(Command(launcher, env, args), kTimeout);
  }
  fs::path Home(const std::string& user) const { return root_ / user; }
  fs::path WorkingFolder(const std::string& user) const { return Home(user) / ".local/share/kt9m/bin"; }
  fs::path Programs() const { return stage_ / "usr/lib/kt9m/bin"; }

  fs::path root_, stage_;
};

}  // namespace

TEST_F(Launcher, EachHomeGetsItsOwnWorkingFolderOfLinks) {
  const CommandResult first = Launch("kt9m", {"HOME=" + Home("ann").string()}, {"--version"});
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, "KT9M " KT9M_PROJECT_VERSION "\n");
  const CommandResult second = Launch("kt9m-scan", {"HOME=" + Home("bob").string()}, {"--version"});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output, "KT9M_Scan " KT9M_PROJECT_VERSION "\n");

  for (const char* user : {"ann", "bob"}) {
    SCOPED_TRACE(user);
    const fs::path work = WorkingFolder(user);
    for (const char* program : {"KT9M", "KT9M_Scan", "KT9M_Sim", "KT9M_RoleKey", "KT9M_Cli"}) {
      ASSERT_TRUE(fs::is_symlink(work / program)) << program;
      EXPECT_EQ(fs::read_symlink(work / program), Programs() / program);
    }
    ASSERT_TRUE(fs::is_symlink(work.parent_path() / "ui"));
    EXPECT_TRUE(fs::exists(work.parent_path() / "ui" / "KT9M.uir"));
    // The installation settings are never copied or linked into a user's folder.
    EXPECT_FALSE(fs::exists(work / "KT9M_Setup.ini"));
  }
}

// The programs load their panel files from ../ui beside their own folder: in the package that is a
// link into the shared panel files, relative so it holds wherever the package is unpacked.
TEST_F(Launcher, TheProgramsFindTheirPanelFilesBesideTheirOwnFolder) {
  const fs::path link = Programs().parent_path() / "ui";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
  for (const char* file : {"KT9M.uir", "UART.uir", "Trend.uir", "Traffic.uir", "Compare.uir"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::is_regular_file(Programs() / ".." / "ui" / file));
  }
}

TEST_F(Launcher, LaterStartsKeepTheUsersFilesAndMendStaleLinks) {
  const std::vector<std::string> env = {"HOME=" + Home("ann").string()};
  ASSERT_EQ(Launch("kt9m", env, {"--version"}).status, 0);
  const fs::path work = WorkingFolder("ann");
  std::ofstream(work / "KT9M_COMs.dat") << "7\t9600\t0\t8\t1\t1\n61\t05\n";
  fs::remove(work / "KT9M_Scan");
  fs::create_symlink("/nonexistent/KT9M_Scan", work / "KT9M_Scan");

  const CommandResult again = Launch("kt9m", env, {"--version"});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(fs::read_symlink(work / "KT9M_Scan"), Programs() / "KT9M_Scan");
  std::ifstream link(work / "KT9M_COMs.dat");
  std::string first;
  std::getline(link, first);
  EXPECT_EQ(first, "7\t9600\t0\t8\t1\t1");
}

TEST_F(Launcher, XdgDataHomeChoosesTheFolder) {
  const fs::path data = root_ / "data";
  const CommandResult r =
      Launch("kt9m", {"HOME=" + Home("ann").string(), "XDG_DATA_HOME=" + data.string()}, {"--version"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(data / "kt9m/bin/KT9M"));
  EXPECT_FALSE(fs::exists(Home("ann")));
}

// Two users' simulators write their port lines into their own Com_Map.txt at the same time:
// the files a program writes land in the working folder of whoever started it.
// Only an absolute XDG_DATA_HOME names the folder: a relative or empty one is ignored as if
// unset, so nothing appears under the folder the launcher was started from.
TEST_F(Launcher, ARelativeOrEmptyXdgDataHomeIsIgnored) {
  const struct {
    const char* value;
    const char* notice;  // said on the error output; nullptr for none
  } cases[] = {
      {"data", "XDG_DATA_HOME (data) is not an absolute path and is ignored"},
      {"./kt9m-data", "XDG_DATA_HOME (./kt9m-data) is not an absolute path and is ignored"},
      {"", nullptr},
  };
  const fs::path cwd = root_ / "cwd";
  fs::create_directories(cwd);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + c.value);
    fs::remove_all(Home("ann"));
    std::vector<std::string> argv =
        Command("kt9m", {"HOME=" + Home("ann").string(), std::string("XDG_DATA_HOME=") + c.value}, {"--version"});
    // Started from a folder of its own, as a user starts it from wherever a terminal stands.
    argv.insert(argv.begin() + 1, {"-C", cwd.string()});
    const CommandResult r = RunCommand(argv, kTimeout);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("KT9M " KT9M_PROJECT_VERSION "\n"), std::string::npos) << r.output;
    if (c.notice != nullptr) {
      EXPECT_NE(r.output.find(c.notice), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fs::is_symlink(WorkingFolder("ann") / "KT9M"));
    EXPECT_TRUE(fs::is_empty(cwd)) << "a folder was made under the current directory";
  }
}

TEST_F(Launcher, TwoUsersFilesStayApart) {
  std::vector<std::unique_ptr<ChildProcess>> sims;
  for (const char* user : {"ann", "bob"}) {
    fs::create_directories(Home(user));
    sims.push_back(std::make_unique<ChildProcess>(
        Command("kt9m-sim", {"HOME=" + Home(user).string()}, {"--com", "200", "--map", "Com_Map.txt"}), root_,
        root_ / (std::string(user) + ".out")));
  }
  const std::string annDevice = kt9m_test::WaitForComMapLine(WorkingFolder("ann") / "Com_Map.txt", 200, kTimeout);
  const std::string bobDevice = kt9m_test::WaitForComMapLine(WorkingFolder("bob") / "Com_Map.txt", 200, kTimeout);
  EXPECT_FALSE(annDevice.empty()) << sims[0]->Output();
  EXPECT_FALSE(bobDevice.empty()) << sims[1]->Output();
  EXPECT_NE(annDevice, bobDevice);
  for (auto& sim : sims) {
    sim->Signal(SIGINT);
    EXPECT_EQ(sim->Wait(kTimeout), 0) << sim->Output();
  }
  // Nothing was written into the installation.
  for (const auto& entry : fs::recursive_directory_iterator(stage_))
    EXPECT_NE(entry.path().filename(), "Com_Map.txt") << entry.path();
}

// A new user starts kt9m-sim and then kt9m-scan: the scanner must find the simulator's line in
// the Com_Map.txt of the working folder, without a --map the first-run steps do not mention. The
// line goes again when the simulator ends; the user's own lines stay.
TEST_F(Launcher, TheSimulatorEntersItsPortInTheWorkingFoldersMap) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* file;  // where the line goes, in the working folder
    int stop;          // how the simulator is ended: Ctrl-C, kill, or its terminal closed
  };
  const Case cases[] = {
      {"by default", {}, "Com_Map.txt", SIGINT},
      {"another number", {"--com", "201"}, "Com_Map.txt", SIGTERM},
      {"a map file of the user's own", {"--map", "mine.txt"}, "mine.txt", SIGINT},
      {"its terminal closed", {}, "Com_Map.txt", SIGHUP},
  };
  const std::vector<std::string> env = {"HOME=" + Home("ann").string()};
  ASSERT_EQ(Launch("kt9m", env, {"--version"}).status, 0);
  const fs::path work = WorkingFolder("ann");
  const std::string own = "COM5 /dev/ttyUSB9\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(work / "Com_Map.txt") << own;
    fs::remove(work / "mine.txt");
    const int com = c.args.size() == 2 && c.args[0] == "--com" ? std::stoi(c.args[1]) : 200;
    ChildProcess sim(Command("kt9m-sim", env, c.args), root_, root_ / "sim.out");
    const std::string device = kt9m_test::WaitForComMapLine(work / c.file, com, kTimeout);
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << sim.Output();
    const auto read = [](const fs::path& p) {
      std::ifstream in(p);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(work / "Com_Map.txt") == own, std::string(c.file) != "Com_Map.txt") << "one map only";
    sim.Signal(c.stop);
    EXPECT_EQ(sim.Wait(kTimeout), 0) << sim.Output();
    EXPECT_EQ(read(work / "Com_Map.txt"), own) << "the simulator's line went again, the user's stayed";
  }
}

// kt9m-cli keeps the configurator's files in the user's working folder, but the files its command
// line names are the caller's, where the caller stands; it needs no display.
TEST_F(Launcher, TheCommandLineWorksInTheUsersFolderWithTheCallersFiles) {
  kt9m_test::SimSession sim;  // the caller's folder, with the instrument on a terminal of its own
  const std::vector<std::string> env = {"HOME=" + Home("ann").string()};
  const CommandResult version = Launch("kt9m-cli", env, {"--version"});
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_EQ(version.output, std::string("KT9M_Cli ") + KT9M_PROJECT_VERSION + "\n");
  const CommandResult read = Launch("kt9m-cli", env, {"--port", sim.device(), "--fast", "read", "-o", "site.kt9m"});
  ASSERT_EQ(read.status, 0) << read.output;
  EXPECT_TRUE(fs::is_regular_file(sim.folder() / "site.kt9m"));
  EXPECT_TRUE(fs::is_symlink(WorkingFolder("ann") / "KT9M_Cli"));
  for (const char* file : {"R_all_paras.txt", "Mobus_Error.txt", "R_PV_KT9M_Mcode_info.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::is_regular_file(WorkingFolder("ann") / file));
    EXPECT_FALSE(fs::exists(sim.folder() / file));
  }
  EXPECT_TRUE(fs::is_directory(WorkingFolder("ann") / "Commissioning"));
}

TEST_F(Launcher, RefusesWithAReason) {
  struct Case {
    const char* what;
    std::string launcher;
    std::vector<std::string> env;
    int status;
    const char* reason;
  };
  // A user's own file where a program link belongs is never replaced.
  fs::create_directories(WorkingFolder("cat"));
  std::ofstream(WorkingFolder("cat") / "KT9M") << "mine\n";
  fs::copy_file(stage_ / "usr/bin/kt9m", stage_ / "usr/bin/kt9m-other");
  const Case cases[] = {
      {"no HOME and no XDG_DATA_HOME", "kt9m", {}, 1, "neither XDG_DATA_HOME nor HOME is set"},
      {"a file in the way of a link", "kt9m", {"HOME=" + Home("cat").string()}, 1, "move it aside"},
      {"an unknown launcher name", "kt9m-other", {"HOME=" + Home("ann").string()}, 2, "unknown program name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandResult r = Launch(c.launcher, c.env, {"--version"});
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
  std::ifstream mine(WorkingFolder("cat") / "KT9M");
  std::string text;
  std::getline(mine, text);
  EXPECT_EQ(text, "mine");
}
