// Who holds a serial device: the reasons an open fails, with the holding process where /proc tells.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "rs232.h"
#include "rs232_internal.h"

namespace rs232 {
namespace {

bool AllDigits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s) {
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  }
  return true;
}

// Whether one of the process's descriptors is the device (same device number and inode).
bool ProcessHolds(const std::string& fdDir, const struct stat& device) {
  DIR* dir = opendir(fdDir.c_str());
  if (dir == nullptr) return false;  // another user's process: not readable, not named
  bool holds = false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (stat((fdDir + "/" + e->d_name).c_str(), &st) == 0 && st.st_rdev == device.st_rdev &&
        st.st_ino == device.st_ino && S_ISCHR(st.st_mode)) {
      holds = true;
      break;
    }
  }
  closedir(dir);
  return holds;
}

std::string Named(const std::string& pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
  return (name.empty() ? std::string("unknown program") : name) + ", pid " + pid;
}

// The process whose flock is on the device node: /proc/locks names it exactly, where a scan of
// descriptors would also find processes that merely inherited one.
std::string Lock_holder(const struct stat& device) {
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device.st_dev), minor(device.st_dev),
                static_cast<unsigned long long>(device.st_ino));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, pid, where;
    if (!(fields >> id >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiting lock
    if (fields >> mode >> access >> pid >> where && kind == "FLOCK" && where == wanted) return Named(pid);
  }
  return {};
}

}  // namespace

std::string DeviceHolder(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
  if (std::string locker = Lock_holder(device); !locker.empty()) return locker;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  const std::string self = std::to_string(getpid());
  std::string holder;
  while (const dirent* e = readdir(proc)) {
    if (!AllDigits(e->d_name) || self == e->d_name) continue;
    const std::string pidDir = std::string("/proc/") + e->d_name;
    if (!ProcessHolds(pidDir + "/fd", device)) continue;
    holder = Named(e->d_name);
    break;
  }
  closedir(proc);
  return holder;
}

namespace detail {

std::string OpenFailureReason(int err, const std::string& holder) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device";
    case EACCES:
    case EPERM:
      return "permission denied (add the user to the group dialout and log in again)";
    case EBUSY:
    case EWOULDBLOCK:
      return holder.empty() ? "held by another process" : "held by another process (" + holder + ")";
    default:
      return std::strerror(err);
  }
}

}  // namespace detail
}  // namespace rs232
