// The documents of the report API: kept by handle until discarded.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "report.h"
#include "report_model.h"

namespace report {
namespace {

// The table lives in a function-local static, so it exists on first use from any caller. Erasing
// an entry destroys its document and every block in it.
std::map<int, std::unique_ptr<Document>>& Documents() {
  static std::map<int, std::unique_ptr<Document>> documents;
  return documents;
}
// Handles count up from 1, one per NewReport, so a handle is always above 0 and never collides
// with the negative statuses.
int gNextHandle = 1;
// Holds only the latest reason: each failing call overwrites it, and successful calls leave it as
// it was.
std::string gLastError;

// A failed lookup records its reason here, so callers only have to return REPORT_BAD_HANDLE.
Document* Find(int handle) {
  auto it = Documents().find(handle);
  if (it == Documents().end()) {
    SetReportError("no report document " + std::to_string(handle));
    return nullptr;
  }
  return it->second.get();
}

// A null argument becomes the empty string, so every text argument in the API may be null.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// Read-only lookup for the renderer and tests; an unknown handle sets the error text just as the
// API calls do.
const Document* FindReport(int handle) { return Find(handle); }
void SetReportError(const std::string& reason) { gLastError = reason; }

}  // namespace report

using report::Document;
using report::Find;
using report::Text;

// Cannot fail: a null title gives an empty one, and each call makes a fresh document with the
// default page format.
int NewReport(const char* title) {
  const int handle = report::gNextHandle++;
  auto document = std::make_unique<Document>();
  document->title = Text(title);
  report::Documents()[handle] = std::move(document);
  return handle;
}

// After this the handle is unknown to every other call, which then return REPORT_BAD_HANDLE.
int DiscardReport(int report) {
  if (!Find(report)) return REPORT_BAD_HANDLE;
  report::Documents().erase(report);
  return 0;
}

int SetReportFooter(int report, const char* text) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  d->footer = Text(text);
  return 0;
}

int SetReportPageFormat(int report, const char* format) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  d->pageFormat = Text(format);
  return 0;
}

int AddReportHeading(int report, const char* text) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  d->blocks.emplace_back(report::Heading{Text(text)});
  return 0;
}

int AddReportText(int report, const char* text) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  d->blocks.emplace_back(report::Paragraph{Text(text)});
  return 0;
}

// The pair joins the last block only when that block is a Fields. For example, Field, Field, Text,
// Field gives two Fields blocks, holding 2 lines and 1 line.
int AddReportField(int report, const char* label, const char* value) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  if (d->blocks.empty() || !std::holds_alternative<report::Fields>(d->blocks.back()))
    d->blocks.emplace_back(report::Fields{});
  std::get<report::Fields>(d->blocks.back()).lines.emplace_back(Text(label), Text(value));
  return 0;
}

int AddReportTable(int report, int columns, const char* const headers[], const double widths[]) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  // The table is built locally and appended only after every column checks out, so a failure
  // leaves the document unchanged.
  if (columns < 1 || !headers || !widths) {
    report::SetReportError("a table needs at least one column with its header and width");
    return REPORT_BAD_ARGUMENT;
  }
  report::Table table;
  for (int c = 0; c < columns; c++) {
    // The negated test also rejects NaN, and isfinite rejects infinity. For example, widths {2, 1,
    // 0} fail at "column 3".
    if (!(widths[c] > 0) || !std::isfinite(widths[c])) {
      report::SetReportError("column " + std::to_string(c + 1) + " has no width");
      return REPORT_BAD_ARGUMENT;
    }
    table.headers.push_back(Text(headers[c]));
    table.widths.push_back(widths[c]);
  }
  d->blocks.emplace_back(std::move(table));
  return 0;
}

int AddReportRow(int report, const char* const cells[], int marked) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  // Rows attach only while a table is the last block. A heading, text, field or chart added after
  // it ends that table for good.
  if (d->blocks.empty() || !std::holds_alternative<report::Table>(d->blocks.back())) {
    report::SetReportError("a row needs a table right before it");
    return REPORT_NO_TABLE;
  }
  auto& table = std::get<report::Table>(d->blocks.back());
  if (!cells) {
    report::SetReportError("a row needs its cells");
    return REPORT_BAD_ARGUMENT;
  }
  report::Row row;
  // Exactly one cell is read per header, so the caller's array must hold at least that many
  // entries. A null entry becomes an empty cell.
  for (std::size_t c = 0; c < table.headers.size(); c++) row.cells.push_back(Text(cells[c]));
  row.marked = marked != 0;
  table.rows.push_back(std::move(row));
  return 0;
}

int AddReportChart(int report, const char* caption, const double* times, int count, const ReportTrace traces[],
                   int traceCount, const char* timeLabel) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  // When count is 0, times and every trace's values may be null, which gives a chart with empty
  // axes.
  if (count < 0 || traceCount < 0 || (count > 0 && !times) || (traceCount > 0 && !traces)) {
    report::SetReportError("a chart needs its times and traces");
    return REPORT_BAD_ARGUMENT;
  }
  report::Chart chart;
  chart.caption = Text(caption);
  chart.timeLabel = Text(timeLabel);
  chart.times.assign(times, times + count);
  for (int t = 0; t < traceCount; t++) {
    report::Trace trace;
    trace.label = Text(traces[t].label);
    trace.colour = traces[t].colour;
    // A trace without values fails the whole chart. The traces copied so far are dropped with the
    // local chart.
    if (count > 0 && !traces[t].values) {
      report::SetReportError("trace " + std::to_string(t + 1) + " has no values");
      return REPORT_BAD_ARGUMENT;
    }
    trace.values.assign(traces[t].values, traces[t].values + count);
    chart.traces.push_back(std::move(trace));
  }
  d->blocks.emplace_back(std::move(chart));
  return 0;
}

// Only the path is checked here; the file is read when drawing, and an unreadable one becomes a
// text note in its place.
int AddReportImageFile(int report, const char* path, const char* caption) {
  Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  if (!path || !*path) {
    report::SetReportError("a picture needs its file");
    return REPORT_BAD_ARGUMENT;
  }
  d->blocks.emplace_back(report::Picture{Text(caption), path});
  return 0;
}

int SaveReportPDF(int report, const char* path) {
  const Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  if (!path || !*path) {
    report::SetReportError("no file name for the PDF");
    return REPORT_BAD_ARGUMENT;
  }
  // The document is left as it is, so the same handle can be saved again or printed afterwards.
  return report::RenderPdf(*d, path);
}

int PrintReport(int report) {
  const Document* d = Find(report);
  if (!d) return REPORT_BAD_HANDLE;
  // RenderPrint's 1, 0 or negative status is passed on unchanged.
  return report::RenderPrint(*d);
}

// Points into the stored reason, so it stays valid only until the next failing call replaces it.
const char* GetReportLastErrorText(void) { return report::gLastError.c_str(); }
