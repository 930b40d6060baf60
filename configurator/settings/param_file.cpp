// The parameter file: every write-all setting of one instrument as UTF-8 text, saved and read back.
#include "param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "param_diff.h"
#include "param_values.h"
#include "register_map.h"

// Layout (tab-separated, so columns line up in a diff and a spreadsheet reads it as it is):
//   KT9M parameter file, version 1
//   model<TAB>KT9M
//   hardware<TAB>0x61
//   firmware<TAB>0x05
//   saved<TAB>2026-12-14T12:30:00
//   origin<TAB>instrument COM3 ID 1
//   address<TAB>register<TAB>shown<TAB>name
//   0x001C<TAB>5<TAB>5<TAB>Channels Numbers
//   ...  (62 lines, write-all order)
//   end<TAB>62
// Address and register are what is loaded; the shown value must agree with the register (checked
// once the whole file is known, as it depends on the channel's decimal point and unit); the name
// is for people.

namespace {

// Parsing requires the column line to match this text exactly, tabs included.
constexpr const char* kColumns = "address\tregister\tshown\tname";

std::string Line_reason(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Valid UTF-8 without control characters other than the tab: anything else is not this text.
bool Text_line_ok(const std::string& line, std::string* what) {
  // Lead bytes C2..DF take one continuation byte, E0..EF two and F0..F4 three. Bytes 80..C1 and
  // F5..FF cannot start a character. For example, C3 A9 passes, with A9 checked as a 10xxxxxx
  // continuation.
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        char text[64];
        std::snprintf(text, sizeof text, "binary data (byte 0x%02X), not a text file", c);
        *what = text;
        return false;
      }
      i++;
      continue;
    }
    // The E0 test also catches F5..FF, which is why the next line turns those back into a failure.
    int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (c > 0xF4) more = -1;
    // The whole sequence must fit before the end of the line, so a character cut off at the end is
    // rejected.
    bool ok = more > 0 && i + static_cast<size_t>(more) < n;
    for (int k = 1; ok && k <= more; k++) ok = i + k < n && (p[i + k] & 0xC0) == 0x80;
    if (!ok) {
      *what = "not UTF-8 text (binary data)";
      return false;
    }
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// Empty fields are kept: "a\t\tb" yields three parts and an empty line yields one empty part. The
// column count check depends on this.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find(sep, start);
    out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Over 12 characters is refused before conversion. errno catches out-of-range results, and the end
// pointer rejects trailing characters, so "12x" fails.
bool Parse_long(const std::string& text, int base, long* value) {
  if (text.empty() || text.size() > 12) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, base);
  return errno == 0 && end == text.c_str() + text.size();
}

// "0x1F" style numbers of the header and the address column.
bool Parse_hex(const std::string& text, long* value) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  // A sign or space after the prefix is refused here, so "0x-5" cannot get through the conversion
  // as a negative number.
  if (text[2] == '-' || text[2] == '+' || text[2] == ' ') return false;
  return Parse_long(text.substr(2), 16, value) && *value >= 0;
}

// The key must start the line and be followed by a tab. The rest of the line, possibly empty, is
// the value.
bool Header_field(const std::string& line, const char* key, std::string* value) {
  const std::string k = std::string(key) + "\t";
  if (line.compare(0, k.size(), k) != 0) return false;
  *value = line.substr(k.size());
  return true;
}

std::string Hex4(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

std::string Named(int address) {
  char name[PARA_NAME_SIZE] = "";
  if (Paras_name_known(address)) address_search_Paras_name(address, name);
  return name[0] ? Hex4(address) + " (" + name + ")" : Hex4(address);
}

// Splits into lines (LF or CRLF); the last line needs no line feed.
std::vector<std::string> Lines(const std::string& text) {
  // Only one trailing empty part is dropped, so a file ending in a line feed loses nothing but a
  // blank last line is kept. "a\r\nb\n" becomes "a" and "b".
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return lines;
}

}  // namespace

