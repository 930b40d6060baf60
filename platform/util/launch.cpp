// Starting programs detached from their starter, without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util.h"
#include "util_internal.h"

extern char** environ;

namespace {

using util::detail::Fail;

enum LaunchStatus { LAUNCH_MISSING = -1, LAUNCH_NOT_EXECUTABLE = -2, LAUNCH_FAILED = -3 };

// Checked before spawning so that the starter learns at once why a program cannot run; a
// spawn that fails in the child would only show up later, if at all.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(LAUNCH_MISSING, path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(LAUNCH_NOT_EXECUTABLE, path + ": not a program file");
  if (access(path.c_str(), X_OK) != 0) return Fail(LAUNCH_NOT_EXECUTABLE, path + ": not executable");
  return 0;
}

// The programs start each other by bare file name from the shared working folder, never from
// PATH: a same-named program elsewhere must not be started in their place.
std::string InWorkingFolder(const std::string& name) {
  return name.find('/') == std::string::npos ? "./" + name : name;
}

// Tools of the desktop (the file browser opener) do come from PATH.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Spawns in a session of its own (a hang-up or Ctrl-C aimed at the starter does not reach it)
// with default signal handling. 0 and the child's pid, or a negative status.
int Spawn(const std::string& path, const std::vector<std::string>& args, pid_t* pid) {
  if (const int checked = CheckExecutable(path); checked < 0) return checked;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  const int err = posix_spawn(pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return Fail(LAUNCH_FAILED, path + ": " + std::strerror(err));
  return 0;
}

// Reaps the child from a detached thread, so the starter may end at any time and leaves no
// zombie while the child runs on.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int SpawnDetached(const std::string& path, const std::vector<std::string>& args) {
  pid_t pid = 0;
  if (const int spawned = Spawn(path, args, &pid); spawned < 0) return spawned;
  ReapInBackground(pid);
  util::detail::LastError().clear();
  return 0;
}

// How long an opener may take to give up: one that fails (no desktop, no file browser) does so
// at once; one still running then has handed the folder over.
constexpr auto kOpenerVerdict = std::chrono::seconds(2);

}  // namespace

int LaunchExecutable(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return Fail(LAUNCH_MISSING, "no program given");
  return SpawnDetached(InWorkingFolder(fileName), {});
}

int LaunchExecutableArgs(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return Fail(LAUNCH_MISSING, "no program given");
  return SpawnDetached(InWorkingFolder(program), args);
}

namespace {

// xdg-open with the path as one argument (names like "ADC Record" reach the viewer whole); its
// own failure within a moment is the user's only clue that nothing will appear.
int OpenWithDesktop(const std::string& path, const char* what) {
  const std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return Fail(LAUNCH_MISSING, "xdg-open not found: install xdg-utils");
  pid_t pid = 0;
  if (const int spawned = Spawn(opener, {path}, &pid); spawned < 0) return spawned;
  const auto deadline = std::chrono::steady_clock::now() + kOpenerVerdict;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return Fail(LAUNCH_FAILED, opener + " could not open the " + what + " (exit status " + std::to_string(code) + ")");
    }
    if (done < 0 && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(pid, nullptr, WNOHANG) == 0) ReapInBackground(pid);
  util::detail::LastError().clear();
  return 0;
}

}  // namespace

int OpenFolderInBrowser(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(LAUNCH_MISSING, folder + ": not a folder");
  return OpenWithDesktop(folder, "folder");
}

int OpenFileInViewer(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(LAUNCH_MISSING, file + ": not a file");
  return OpenWithDesktop(file, "file");
}
