// The parameter file: every write-all setting of one instrument as UTF-8 text, saved and read back.
#pragma once

#include <string>

#include "write_all.h"

#define PARAM_FILE_FIRST_LINE "KT9M parameter file, version 1"
#define PARAM_FILE_MODEL "KT9M"
// Larger than any file of 62 settings can honestly be; a bigger one is not read at all.
#define PARAM_FILE_MAX_BYTES 65536
#define PARAM_FILE_MAX_LINE 512

struct Param_file {
  int hardware = 0;  // hardware code of the instrument the values came from
  int firmware = 0;  // its firmware version
  std::string saved;   // date and time, ISO 8601
  std::string origin;  // "instrument COM3 ID 1" or "file <name>"
  int values[WRITE_ALL_ENTRIES] = {};  // in write-all order, as each register means it
  int lines[WRITE_ALL_ENTRIES] = {};   // the line each value stood on (parsing only)
  std::string shown[WRITE_ALL_ENTRIES];  // the shown-value column as the file has it (parsing only)
};

// The whole file: header, one line per setting in write-all order, the end line.
std::string Param_file_text(const Param_file& file);

// Reads text into *file. Everything is checked before anything is kept: on a fault, 0 with
// "line N: reason" in *reason and *file untouched.
int Param_file_parse(const std::string& text, Param_file* file, std::string* reason);

// Writes text to path so that the path holds either its previous content or all of text, never
// a part: a temporary file beside it, flushed to the disk, then renamed over it. 0 with the
// reason (errno text) when anything fails; a left-over temporary file is removed.
int Param_file_write(const std::string& path, const std::string& text, std::string* reason);