// The shown column is derived from the values themselves, with each channel's decimal point and
// unit taken from the same set, so a written file always agrees with itself.
std::string Param_file_text(const Param_file& file) {
  char text[96];
  std::string out = PARAM_FILE_FIRST_LINE "\n";
  out += "model\t" PARAM_FILE_MODEL "\n";
  std::snprintf(text, sizeof text, "hardware\t0x%02X\nfirmware\t0x%02X\n", file.hardware & 0xFFFF, file.firmware & 0xFFFF);
  out += text;
  out += "saved\t" + file.saved + "\n";
  out += "origin\t" + file.origin + "\n";
  out += std::string(kColumns) + "\n";
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const int address = Write_all_setting_at(i).address;
    char name[PARA_NAME_SIZE] = "";
    address_search_Paras_name(address, name);
    out += Hex4(address) + "\t" + std::to_string(file.values[i]) + "\t" + Para_shown_text(i, file.values) + "\t" +
           name + "\n";
  }
  out += "end\t" + std::to_string(WRITE_ALL_ENTRIES) + "\n";
  return out;
}

int Param_file_parse(const std::string& text, Param_file* file, std::string* reason) {
  // An editor may put a byte order mark in front when the engineer edits the file by hand.
  const std::string bom = "\xEF\xBB\xBF";
  // A byte order mark is stripped only at the very start of the text.
  const std::vector<std::string> lines = Lines(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
  // Every line is text of a sane length before any of it means anything.
  for (size_t i = 0; i < lines.size(); i++) {
    const int n = static_cast<int>(i) + 1;
    std::string what;
    if (lines[i].size() > PARAM_FILE_MAX_LINE) {
      *reason = Line_reason(n, "longer than " + std::to_string(PARAM_FILE_MAX_LINE) + " bytes");
      return 0;
    }
    if (!Text_line_ok(lines[i], &what)) {
      *reason = Line_reason(n, what);
      return 0;
    }
  }
  if (lines.empty()) {
    *reason = Line_reason(1, "the file is empty");
    return 0;
  }
  if (lines[0] != PARAM_FILE_FIRST_LINE) {
    const std::string stem = "KT9M parameter file, version ";
    *reason = Line_reason(1, lines[0].compare(0, stem.size(), stem) == 0
                                 ? "version " + lines[0].substr(stem.size()) + " is not supported (this program reads version 1)"
                                 : "not a KT9M parameter file (the first line must be \"" PARAM_FILE_FIRST_LINE "\")");
    return 0;
  }

  Param_file parsed;
  std::string model, hardware, firmware;
  struct Field {
    const char* key;
    std::string* value;
  };
  const Field fields[] = {{"model", &model}, {"hardware", &hardware}, {"firmware", &firmware},
                          {"saved", &parsed.saved}, {"origin", &parsed.origin}};
  int n = 2;
  for (const Field& f : fields) {
    if (n > static_cast<int>(lines.size())) {
      *reason = Line_reason(n, std::string("the file ends before its \"") + f.key + "\" line (truncated)");
      return 0;
    }
    if (!Header_field(lines[n - 1], f.key, f.value)) {
      *reason = Line_reason(n, std::string("expected \"") + f.key + "<tab>...\"");
      return 0;
    }
    n++;
  }
  // The model is judged only after all five fields are read, so a truncated header is reported as
  // truncated first.
  if (model != PARAM_FILE_MODEL) {
    *reason = Line_reason(2, "the file is for model \"" + model + "\", not a " PARAM_FILE_MODEL);
    return 0;
  }
  long hw = 0, fw = 0;
  if (!Parse_hex(hardware, &hw) || hw > 0xFFFF) {
    *reason = Line_reason(3, "hardware code \"" + hardware + "\" is not a number like 0x61");
    return 0;
  }
  if (!Parse_hex(firmware, &fw) || fw > 0xFFFF) {
    *reason = Line_reason(4, "firmware version \"" + firmware + "\" is not a number like 0x05");
    return 0;
  }
  parsed.hardware = static_cast<int>(hw);
  parsed.firmware = static_cast<int>(fw);
  if (n > static_cast<int>(lines.size()) || lines[n - 1] != kColumns) {
    *reason = Line_reason(n, n > static_cast<int>(lines.size()) ? "the file ends before its settings (truncated)"
                                                                : "expected the column line \"address<tab>register<tab>shown<tab>name\"");
    return 0;
  }
  n++;

  int seen = 0;
  for (int at = 0; at < WRITE_ALL_ENTRIES; at++) parsed.lines[at] = 0;
  for (;; n++) {
    if (n > static_cast<int>(lines.size())) {
      *reason = Line_reason(n, "the file ends after " + std::to_string(seen) + " of " + std::to_string(WRITE_ALL_ENTRIES) +
                                   " settings (truncated)");
      return 0;
    }
    const std::string& line = lines[n - 1];
    if (line.compare(0, 4, "end\t") == 0) {
      // A short or miscounted end line is reported as the first write-all entry that never
      // appeared. When all appeared (seen is then full, since duplicates stop earlier), the end
      // line's own text is what is wrong, for example "end\t61".
      if (line != "end\t" + std::to_string(seen) || seen != WRITE_ALL_ENTRIES) {
        for (int at = 0; at < WRITE_ALL_ENTRIES; at++) {
          if (parsed.lines[at] != 0) continue;
          *reason = Line_reason(n, Named(Write_all_setting_at(at).address) + " is missing");
          return 0;
        }
        *reason = Line_reason(n, "the end line must read \"end<tab>" + std::to_string(WRITE_ALL_ENTRIES) + "\"");
        return 0;
      }
      break;
    }
    // Exactly four parts are required, so a name containing a tab is rejected.
    const std::vector<std::string> cols = Split(line, '\t');
    long address = 0, value = 0;
    if (cols.size() != 4) {
      *reason = Line_reason(n, "expected 4 tab-separated columns (address, register, shown, name), found " +
                                   std::to_string(cols.size()));
      return 0;
    }
    if (!Parse_hex(cols[0], &address) || address > 0xFFFF) {
      *reason = Line_reason(n, "address \"" + cols[0] + "\" is not a number like 0x001C");
      return 0;
    }
    const int a = static_cast<int>(address);
    const int at = Write_all_position(a);
    // An address outside the write-all set is either a known register that write all skips or no
    // register at all, and the message tells which.
    if (at < 0) {
      *reason = Line_reason(n, Paras_name_known(a) ? Named(a) + " is read-only here: write all never writes it"
                                       : Hex4(a) + " is not a register of the " PARAM_FILE_MODEL);
      return 0;
    }
    if (parsed.lines[at] != 0) {
      *reason = Line_reason(n, Named(a) + " appears twice (first on line " + std::to_string(parsed.lines[at]) + ")");
      return 0;
    }
    if (!Parse_long(cols[1], 10, &value)) {
      *reason = Line_reason(n, "register value \"" + cols[1] + "\" of " + Named(a) + " is not a whole number");
      return 0;
    }
    // The bounds are those of the value as its register means it, so a signed register accepts
    // "-2" but not "65534".
    int low = 0, high = 0;
    Para_register_range(a, &low, &high);
    if (value < low || value > high) {
      *reason = Line_reason(n, "value " + cols[1] + " of " + Named(a) + " is out of range " + std::to_string(low) + " to " +
                                   std::to_string(high));
      return 0;
    }
    parsed.values[at] = static_cast<int>(value);
    parsed.lines[at] = n;
    // The shown text is kept as written and is not checked in this function.
    parsed.shown[at] = cols[2];
    seen++;
  }
  // The end line must be the last line. Because Lines dropped one trailing empty line, a final
  // line feed is allowed but any blank line after the end line is not.
  if (n != static_cast<int>(lines.size())) {
    *reason = Line_reason(n + 1, "text after the end line");
    return 0;
  }
  *file = parsed;
  return 1;
}

int Param_file_write(const std::string& path, const std::string& text, std::string* reason) {
  return SaveWholeFile(path, text, reason);
}
