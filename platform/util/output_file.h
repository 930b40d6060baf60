// Opening and saving the files the programs write: regular files only, never through a symbolic
// link, never blocking on a FIFO or device, and saves that replace a file whole or not at all.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// What an opening does to a file that exists already.
enum OutputOpen {
  OUTPUT_EMPTY,   // emptied, as fopen(path, "w")
  OUTPUT_APPEND,  // kept, every write lands at its end, as fopen(path, "a")
  OUTPUT_UPDATE,  // kept, open for reading and writing (the caller cuts it to size itself)
};

// The one guard every written file passes. A missing file is made (mode 0666 less the umask).
// A FIFO (whose opening for writing waits for a reader), a device, a socket or a folder is
// refused untouched, with errno EINVAL and "<path>: not a regular file (a FIFO)"; a symbolic link
// is refused without following it (a link in a working or record folder could send the text over
// any file its owner may write), with errno ELOOP and "<path>: is a symbolic link: refused to
// write through it". Links among the folders before the last name are followed: a record folder
// may well live on another disk. Returns the descriptor (blocking, close-on-exec), or -1 with the
// reason in GetUtilLastErrorText().
int OpenOutputFd(const char* path, OutputOpen how);

// A drop-in for fopen(path, "w") through OpenOutputFd.
FILE* OpenOutputFile(const char* path);

// The name part that marks a save's temporary file beside its target: "<target>.kt9m-tmp-XXXXXX".
#define SAVE_TEMP_MARK ".kt9m-tmp-"

// Saves text to path so that path holds either its previous content or all of text, never a part:
// a temporary file beside it, flushed to the disk, renamed over it, the folder flushed. The target
// keeps its permission bits (a new one gets 0666 less the umask). A target that is a symbolic
// link, a FIFO, a device or a folder is refused as OpenOutputFd refuses it: the user picked a
// name, and neither the file a link happens to point at nor the link itself is silently replaced.
// Temporary files of this pattern in the same folder that their save left behind (it was killed:
// no process holds them any more) and that belong to this user are removed first. Returns 1, or 0
// with the reason in *reason ("cannot write <temporary file>: No space left on device"); the
// temporary file is then removed and the target is as it was.
int SaveWholeFile(const std::string& path, std::string_view text, std::string* reason);
