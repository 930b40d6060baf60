// Hourly PV and ADC-count record files turned into one CSV file for spreadsheet software.
#include "records_csv.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "input_file.h"
#include "util.h"

#include "output_file.h"

namespace {

enum Record_kind { KIND_PV, KIND_ADC };

struct Kind_layout {
  const char* name_format;  // year, month, day, hour; %n marks where the name must end
  int values;               // value fields per data line
  const char* what;
};
constexpr Kind_layout kLayouts[] = {
    {"PV_%4d-%2d-%2d_%2d.txt%n", 5, "PV record file"},
    {"ADC_Cnt_%4d-%2d-%2d_%2d.txt%n", 10, "ADC-count record file"},
};

constexpr double kOpenCode = 32767.0;
constexpr double kAderCode = 32766.0;  // the record file has no word of its own for an A/D error

struct File_date {
  std::chrono::year_month_day day;
  int hour;
};

std::string Base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Parse_name(const std::string& name, Record_kind* kind, File_date* date) {
  for (int k = KIND_PV; k <= KIND_ADC; k++) {
    int y = 0, m = 0, d = 0, h = 0, end = -1;
    if (std::sscanf(name.c_str(), kLayouts[k].name_format, &y, &m, &d, &h, &end) != 4) continue;
    if (end != static_cast<int>(name.size())) continue;
    const std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!day.ok() || h < 0 || h > 23) continue;
    *kind = static_cast<Record_kind>(k);
    *date = {day, h};
    return true;
  }
  return false;
}

std::vector<std::string> Split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      // Every field is followed by a tab, so only an unterminated last field remains here.
      if (start < line.size()) fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// A value as the writers print one: decimal digits with a sign, a point and an exponent at most.
// strtod alone would also take "inf", "nan(...)" and "0x1p4", which no writer prints and which
// would reach the chart and the spreadsheet as if measured.
bool Parse_number(const std::string& text, double* value) {
  if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(*value);
}

bool Parse_time(const std::string& text, int* h, int* m, int* s) {
  int end = -1;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%n", h, m, s, &end) != 3 || end != static_cast<int>(text.size()) ||
      text.size() != 8)
    return false;
  return *h >= 0 && *h <= 23 && *m >= 0 && *m <= 59 && *s >= 0 && *s <= 60;
}

// The name and the time stamp come from two readings of the clock, so the last line of an hour
// can carry the next hour's stamp; past midnight that is the next day.
std::string Iso_time(const File_date& file, int h, int m, int s) {
  std::chrono::sys_days day{file.day};
  if (h < file.hour) day += std::chrono::days{1};
  const std::chrono::year_month_day ymd{day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), h, m, s);
  return text;
}

void Add_field(std::string* csv, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    *csv += field;
    return;
  }
  *csv += '"';
  for (char c : field) {
    if (c == '"') *csv += '"';
    *csv += c;
  }
  *csv += '"';
}

void Add_row(std::string* csv, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); i++) {
    if (i > 0) *csv += ',';
    Add_field(csv, cells[i]);
  }
  *csv += "\r\n";
}

std::vector<std::string> Default_names(Record_kind kind) {
  std::vector<std::string> names;
  char name[32];
  for (int k = 1; k <= 5; k++) {
    if (kind == KIND_PV) {
      std::snprintf(name, sizeof name, "PV %d", k);
      names.emplace_back(name);
    } else {
      std::snprintf(name, sizeof name, "AD 0 CH%d", k);
      names.emplace_back(name);
      std::snprintf(name, sizeof name, "AD 1 CH%d", k);
      names.emplace_back(name);
    }
  }
  return names;
}

