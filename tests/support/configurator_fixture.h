// The configurator headless in a temporary installation, its port a real pseudo-terminal with the
// simulated instrument behind it: bin/ (the working folder, with Com_Map.txt) and ui/ beside it
// inside the session's folder, the program-wide state as a fresh start finds it, and a headless
// driver for the panel run-time.
//
//   class MyTest : public kt9m_test::ConfiguratorTest {
//    protected:
//     std::vector<std::string> PanelFiles() override { return {"KT9M.uir", "Trend.uir"}; }
//     void SetUp() override {
//       ConfiguratorTest::SetUp();
//       ASSERT_NO_FATAL_FAILURE(LoadMainPanel());    // as start-up loads it, callbacks registered
//       ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.5));  // queue sizes and time-out of the port
//     }
//   };
//
// or, for the whole start-up: WriteLinkFile(), then Start(steps) runs KT9M_main() with the steps
// inside its event loop; ReadAllAtStart(d) waits for start-up's read of all parameters.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "headless.h"
#include "sim_fixture.h"

namespace kt9m_test {

// Main panel: the parameter status line.
constexpr int kConfiguratorParasStatus = 25;

// A single-register write (function code 6) as the instrument heard it.
struct Write {
  int address;
  int value;  // as on the wire, 0..65535
  bool operator==(const Write&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Write& w);

// Puts the configurator's program-wide state (roles, language, link, identification, staged
// actions, recording, calibration, panel handles, module state such as the trend's buffer) back
// to what a fresh process holds, so that no test sees what an earlier one in the process left.
void ResetConfiguratorState();

class ConfiguratorTest : public SimTest {
 protected:
  // The panel files copied into ui/.
  virtual std::vector<std::string> PanelFiles() { return {"KT9M.uir"}; }

  void SetUp() override;
  void TearDown() override;

  // Registers the callbacks and loads the main panel, as start-up does; fails the test if it cannot.
  void LoadMainPanel(bool register_callbacks = true);
  // Opens the simulator's port with the given queue sizes and time-out; gvCOM and gvID follow it
  // unless `set_link` is false.
  void OpenPort(int queue_size, double timeout, bool set_link = true);
  // Writes the link file start-up reads: the simulator's port at 9600 8N1, ID 1, model 61, firmware 5.
  void WriteLinkFile() const;

  // Runs the configurator's start; the steps run inside its event loop, after start-up staged its
  // read of all parameters. Its result.
  int Start(std::function<void(ui::HeadlessDriver&)> steps = nullptr);
  // One tick of the parameter timer (interval 0.1 s), run to its end.
  static void Tick(ui::HeadlessDriver& d) { d.advance(0.12); }
  // Start-up's read all, which must succeed for the pages to hold the instrument's values.
  static void ReadAllAtStart(ui::HeadlessDriver& d);

  // The writes (function code 6) the instrument heard, in order.
  std::vector<Write> Writes();

  ui::HeadlessDriver& driver() { return *driver_; }

  std::filesystem::path root_;
  std::unique_ptr<ui::HeadlessDriver> driver_;
};

}  // namespace kt9m_test
