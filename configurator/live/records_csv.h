// Hourly PV and ADC-count record files turned into one CSV file for spreadsheet software.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A record file holds the lines of one hour, one a second at most from each of its two writers,
// each under a hundred bytes: well under a megabyte. Files beyond this bound are refused whole,
// lines beyond the line bound are unreadable rows.
constexpr std::size_t kRecordFileMaxBytes = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kRecordLineMaxBytes = 1024;

// One record file as read from disk: its name (the date and hour come from it) and its text.
struct Record_file_text {
  std::string name;  // the file name, a folder before it is ignored
  std::string text;
};

// The CSV text (RFC 4180: comma separated, CRLF line ends, fields quoted where needed) of record
// files of one kind, in the order of their file names: a header row naming the columns, then a
// row per data line with its date and time (ISO 8601) and a status column. A cell stays empty
// where the record holds no value: the whole row of an NG line, a channel beyond the channel
// count ("None"), an open input ("OPEN") or an A/D error (written as 32766); the status says
// "OK", "NG", or which channels were OPEN or ADER. Lines that cannot be understood keep their
// place as a row with empty cells and the reason in the status.
// Returns false with the reason (no CSV) when a file is not a PV or ADC-count record file, or
// when PV and ADC-count files are mixed.
bool Records_to_csv(std::vector<Record_file_text> files, std::string* csv, std::string* reason);

// The same record files as cells, before they become CSV text: the header (date_time, a name per
// value, status) and a row per data line, each as wide as the header. Fails as Records_to_csv.
bool Records_to_rows(std::vector<Record_file_text> files, std::vector<std::string>* header,
                     std::vector<std::vector<std::string>>* rows, std::string* reason);

// Receives each row (date_time, the values, status) as it is read.
using Record_row_sink = std::function<void(std::vector<std::string>&& row)>;

// Reads the named record files line by line, in the order of time, through the input-file guard
// (regular files only) and within the size bound, handing each row to `sink` as it is read;
// `header` is filled before the first row. False with the reason, naming the file, as
// Records_to_rows fails, or when a file is missing, not a regular file, too large or unreadable;
// the rows of earlier files have then been handed on already.
bool Read_record_rows(const std::vector<std::string>& paths, std::vector<std::string>* header,
                      const Record_row_sink& sink, std::string* reason);

// Reads the named files through the same guard and bound, as text (lines beyond the line bound
// left out); false with the reason at the first that cannot be read.
bool Read_record_files(const std::vector<std::string>& paths, std::vector<Record_file_text>* files,
                       std::string* reason);

// Reads the named files and writes their CSV into csvPath, whole or not at all: an existing file
// is replaced only once the new one is complete. rows receives the number of data rows written.
// Returns false with the reason when a file cannot be read, is not a record file, or the CSV
// file cannot be written.
bool Export_records_csv(const std::vector<std::string>& recordPaths, const std::string& csvPath, int* rows,
                        std::string* reason);
