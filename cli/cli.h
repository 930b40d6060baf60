// kt9m-cli: the configurator's own work as a command without a display. Shared by its files.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lang_text.h"

// The exit statuses scripts rely on; a stop signal ends with 128 + the signal.
enum Cli_exit {
  CLI_DONE = 0,      // done: equal, verified
  CLI_DIFFERS = 1,   // differences found, settings not kept, not a KT9M
  CLI_USAGE = 2,     // usage error, or a write that would need an answer nobody can give
  CLI_LINK = 3,      // link failure: the port does not open, no reply
  CLI_FILE = 4,      // a file refused (its line and reason) or not written
};

struct Cli_options {
  std::string port;   // COMn, n, a device path or a Com_Map.txt address; "" for the link settings file
  long baud = 0;      // 0: the link settings file's (9600 with --port)
  int frame = -1;     // frame-format index 0..3, -1: the file's (8N1 with --port)
  int id = 0;         // 0: the file's (1 with --port)
  bool fast = false;
  bool json = false;
  int lang = 0;       // 0 English, 1 Traditional Chinese
  std::string workdir;
  std::string command;
  std::string file;   // compare/write FILE, read -o FILE ("" for standard output)
  bool yes = false;
  double interval = 0;  // monitor: 0 for the monitor timer's own interval
  long count = 0;       // monitor: 0 runs until stopped
  bool csv = false;
  bool record = false;
  std::string ids;  // survey, provision: "1-247", "1,2,7"
};

// 1 with *options filled; 0 with the reason of a usage error; 2 when --help asked for the usage.
int Cli_parse(const std::vector<std::string>& args, Cli_options* options, std::string* why);
std::string Cli_usage(int lang);

// The configurator headless in this process: run-time, main panel, link. Each returns a Cli_exit
// status (0 when it worked), having said why on standard error.
int Cli_start(const Cli_options& options);
int Cli_open_link(const Cli_options& options);
void Cli_finish(void);

// Messages of the configurator's own windows met meanwhile (popups), taken and forgotten.
struct Cli_popup {
  std::string title;
  std::string message;
};
std::vector<Cli_popup> Cli_take_popups(void);
// The answer a file popup gets (the command's FILE), "" to cancel.
void Cli_answer_files(const std::string& path);

// Standard error: an error always, progress only when it is a terminal.
void Cli_error(const std::string& text);
void Cli_progress(const std::string& text);
void Cli_progress_done(void);
// Whether a stop signal came, and the status to end with.
int Cli_stop_signal(void);
int Cli_stopped_exit(void);
// Waits up to `seconds` of real time; false when a stop signal came meanwhile.
bool Cli_wait(double seconds);
// Transactions counted since the last reset, and the writes the instrument took.
void Cli_count_reset(void);
int Cli_requests(void);
int Cli_writes_taken(void);

// Moves the headless driver's clock: fires the timers due meanwhile.
void Cli_advance(double seconds);
// Commits a control (a button), sets a toggle, picks a menu item, as the user would.
void Cli_press(int panel, int control);
void Cli_set_toggle(int panel, int control, int state);
void Cli_pick_menu(int itemId);
// Every question of the configurator's windows gets this answer.
void Cli_answer_questions(bool yes);

// Text of a control named by its logical index, and its label.
std::string Cli_ctrl_text(int index);
std::string Cli_ctrl_label(int index);
// The register's name as people read it (UTF-8).
std::string Cli_register_name(int address);
// "COM200 (/dev/pts/3), 9600 8N1"
std::string Cli_line_text(void);

// Output: one JSON document to standard output, valid UTF-8 whatever a text held.
void Cli_print_json(const nlohmann::json& document, bool lines);
const char* Cli_say(const Lang_text& text);

int Cli_identify(const Cli_options& options);
int Cli_read(const Cli_options& options);
int Cli_compare(const Cli_options& options);
int Cli_write(const Cli_options& options);
// CLI_USAGE (said why) when write or provision would have to ask and standard input is no terminal.
int Cli_write_refused_without_terminal(const Cli_options& options);
int Cli_monitor(const Cli_options& options);
int Cli_survey(const Cli_options& options);
int Cli_provision(const Cli_options& options);
