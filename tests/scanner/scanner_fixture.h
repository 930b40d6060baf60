// The scanner driven headless in an installed-like folder (bin/ with ../ui/UART.uir), the
// simulator on a real pseudo-terminal as COM<port>, and a fixture sysfs tree for discovery.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com_settings.h"
#include "devices.h"
#include "discovery.h"
#include "handles_scan.h"
#include "headless.h"
#include "install_settings.h"
#include "process.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "scan_start.h"
#include "sim_fixture.h"
#include "sys_tree.h"
#include "ui.h"

namespace kt9m_scan_test {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Waits, bounded, for a file a started program writes.
inline bool WaitForFile(const fs::path& p, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

constexpr int kDesignerCodes[8] = {3, 1, 4, 1, 5, 9, 2, 6};
constexpr int kAgentCodes[8] = {2, 7, 1, 8, 2, 8, 1, 8};

// Another program holding a terminal, as a modem manager or a terminal program would: with a
// lock, or (`lock` false) merely open at its own settings, 57600 bit/s with 2 stop bits. The
// system names it `name` (the name it was started by, here a link to the interpreter).
class Holder {
 public:
  Holder(const std::string& device, const fs::path& folder, bool lock = true, const std::string& name = "python3")
      : child_({Program(folder, name), "-c",
                "import fcntl,os,sys,termios,time\n"
                "fd=os.open(sys.argv[1],os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)\n"
                "if sys.argv[2]=='lock':\n"
                "  fcntl.flock(fd,fcntl.LOCK_EX)\n"
                "else:\n"
                "  t=termios.tcgetattr(fd)\n"
                "  t[2]|=termios.CSTOPB\n"
                "  t[4]=t[5]=termios.B57600\n"
                "  termios.tcsetattr(fd,termios.TCSANOW,t)\n"
                "print('held',flush=True)\n"
                "time.sleep(120)\n",
                device, lock ? "lock" : "open"},
               folder, folder / ("holder-" + std::to_string(++count_) + ".out")) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child_.Output().find("held") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (child_.Output().find("held") == std::string::npos) ADD_FAILURE() << "holder did not start: " << child_.Output();
  }
  pid_t pid() const { return child_.pid(); }

 private:
  static std::string Program(const fs::path& folder, const std::string& name) {
    if (name == "python3") return "/usr/bin/python3";
    const fs::path link = folder / name;
    if (!fs::exists(fs::symlink_status(link))) fs::create_symlink("/usr/bin/python3", link);
    return link.string();
  }
  static inline int count_ = 0;
  kt9m_test::ChildProcess child_;
};

// The headless driver that also records every status text as the scanner paints it, with the
// baud and frame-format rings at that moment.
class RecordingDriver : public ui::HeadlessDriver {
 public:
  void processDrawEvents() override {
    std::string s;
    if (GetCtrlVal(gvCommu, COMMU_STATUS, &s) < 0) return;
    statuses.push_back(s);
    int baud = -1, frame = -1;
    GetCtrlVal(gvCommu, COMMU_BAUD, &baud);
    GetCtrlVal(gvCommu, COMMU_RTU, &frame);
    rings.emplace_back(baud, frame);
  }
  std::vector<std::string> statuses;
  std::vector<std::pair<int, int>> rings;
};

class ScannerTest : public ::testing::Test {
 protected:
  virtual kt9m_test::SessionOptions Options() { return {}; }

  void SetUp() override {
    session_ = std::make_unique<kt9m_test::SimSession>(Options());
    const fs::path folder = session_->folder();
    bin_ = folder / "bin";
    fs::create_directories(bin_);
    fs::create_directories(folder / "ui");
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "UART.uir", folder / "ui" / "UART.uir");
    fs::rename(folder / "Com_Map.txt", bin_ / "Com_Map.txt");
    fs::current_path(bin_);
    tree_ = std::make_unique<kt9m_test::SysTree>(folder / "fixture");
    devices::Use_roots(tree_->roots());
    gvUser = gvLang = gvID = gvCOM = gvBaud_idx = gvRTU = gvHW = gvFW = 0;
    for (int& v : gvComstat) v = 0;
    gvCommu = gvMenu = 0;
    ui::ResetRuntime();
    Discovery_new_run();
    driver_ = std::make_unique<RecordingDriver>();
  }

  void TearDown() override {
    driver_.reset();
    ui::ResetRuntime();
    for (int port = 1; port <= 256; port++) {
      if (rs232::IsOpen(port)) CloseCom(port);
    }
    devices::Use_roots({});
    for (int fd : fds_) close(fd);
    session_.reset();
  }

