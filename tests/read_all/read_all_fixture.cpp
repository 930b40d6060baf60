// A headless configurator installation on the simulator's pseudo-terminal.
#include "read_all_fixture.h"

#include <fstream>
#include <sstream>

#include "globals.h"
#include "handles_kt9m.h"
#include "main_panel.h"
#include "rs232.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace read_all_test {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

double Num(int panel, int id) {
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
  SimTest::SetUp();
  // The panel file is found as ../ui/KT9M.uir from the working folder bin/.
  fs::path root = session().folder();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "ui");
  fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root / "ui" / "KT9M.uir");
  fs::copy_file(root / "Com_Map.txt", root / "bin" / "Com_Map.txt");
  fs::current_path(root / "bin");

  gvCOM = gvID = gvHW = gvFW = gvUser = gvLang = gvBaud = gvRTU = 0;
  gvPanel = gvMenu = gvPage1 = gvPage2 = gvPage3 = gvCali = 0;
  ui::ResetRuntime();
  driver_ = std::make_unique<ui::HeadlessDriver>();
  ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
  ASSERT_EQ(OpenComConfig(port(), "", 9600, 0, 8, 1, 0, 0), 0);
  SetComTime(port(), 0.5);
  gvCOM = port();
  gvID = 1;
  gvHW = 0x61;
  gvFW = 5;
}

void Configurator::TearDown() {
  CloseCom(port());
  driver_.reset();
  ui::ResetRuntime();
  SimTest::TearDown();
}

std::string Configurator::ReportWithoutDate(const std::string& report) {
  size_t first = report.find('\n');
  if (first == std::string::npos) return report;
  size_t second = report.find('\n', first + 1);
  if (second == std::string::npos) return report;
  return report.substr(0, first + 1) + report.substr(second + 1);
}

}  // namespace read_all_test
