// The document behind the report API, for the renderer and tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace report {

struct Heading {
  std::string text;
};
struct Paragraph {
  std::string text;
};
struct Fields {
  std::vector<std::pair<std::string, std::string>> lines;
};
struct Row {
  std::vector<std::string> cells;
  bool marked = false;
};
struct Table {
  std::vector<std::string> headers;
  std::vector<double> widths;
  std::vector<Row> rows;
};
struct Trace {
  std::string label;
  int colour = 0;
  std::vector<double> values;
};
struct Chart {
  std::string caption;
  std::string timeLabel;
  std::vector<double> times;
  std::vector<Trace> traces;
};
struct Picture {
  std::string caption;
  std::string path;
};
using Block = std::variant<Heading, Paragraph, Fields, Table, Chart, Picture>;

struct Document {
  std::string title;
  std::string footer;
  std::string pageFormat = "Page %d of %d";
  std::vector<Block> blocks;
};

const Document* FindReport(int handle);
void SetReportError(const std::string& reason);

// The renderer's part: the whole document onto a PDF file, or onto a printer the view chose.
int RenderPdf(const Document& document, const std::string& path);
int RenderPrint(const Document& document);

}  // namespace report
