// Hourly PV and ADC-count record files turned into one CSV file for spreadsheet software.
#include "records_csv.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

bool Parse_number(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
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

}  // namespace

bool Records_to_rows(std::vector<Record_file_text> files, std::vector<std::string>* header,
                     std::vector<std::vector<std::string>>* rows, std::string* reason) {
  header->clear();
  rows->clear();
  if (files.empty()) {
    *reason = "no record file chosen";
    return false;
  }
  struct Parsed {
    const Record_file_text* file;
    std::string base;
    Record_kind kind;
    File_date date;
  };
  std::vector<Parsed> parsed;
  for (const Record_file_text& file : files) {
    Parsed p{&file, Base_name(file.name), KIND_PV, {}};
    if (!Parse_name(p.base, &p.kind, &p.date)) {
      *reason = p.base + ": not a record file (PV_YYYY-MM-DD_HH.txt or ADC_Cnt_YYYY-MM-DD_HH.txt)";
      return false;
    }
    if (!parsed.empty() && parsed.front().kind != p.kind) {
      *reason = p.base + ": PV and ADC-count record files cannot share one CSV file";
      return false;
    }
    parsed.push_back(p);
  }
  // The names hold the date and hour, so their order is the order of time.
  std::stable_sort(parsed.begin(), parsed.end(), [](const Parsed& a, const Parsed& b) { return a.base < b.base; });

  const Record_kind kind = parsed.front().kind;
  const std::vector<std::string> names = Default_names(kind);
  header->push_back("date_time");
  header->insert(header->end(), names.begin(), names.end());
  header->emplace_back("status");

  for (const Parsed& p : parsed) {
    std::istringstream in(p.file->text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.rfind("TIME\t", 0) == 0) continue;  // the title line of each file
      rows->push_back(Data_row(kind, p.date, names, line));
    }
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *reason = path + ": cannot be read: " + std::strerror(errno);
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    files->push_back({path, text.str()});
  }
  return true;
}

bool Export_records_csv(const std::vector<std::string>& recordPaths, const std::string& csvPath, int* rows,
                        std::string* reason) {
  std::vector<Record_file_text> files;
  if (!Read_record_files(recordPaths, &files, reason)) return false;
  std::string csv;
  if (!Records_to_csv(std::move(files), &csv, reason)) return false;

  // Written beside the target and renamed over it, so a full disk never leaves half a file
  // in place of one the user had; a FIFO, a device or a link in the target's place is refused.
  if (!SaveWholeFile(csvPath, csv, reason)) {
    return false;
  }
  *rows = static_cast<int>(std::count(csv.begin(), csv.end(), '\n')) - 1;
  return true;
}
