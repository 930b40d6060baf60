// The instrument's command values from the installation settings file and the Com_Map.txt line.
#include "settings.h"

#include <ini.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace sim {

// Only trailing spaces, tabs and carriage returns are trimmed. "0x5AA5" is read in base 16 from
// its third character and gives 23205. "010" gives 10. "0x" alone is too short to count as hex, so
// it fails as decimal at the 'x'.
std::optional<uint16_t> ParseWord(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
  // A sign is refused because strtoul would take "-1" and wrap it instead of failing.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  // Decimal only when it says so: a leading zero must not turn a value into octal.
  const int base = hex ? 16 : 10;
  errno = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(t.c_str() + (hex ? 2 : 0), &end, base);
  // The check refuses an out-of-range error, anything left after the digits, no digits at all, and
  // values above 65535 (e.g. "65536").
  if (errno != 0 || *end != '\0' || end == t.c_str() + (hex ? 2 : 0) || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

namespace {
struct ParseState {
  CommandValues* values;
  std::string error;
};

// ini_parse calls this for each key. Keys of other sections, and other key names, are skipped by
// returning 1. Names match without regard to case, and a repeated key overwrites the earlier one.
// Returning 0 makes ini_parse report this line, and only the first bad value's message is kept.
int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* st = static_cast<ParseState*>(user);
  if (strcasecmp(section, "instrument") != 0) return 1;
  struct Key {
    const char* name;
    std::optional<uint16_t> CommandValues::*field;
  };
  static constexpr Key kKeys[] = {{"initialize_key", &CommandValues::initialize_key},
                                  {"scan_entry", &CommandValues::scan_entry},
                                  {"scan_exit", &CommandValues::scan_exit}};
  for (const auto& k : kKeys) {
    if (strcasecmp(name, k.name) != 0) continue;
    const auto v = ParseWord(value);
    if (!v) {
      if (st->error.empty()) st->error = std::string("[instrument] ") + name + " = \"" + value + "\" is not a 16-bit number";
      return 0;
    }
    st->values->*(k.field) = *v;
  }
  return 1;
}
}  // namespace

// Parses into an empty local, so *values is untouched on failure. On success every field is
// replaced, which clears a field whose key is absent. An r of -1 means the file could not be
// opened. Any other nonzero r is the first failing line, explained by the handler's message when
// one was set.
bool LoadCommandValues(const std::string& path, CommandValues* values, std::string* error) {
  CommandValues read;
  ParseState st{&read, {}};
  const int r = ini_parse(path.c_str(), OnEntry, &st);
  if (r != 0) {
    if (error) {
      if (r == -1) *error = path + ": cannot be opened: " + std::strerror(errno);
      else if (!st.error.empty()) *error = path + ": " + st.error;
      else *error = path + ": syntax error on line " + std::to_string(r);
    }
    return false;
  }
  *values = read;
  return true;
}

std::string ComMapLine(int com, const std::string& device) { return "COM" + std::to_string(com) + " " + device; }

namespace {
// The file's lines without those of port `com` (only those naming `device`, when given).
std::vector<std::string> LinesWithout(const std::string& file, int com, const std::string* device, bool* found) {
  // A file that cannot be opened yields no lines rather than an error. The port word matches
  // without regard to case ("com200"), the device path exactly. found is only ever set to true, so
  // callers start it at false.
  std::vector<std::string> lines;
  const std::string key = "COM" + std::to_string(com);
  if (std::ifstream in(file); in) {
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string first, path;
      words >> first >> path;
      if (strcasecmp(first.c_str(), key.c_str()) == 0 && (!device || path == *device)) {
        *found = true;
        continue;
      }
      lines.push_back(line);
    }
  }
  return lines;
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines, std::string* error) {
  // Write beside and rename, so a program reading the map never sees half a file.
  const std::string temp = file + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.flush();
    if (!out) {
      if (error) *error = temp + ": cannot be written: " + std::strerror(errno);
      std::remove(temp.c_str());
      return false;
    }
  }
  // rename replaces the old file in one step, so a reader sees either the old map or the new one.
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    if (error) *error = file + ": cannot be replaced: " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
}  // namespace

bool WriteComMapLine(const std::string& file, int com, const std::string& device, std::string* error) {
  bool found = false;
  // Every line of the port is dropped whatever device it names, and the new line goes at the end.
  // A missing file is created.
  auto lines = LinesWithout(file, com, nullptr, &found);
  lines.push_back(ComMapLine(com, device));
  return WriteLines(file, lines, error);
}

bool RemoveComMapLine(const std::string& file, int com, const std::string& device, std::string* error) {
  bool found = false;
  const auto lines = LinesWithout(file, com, &device, &found);
  // When no line names both port and device, the file is not rewritten and the call succeeds.
  return !found || WriteLines(file, lines, error);
}

}  // namespace sim
