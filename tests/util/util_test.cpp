// The utility library: program launch, working folder, delays, date and time.
#include "util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "serial_test_support.h"

namespace fs = std::filesystem;
using serial_test::ReadFile;
using serial_test::SecondsSince;
using serial_test::TempWorkDir;
using serial_test::WaitFor;
using serial_test::WriteFile;

namespace {

// The helper program, copied into the working folder under a given name.
void InstallHelper(const fs::path& where) {
  // Copied with overwrite so that reusing a name in one folder still yields the helper. The helper
  // writes launched.txt, or opened.txt when its name contains xdg-open and it got an argument.
  fs::copy_file(KT9M_LAUNCH_HELPER, where, fs::copy_options::overwrite_existing);
  // owner_all gives the owner read, write and execute, so the copy can be run directly.
  fs::permissions(where, fs::perms::owner_all);
}

bool FileAppears(const char* name) {
  // The launched program is not waited for, so this polls for up to 10 seconds. The helper renames
  // its record into place, so once the file exists it is complete.
  return WaitFor([&] { return fs::exists(name); }, 10.0);
}

}  // namespace

TEST(UtilLaunch, StartsAProgramFromTheWorkingFolderInItsOwnSession) {
  TempWorkDir dir;
  InstallHelper("KT9M_Scan");
  ASSERT_EQ(LaunchExecutable("KT9M_Scan"), 0) << GetUtilLastErrorText();
  ASSERT_TRUE(FileAppears("launched.txt")) << "the program did not run";
  // Its own session: it outlives the starter and does not get the starter's hang-up.
  EXPECT_EQ(ReadFile("launched.txt"), "own session\n");
}

TEST(UtilLaunch, ArgumentsArriveWholeWithoutAShell) {
  TempWorkDir dir;
  InstallHelper("helper");
  // Through a shell, the semicolon, $(id) and quotes would run commands or split the text. The
  // empty second argument must still arrive as an argument of its own.
  const std::string tricky = "a b; touch injected $(id) 'q'";
  ASSERT_EQ(LaunchExecutableArgs("helper", {tricky, ""}), 0) << GetUtilLastErrorText();
  ASSERT_TRUE(FileAppears("launched.txt"));
  // One line per argument: the tricky text, then an empty line for "".
  EXPECT_EQ(ReadFile("launched.txt"), "own session\n" + tricky + "\n\n");
  EXPECT_FALSE(fs::exists("injected"));
}

TEST(UtilLaunch, AProgramThatCannotRunGivesANegativeStatusAndAReason) {
  TempWorkDir dir;
  WriteFile("not_executable", "#!/bin/sh\ntouch ran.txt\n");
  chmod("not_executable", 0644);
  fs::create_directory("folder");
  InstallHelper("elsewhere_only");
  struct Case {
    const char* name;
    int expected;
  };
  // A name that does not exist, the empty one included, gives -1. A name that exists but cannot be
  // run gives -2.
  const Case cases[] = {{"missing", -1}, {"not_executable", -2}, {"folder", -2}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LaunchExecutable(c.name), c.expected);
    EXPECT_STRNE(GetUtilLastErrorText(), "");
  }
  EXPECT_EQ(LaunchExecutable(nullptr), -1);
  // A bare name is never searched on PATH: "sh" is not in this folder.
  EXPECT_EQ(LaunchExecutable("sh"), -1);
  // The script would have made ran.txt if anything had run it despite its mode.
  EXPECT_FALSE(fs::exists("ran.txt"));
}

TEST(UtilLaunch, FolderOpensInTheBrowserAsOneArgument) {
  TempWorkDir dir;
  // A stand-in for the desktop's opener: no desktop runs under the tests.
  fs::create_directory("tools");
  // Under the name xdg-open, the helper records the folder it was asked to open in opened.txt.
  InstallHelper(dir.path() / "tools" / "xdg-open");
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // Putting tools first on PATH makes this xdg-open win over any system one. PATH is restored
  // after both calls and before any ASSERT can leave early.
  setenv("PATH", ((dir.path() / "tools").string() + ":" + oldPath).c_str(), 1);
  // The space in the name checks that the path reaches the opener as one argument.
  fs::create_directory("ADC Record");
  const std::string folder = (dir.path() / "ADC Record").string();
  const int started = OpenFolderInBrowser(folder);
  // A folder that does not exist must give a negative result.
  const int missing = OpenFolderInBrowser((dir.path() / "No Record").string());
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(started, 0) << GetUtilLastErrorText();
  ASSERT_TRUE(FileAppears("opened.txt"));
  EXPECT_EQ(ReadFile("opened.txt"), "own session\n" + folder + "\n");
  EXPECT_LT(missing, 0);
}

