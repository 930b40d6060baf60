// Writing every writable parameter from the pages, with the write-all report.
#pragma once

#define WRITE_ALL_REPORT "W_all_paras .txt"

// 1 when all 62 writes succeeded, 0 at the first failed write. When the pages move the
// instrument to another device ID, baud rate or frame, those three go last, the configurator
// follows each, and the run counts only once the instrument answers under the new link (the link
// settings file is then rewritten).
int Write_all_Paras(void);

// How a write all from given values runs. Write all from the pages follows a link that moves;
// a caller writing an instrument its own link values asks for no following, so the documented
// order stands and the configurator never leaves the line it is on.
struct Write_all_run {
  int mayFollow = 1;
  // Called after each write with the number done; nullptr: the main panel's progress bar and
  // parameter status show it.
  void (*progress)(int done, void* data) = nullptr;
  void* data = nullptr;
};

// The settings write all sends, in its order: what a parameter file holds and what the write-all
// confirmation compares.
#define WRITE_ALL_ENTRIES 62
struct Write_all_setting {
  int address;
  int index;      // logical index of the source control
  int kind;       // Para_value_kind
  int dpChannel;  // 1..5: a scaled value of that channel, or that channel's decimal point; else 0
  int isDp;       // 1 for a decimal point ring
};
Write_all_setting Write_all_setting_at(int i);  // i from 0 to WRITE_ALL_ENTRIES - 1
// Position of a register in the write-all order, -1 when write all does not send it.
int Write_all_position(int address);
// The values write all would send now, read from the pages exactly as it reads them.
void Write_all_collect(int values[WRITE_ALL_ENTRIES]);
// The 62 writes of write all from values (write-all order) to the instrument at gvCOM and gvID,
// with the write-all report and the failure reasons of Write_all_Paras; the same result.
int Write_all_values(const int values[WRITE_ALL_ENTRIES], const Write_all_run& run = Write_all_run{});

// The device ID, baud-rate and data-format codes write all would send, and whether they differ
// from the link in use (1) or not (0).
struct Write_all_link {
  int id;
  int baud;   // baud-rate index 0..4
  int frame;  // frame-format index 0..3
  int changes;
};
Write_all_link Write_all_new_link(void);
// "ID 5, 19200 8N1"; an index outside its table shows as its number.
void Write_all_link_text(int id, int baud, int frame, char* out, int size);
// After a successful run that moved the link: what to say after "Write all OK" ("" otherwise),
// in the language of gvLang.
const char* Write_all_note(void);
