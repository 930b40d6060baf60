// The installation settings file "KT9M_Setup.ini": role digests and the instrument's command keys.
#pragma once

#include <string>

#define SETUP_INI_FILE "KT9M_Setup.ini"

enum Setup_Role { ROLE_USER = 0, ROLE_AGENT = 1, ROLE_DESIGNER = 2 };

// The programs call this once at start: from then on a relative settings path is read from the
// folder of the running executable (symbolic links resolved), so a file a user writes into the
// working folder grants nothing. Without the call (tests, tools) the working folder is used.
// Returns 0 when the folder cannot be found; every later read then fails and says why.
int Setup_ini_from_program_folder(void);
// Back to the working folder, as before the call above (tools, tests).
void Setup_ini_from_working_folder(void);
// Where a relative settings path is read from, as the reads resolve it.
std::string Setup_ini_path(const char* path);
// The path another program of the installation (KT9M, KT9M_Scan) is started by: from the same
// folder as the settings, so a program of that name that someone put into the working folder is
// never started in its place. Empty when the installation folder is unknown.
std::string Installed_program_path(const char* name);

// Reads the settings file (a relative path as above). Returns 1 when it was read, 0 when it is
// missing or broken; the reason is kept for Setup_ini_error().
int Setup_ini_read(const char* path);
// Whether the last read succeeded, and why not.
int Setup_ini_ok(void);
const char* Setup_ini_error(void);

// The stored line of a role (either form below), or NULL when the role has none.
const char* Setup_role_digest(int role);
// An instrument key ("initialize_key", "scan_entry", "scan_exit"): 1 and *value 0..65535 when
// set, 0 when missing or not a 16-bit number.
int Setup_instrument_key(const char* name, int* value);

// The [link] section: reply = after_delay | when_complete (*whenComplete 0 or 1) and
// turnaround_ms = 0 to 1000. A missing key, or no settings read, leaves its value as the caller
// set it. Returns 1, or 0 with the reason in *why when a value is not understood.
int Setup_link_reply(int* whenComplete, int* turnaroundMs, std::string* why);
// The [link] section's echo = auto | on | off: whether the line returns each request before its
// reply (an RS-485 adapter without echo suppression). A missing key, or no settings read, leaves
// *echo as the caller set it. Returns 1, or 0 with the reason in *why when the value is not one
// of the three.
enum Setup_Echo { SETUP_ECHO_AUTO = 0, SETUP_ECHO_ON = 1, SETUP_ECHO_OFF = 2 };
int Setup_link_echo(int* echo, std::string* why);

// The [write] section's verify = on | off: whether a write all reads the settings back and
// compares them with what it sent. A missing key, or no settings read, leaves *verify as the
// caller set it. Returns 1, or 0 with the reason in *why when the value is not on or off.
int Setup_write_verify(int* verify, std::string* why);

// Role lines hold a slow key derivation of the role's eight codes, so that guessing codes from a
// copy of the settings file costs tens of milliseconds per guess:
//   "pbkdf2-sha256:<iterations>:<salt-hex>:<key-hex>"  PBKDF2-HMAC-SHA256, 32-byte key
// Older files hold "<salt-hex>:<sha256-hex>" (one SHA-256 per guess); those still match, and the
// roles checked against one are remembered so the program can ask for the line to be renewed.
// Both derive from the codes written "%d" and separated by single blanks.

// Iterations that KT9M_RoleKey writes: about 50 ms per check on the reference machine.
#define ROLE_KEY_ITERATIONS 200000

// "pbkdf2-sha256:<iterations>:<salt-hex>:<key-hex>", or "" for a bad salt or iteration count.
std::string Setup_role_key_of(const std::string& saltHex, long iterations, const int codes[8]);
// The old form: SHA-256 over the salt bytes followed by the code text. Returns "salt-hex:digest-hex".
std::string Setup_role_digest_of(const std::string& saltHex, const int codes[8]);
// 1 when the eight codes match the stored line of either form (compared in constant time).
int Setup_role_codes_match(const char* storedLine, const int codes[8]);
// Bit r set when role r's codes were checked against an old "salt:digest" line since the last
// Setup_ini_read.
int Setup_legacy_roles(void);
