// Reads "KT9M_Setup.ini" and checks role codes against its salted digests.
#include "install_settings.h"

#include <ini.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input_file.h"

#include "util.h"

namespace {

// Reads the installation settings file into one shared record and answers later queries from it,
// so Setup_ini_read must run before any getter returns real values; until then, or after a failed
// read, every getter reports nothing or leaves the caller's defaults. The folder functions decide
// where a relative name is resolved, and a failed program-folder lookup makes every later relative
// read fail with its reason. Role codes are checked by rebuilding the stored line from its salt
// and comparing whole lines in constant time. Lines of the older form are noted per role, for
// Setup_legacy_roles.
struct Setup_data {
  int ok = 0;
  std::string error = "settings not read yet";
  std::string role[3];
  std::string initialize_key, scan_entry, scan_exit;
  std::string link_reply, link_turnaround_ms, link_echo;
  std::string write_verify;
};

Setup_data gvSetup;

// Folder of relative settings paths: empty = the working folder. gvSetup_folder_error is set
// when the program asked for its own folder and it could not be found.
std::string gvSetup_folder;
std::string gvSetup_folder_error;

// Indexed by Setup_Role: 0 user, 1 agent, 2 designer.
const char* const kRoleNames[3] = {"user", "agent", "designer"};

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxSetupBytes = 64 * 1024;

// Stored role lines: "pbkdf2-sha256:<iterations>:<salt-hex>:<key-hex>", or the older
// "<salt-hex>:<sha256-hex>" that one fast hash per guess checks.
const char kPbkdf2Tag[] = "pbkdf2-sha256";
// More than this would stall the start for minutes on a mistyped line.
constexpr long kMaxRoleIterations = 10000000;

int gvLegacy_roles = 0;  // bit r: role r was checked against an old salt:digest line since the read

// Keys in unknown sections, and unknown keys, are ignored; a key given twice keeps its last value.
// Returning 1 tells the parser to go on.
int On_ini_entry(void* user, const char* section, const char* name, const char* value) {
  auto* data = static_cast<Setup_data*>(user);
  if (std::strcmp(section, "roles") == 0) {
    for (int r = 0; r < 3; r++)
      if (std::strcmp(name, kRoleNames[r]) == 0) data->role[r] = value;
  } else if (std::strcmp(section, "instrument") == 0) {
    if (std::strcmp(name, "initialize_key") == 0) data->initialize_key = value;
    if (std::strcmp(name, "scan_entry") == 0) data->scan_entry = value;
    if (std::strcmp(name, "scan_exit") == 0) data->scan_exit = value;
  } else if (std::strcmp(section, "link") == 0) {
    if (std::strcmp(name, "reply") == 0) data->link_reply = value;
    if (std::strcmp(name, "turnaround_ms") == 0) data->link_turnaround_ms = value;
    if (std::strcmp(name, "echo") == 0) data->link_echo = value;
  } else if (std::strcmp(section, "write") == 0) {
    if (std::strcmp(name, "verify") == 0) data->write_verify = value;
  }
  return 1;
}

int Hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Odd length or any non-hex digit fails; "0aFf" decodes to the two bytes 0x0A and 0xFF.
bool Hex_decode(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = Hex_value(hex[i]), lo = Hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Writes the high nibble first, in lower case, so 0xA5 becomes "a5"; the output is always twice n
// characters.
std::string Hex_encode(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

int Setup_ini_from_program_folder(void) {
  char folder[kUtilPathBufferSize];
  if (GetProgramDir(folder) < 0) {
    gvSetup_folder.clear();
    gvSetup_folder_error = std::string("the installation folder is unknown: ") + GetUtilLastErrorText();
    return 0;
  }
  gvSetup_folder = folder;
  gvSetup_folder_error.clear();
  return 1;
}

void Setup_ini_from_working_folder(void) {
  gvSetup_folder.clear();
  gvSetup_folder_error.clear();
}

// Empty when the program folder lookup failed, so a program is never started from the working
// folder in its place.
std::string Installed_program_path(const char* name) {
  if (!gvSetup_folder_error.empty()) return "";
  return Setup_ini_path(name);
}

// An absolute path is kept as it is; a relative one is joined to the folder, so "KT9M_Setup.ini"
// under folder "/opt/kt" gives "/opt/kt/KT9M_Setup.ini".
std::string Setup_ini_path(const char* path) {
  if (path[0] == '/' || gvSetup_folder.empty()) return path;
  return gvSetup_folder + "/" + path;
}

int Setup_ini_read(const char* name) {
  // Reset first, so a failed read leaves ok at 0 and no values from an earlier read.
  gvSetup = Setup_data{};
  // An absolute name can still be read when the program folder is unknown; only relative names
  // depend on it.
  if (!gvSetup_folder_error.empty() && name[0] != '/') {
    gvSetup.error = std::string("cannot read ") + name + ": " + gvSetup_folder_error;
    return 0;
  }
  const std::string fullPath = Setup_ini_path(name);
  const char* path = fullPath.c_str();
  gvLegacy_roles = 0;
  std::string text, reason;
  if (!ReadInputFile(path, &text, kMaxSetupBytes, &reason)) {
    gvSetup.error = "cannot open " + reason;
    return 0;
  }
  // The parser reads a line in pieces of its buffer, so the tail of a long line (a "comment")
  // would be taken as a line of its own, such as a working "designer =" line: such a file is
  // broken as a whole.
  int number = 1;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    size_t length = (end == std::string::npos ? text.size() : end + 1) - begin;
    // The length counts the newline, so the text of a line may hold at most ini_max_line - 2
    // characters, the figure the message gives.
    if (length > static_cast<size_t>(ini_max_line) - 1) {
      gvSetup.error = std::string(path) + ": line " + std::to_string(number) + " is longer than " +
                      std::to_string(ini_max_line - 2) + " characters";
      return 0;
    }
    if (end == std::string::npos) break;
    begin = end + 1;
    number++;
  }
  // The parser reads a C string, so everything after a NUL would be dropped without notice.
  if (text.find('\0') != std::string::npos) {
    gvSetup.error = std::string(path) + ": holds a NUL byte, not text";
    return 0;
  }
  // Returns 0 on success, otherwise the number of the first line it could not parse.
  int line = ini_parse_string(text.c_str(), On_ini_entry, &gvSetup);
  if (line != 0) {
    // Drops whatever the handler stored from the lines before the broken one.
    gvSetup = Setup_data{};
    gvSetup.error = std::string(path) + ": malformed at line " + std::to_string(line);
    return 0;
  }
  gvSetup.ok = 1;
  gvSetup.error.clear();
  return 1;
}

int Setup_ini_ok(void) { return gvSetup.ok; }
const char* Setup_ini_error(void) { return gvSetup.error.c_str(); }

const char* Setup_role_digest(int role) {
  // Refused outside roles 0 to 2, when the last read failed, or when the role has no line.
  if (!gvSetup.ok || role < 0 || role > 2 || gvSetup.role[role].empty()) return nullptr;
  return gvSetup.role[role].c_str();
}

int Setup_instrument_key(const char* name, int* value) {
  if (!gvSetup.ok) return 0;
  const std::string* text = nullptr;
  if (std::strcmp(name, "initialize_key") == 0) text = &gvSetup.initialize_key;
  if (std::strcmp(name, "scan_entry") == 0) text = &gvSetup.scan_entry;
  if (std::strcmp(name, "scan_exit") == 0) text = &gvSetup.scan_exit;
  if (!text || text->empty()) return 0;
  errno = 0;
  char* end = nullptr;
  // Hexadecimal only with "0x"; a leading zero is no octal marker here ("023205" is 23205).
  const char* digits = text->c_str();
  // Only "0x" or "0X" selects base 16, where strtol skips the prefix: "0x5A7D" reads as 23165,
  // "023205" as 23205.
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  long v = std::strtol(digits, &end, hex ? 16 : 10);
  // The whole text must be the number: "12a" fails on the trailing letter, "70000" on the 0xFFFF
  // limit.
  if (errno != 0 || end == digits || *end != '\0' || v < 0 || v > 0xFFFF) return 0;
  *value = static_cast<int>(v);
  return 1;
}

int Setup_link_reply(int* whenComplete, int* turnaroundMs, std::string* why) {
  // A guard beyond a second would only stand for a typing error: no line needs that long.
  const long kMaxTurnaroundMs = 1000;
  // No settings read means nothing to apply: the caller's values stay and this is no error.
  if (!gvSetup.ok) return 1;
  const std::string& reply = gvSetup.link_reply;
  const std::string& guard = gvSetup.link_turnaround_ms;
  int mode = *whenComplete;
  if (reply == "when_complete") {
    mode = 1;
  } else if (reply == "after_delay") {
    mode = 0;
  } else if (!reply.empty()) {
    if (why) *why = "[link] reply = " + reply + " is not after_delay or when_complete";
    return 0;
  }
  int ms = *turnaroundMs;
  if (!guard.empty()) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(guard.c_str(), &end, 10);
    // The whole text must be digits forming 0 to 1000: "250ms" fails on its suffix, "1500" on the
    // limit.
    if (errno != 0 || end == guard.c_str() || *end != '\0' || v < 0 || v > kMaxTurnaroundMs) {
      if (why) *why = "[link] turnaround_ms = " + guard + " is not a whole number of milliseconds from 0 to 1000";
      return 0;
    }
    ms = static_cast<int>(v);
  }
  *whenComplete = mode;
  *turnaroundMs = ms;
  return 1;
}

int Setup_link_echo(int* echo, std::string* why) {
  struct Echo_name {
    const char* name;
    int value;
  };
  static constexpr Echo_name kEchoNames[] = {{"auto", SETUP_ECHO_AUTO}, {"on", SETUP_ECHO_ON}, {"off", SETUP_ECHO_OFF}};
  if (!gvSetup.ok) return 1;
  const std::string& echoName = gvSetup.link_echo;
  if (echoName.empty()) return 1;
  // Names match exactly and in lower case: "On" is refused.
  for (const Echo_name& e : kEchoNames) {
    if (echoName == e.name) {
      *echo = e.value;
      return 1;
    }
  }
  if (why) *why = "[link] echo = " + echoName + " is not auto, on or off";
  return 0;
}

int Setup_write_verify(int* verify, std::string* why) {
  if (!gvSetup.ok) return 1;
  const std::string& value = gvSetup.write_verify;
  if (value.empty()) return 1;
  if (value == "on" || value == "off") {
    *verify = value == "on" ? 1 : 0;
    return 1;
  }
  if (why) *why = "[write] verify = " + value + " is not on or off";
  return 0;
}

// The digested text is the codes joined by single blanks, so codes 1 to 8 give "1 2 3 4 5 6 7 8",
// hashed after the salt bytes. An undecodable salt gives "".
std::string Setup_role_digest_of(const std::string& saltHex, const int codes[8]) {
  std::string salt;
  if (!Hex_decode(saltHex, &salt)) return std::string();
  std::string text;
  for (int i = 0; i < 8; i++) {
    if (i) text += ' ';
    text += std::to_string(codes[i]);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::string();
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
            EVP_DigestUpdate(ctx, text.data(), text.size()) == 1 && EVP_DigestFinal_ex(ctx, md, &mdLen) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::string();
  return saltHex + ":" + Hex_encode(md, mdLen);
}

namespace {

std::string Role_code_text(const int codes[8]) {
  std::string text;
  for (int i = 0; i < 8; i++) {
    if (i) text += ' ';
    text += std::to_string(codes[i]);
  }
  return text;
}

// Splits "a:b:c" at every colon.
std::vector<std::string> Split_fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t begin = 0;
  for (;;) {
    size_t colon = line.find(':', begin);
    fields.push_back(line.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin));
    if (colon == std::string::npos) return fields;
    begin = colon + 1;
  }
}

// An empty first text never matches, so an empty result from a failed derivation cannot equal
// anything.
int Same_text(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The salt must decode to at least one byte and iterations lie in 1 to kMaxRoleIterations, else
// "". The 32-byte key becomes 64 hex digits.
std::string Setup_role_key_of(const std::string& saltHex, long iterations, const int codes[8]) {
  std::string salt;
  if (!Hex_decode(saltHex, &salt) || salt.empty() || iterations < 1 || iterations > kMaxRoleIterations)
    return std::string();
  const std::string text = Role_code_text(codes);
  unsigned char key[32];
  if (PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(), sizeof key,
                        key) != 1)
    return std::string();
  return std::string(kPbkdf2Tag) + ":" + std::to_string(iterations) + ":" + saltHex + ":" + Hex_encode(key, sizeof key);
}

int Setup_role_codes_match(const char* storedLine, const int codes[8]) {
  if (!storedLine) return 0;
  std::string stored(storedLine);
  // Lower-case first so a hand-edited upper-case line still matches.
  for (char& c : stored)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::string> fields = Split_fields(stored);
  if (fields.size() == 4 && fields[0] == kPbkdf2Tag) {
    const std::string& count = fields[1];
    // At most nine digits keeps stol within the range of a long. The rebuilt line writes the count
    // without leading zeros, so a stored "0200000" never matches.
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) return 0;
    return Same_text(Setup_role_key_of(fields[2], std::stol(count), codes), stored);
  }
  // Two fields with a salt before the colon: the older salt:digest form.
  if (fields.size() == 2 && !fields[0].empty()) {
    for (int r = 0; r < 3; r++)
      if (gvSetup.role[r] == storedLine) gvLegacy_roles |= 1 << r;
    return Same_text(Setup_role_digest_of(fields[0], codes), stored);
  }
  // Any other layout, such as three fields or an unknown tag, matches nothing.
  return 0;
}

int Setup_legacy_roles(void) { return gvLegacy_roles; }
