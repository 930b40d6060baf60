// Opening files that the programs read or rewrite: regular files only, never blocking on a FIFO
// or device.
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "util.h"
#include "util_internal.h"

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

int Refuse(const std::string& path, mode_t mode) { return util::detail::RefuseNotRegular(path, mode); }

// The file descriptor of a regular file, opened for reading, or -1 with errno and the reason set.
int OpenRegular(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return util::detail::Fail(-1, "no file name given");
  }
  struct stat st {};
  // Looked at before opening, so a FIFO is never opened at all (that alone can block) and a device
  // never sees an open it did not ask for.
  if (stat(path, &st) != 0) {
    const int err = errno;
    util::detail::FailErrno(path, err);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) return Refuse(path, st.st_mode);
  // O_NONBLOCK in case the name was swapped for a FIFO between the look and the open.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    util::detail::FailErrno(path, err);
    errno = err;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Refuse(path, st.st_mode);
  }
  // Regular files never block; blocking reads keep stdio's behaviour plain.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int util::detail::RefuseNotRegular(const std::string& path, unsigned mode) {
  util::detail::Fail(-1, path + ": not a regular file (" + KindOf(static_cast<mode_t>(mode)) + ")");
  errno = EINVAL;
  return -1;
}

FILE* OpenInputFile(const char* path) {
  const int fd = OpenRegular(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "r");
  if (f == nullptr) {
    const int err = errno;
    close(fd);
    util::detail::FailErrno(path, err);
    errno = err;
  }
  return f;
}

int ReadInputFile(const std::string& path, std::string* text, std::size_t maxBytes, std::string* reason) {
  text->clear();
  const int fd = OpenRegular(path.c_str());
  if (fd < 0) {
    *reason = GetUtilLastErrorText();
    return 0;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = path + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      close(fd);
      return 1;
    }
    if (text->size() + static_cast<std::size_t>(n) > maxBytes) {
      *reason = path + ": larger than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  text->clear();
  return 0;
}

int ScanInt(FILE* f, int* value) {
  char digits[24];
  if (std::fscanf(f, " %23[-+0123456789]", digits) != 1) return 0;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(digits, &end, 10);
  if (end == digits || *end != '\0') return 0;
  // 23 digits or more never fit, and the rest of them would be read as the next number.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX || std::strlen(digits) == sizeof digits - 1) return -1;
  *value = static_cast<int>(v);
  return 1;
}
