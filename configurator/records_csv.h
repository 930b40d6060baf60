// Hourly PV and ADC-count record files turned into one CSV file for spreadsheet software.
#pragma once

#include <string>
#include <vector>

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

// Reads the named files whole; false with the reason at the first that cannot be read.
bool Read_record_files(const std::vector<std::string>& paths, std::vector<Record_file_text>* files,
                       std::string* reason);

// Reads the named files and writes their CSV into csvPath, whole or not at all: an existing file
// is replaced only once the new one is complete. rows receives the number of data rows written.
// Returns false with the reason when a file cannot be read, is not a record file, or the CSV
// file cannot be written.
bool Export_records_csv(const std::vector<std::string>& recordPaths, const std::string& csvPath, int* rows,
                        std::string* reason);
