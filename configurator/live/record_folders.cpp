// Finding or creating the record folders without changing the working folder.
#include "record_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int Record_folder_path(const char* relative, char* fullPath, size_t size) {
  struct stat st{};
  // A missing folder is created; EEXIST counts as success, since the folder may appear between the
  // stat and the mkdir.
  if (stat(relative, &st) != 0) {
    if (mkdir(relative, 0775) != 0 && errno != EEXIST) return 0;
  } else if (!S_ISDIR(st.st_mode)) {
    return 0;
  }
  char resolved[PATH_MAX];
  if (!realpath(relative, resolved)) return 0;
  // The path is refused rather than cut: with size 10, a 9-character path fits with its
  // terminator, but a 10-character one does not.
  if (std::strlen(resolved) + 1 > size) return 0;
  std::snprintf(fullPath, size, "%s", resolved);
  return 1;
}
