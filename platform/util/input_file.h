// Opening files that the programs read or rewrite: regular files only, never blocking on a FIFO
// or device.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The writers' guard lives beside it; callers of either reach both.
#include "output_file.h"

// A drop-in for fopen(path, "r"). A FIFO, a device, a folder or a link to one is refused without
// being opened (a FIFO would block the opening until a writer comes; a device may be a serial
// port another program needs). Returns nullptr on refusal or failure, with errno set (EINVAL for
// a file that is not a regular file) and the reason, naming the path, in GetUtilLastErrorText().
FILE* OpenInputFile(const char* path);

// Reads a whole regular file into text, at most maxBytes; 1 on success, 0 with the reason (naming
// the path) in *reason when it is missing, not a regular file, unreadable or larger than maxBytes.
int ReadInputFile(const std::string& path, std::string* text, std::size_t maxBytes, std::string* reason);

// Reads one decimal integer as fscanf "%d" does (white space, sign, digits) but refuses a value
// beyond the int range instead of wrapping it (4294967496 would read as 200). Returns 1 with
// *value set, 0 when no number stands there, -1 when it does not fit an int.
int ScanInt(FILE* f, int* value);
