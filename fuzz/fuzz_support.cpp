// Shared by the fuzz targets: a private working folder and writing the input as a file there.
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kt9m_fuzz {

void EnterWorkFolder() {
  static bool entered = false;
  if (entered) return;
  // Every execution writes its input as a file: a RAM disk keeps millions of them cheap.
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "%s/kt9m_fuzz_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) Broken("no working folder");
  entered = true;
}

void WriteInput(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Broken(std::string("cannot write ") + name);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Broken(std::string("cannot write ") + name);
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "kt9m fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace kt9m_fuzz
