// Provisioning several instruments on one line from one parameter file: each gets the file's
// settings with its own device ID, baud rate and frame format kept, verified as commissioning
// verifies a write all, with its as-found and as-left files. No window: the configurator's
// Tools menu and the command-line program both drive it.
//
// A run goes in steps, one instrument per step, so a window can show each one and take Escape in
// between: Provision_begin, then Provision_prepare_next until it returns 0 (a read all of each,
// the number of settings that will change), then Provision_run_next until it returns 0.
// Provision_stop marks what is not done yet as stopped. Every step works at the instrument's
// own device ID and leaves the configurator's link (port, device ID, identification) as it
// found it. Provision_prepare_all and Provision_run_all do the same without a window.
#pragma once

#include <string>
#include <vector>

#include "commissioning.h"
#include "param_file.h"

enum Provision_state {
  PROVISION_WAITING = 0,     // not read yet
  PROVISION_CANNOT_READ,     // its settings could not be read (reason): nothing is written to it
  PROVISION_READY,           // read: changes settings will change
  PROVISION_EQUAL,           // read: it holds the file's settings already; it is skipped
  PROVISION_VERIFIED,        // written, and every setting read back as written
  PROVISION_NOT_KEPT,        // written, notKept settings read back otherwise (written and held)
  PROVISION_UNVERIFIED,      // written; not read back (verification off, or the read-back failed: reason)
  PROVISION_FAILED,          // a write failed (reason); the instrument may hold part of the file
  PROVISION_STOPPED,         // not done: the user stopped the run before its turn
};

struct Provision_instrument {
  int id = 0;
  int hw = -1, fw = -1;  // identification read at prepare; -1 when it did not answer
  int state = PROVISION_WAITING;
  int changes = 0;                         // settings that differ from the file (its link kept)
  int found[WRITE_ALL_ENTRIES] = {};       // what it held at prepare
  int target[WRITE_ALL_ENTRIES] = {};      // what is written: the file's, its own link three
  Commissioning_verification verification; // after the write
  std::string reason[2];                   // why (English, Traditional Chinese)
  std::string asFound, asLeft;             // the files kept for it ("" none)
  std::string note[2];                     // a file that could not be kept, and why
};

struct Provision_run {
  Param_file file;
  std::string fileName;  // the parameter file's name, as the report shows it
  int port = 0;          // COMn of the line
  std::string started;   // local time the run began, "YYYY-MM-DD HH:MM:SS"
  std::vector<Provision_instrument> instruments;  // in device ID order, each once
  int prepared = 0;      // instruments read so far
  int next = 0;          // the next instrument to write
  int stopped = 0;       // the user stopped the run
};

// A run of file to the device IDs on port (a KT9M at each, as a survey found them). IDs outside
// 1 to 247 and repeats are left out.
void Provision_begin(Provision_run* run, const Param_file& file, const std::string& fileName, int port,
                     const std::vector<int>& ids);
// Reads the next instrument: identification, every setting (kept as its as-found file), and the
// settings the file will change. 1 when one was read (or could not be), 0 when none was left.
int Provision_prepare_next(Provision_run* run);
void Provision_prepare_all(Provision_run* run);

// Called after each of the 62 writes of the instrument in progress, with the number done.
typedef void (*Provision_progress)(int done, void* data);
// Writes the next instrument that needs it (skipping those equal or unreadable): the 62 writes of
// write all in their order with its own link values, the read-back when verification is on, its
// as-left file when every setting was kept. 1 when an instrument was handled, 0 when none was left.
int Provision_run_next(Provision_run* run, Provision_progress progress = nullptr, void* data = nullptr);
// The whole run; stop (when given) is asked before each instrument, and a nonzero answer stops it.
void Provision_run_all(Provision_run* run, int (*stop)(void* data) = nullptr, void* data = nullptr);
// Every instrument not handled yet is "not done (stopped)".
void Provision_stop(Provision_run* run);

// Instruments that the run will write (READY), and the position (from 0) of the next one, or -1.
int Provision_to_write(const Provision_run& run);
int Provision_next_index(const Provision_run& run);

// What the confirmation says of one instrument ("3 settings will change", "already equal,
// skipped", "cannot be read: reason") and its result in the summary ("done, verified", "1 not
// kept", "failed: reason", "already equal, skipped", "not done (stopped)"), in lang (0 English,
// 1 Traditional Chinese).
std::string Provision_plan_text(const Provision_instrument& instrument, int lang);
std::string Provision_result_text(const Provision_instrument& instrument, int lang);
// "V05"; "-" when unknown.
std::string Provision_firmware_text(const Provision_instrument& instrument);