// The cells of one data line: date and time, the values, the status. Never fails: a line that
// cannot be understood keeps its place with the reason in the status.
std::vector<std::string> Data_row(Record_kind kind, const File_date& date, const std::vector<std::string>& names,
                                  const std::string& line) {
  const int count = kLayouts[kind].values;
  std::vector<std::string> cells(static_cast<size_t>(count) + 2);
  const std::vector<std::string> fields = Split_tabs(line);
  int h = 0, m = 0, s = 0;
  if (fields.empty() || !Parse_time(fields[0], &h, &m, &s)) {
    cells.back() = "unreadable: no time of day";
    return cells;
  }
  cells[0] = Iso_time(date, h, m, s);
  if (fields.size() != static_cast<size_t>(count) + 2) {
    cells.back() = "unreadable: " + std::to_string(fields.size()) + " fields where " + std::to_string(count + 2) +
                   " belong";
    return cells;
  }
  const std::string& flag = fields[static_cast<size_t>(count) + 1];
  if (flag == "NG") {
    cells.back() = "NG";  // the values of an NG line carry no meaning
    return cells;
  }
  if (flag != "OK") {
    cells.back() = "unreadable: \"" + flag + "\" where OK or NG belongs";
    return cells;
  }
  std::string status;
  auto note = [&](int k, const char* word) {
    if (!status.empty()) status += "; ";
    status += names[static_cast<size_t>(k)] + " " + word;
  };
  for (int k = 0; k < count; k++) {
    const std::string& field = fields[static_cast<size_t>(k) + 1];
    double value = 0.0;
    if (kind == KIND_PV && field == "None") continue;  // beyond the channel count
    if (kind == KIND_PV && field == "OPEN") {
      note(k, "OPEN");
      continue;
    }
    if (!Parse_number(field, &value)) {
      note(k, "unreadable");
      continue;
    }
    if (kind == KIND_PV && value == kAderCode) {
      note(k, "ADER");
      continue;
    }
    if (kind == KIND_PV && value == kOpenCode) {
      note(k, "OPEN");
      continue;
    }
    cells[static_cast<size_t>(k) + 1] = field;
  }
  cells.back() = status.empty() ? "OK" : status;
  return cells;
}

struct Parsed_name {
  std::string base;
  Record_kind kind;
  File_date date;
  std::size_t index;  // in the caller's list
};

// The files' kind, their order in time and the header, from their names alone.
bool Order_files(const std::vector<std::string>& paths, std::vector<Parsed_name>* parsed, Record_kind* kind,
                 std::vector<std::string>* header, std::vector<std::string>* names, std::string* reason) {
  parsed->clear();
  header->clear();
  if (paths.empty()) {
    *reason = "no record file chosen";
    return false;
  }
  for (std::size_t i = 0; i < paths.size(); i++) {
    Parsed_name p{Base_name(paths[i]), KIND_PV, {}, i};
    if (!Parse_name(p.base, &p.kind, &p.date)) {
      *reason = p.base + ": not a record file (PV_YYYY-MM-DD_HH.txt or ADC_Cnt_YYYY-MM-DD_HH.txt)";
      return false;
    }
    if (!parsed->empty() && parsed->front().kind != p.kind) {
      *reason = p.base + ": PV and ADC-count record files cannot share one CSV file";
      return false;
    }
    parsed->push_back(p);
  }
  // The names hold the date and hour, so their order is the order of time.
  std::stable_sort(parsed->begin(), parsed->end(),
                   [](const Parsed_name& a, const Parsed_name& b) { return a.base < b.base; });
  *kind = parsed->front().kind;
  *names = Default_names(*kind);
  header->push_back("date_time");
  header->insert(header->end(), names->begin(), names->end());
  header->emplace_back("status");
  return true;
}

// One line of a file, its line end already cut: the title line and empty lines give no row.
void Take_line(Record_kind kind, const File_date& date, const std::vector<std::string>& names, std::string* line,
               bool tooLong, const Record_row_sink& sink) {
  if (tooLong) {
    std::vector<std::string> cells(static_cast<size_t>(kLayouts[kind].values) + 2);
    cells.back() = "unreadable: a line of more than " + std::to_string(kRecordLineMaxBytes) + " bytes";
    sink(std::move(cells));
    return;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->empty() || line->rfind("TIME\t", 0) == 0) return;  // the title line of each file
  sink(Data_row(kind, date, names, *line));
}