TEST(UtilDir, MakeSetAndGetTheWorkingFolder) {
  TempWorkDir dir;
  char path[kUtilPathBufferSize] = {};
  ASSERT_EQ(MakeDir("ADC Record"), 0) << GetUtilLastErrorText();
  // Making a folder that already exists counts as an error and sets the error text.
  EXPECT_LT(MakeDir("ADC Record"), 0) << "an existing folder is a failure";
  EXPECT_STRNE(GetUtilLastErrorText(), "");
  ASSERT_EQ(SetDir("ADC Record"), 0);
  ASSERT_EQ(GetDir(path), 0);
  // The expected path is canonical because GetDir is compared against the resolved form of the
  // temporary folder.
  EXPECT_EQ(fs::path(path), fs::canonical(dir.path()) / "ADC Record");
  ASSERT_EQ(SetDir(".."), 0);
  ASSERT_EQ(GetDir(path), 0);
  EXPECT_EQ(fs::path(path), fs::canonical(dir.path()));
  // No "Record" exists in the parent folder, and the error text must name it.
  EXPECT_LT(SetDir("Record"), 0);
  EXPECT_NE(std::string(GetUtilLastErrorText()).find("Record"), std::string::npos);
  EXPECT_LT(MakeDir("no/such/parent"), 0);
  ASSERT_EQ(GetDir(path), 0);
  EXPECT_EQ(fs::path(path), fs::canonical(dir.path())) << "a failed change moved the working folder";
}

namespace {
void OnAlarm(int) {}
}  // namespace

TEST(UtilDelay, WaitsAtLeastTheTimeEvenWhenSignalsInterrupt) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: the sleep is cut short by each signal
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  // A 20 ms timer interrupts the 0.25 s sleep about 12 times, and Delay must keep sleeping for the
  // rest each time.
  itimerval every20ms{{0, 20000}, {0, 20000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every20ms, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  Delay(0.25);
  const double took = SecondsSince(start);
  itimerval off{};
  // The timer is stopped and the old handler restored so that later tests get no stray SIGALRM.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(took, 0.25);

  const auto again = std::chrono::steady_clock::now();
  // A longer delay, with no signals, that spans more than one whole second.
  Delay(1.5);
  EXPECT_GE(SecondsSince(again), 1.5);
}

TEST(UtilClock, DateAndTimeAreTheLocalClock) {
  // Taken twice around the calls; a change of second in between is retried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // If the second changes between the two calls, fields from different seconds could mismatch.
    // Such an attempt is retried, up to five times.
    const std::time_t before = std::time(nullptr);
    int month = 0, day = 0, year = 0, hours = -1, minutes = -1, seconds = -1;
    ASSERT_EQ(GetSystemDate(&month, &day, &year), 0);
    ASSERT_EQ(GetSystemTime(&hours, &minutes, &seconds), 0);
    if (std::time(nullptr) != before) continue;
    std::tm local{};
    localtime_r(&before, &local);
    // tm_mon counts from 0 and tm_year from 1900, so month 0 is reported as 1 and the year in
    // full.
    EXPECT_EQ(month, local.tm_mon + 1);
    EXPECT_EQ(day, local.tm_mday);
    EXPECT_EQ(year, local.tm_year + 1900);
    EXPECT_EQ(hours, local.tm_hour);
    EXPECT_EQ(minutes, local.tm_min);
    EXPECT_EQ(seconds, local.tm_sec);
    return;
  }
  // This is reached only when all five attempts straddled a change of second.
  FAIL() << "the clock kept moving between the calls";
}
