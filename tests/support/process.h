// Child processes for tests: the KT9M_Sim program in a folder, and one-shot commands (peers such
// as mbpoll), each with bounded waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kt9m_test {

// Who a child runs as: the test's own user, or an ordinary user (see ordinary_user.h).
enum class RunAs { kSelf, kOrdinaryUser };

// Runs `argv` (argv[0] is the program path) in `folder`, stdout and stderr into `output_file`.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, const std::filesystem::path& folder, const std::filesystem::path& output_file,
               RunAs as = RunAs::kSelf);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Signal(int signal);
  // Exit status (128 + signal when killed), or -1 when still running at the deadline.
  int Wait(std::chrono::milliseconds timeout);
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path output_file_;
};

// Runs a command to its end (killed at the deadline); its exit status and output.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// A forked copy of the test that takes hold of something (a port, a lock) and keeps it until the
// test lets go: `take` runs in the child and its result comes back as report(); each Step() has the
// child run `step` and waits for its result; End() (or the destructor) ends the child and reaps it.
// The child shares the test's open ports and descriptors, as another program started from it would.
class ForkedHolder {
 public:
  explicit ForkedHolder(const std::function<int()>& take, std::function<int()> step = {});
  ~ForkedHolder();
  ForkedHolder(const ForkedHolder&) = delete;
  ForkedHolder& operator=(const ForkedHolder&) = delete;

  pid_t pid() const { return pid_; }  // still the child's after End()
  // What `take` returned, or kNoReport when the child could not be started or did not answer.
  int report() const { return report_; }
  // Runs `step` in the child; its result, or kNoReport.
  int Step();
  // Lets the child end and reaps it; true when it was reaped.
  bool End();

  static constexpr int kNoReport = -100000;

 private:
  pid_t pid_ = -1;
  int report_ = kNoReport;
  int to_parent_ = -1;
  int to_child_ = -1;
  bool reaped_ = false;
};

// Waits (bounded) for "COM<com> <device>" in a Com_Map.txt; the device, or empty at the deadline.
std::string WaitForComMapLine(const std::filesystem::path& map_file, int com, std::chrono::milliseconds timeout);
// Waits (bounded) for the KT9M_Sim program's line "<scheme> 127.0.0.1:<port>" (scheme
// "rtu-over-tcp" or "modbus-tcp") in its output file; the port, or 0 at the deadline.
uint16_t WaitForListenerPort(const std::filesystem::path& output_file, const std::string& scheme, std::chrono::milliseconds timeout);

}  // namespace kt9m_test
