// Runs test code as an ordinary user: exclusive opening and permissions mean nothing to root.
#include "ordinary_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9m_test {

namespace {
// Exit status of a child that could not become the ordinary user.
constexpr int kCannotDrop = 125;

// Loops because write may take only part of the text. An interrupted call is retried, and zero or
// an error returns false with the rest unsent.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

// A process that is not root has nothing to drop and is taken as already ordinary.
bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  // Groups first: once the user is dropped, the groups can no longer be changed.
  if (setgroups(0, nullptr) != 0) return false;
  // Group before user: once the user ids leave 0, the process may no longer change its group ids.
  if (setresgid(kOrdinaryGid, kOrdinaryGid, kOrdinaryGid) != 0) return false;
  if (setresuid(kOrdinaryUid, kOrdinaryUid, kOrdinaryUid) != 0) return false;
  return geteuid() == kOrdinaryUid && getegid() == kOrdinaryGid;
}

// Tries the drop for real in a child with an empty body: status 0 only when the child became the
// ordinary user, 125 when refused, -1 at the deadline.
std::string OrdinaryUserUnavailable() {
  if (geteuid() != 0) return {};
  const OrdinaryRun probe = RunAsOrdinaryUser([](std::string&) { return 0; }, std::chrono::seconds(5));
  if (probe.status == 0) return {};
  return "running as root, and this system does not let the test drop to uid/gid 65534 (status " +
         std::to_string(probe.status) + ")";
}

void GrantToOrdinaryUser(const std::filesystem::path& path) {
  if (geteuid() != 0) return;
  if (chown(path.c_str(), kOrdinaryUid, kOrdinaryGid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to the ordinary user: " + std::strerror(errno));
  }
}

// The child closes the read end, drops, runs the body and writes `out` to the pipe. _exit passes
// only the low 8 bits, so a body returning 256 reports 0.
OrdinaryRun RunAsOrdinaryUser(const std::function<int(std::string& out)>& body, std::chrono::milliseconds timeout) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    close(pipeFds[0]);
    if (!BecomeOrdinaryUser()) _exit(kCannotDrop);
    std::string out;
    const int status = body(out);
    WriteAll(pipeFds[1], out);
    _exit(status & 0xFF);
  }
  // The parent must drop its write end, or the read below would never see end-of-file.
  close(pipeFds[1]);
  OrdinaryRun run;
  // The body's output ends when the child does (the pipe's end closes), or at the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pipeFds[0], POLLIN, 0};
    // Time left is recomputed each pass. At or past the deadline, poll is skipped and the run
    // counts as late.
    const int ready = left.count() <= 0 ? 0 : poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      late = true;
      break;
    }
    char buf[512];
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int wstatus = 0;
  // The child is killed and reaped so it leaves no zombie. Status stays -1, though the output read
  // so far is kept.
  if (late) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    return run;
  }
  if (waitpid(pid, &wstatus, 0) != pid) return run;
  // A child ended by a signal reports 128 + signal, e.g. 137 for SIGKILL.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

}  // namespace kt9m_test