  int port() const { return session_->port(); }
  kt9m_test::SimSession& session() { return *session_; }
  sim::RequestLog& log() { return session_->log(); }
  RecordingDriver& driver() { return *driver_; }
  const std::vector<std::string>& Statuses() const { return driver_->statuses; }
  kt9m_test::SysTree& tree() { return *tree_; }
  const fs::path& bin() const { return bin_; }

  // Runs the scanner's start; the steps run inside its event loop.
  int Start(std::function<void(ui::HeadlessDriver&)> steps = nullptr) {
    if (steps) driver_->script(steps);
    return Scan_main();
  }

  // What a start shows before the user acts: the status line, then COM, baud, frame format and
  // device ID on the panel and the device ID in use. The scanner is closed at once.
  struct Shown {
    std::string status;
    std::vector<int> link;
  };
  Shown StartAndLook() {
    Shown shown;
    Start([&](ui::HeadlessDriver& d) {
      shown.status = Status();
      shown.link = {Val(COMMU_COM), Val(COMMU_BAUD), Val(COMMU_RTU), Val(COMMU_ID), gvID};
      d.close(gvCommu);
    });
    return shown;
  }

  // A pseudo-terminal that opens as a port; the test keeps both sides open.
  std::string Pty() {
    int master = -1, slave = -1;
    char name[128];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Programs the test starts must not inherit the terminals: only a holder holds them.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fds_.push_back(master);
    fds_.push_back(slave);
    return name;
  }

  void AddMapLine(int com, const std::string& device) {
    std::ofstream(bin_ / "Com_Map.txt", std::ios::app) << "COM" << com << " " << device << "\n";
  }

  // KT9M_Setup.ini with the role digests and, when wanted, the scan values of the simulator.
  void WriteSetup(bool scanValues = true) {
    const sim::CommandValues v = kt9m_test::ShippedCommandValues();
    std::ofstream ini(bin_ / SETUP_INI_FILE);
    // Few iterations keep the tests quick; the form is the current one, so no renewal notice.
    ini << "[roles]\ndesigner = " << Setup_role_key_of("0123", 1000, kDesignerCodes) << "\n"
        << "agent = " << Setup_role_key_of("4567", 1000, kAgentCodes) << "\n[instrument]\n";
    if (v.initialize_key) ini << "initialize_key = " << *v.initialize_key << "\n";
    if (scanValues && v.scan_entry) ini << "scan_entry = " << *v.scan_entry << "\n";
    if (scanValues && v.scan_exit) ini << "scan_exit = " << *v.scan_exit << "\n";
  }
  void BecomeDesigner() { WriteCodes("designer.lic", kDesignerCodes); }
  void BecomeAgent() { WriteCodes("agents.lic", kAgentCodes); }

  void InstallStandIn(const std::string& name) {
    fs::copy_file(STAND_IN_PROGRAM, bin_ / name, fs::copy_options::overwrite_existing);
  }

  std::string Status() {
    std::string s;
    GetCtrlVal(gvCommu, COMMU_STATUS, &s);
    return s;
  }
  int StatusColor() { return Attr(COMMU_STATUS, ATTR_TEXT_COLOR); }
  int Attr(int ctrl, int attr) {
    int v = -1;
    GetCtrlAttribute(gvCommu, ctrl, attr, &v);
    return v;
  }
  int Val(int ctrl) {
    int v = -1;
    GetCtrlVal(gvCommu, ctrl, &v);
    return v;
  }
  // The port list as (text, value) pairs.
  std::vector<std::pair<std::string, int>> List() {
    int n = 0;
    GetNumListItems(gvCommu, COMMU_LIST, &n);
    std::vector<std::pair<std::string, int>> items;
    for (int i = 0; i < n; i++) {
      char label[256] = "";
      int value = 0;
      GetLabelFromIndex(gvCommu, COMMU_LIST, i, label);
      GetValueFromIndex(gvCommu, COMMU_LIST, i, &value);
      items.emplace_back(label, value);
    }
    return items;
  }

 private:
  void WriteCodes(const char* file, const int codes[8]) {
    std::ofstream out(bin_ / file);
    for (int i = 0; i < 8; i++) out << codes[i] << " ";
  }

  std::unique_ptr<kt9m_test::SimSession> session_;
  std::unique_ptr<kt9m_test::SysTree> tree_;
  std::unique_ptr<RecordingDriver> driver_;
  fs::path bin_;
  std::vector<int> fds_;
};

}  // namespace kt9m_scan_test
