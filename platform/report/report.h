// Report documents: a title, label/value fields, headings, paragraphs, tables whose rows may be
// marked, charts drawn as pictures, a footer and page numbers; saved as PDF or printed.
// Text is UTF-8 and may hold any script (Chinese included: the PDF embeds a font that has it).
#pragma once

#include <cstdint>

// Every call returns 0 (or a handle > 0) on success, else a negative status whose reason
// GetReportLastErrorText gives.
enum ReportStatus {
  REPORT_BAD_HANDLE = -1,
  REPORT_BAD_ARGUMENT = -2,
  REPORT_NO_TABLE = -3,
  REPORT_FILE_FAILED = -4,
  REPORT_NOT_AVAILABLE = -5,  // this build cannot draw documents
  REPORT_PRINT_FAILED = -6,
};

int NewReport(const char* title);
int DiscardReport(int report);

// The text under every page and the page number's format, with the page and the page count
// (default "Page %d of %d").
int SetReportFooter(int report, const char* text);
int SetReportPageFormat(int report, const char* format);

int AddReportHeading(int report, const char* text);
int AddReportText(int report, const char* text);
// Consecutive fields are set out as one block of label and value lines.
int AddReportField(int report, const char* label, const char* value);

// A table; widths are the parts of the page width each column takes (any scale). Rows go to the
// newest table; a marked row stands out from the others. The header row repeats on each page.
int AddReportTable(int report, int columns, const char* const headers[], const double widths[]);
int AddReportRow(int report, const char* const cells[], int marked);

// A chart drawn as a picture: traces of values against time (seconds), NaN leaving a gap.
// values holds count values of trace 1, then count of trace 2, ...; colours are 0xRRGGBB.
struct ReportTrace {
  const char* label;
  int colour;
  const double* values;
};
int AddReportChart(int report, const char* caption, const double* times, int count, const ReportTrace traces[],
                   int traceCount, const char* timeLabel);
// A picture from a PNG (or any image format Qt reads) file.
int AddReportImageFile(int report, const char* path, const char* caption);

// Writes the PDF: the file holds the whole document or, on failure, nothing of it.
int SaveReportPDF(int report, const char* path);
// Asks for a printer (the view's print dialog) and prints: 1 printed, 0 cancelled, negative on
// failure.
int PrintReport(int report);

const char* GetReportLastErrorText(void);
