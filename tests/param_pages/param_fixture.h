// The configurator started headless in a temporary installation, its port a real pseudo-terminal
// with the simulated instrument behind it: for the parameter pages, write all and the timer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "configurator_fixture.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "install_settings.h"
#include "rs232.h"
#include "settings.h"
#include "startup.h"
#include "ui.h"

namespace param_test {

namespace fs = std::filesystem;

// Main panel controls by ID (the registry maps logical 2, 4, 6, 18, 23, 25, 26 to these).
constexpr int kReadAllBtn = 2, kWriteAllBtn = 4, kMonitorToggle = 6, kProgress = 18;
constexpr int kMonitorTimer = 23, kParasStatus = 25, kParasTimer = 26;
// Calibration page: ADC-read toggle and timer.
constexpr int kAdcToggle = 2, kAdcTimer = 3;
constexpr int kDesignerCodes[8] = {3, 1, 4, 1, 5, 9, 2, 6};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

inline std::string Text(int panel, int ctrl) {
  std::string s;
  GetCtrlVal(panel, ctrl, &s);
  return s;
}

inline int Attr(int panel, int ctrl, int attr) {
  int v = -1;
  GetCtrlAttribute(panel, ctrl, attr, &v);
  return v;
}

inline int IntVal(int panel, int ctrl) {
  int v = -1;
  GetCtrlVal(panel, ctrl, &v);
  return v;
}

inline double RealVal(int panel, int ctrl) {
  double v = 0;
  GetCtrlVal(panel, ctrl, &v);
  return v;
}

using kt9m_test::Write;

// Each test is one installation: bin/ (working folder, Com_Map.txt, link file, settings, designer
// key) and ui/ beside it, inside the session's temporary folder.
class ParamPages : public kt9m_test::ConfiguratorTest {
 protected:
  // Whether the installation carries an initialize key in its settings.
  virtual bool WithInitializeKey() { return true; }

  void SetUp() override {
    ConfiguratorTest::SetUp();
    WriteLinkFile();
    std::string ini = "[roles]\ndesigner = " + Setup_role_key_of("0123", 1000, kDesignerCodes) + "\n";
    const sim::Config c = instrument().GetConfig();
    if (WithInitializeKey() && c.initialize_key) {
      char line[64];
      std::snprintf(line, sizeof line, "[instrument]\ninitialize_key = 0x%04X\n", *c.initialize_key);
      ini += line;
    }
    WriteFile(SETUP_INI_FILE, ini);
    std::string codes;
    for (int code : kDesignerCodes) codes += std::to_string(code) + " ";
    WriteFile("designer.lic", codes);
  }

  std::string Status() { return Text(gvPanel, kParasStatus); }
  // The documented part of a status text, before the reason that may follow it ("Read Error: no
  // reply from device 1 ...").
  std::string Documented() {
    const std::string s = Status();
    const size_t at = std::min(s.find(": "), s.find("\xEF\xBC\x9A"));
    return at == std::string::npos ? s : s.substr(0, at);
  }
  int StatusColour() { return Attr(gvPanel, kParasStatus, ATTR_TEXT_COLOR); }
};

}  // namespace param_test
