// A headless configurator installation on the simulator's pseudo-terminal.
#include "read_all_fixture.h"

#include <fstream>
#include <sstream>

#include "globals.h"
#include "handles_kt9m.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace read_all_test {

// Reads the whole file in binary. A file that cannot be opened inserts nothing into the stream, so
// it reads as an empty string rather than failing the test here.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens in binary and truncates, so the file holds exactly the given text. The stream is a
// temporary, so it is flushed and closed before the function returns.
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

double Num(int panel, int id) {
  // The sentinel stays in place when the call does not write v. A control that cannot be read then
  // shows as -12345 in a failed expectation instead of an indeterminate value. The same holds for
  // the readers below.
  double v = -12345;
  GetCtrlVal(panel, id, &v);
  return v;
}

int Int(int panel, int id) {
  int v = -12345;
  GetCtrlVal(panel, id, &v);
  return v;
}

int Index(int panel, int id) {
  int v = -12345;
  GetCtrlIndex(panel, id, &v);
  return v;
}

int Count(int panel, int id) {
  int v = -12345;
  GetNumListItems(panel, id, &v);
  return v;
}

std::string ItemLabel(int panel, int id, int index) {
  char label[256] = "";
  if (GetLabelFromIndex(panel, id, index, label) < 0) return "<none>";
  return label;
}

int ItemValue(int panel, int id, int index) {
  int v = -12345;
  GetValueFromIndex(panel, id, index, &v);
  return v;
}

int Attr(int panel, int id, int attribute) {
  int v = -12345;
  GetCtrlAttribute(panel, id, attribute, &v);
  return v;
}

double AttrD(int panel, int id, int attribute) {
  double v = -12345;
  GetCtrlAttribute(panel, id, attribute, &v);
  return v;
}

std::string LabelText(int panel, int id) {
  char text[256] = "";
  GetCtrlAttribute(panel, id, ATTR_LABEL_TEXT, text);
  return text;
}

void Configurator::SetUp() {
  ConfiguratorTest::SetUp();
  // The base setup must run first; the panel and port are needed by every test of this fixture.
  // The identification globals are set only after the port opens; ExpectedReport reads them for
  // the Mcode line.
  ASSERT_NO_FATAL_FAILURE(LoadMainPanel(false));
  ASSERT_NO_FATAL_FAILURE(OpenPort(0, 0.5));
  gvHW = 0x61;
  gvFW = 5;
}

std::string Configurator::ReportWithoutDate(const std::string& report) {
  // Removes the second line, the date and time line. For example, "a\nb\nc" becomes "a\nc". Text
  // with fewer than two newlines comes back unchanged.
  size_t first = report.find('\n');
  if (first == std::string::npos) return report;
  size_t second = report.find('\n', first + 1);
  if (second == std::string::npos) return report;
  return report.substr(0, first + 1) + report.substr(second + 1);
}

}  // namespace read_all_test
