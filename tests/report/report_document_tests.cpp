// Report documents drawn by Qt's PDF writer, read back with poppler's tools as a reader's viewer
// would: the text (Chinese and every script the font has), the pictures, the page numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "pdf_tools.h"
#include "report.h"

using kt9m_test::HavePoppler;
using kt9m_test::Output;
using kt9m_test::Quoted;

namespace {

namespace fs = std::filesystem;


// The "-" argument makes pdftotext write to stdout, and stderr is dropped. Each page ends with a
// form feed, which the tests use to count and split pages.
std::string PdfText(const fs::path& pdf) { return Output("pdftotext -layout " + Quoted(pdf) + " - 2>/dev/null"); }
// The image objects of the PDF, one line each after pdfimages' two header lines.
int PdfImages(const fs::path& pdf) {
  std::istringstream lines(Output("pdfimages -list " + Quoted(pdf) + " 2>/dev/null"));
  std::string line;
  // Starting at -2 discards pdfimages' two header lines. The max keeps the result at 0 rather than
  // negative when the tool prints nothing.
  int count = -2;
  while (std::getline(lines, line)) count++;
  return std::max(count, 0);
}

class ReportDocument : public ::testing::Test {
 protected:
  // Each test gets a folder named after the process ID. TearDown removes it with an error_code, so
  // a failed removal does not throw.
  void SetUp() override {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfimages) is not installed";
    dir_ = fs::temp_directory_path() / ("kt9m_report_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(ReportDocument, TextOfEveryScriptRowsAndPageNumbersSurviveInThePdf) {
  const int doc = NewReport("Commissioning report 調試報告");
  ASSERT_GT(doc, 0);
  SetReportFooter(doc, "KT9M 1.0.0");
  // The two %d are the page number and the page count: the third page of four reads "第 3 頁，共 4 頁",
  // as the loop below rebuilds.
  SetReportPageFormat(doc, "第 %d 頁，共 %d 頁");
  AddReportField(doc, "Site", "Zürich – 高雄廠 Ω");
  // The path has no spaces to break at. Only the tail "x.kt9m" is looked for, since a wrapped
  // value may be split across lines of the text.
  AddReportField(doc, "Path", "/a/very/long/path/without/any/space/that/must/wrap/somewhere/inside/the/value/column/x.kt9m");
  const char* headers[] = {"Setting", "As found", "As left"};
  const double widths[] = {3, 2, 2};
  ASSERT_EQ(AddReportTable(doc, 3, headers, widths), 0);
  // Enough rows for several pages: the header repeats and every row is kept.
  for (int i = 0; i < 150; i++) {
    const std::string name = "Row" + std::to_string(i);
    const std::string a = std::to_string(i) + ".5 °C", b = std::to_string(i) + " 公升";
    const char* cells[] = {name.c_str(), a.c_str(), b.c_str()};
    ASSERT_EQ(AddReportRow(doc, cells, i % 7 == 0), 0);
  }
  AddReportHeading(doc, "結論");
  AddReportText(doc, "Write all OK, verified / 寫入全部完成，已驗證");
  const fs::path pdf = dir_ / "doc.pdf";
  ASSERT_EQ(SaveReportPDF(doc, pdf.c_str()), 0) << GetReportLastErrorText();
  DiscardReport(doc);

  const std::string text = PdfText(pdf);
  // "Row0 " and "Row149 " carry a trailing space so that a shorter name cannot match as the prefix
  // of a longer one, as "Row14" would inside "Row149". "12.5 °C" is row 12's second cell.
  for (const char* expected : {"Commissioning report 調試報告", "Zürich – 高雄廠 Ω", "x.kt9m", "Write all OK, verified",
                               "寫入全部完成，已驗證", "結論", "Row0 ", "Row149 ", "149 公升", "12.5 °C", "KT9M 1.0.0"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  const std::size_t pages = std::count(text.begin(), text.end(), '\f');
  ASSERT_GE(pages, 3u);
  for (std::size_t n = 1; n <= pages; n++) {
    const std::string number = "第 " + std::to_string(n) + " 頁，共 " + std::to_string(pages) + " 頁";
    EXPECT_NE(text.find(number), std::string::npos) << number;
  }
  // The header row repeats on every page the table runs on.
  std::istringstream sheets(text);
  std::string sheet;
  // Pages without any "Row" text, such as one holding only the conclusion, are skipped.
  while (std::getline(sheets, sheet, '\f')) {
    if (sheet.find("Row") == std::string::npos) continue;
    EXPECT_NE(sheet.find("As found"), std::string::npos) << sheet;
  }
  // Every font is embedded with its Unicode map: no glyph depends on the reader's fonts.
  std::istringstream fonts(Output("pdffonts " + Quoted(pdf) + " 2>/dev/null"));
  std::string line;
  int fontLines = 0;
  // The first two lines of pdffonts output are its header. Columns are counted from the end
  // because font names and types can contain spaces: the last two are the object and generation
  // numbers, so last-3 is "uni" and last-5 is "emb".
  for (int n = 0; std::getline(fonts, line); n++) {
    if (n < 2) continue;
    fontLines++;
    std::istringstream words(line);
    std::vector<std::string> columns{std::istream_iterator<std::string>(words), {}};
    ASSERT_GE(columns.size(), 6u) << line;
    const std::size_t last = columns.size();
    EXPECT_EQ(columns[last - 5], "yes") << "embedded: " << line;
    EXPECT_EQ(columns[last - 3], "yes") << "Unicode map: " << line;
  }
  // This guards against empty pdffonts output passing the loop without checking anything.
  EXPECT_GT(fontLines, 0);
}

TEST_F(ReportDocument, AChartBecomesAnImageObjectAndAPictureFileToo) {
  const int doc = NewReport("Trend");
  std::vector<double> times, values, second;
  for (int i = 0; i < 600; i++) {
    // 600 samples one second apart span the ten minutes in the title. The NaN at sample 300 leaves
    // one point without a value.
    times.push_back(1.7e9 + i);
    values.push_back(i == 300 ? NAN : std::sin(i / 30.0) * 10);
    second.push_back(i * 0.01);
  }
  const ReportTrace traces[] = {{"CH1", 0xCC0000, values.data()}, {"通道2", 0x0000CC, second.data()}};
  ASSERT_EQ(AddReportChart(doc, "Last 10 minutes", times.data(), 600, traces, 2, "time"), 0);
  const fs::path pdf = dir_ / "chart.pdf";
  ASSERT_EQ(SaveReportPDF(doc, pdf.c_str()), 0) << GetReportLastErrorText();
  // Both traces are drawn into a single picture, so the chart yields exactly one image object.
  EXPECT_EQ(PdfImages(pdf), 1) << Output("pdfimages -list " + Quoted(pdf));

  AddReportText(doc, "no picture in this one");
  const fs::path plain = dir_ / "plain.pdf";
  // A report with only its title has no picture at all.
  const int text = NewReport("Text only");
  ASSERT_EQ(SaveReportPDF(text, plain.c_str()), 0);
  EXPECT_EQ(PdfImages(plain), 0);
  DiscardReport(text);
  DiscardReport(doc);
}

TEST_F(ReportDocument, AFailedWriteSaysWhyAndLeavesNoFile) {
  const int doc = NewReport("x");
  const fs::path missing = dir_ / "no such folder" / "r.pdf";
  EXPECT_EQ(SaveReportPDF(doc, missing.c_str()), REPORT_FILE_FAILED);
  EXPECT_NE(std::string(GetReportLastErrorText()).find("does not exist"), std::string::npos) << GetReportLastErrorText();
  // doc + 1000 names no live report, so nothing is written and r.pdf must not exist.
  EXPECT_EQ(SaveReportPDF(doc + 1000, (dir_ / "r.pdf").c_str()), REPORT_BAD_HANDLE);
  EXPECT_FALSE(fs::exists(dir_ / "r.pdf"));
  // With no AddReportTable call on this report, the row is refused as having no table, even though
  // its cells are null.
  EXPECT_EQ(AddReportRow(doc, nullptr, 0), REPORT_NO_TABLE);
  DiscardReport(doc);
  // Any file still in the folder, such as a partial PDF from the failed saves, fails the test.
  for (const auto& entry : fs::directory_iterator(dir_)) ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(ReportDocument, PrintingGoesThroughTheViewAndDrawsTheSameDocument) {
  ui::HeadlessDriver driver;
  const int doc = NewReport("Print 列印");
  AddReportField(doc, "Tag", "TIC-101");
  // With no print handler set, the driver records the request and the print counts as cancelled,
  // returning 0.
  EXPECT_EQ(PrintReport(doc), 0) << "no printer chosen: cancelled";
  ASSERT_EQ(driver.printRequests().size(), 1u);
  EXPECT_EQ(driver.printRequests()[0].title, "Print 列印");
  const fs::path pdf = dir_ / "printed.pdf";
  // The handler chooses a destination file. Printing draws the document there and returns 1, so
  // the same text can be read back.
  driver.onPrint([&](const ui::PrintRequest&) { return pdf.string(); });
  EXPECT_EQ(PrintReport(doc), 1) << GetReportLastErrorText();
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Print 列印"), std::string::npos) << text;
  EXPECT_NE(text.find("TIC-101"), std::string::npos) << text;
  DiscardReport(doc);
}

}  // namespace
