// The configurator headless in a temporary installation on the simulator's pseudo-terminal.
#include "configurator_fixture.h"

#include "commissioning.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cali_readings.h"
#include "calibration.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "main_panel.h"
#include "monitor.h"
#include "rs232.h"
#include "startup.h"
#include "temperature_offset.h"
#include "trend.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace kt9m_test {

// Prints the address in hex and the value in decimal, e.g. {0x1a, 300}. Switching back to std::dec
// matters because the base flag stays on the stream for whatever is printed after.
std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << "{0x" << std::hex << w.address << ", " << std::dec << w.value << "}";
}

// The tests share one process, so globals and module state left by an earlier test are cleared
// here instead of relying on static initialization.
void ResetConfiguratorState() {
  gvUser = gvLang = gvCOM = gvID = gvHW = gvFW = 0;
  gvlog_On = gvlog_ADC_On = gvMB_RW_Err_Cnt = 0;
  gvT_paras_Act = gvS_Para_addr = gvS_Para_data = gvBaud = gvRTU = 0;
  gvCali_type = gvCali_addr = gvCali_data = gvCali_Msg_Ctrl = gvTr_offset_in_T = 0;
  gvPanel = gvMenu = gvPage1 = gvPage2 = gvPage3 = gvCali = 0;
  Trend_clear();
  Commissioning_reset();
  Cali_readings_forget();
}

// Order matters: the session's folder and its Com_Map.txt exist only after SimTest::SetUp, and the
// driver is made only after the run-time and globals are reset.
void ConfiguratorTest::SetUp() {
  SimTest::SetUp();
  root_ = session().folder();
  fs::create_directories(root_ / "bin");
  fs::create_directories(root_ / "ui");
  for (const std::string& file : PanelFiles()) fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / file, root_ / "ui" / file);
  fs::copy_file(root_ / "Com_Map.txt", root_ / "bin" / "Com_Map.txt");
  // The configurator opens its files by relative name, so the whole test process moves into bin/.
  fs::current_path(root_ / "bin");
  ResetConfiguratorState();
  ui::ResetRuntime();
  driver_ = std::make_unique<ui::HeadlessDriver>();
}

// Undoes SetUp in reverse: the driver goes before the run-time it drives, and the port is closed
// before the simulator behind it is torn down.
void ConfiguratorTest::TearDown() {
  driver_.reset();
  ui::ResetRuntime();
  CloseCom(port());
  SimTest::TearDown();
}

// On failure, ASSERT_EQ here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop the test.
void ConfiguratorTest::LoadMainPanel(bool register_callbacks) {
  if (register_callbacks) Register_KT9M_Callbacks();
  ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
}

void ConfiguratorTest::OpenPort(int queue_size, double timeout, bool set_link) {
  if (set_link) {
    gvCOM = port();
    gvID = 1;
  }
  ASSERT_EQ(OpenComConfig(port(), "", 9600, 0, 8, 1, queue_size, queue_size), 0) << GetComErrorText(port());
  ASSERT_EQ(SetComTime(port(), timeout), 0) << GetComErrorText(port());
}

void ConfiguratorTest::WriteLinkFile() const {
  std::ofstream(root_ / "bin" / "KT9M_COMs.dat", std::ios::binary) << port() << "\t9600\t0\t8\t1\t1\n61\t05\n";
}

std::vector<Write> ConfiguratorTest::Writes() {
  std::vector<Write> out;
  for (const sim::LoggedRequest& e : log().Matching(6)) out.push_back({e.request->address, e.request->value});
  return out;
}

int ConfiguratorTest::Start(std::function<void(ui::HeadlessDriver&)> steps) {
  if (steps) driver_->script(std::move(steps));
  return KT9M_main();
}

// Advancing 0.12 s, just past one 0.1 s interval, fires the parameter timer once before the status
// line is read.
void ConfiguratorTest::ReadAllAtStart(ui::HeadlessDriver& d) {
  Tick(d);
  std::string status;
  GetCtrlVal(gvPanel, kConfiguratorParasStatus, &status);
  ASSERT_EQ(status, "Read all OK");
}

}  // namespace kt9m_test
