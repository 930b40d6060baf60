// Who holds a serial device: the reasons an open fails, with the holding process where /proc tells.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The slave side of a Unix 98 pseudo-terminal: majors 136 to 143, the index spread over them.
constexpr unsigned kFirstPtsMajor = 136;
constexpr unsigned kPtsMajors = 8;
// The multiplexer the master sides are opened through (/dev/ptmx, /dev/pts/ptmx).
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

// The pseudo-terminal index of a slave device, -1 for any other device.
long PtsIndex(const struct stat& device) {
  const unsigned m = major(device.st_rdev);
  if (m < kFirstPtsMajor || m >= kFirstPtsMajor + kPtsMajors) return -1;
  return static_cast<long>((m - kFirstPtsMajor) * 256 + minor(device.st_rdev));
}

// Whether a master descriptor serves pseudo-terminal `index` ("tty-index:" of its fdinfo).
bool ServesIndex(const std::string& fdinfo, long index) {
  std::ifstream info(fdinfo);
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("tty-index:", 0) == 0) return std::atol(line.c_str() + 10) == index;
  }
  return false;
}

struct FdUse {
  bool device = false;   // has the device open
  bool farEnd = false;   // holds the master side of the device's pseudo-terminal
};

// How a process uses the device, from its descriptors.
FdUse ProcessUse(const std::string& pidDir, const struct stat& device, long ptsIndex) {
  FdUse use;
  const std::string fdDir = pidDir + "/fd";
  DIR* dir = opendir(fdDir.c_str());
  if (dir == nullptr) return use;  // another user's process: not readable, not named
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (stat((fdDir + "/" + e->d_name).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    if (st.st_rdev == device.st_rdev && st.st_ino == device.st_ino) use.device = true;
    if (ptsIndex >= 0 && major(st.st_rdev) == kPtmxMajor && minor(st.st_rdev) == kPtmxMinor &&
        ServesIndex(pidDir + "/fdinfo/" + e->d_name, ptsIndex)) {
      use.farEnd = true;
    }
  }
  closedir(dir);
  return use;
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

DeviceUsers FindDeviceUsers(const std::string& path) {
  DeviceUsers users;
  struct stat device {};
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return users;
  users.holder = Lock_holder(device);
  const long ptsIndex = PtsIndex(device);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return users;
  const std::string self = std::to_string(getpid());
  while (const dirent* e = readdir(proc)) {
    if (!AllDigits(e->d_name) || self == e->d_name) continue;
    if (!users.holder.empty() && (ptsIndex < 0 || !users.farEnd.empty())) break;
    const FdUse use = ProcessUse(std::string("/proc/") + e->d_name, device, ptsIndex);
    // The program on the master side (the simulator) keeps the slave open to hold its line up:
    // it is the line's other end, not a program using the port.
    if (use.farEnd) {
      if (users.farEnd.empty()) users.farEnd = Named(e->d_name);
      continue;
    }
    if (use.device && users.holder.empty()) users.holder = Named(e->d_name);
  }
  closedir(proc);
  return users;
}

std::string DeviceHolder(const std::string& path) { return FindDeviceUsers(path).holder; }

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
