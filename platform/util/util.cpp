// Delays, the working folder, date and time of the run-time's utility library.
#include "util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "util_internal.h"

namespace util::detail {

// One reason text per thread, so threads that fail at the same time do not overwrite each other's
// message; GetUtilLastErrorText hands out a pointer into it, which may change at that thread's
// next failure.
std::string& LastError() {
  thread_local std::string text;
  return text;
}

// Stores the reason and passes the status through, so a caller can record and fail in one
// statement: return Fail(-1, "no folder given").
int Fail(int status, std::string reason) {
  LastError() = std::move(reason);
  return status;
}

// Joins what with the system text for err, e.g. "creating x: File exists", and always returns -1.
int FailErrno(std::string_view what, int err) { return Fail(-1, std::string(what) + ": " + std::strerror(err)); }

}  // namespace util::detail

using util::detail::FailErrno;

// Zero, negative, NaN (which fails seconds > 0.0) and infinite waits return at once; 1.5 splits
// into 1 second and 500000000 nanoseconds.
void Delay(double seconds) {
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  timespec left{};
  left.tv_sec = static_cast<time_t>(seconds);
  left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
  // The fraction times 1e9 may round up to a full second, which nanosleep would reject with
  // EINVAL.
  if (left.tv_nsec >= 1000000000L) left.tv_nsec = 999999999L;
  // A signal cuts nanosleep short; the rest of the wait is still owed.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int SetDir(const char* path) {
  if (path == nullptr) return util::detail::Fail(-1, "no folder given");
  if (chdir(path) != 0) return FailErrno(std::string("changing to ") + path, errno);
  return 0;
}

int GetDir(char* path) {
  if (path == nullptr) return util::detail::Fail(-1, "no buffer given");
  // The caller's buffer must hold kUtilPathBufferSize bytes; a longer working folder makes getcwd
  // fail with ERANGE.
  if (getcwd(path, kUtilPathBufferSize) == nullptr) return FailErrno("reading the working folder", errno);
  return 0;
}

int GetProgramDir(char* path) {
  if (path == nullptr) return util::detail::Fail(-1, "no buffer given");
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr)
    return FailErrno("finding the program's own folder", errno);
  // The kernel's link already names the executable itself, not a link that started it.
  std::string folder(resolved);
  const size_t slash = folder.find_last_of('/');
  // A program at the root keeps "/": "/prog" has its slash at 0, so only "prog" is cut;
  // "/opt/app/run" becomes "/opt/app".
  folder.erase(slash == 0 ? 1 : slash);
  // The check leaves room for the terminating NUL that memcpy copies along.
  if (folder.size() >= static_cast<size_t>(kUtilPathBufferSize))
    return util::detail::Fail(-1, "the program's folder name is too long");
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return 0;
}

int MakeDir(const char* path) {
  if (path == nullptr) return util::detail::Fail(-1, "no folder given");
  // The umask narrows the 0777 mode, as it does for files.
  if (mkdir(path, 0777) != 0) return FailErrno(std::string("creating ") + path, errno);
  return 0;
}

namespace {
bool LocalNow(std::tm& out) {
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, &out) != nullptr;
}
}  // namespace

int GetSystemDate(int* month, int* day, int* year) {
  std::tm now{};
  if (!LocalNow(now)) return FailErrno("reading the clock", errno);
  // tm_mon counts from 0 and tm_year from 1900, so tm_mon 0 is month 1; a null pointer skips that
  // part.
  if (month != nullptr) *month = now.tm_mon + 1;
  if (day != nullptr) *day = now.tm_mday;
  if (year != nullptr) *year = now.tm_year + 1900;
  return 0;
}

int GetSystemTime(int* hours, int* minutes, int* seconds) {
  std::tm now{};
  if (!LocalNow(now)) return FailErrno("reading the clock", errno);
  if (hours != nullptr) *hours = now.tm_hour;
  if (minutes != nullptr) *minutes = now.tm_min;
  if (seconds != nullptr) *seconds = now.tm_sec;
  return 0;
}

const char* GetUtilLastErrorText() { return util::detail::LastError().c_str(); }

int GetUserConfigDir(std::string* path) {
  if (path == nullptr) return util::detail::Fail(-1, "no buffer given");
  // An XDG_CONFIG_HOME that is not absolute is to be ignored (XDG Base Directory rules).
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME falls through to HOME/.config.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return util::detail::Fail(-1, "no home folder (HOME is not set)");
    base = std::string(home) + "/.config";
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("creating " + base, errno);
  }
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("creating " + base, errno);
  const std::string folder = base + "/kt9m";
  // Mode 0700 keeps the settings private; EEXIST is accepted because a rerun finds the folder
  // made, and the stat below catches a plain file standing under that name.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("creating " + folder, errno);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return FailErrno(folder, errno);
  if (!S_ISDIR(st.st_mode)) return util::detail::Fail(-1, folder + ": not a folder");
  *path = folder;
  return 0;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The first pass only measures; va_copy keeps a fresh list for the second, since args is spent.
  // A negative size (an encoding error) or an empty result gives "".
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(size));
  }
  va_end(again);
  return text;
}

std::string LocalTimeText(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  char text[128] = "";
  // When localtime_r fails, text stays as the empty string it was initialised to.
  if (localtime_r(&t, &now)) std::strftime(text, sizeof text, format, &now);
  return text;
}
