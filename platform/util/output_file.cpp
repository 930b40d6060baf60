// Opening and saving the files the programs write: regular files only, never through a symbolic
// link, never blocking on a FIFO or device.
#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util.h"
#include "util_internal.h"

namespace {

int RefuseTarget(const std::string& path, mode_t mode) {
  if (S_ISLNK(mode)) {
    util::detail::Fail(-1, path + ": is a symbolic link: refused to write through it");
    errno = ELOOP;
    return -1;
  }
  return util::detail::RefuseNotRegular(path, mode);
}

int FailWith(const char* path, int err) {
  util::detail::FailErrno(path, err);
  errno = err;
  return -1;
}

void ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

constexpr std::string_view kTempMark = SAVE_TEMP_MARK;
constexpr std::size_t kTempRandom = 6;  // the XXXXXX that mkstemp fills with letters and digits

bool IsTemporaryName(std::string_view name) {
  if (name.size() <= kTempMark.size() + kTempRandom) return false;
  const std::size_t mark = name.size() - kTempRandom - kTempMark.size();
  if (name.substr(mark, kTempMark.size()) != kTempMark) return false;
  for (char c : name.substr(name.size() - kTempRandom)) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

// A save holds an exclusive lock on its temporary file until the file has its final name; the
// lock goes with the process, so a temporary file nobody holds was left by a save that was
// killed. Only this user's own regular files of the pattern are looked at; a file that cannot be
// locked (a file system without locks) is kept, as is anything that changed meanwhile.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat seen {};
    if (fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid())
      continue;
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    if (fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the same file under that name: a save that starts now makes a new name.
      struct stat now {};
      if (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
          now.st_ino == held.st_ino)
        unlinkat(dirFd, name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Takes the lock of a fresh temporary file. False when another save's clean-up got to it first
// (it holds the lock, or has already removed the name): the caller starts again with a new name.
bool HoldTemporary(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;  // no locks here: nobody removes it
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int OpenOutputFd(const char* path, OutputOpen how) {
  if (path == nullptr) {
    errno = EINVAL;
    return util::detail::Fail(-1, "no file name given");
  }
  struct stat st {};
  // Looked at before opening: a device never sees an open it did not ask for, a FIFO is never
  // opened at all, and a link is named as what it is.
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return RefuseTarget(path, st.st_mode);
  // O_NOFOLLOW and O_NONBLOCK for a name swapped after the look: the open then fails at once
  // (ELOOP, or ENXIO for a FIFO without a reader) instead of following or waiting.
  int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  flags |= how == OUTPUT_UPDATE ? O_RDWR : O_WRONLY;
  if (how == OUTPUT_APPEND) flags |= O_APPEND;
  const int fd = open(path, flags, 0666);
  if (fd < 0) {
    const int err = errno;
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return RefuseTarget(path, st.st_mode);
    return FailWith(path, err);
  }
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return FailWith(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return RefuseTarget(path, st.st_mode);
  }
  ClearNonBlocking(fd);
  // Emptied only once it is known to be a regular file, and only when there is something to
  // empty: a share that refuses truncation still takes a file made afresh.
  if (how == OUTPUT_EMPTY && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    return FailWith(path, err);
  }
  return fd;
}

FILE* OpenOutputFile(const char* path) {
  const int fd = OpenOutputFd(path, OUTPUT_EMPTY);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    const int err = errno;
    close(fd);
    FailWith(path, err);
  }
  return f;
}

int SaveWholeFile(const std::string& path, std::string_view text, std::string* reason) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  mode_t mode = 0;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      RefuseTarget(path, st.st_mode);
      *reason = GetUtilLastErrorText();
      return 0;
    }
    mode = st.st_mode & 07777;  // a private file stays private
  } else {
    mode = NewFileMode();
  }
  RemoveStaleTemporaries(folder);

  // Beside the target, so the rename stays within one file system and is atomic.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
    std::string name = path + SAVE_TEMP_MARK "XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      *reason = "cannot create a file in " + folder + ": " + std::strerror(errno);
      return 0;
    }
    if (!HoldTemporary(fd)) {
      close(fd);
      fd = -1;
      continue;
    }
    temp = name;
  }
  if (fd < 0) {
    *reason = "cannot create a file in " + folder + ": each new file was taken away at once";
    return 0;
  }
  auto fail = [&](const char* step) {
    *reason = std::string(step) + " " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    close(fd);
    return 0;
  };
  if (!WriteAll(fd, text)) return fail("cannot write");
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  if (fsync(fd) != 0) return fail("cannot flush");
  // Renamed while still held, so no clean-up can take the finished file away before it.
  if (rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename");
  close(fd);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);  // the rename itself reaches the disk
    close(dir);
  }
  return 1;
}
