// Commissioning evidence: write all verified by reading the settings back, the "as found" and
// "as left" parameter files of each connection, and the commissioning report.
//
// The commissioning room (commissioning/). It may use calibration/, live/, settings/, link/ and
// base/; the shell calls it after the documented write all and read all have done their work.
#pragma once

#include <string>

#include "write_all.h"

// How the last write all of this run ended, as verification sees it.
enum Commissioning_verify_state {
  COMMISSIONING_NOT_RUN = 0,    // no write all yet in this connection
  COMMISSIONING_VERIFIED,       // every setting read back as written
  COMMISSIONING_NOT_KEPT,       // read back, some settings differ (notKept of them)
  COMMISSIONING_UNVERIFIED,     // the write all failed, the read-back failed, or verification is off
};
struct Commissioning_verification {
  int state = COMMISSIONING_NOT_RUN;  // Commissioning_verify_state
  int notKept = 0;
  int written[WRITE_ALL_ENTRIES] = {};  // what write all sent, in its order
  int held[WRITE_ALL_ENTRIES] = {};     // what the instrument held when read back
  std::string when;                     // ISO 8601 time of the verification
};
const Commissioning_verification& Commissioning_last_verification(void);

// The folder of the connection in use, relative to the working folder:
// "Commissioning/<YYYY-MM-DD>_COM<n>_ID<id>" (the date the connection started); "" before one.
std::string Commissioning_folder(void);
// The as-found file of the connection in use, and its newest as-left file; "" when there is none.
std::string Commissioning_as_found_path(void);
std::string Commissioning_as_left_path(void);

// Reads the [write] section of the installation settings (verify = on | off, on when missing);
// a value not understood is said once, and verification stays on. The shell calls it at start.
void Commissioning_start(void);
// 1 when a write all reads the settings back and compares them with what it sent.
int Commissioning_verify_on(void);

// The shared parts of the calls below, for any caller that writes or reads an instrument from
// given values (several instruments on one line): they act on the instrument at gvCOM and gvID
// with the identification in gvHW and gvFW.
//
// Reads the settings back (Read_all_values) and compares them with written: *out gets the state
// (VERIFIED, NOT_KEPT, or UNVERIFIED when the read-back failed), notKept, written, held and the
// time. When the read-back fails, *reason (when given) gets the text that follows "Write all OK"
// (", not verified: reading ... failed: <reason>"), in the language of gvLang. Settings read all
// skips for this firmware count as written.
void Commissioning_verify_values(const int written[WRITE_ALL_ENTRIES], Commissioning_verification* out,
                                 std::string* reason = nullptr);
// Keeps values as the instrument's as-found file, once per instrument in a run: the path of the
// file kept now or before; "" with *reason when it cannot be written (the next call tries again).
std::string Commissioning_keep_as_found(const int values[WRITE_ALL_ENTRIES], std::string* reason);
// Keeps values as a new as-left file of the instrument: its path, or "" with *reason.
std::string Commissioning_keep_as_left(const int values[WRITE_ALL_ENTRIES], std::string* reason);

// The shell's calls once a read all or a write all of the parameter timer has run, the line still
// held. A complete read all keeps the connection's "as found" file, the first time only; when it
// cannot be written, why goes to *added (after the documented "Read all OK").
void Commissioning_after_read_all(int ok, std::string* added = nullptr);
// After the documented write all: reads the settings back unless verification is off, sets the
// last verification, shows the settings not kept, and keeps an "as left" file when all were kept.
// What follows the documented "Write all OK" goes to *added, its colour to *colour.
void Commissioning_after_write_all(int ok, std::string* added, int* colour);
// Both of the above in the form the parameter timer calls (Paras_done_hook).
void Commissioning_paras_done(int action, int ok, std::string* added, int* colour);

// The clock of the file names and times (tests); nullptr for the system clock.
void Commissioning_set_clock(long long (*secondsSinceEpoch)(void));
// Forgets every connection and the last verification, as a fresh start holds them.
void Commissioning_reset(void);
