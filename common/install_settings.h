// The installation settings file "KT9M_Setup.ini": role digests and the instrument's command keys.
#pragma once

#include <string>

#define SETUP_INI_FILE "KT9M_Setup.ini"

enum Setup_Role { ROLE_USER = 0, ROLE_AGENT = 1, ROLE_DESIGNER = 2 };

// Reads the settings file (path relative to the working folder). Returns 1 when it was read,
// 0 when it is missing or broken; the reason is kept for Setup_ini_error().
int Setup_ini_read(const char* path);
// Whether the last read succeeded, and why not.
int Setup_ini_ok(void);
const char* Setup_ini_error(void);

// The stored line of a role (either form below), or NULL when the role has none.
const char* Setup_role_digest(int role);
// An instrument key ("initialize_key", "scan_entry", "scan_exit"): 1 and *value 0..65535 when
// set, 0 when missing or not a 16-bit number.
int Setup_instrument_key(const char* name, int* value);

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
