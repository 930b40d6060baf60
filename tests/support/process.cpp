// Child processes for tests: the KT9M_Sim program in a folder, and one-shot commands (peers such
// as mbpoll), each with bounded waits.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ordinary_user.h"

// Passed to execve and posix_spawn so each child gets the test's environment, such as
// QT_QPA_PLATFORM set before starting it.
extern char** environ;

namespace kt9m_test {

namespace {
// A missing file yields an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// Polls `done` every 10 ms until it holds or the deadline passes: the events waited for (a child
// ending, a file line appearing) come from another process and offer nothing to block on.
template <typename F>
bool PollUntil(std::chrono::milliseconds timeout, F done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // done is tested before the deadline, so it gets one last check after the final sleep, and a
    // zero timeout still checks once.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
}  // namespace

// The output path is made absolute because the test may change its working folder before Output()
// reads the file. args point into the by-value argv, which lives until spawn or exec.
ChildProcess::ChildProcess(std::vector<std::string> argv, const std::filesystem::path& folder,
                           const std::filesystem::path& output_file, RunAs as)
    : output_file_(std::filesystem::absolute(output_file)) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  if (as == RunAs::kOrdinaryUser) {
    // posix_spawn cannot change the user: fork, and only async-signal-safe calls until exec.
    const std::string out = output_file_.string();
    const std::string dir = folder.string();
    // The file carries O_CLOEXEC, but its dup2 copies on 1 and 2 do not, so only those survive
    // exec.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + out + ": " + std::strerror(errno));
    pid_ = fork();
    if (pid_ == 0) {
      // chdir runs before the drop, so the folder is entered while still root. Exit 126 marks a
      // failed setup, 127 a failed exec.
      if (dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || chdir(dir.c_str()) != 0 || !BecomeOrdinaryUser()) _exit(126);
      execve(args[0], args.data(), environ);
      _exit(127);
    }
    close(fd);
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = output_file_.string();
  // stderr duplicates the stdout just opened, so both share one file offset and their lines
  // interleave in order.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int r = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (r != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(r));
}

// Reaps after the kill so no zombie is left. This is skipped once Wait has reaped the child.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// The pid check keeps kill away from 0 and -1, which would signal the process group or every
// process.
bool ChildProcess::Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  int status = 0;
  if (!PollUntil(timeout, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
  // Cleared only once reaped, so the destructor never signals a pid that may have been reused. On
  // timeout it stays set, and the destructor kills the child.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ChildProcess::Output() const { return ReadAll(output_file_); }

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  char name[] = "/tmp/kt9m-cmd-XXXXXX";
  // mkstemp only reserves a unique name, and the child reopens it by name with O_TRUNC.
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("cannot create an output file");
  close(fd);
  CommandResult result;
  {
    ChildProcess child(argv, std::filesystem::current_path(), name);
    result.status = child.Wait(timeout);
    result.output = child.Output();
  }
  std::filesystem::remove(name);
  return result;
}

ForkedHolder::ForkedHolder(const std::function<int()>& take, std::function<int()> step) {
  int to_parent[2];
  int to_child[2];
  // If either pipe fails, the holder is left with no child and report() gives kNoReport.
  if (pipe(to_parent) != 0) return;
  if (pipe(to_child) != 0) {
    close(to_parent[0]);
    close(to_parent[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(to_parent[0]);
    close(to_child[1]);
    int result = take();
    (void)!write(to_parent[1], &result, sizeof result);
    // Each byte from the test is one step; the end of the pipe is the end of the hold.
    char c;
    while (read(to_child[0], &c, 1) == 1) {
      result = step ? step() : kNoReport;
      (void)!write(to_parent[1], &result, sizeof result);
    }
    _exit(0);
  }
  close(to_parent[1]);
  close(to_child[0]);
  to_parent_ = to_parent[0];
  to_child_ = to_child[1];
  if (pid_ < 0) return;
  int result = kNoReport;
  // Blocks until `take` has finished in the child. A short read, as when the child died first,
  // leaves kNoReport.
  if (read(to_parent_, &result, sizeof result) == static_cast<ssize_t>(sizeof result)) report_ = result;
}

ForkedHolder::~ForkedHolder() { End(); }

int ForkedHolder::Step() {
  const char go = 's';
  int result = kNoReport;
  if (pid_ <= 0 || reaped_ || to_child_ < 0 || write(to_child_, &go, 1) != 1) return kNoReport;
  if (read(to_parent_, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) return kNoReport;
  return result;
}

bool ForkedHolder::End() {
  // Closing the child's pipe first ends its read loop; waiting before that would block forever.
  // Repeated calls return the stored result.
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  if (pid_ > 0 && !reaped_) reaped_ = waitpid(pid_, nullptr, 0) == pid_;
  if (to_parent_ >= 0) close(to_parent_);
  to_parent_ = -1;
  return reaped_;
}

std::string WaitForComMapLine(const std::filesystem::path& map_file, int com, std::chrono::milliseconds timeout) {
  // The trailing space keeps COM1 from matching a COM12 line. The file is reread each poll, and
  // the last matching line wins.
  const std::string key = "COM" + std::to_string(com) + " ";
  std::string device;
  PollUntil(timeout, [&] {
    std::istringstream lines(ReadAll(map_file));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key, 0) == 0) device = line.substr(key.size());
    return !device.empty();
  });
  return device;
}

uint16_t WaitForListenerPort(const std::filesystem::path& output_file, const std::string& scheme, std::chrono::milliseconds timeout) {
  const std::string key = scheme + " 127.0.0.1:";
  long port = 0;
  PollUntil(timeout, [&] {
    std::istringstream lines(ReadAll(output_file));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key, 0) == 0) port = std::strtol(line.c_str() + key.size(), nullptr, 10);
    return port > 0;
  });
  // A value outside 1..65535 gives 0, as the deadline does.
  return static_cast<uint16_t>(port > 0 && port <= 65535 ? port : 0);
}

}  // namespace kt9m_test