// Reads one file through the input-file guard, a block at a time, handing each line on; a line
// is kept only up to the longest a record line can be, so no file makes memory grow with it.
bool Read_lines(const std::string& path, const std::function<void(std::string*, bool)>& take, std::string* reason) {
  FILE* f = OpenInputFile(path.c_str());
  if (f == nullptr) {
    const int error = errno;
    // A FIFO or a device is refused unopened, with what it is; anything else with the system's word.
    *reason = error == EINVAL ? std::string(GetUtilLastErrorText()) + ", not read"
                              : path + ": cannot be read: " + std::strerror(error);
    return false;
  }
  const std::string tooBig = path + ": larger than " + std::to_string(kRecordFileMaxBytes / (1024 * 1024)) +
                             " MiB, far more than the hour a record file holds; not read";
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && static_cast<unsigned long long>(st.st_size) > kRecordFileMaxBytes) {
    std::fclose(f);
    *reason = tooBig;
    return false;
  }
  std::string line;
  bool tooLong = false;
  std::size_t total = 0;
  char block[65536];
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0) break;
    total += n;
    // A file that grows while it is read is held to the same bound.
    if (total > kRecordFileMaxBytes) {
      std::fclose(f);
      *reason = tooBig;
      return false;
    }
    const char* at = block;
    const char* const stop = block + n;
    while (at < stop) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
      const char* piece_end = newline != nullptr ? newline : stop;
      const std::size_t piece = static_cast<std::size_t>(piece_end - at);
      if (!tooLong && line.size() + piece <= kRecordLineMaxBytes) {
        line.append(at, piece);
      } else {
        tooLong = true;
        line.clear();
      }
      if (newline == nullptr) break;
      take(&line, tooLong);
      line.clear();
      tooLong = false;
      at = newline + 1;
    }
  }
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) {
    *reason = path + ": reading failed: " + std::strerror(error);
    return false;
  }
  if (!line.empty() || tooLong) take(&line, tooLong);
  return true;
}

}  // namespace

bool Records_to_rows(std::vector<Record_file_text> files, std::vector<std::string>* header,
                     std::vector<std::vector<std::string>>* rows, std::string* reason) {
  rows->clear();
  std::vector<std::string> paths;
  for (const Record_file_text& file : files) paths.push_back(file.name);
  std::vector<Parsed_name> parsed;
  std::vector<std::string> names;
  Record_kind kind = KIND_PV;
  if (!Order_files(paths, &parsed, &kind, header, &names, reason)) return false;
  const Record_row_sink sink = [&](std::vector<std::string>&& row) { rows->push_back(std::move(row)); };
  for (const Parsed_name& p : parsed) {
    const std::string& text = files[p.index].text;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      Take_line(kind, p.date, names, &line, line.size() > kRecordLineMaxBytes, sink);
      start = end + 1;
    }
  }
  return true;
}

bool Read_record_rows(const std::vector<std::string>& paths, std::vector<std::string>* header,
                      const Record_row_sink& sink, std::string* reason) {
  std::vector<Parsed_name> parsed;
  std::vector<std::string> names;
  Record_kind kind = KIND_PV;
  if (!Order_files(paths, &parsed, &kind, header, &names, reason)) return false;
  for (const Parsed_name& p : parsed) {
    const auto take = [&](std::string* line, bool tooLong) { Take_line(kind, p.date, names, line, tooLong, sink); };
    if (!Read_lines(paths[p.index], take, reason)) return false;
  }
  return true;
}

bool Records_to_csv(std::vector<Record_file_text> files, std::string* csv, std::string* reason) {
  csv->clear();
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  if (!Records_to_rows(std::move(files), &header, &rows, reason)) return false;
  Add_row(csv, header);
  for (const auto& row : rows) Add_row(csv, row);
  return true;
}

bool Read_record_files(const std::vector<std::string>& paths, std::vector<Record_file_text>* files,
                       std::string* reason) {
  files->clear();
  for (const std::string& path : paths) {
    Record_file_text file{path, {}};
    const auto take = [&](std::string* line, bool tooLong) {
      if (!tooLong) file.text += *line + "\n";
    };
    if (!Read_lines(path, take, reason)) {
      files->clear();
      return false;
    }
    files->push_back(std::move(file));
  }
  return true;
}

bool Export_records_csv(const std::vector<std::string>& recordPaths, const std::string& csvPath, int* rows,
                        std::string* reason) {
  // Row by row into the CSV text: the record files themselves are never held whole.
  std::string csv;
  int count = 0;
  std::vector<std::string> header;
  const Record_row_sink sink = [&](std::vector<std::string>&& row) {
    if (count == 0) Add_row(&csv, header);
    Add_row(&csv, row);
    count++;
  };
  if (!Read_record_rows(recordPaths, &header, sink, reason)) return false;
  if (count == 0) Add_row(&csv, header);

  // Written beside the target and renamed over it, so a full disk never leaves half a file
  // in place of one the user had; a FIFO, a device or a link in the target's place is refused.
  if (!SaveWholeFile(csvPath, csv, reason)) {
    return false;
  }
  *rows = count;
  return true;
}
