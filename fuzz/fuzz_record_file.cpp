// Fuzz target: the record-file reader that the CSV export and the trend share, on a file of the
// input's bytes named as a PV or an ADC-count record file (the first byte chooses).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records_csv.h"
#include "trend.h"

namespace {

using kt9m_fuzz::Broken;

// A value cell holds what a writer prints: a finite decimal number, read whole.
void Check_value(const std::string& cell) {
  if (cell.empty()) return;
  char* end = nullptr;
  const double v = std::strtod(cell.c_str(), &end);
  if (end != cell.c_str() + cell.size() || !std::isfinite(v) || cell.find_first_of("xXnNiI") != std::string::npos)
    Broken("a value cell that is no finite decimal number: \"" + cell + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kt9m_fuzz::EnterWorkFolder();
  if (size == 0) return 0;
  const bool pv = (data[0] & 1) == 0;
  const char* name = pv ? "PV_2024-03-05_14.txt" : "ADC_Cnt_2024-03-05_14.txt";
  kt9m_fuzz::WriteInput(name, data + 1, size - 1);

  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string reason;
  const Record_row_sink sink = [&](std::vector<std::string>&& row) { rows.push_back(std::move(row)); };
  if (!Read_record_rows({name}, &header, sink, &reason)) Broken("a small regular record file refused: " + reason);
  for (const auto& row : rows) {
    if (row.size() != header.size()) Broken("a row not as wide as the header");
    if (row.back().empty()) Broken("a row without a status");
    for (size_t i = 1; i + 1 < row.size(); i++) Check_value(row[i]);
  }

  // The text in memory gives the same rows as the file read line by line.
  std::vector<std::string> memoryHeader;
  std::vector<std::vector<std::string>> memoryRows;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!Records_to_rows({{name, text}}, &memoryHeader, &memoryRows, &reason)) Broken("the same text refused: " + reason);
  if (memoryHeader != header || memoryRows != rows) Broken("the file and its text read differently");

  if (pv) {
    std::vector<Trend_point> points;
    if (!Trend_read_record_file(name, &points, &reason)) Broken("a PV record file the trend refuses: " + reason);
    for (size_t i = 0; i < points.size(); i++) {
      if (!std::isfinite(points[i].time)) Broken("a point at no time");
      if (i > 0 && points[i].time < points[i - 1].time) Broken("points out of time order");
      for (double v : points[i].pv)
        if (std::isinf(v)) Broken("an infinite value on the trend");
    }
  }
  return 0;
}
