// The configurator's shell, driven headless on a real pseudo-terminal: start-up paths, link
// settings, roles, language, tab changes and menu commands.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "coms_information.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "install_settings.h"
#include "link_status.h"
#include "modbus_link.h"
#include "process.h"
#include "panel_file_cut.h"
#include "param_staging.h"
#include "recording_resume.h"
#include "menu_commands.h"
#include "rs232.h"
#include "startup.h"
#include "stop_signals.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPort = 7;
constexpr int kTab = 5;
// Logical controls of the main panel by (page handle, ID), as the registry maps them.
constexpr int kToggleId = 6, kMonitorTimerId = 23, kMonitorStatusId = 22;
constexpr int kParasTimerId = 26, kParasStatusId = 25;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Waits for a file a started program writes; bounded, so a program that never ran fails the test.
bool WaitForFile(const fs::path& p) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(p)) return true;
    std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string Text(int panel, int ctrl) {
  std::string s;
  GetCtrlVal(panel, ctrl, &s);
  return s;
}

int Attr(int panel, int ctrl, int attr) {
  int v = -1;
  GetCtrlAttribute(panel, ctrl, attr, &v);
  return v;
}

int IntVal(int panel, int ctrl) {
  int v = -1;
  GetCtrlVal(panel, ctrl, &v);
  return v;
}

constexpr int kDesigner[8] = {3, 1, 4, 1, 5, 9, 2, 6};
constexpr int kAgent[8] = {2, 7, 1, 8, 2, 8, 1, 8};

std::string Codes(const int c[8]) {
  std::string s;
  for (int i = 0; i < 8; i++) s += std::to_string(c[i]) + " ";
  return s;
}

// An installation in a temporary folder: bin/ as the working folder, ui/ beside it, the
// port as a real pseudo-terminal mapped through Com_Map.txt.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kt9m_shell_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "ui");
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root_ / "ui" / "KT9M.uir");
    fs::current_path(root_ / "bin");
    char slave[128];
    ASSERT_EQ(openpty(&master_, &slaveFd_, slave, nullptr, nullptr), 0);
    Write("Com_Map.txt", "COM7 " + std::string(slave) + "\n");
    Write("KT9M_COMs.dat", "7\t9600\t0\t8\t1\t1\n61\t05\n");
    std::ofstream ini(SETUP_INI_FILE);
    // Few iterations keep the tests quick; the count is part of each line.
    ini << "[roles]\ndesigner = " << Setup_role_key_of("0123", 1000, kDesigner) << "\n"
        << "agent = " << Setup_role_key_of("4567", 1000, kAgent) << "\n";
    ini.close();
    gvCOM = gvID = gvHW = gvFW = gvUser = gvLang = 0;
    gvPanel = gvMenu = gvPage1 = gvPage2 = gvPage3 = gvCali = 0;
    ui::ResetRuntime();
    driver_ = std::make_unique<ui::HeadlessDriver>();
  }
  void TearDown() override {
    driver_.reset();
    ui::ResetRuntime();
    CloseCom(kPort);
    close(master_);
    close(slaveFd_);
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  void InstallStandIn(const std::string& name, const fs::path& dir) {
    fs::copy_file(STAND_IN_PROGRAM, dir / name, fs::copy_options::overwrite_existing);
  }
  // Runs the configurator's start; the steps run inside its event loop.
  int Start(std::function<void(ui::HeadlessDriver&)> steps = nullptr) {
    if (steps) driver_->script(steps);
    return KT9M_main();
  }
  std::vector<ui::HeadlessDriver::Popup> Popups() { return driver_->popups(); }

  fs::path old_, root_;
  int master_ = -1, slaveFd_ = -1;
  std::unique_ptr<ui::HeadlessDriver> driver_;
};

}  // namespace

TEST_F(Shell, NoLinkFileHandsOverToTheScanner) {
  fs::remove("KT9M_COMs.dat");
  InstallStandIn(SCANNER_EXE, ".");
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0].title, "KT9M");
  EXPECT_EQ(Popups()[0].message, "Open COM port NG:-1\n-1: Can`t find KT9M_COMs.dat\n"
                                 "No instrument has been chosen yet: the scanner opens next to find it");
  EXPECT_EQ(Read(COMS_STATE_FILE), "-1: Can`t find KT9M_COMs.dat");
  EXPECT_TRUE(WaitForFile("KT9M_Scan.ran"));
  EXPECT_TRUE(ui::PanelHandles().empty()) << "no panel may be loaded";
}

// A first start has no instrument chosen yet: the documented lines stay first, and the plain
// meaning follows on a line of its own in the language chosen last time.
TEST_F(Shell, FirstStartSaysInPlainWordsWhatHappensNext) {
  fs::remove("KT9M_COMs.dat");
  InstallStandIn(SCANNER_EXE, ".");
  const struct {
    const char* language;  // "" leaves no language file
    const char* meaning;
  } cases[] = {
      {"", "No instrument has been chosen yet: the scanner opens next to find it"},
      {"0", "No instrument has been chosen yet: the scanner opens next to find it"},
      {"1", "尚未選定儀器：接著會開啟掃描程式來尋找儀器"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    driver_->clearPopups();
    fs::remove("Lang_type.txt");
    if (*c.language != '\0') Write("Lang_type.txt", c.language);
    EXPECT_EQ(Start(), 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].message,
              std::string("Open COM port NG:-1\n-1: Can`t find KT9M_COMs.dat\n") + c.meaning);
  }
  // A link file that exists but cannot be used is not a first start: no such line.
  driver_->clearPopups();
  Write("KT9M_COMs.dat", "7\t9600\t0\t8\t1\t1\n61\t05\n");
  fs::remove("Com_Map.txt");
  Write("Com_Map.txt", "COM7 /dev/kt9m-no-such-device\n");
  EXPECT_EQ(Start(), 0);
  ASSERT_FALSE(Popups().empty());
  EXPECT_EQ(Popups()[0].message.find("No instrument has been chosen yet"), std::string::npos);
}

// A failed write or a link that does not answer shows in the banner above the status lines,
// whichever module writes the status text; anything else on both lines takes it away.
TEST_F(Shell, FailuresReachingTheStatusLinesRaiseTheBanner) {
  constexpr int kBannerId = 48;
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(Attr(gvPanel, kBannerId, ATTR_VISIBLE), 0);
    // The start's read all, with nothing answering on the line.
    for (int i = 0; i < 200 && gvT_paras_Act != 0; ++i) d.advance(0.1);
    const std::string readAll = Text(gvPanel, kParasStatusId);
    ASSERT_EQ(readAll.rfind("Read all Error", 0), 0u) << readAll;
    EXPECT_EQ(Attr(gvPanel, kBannerId, ATTR_VISIBLE), 1);
    EXPECT_EQ(Text(gvPanel, kBannerId), readAll);
    EXPECT_EQ(Attr(gvPanel, kBannerId, ATTR_TEXT_BGCOLOR), 0xC00000);

    const struct {
      const char* what;
      std::function<void()> write;
      bool shown;
      const char* banner;  // what the banner says when shown
    } steps[] = {
        {"write ok", [] { Show_Paras_status(PARAS_TXT_WRITE_OK, UI_BLUE); }, false, ""},
        {"write error with reason",
         [] { Show_Paras_status_reason(PARAS_TXT_WRITE_ERROR, UI_RED, "no reply from device 1"); }, true,
         "Write Error: no reply from device 1"},
        {"a longer write text, the documented words first",
         [] { SetCtrlVal(gvPanel, kParasStatusId, "Write Error: A1S2 = 60.0 °C refused (exception 3)"); }, true,
         "Write Error: A1S2 = 60.0 °C refused (exception 3)"},
        {"write all error", [] { Show_Paras_status(PARAS_TXT_WRITE_ALL_ERROR, UI_RED); }, true, "Write all Error"},
        {"link lost as well",
         [] { Link_show_read_error("Read Error", "no reply from device 1"); }, true,
         "Write all Error   |   Read Error: no reply from device 1"},
        {"parameters fine again, link still lost", [] { Show_Paras_status(PARAS_TXT_READ_ALL_OK, UI_BLUE); }, true,
         "Read Error: no reply from device 1"},
        {"link back", [] { SetCtrlVal(gvPanel, kMonitorStatusId, "Reading"); }, false, ""},
        {"Chinese write error", [] { SetCtrlVal(gvPanel, kParasStatusId, "寫入錯誤：沒有回應"); }, true,
         "寫入錯誤：沒有回應"},
        {"a word that merely contains the text", [] { SetCtrlVal(gvPanel, kParasStatusId, "No Write Error"); },
         false, ""},
        {"read all first is no failure of the link", [] { Show_Paras_status(PARAS_TXT_READ_ALL_FIRST, UI_RED); },
         false, ""},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      step.write();
      EXPECT_EQ(Attr(gvPanel, kBannerId, ATTR_VISIBLE), step.shown ? 1 : 0);
      if (step.shown) {
        EXPECT_EQ(Text(gvPanel, kBannerId), step.banner);
      }
    }
    d.close(gvPanel);
  });
}

TEST_F(Shell, NoLinkFileAndNoScannerStillEnds) {
  fs::remove("KT9M_COMs.dat");
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(Popups().size(), 2u);
  EXPECT_EQ(Popups()[1].title, SCANNER_EXE);
  EXPECT_EQ(Popups()[1].message, "Launch NG");
  EXPECT_TRUE(ui::PanelHandles().empty());
}

TEST_F(Shell, LinkFilesThatCannotOpenAPortTakeTheMinusTwoPath) {
  InstallStandIn(SCANNER_EXE, ".");
  struct Case {
    const char* what;
    const char* dat;
    const char* state;
    const char* reason;  // the popup's second line after the state text
  } cases[] = {
      {"port without a device", "9\t9600\t0\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM9",
       "no such device"},
      {"non-numeric field", "7\t9600\tnone\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: parity missing or not a whole number"},
      {"missing field", "7\t9600\t0\t8\t1\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: device ID missing or not a whole number"},
      {"baud rate the system never uses", "7\t4800\t0\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: baud rate 4800 is not one of 9600, 19200, 38400, 57600, 115200"},
      {"frame that is none of the four", "7\t9600\t1\t8\t2\t1\n61\t05\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: parity, data and stop bits name none of 8N1, 8N2, 8O1, 8E1"},
      // ID 0 is the broadcast address: every instrument on the line would take each write.
      {"device ID 0", "7\t9600\t0\t8\t1\t0\n61\t05\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: device ID 0 is outside 1 to 247"},
      {"device ID 248", "7\t9600\t0\t8\t1\t248\n61\t05\n", "-2: Can`t open Product COM7",
       "KT9M_COMs.dat: device ID 248 is outside 1 to 247"},
      {"port 0", "0\t9600\t0\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM0",
       "KT9M_COMs.dat: port number 0 is outside 1 to 256"},
      {"port 257", "257\t9600\t0\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM257",
       "KT9M_COMs.dat: port number 257 is outside 1 to 256"},
      // 4294967496 wraps to 200 in 32 bits: it must not open COM200.
      {"port beyond the integer range", "4294967496\t9600\t0\t8\t1\t1\n61\t05\n", "-2: Can`t open Product COM0",
       "KT9M_COMs.dat: port number beyond the integer range"},
      {"device ID beyond the integer range", "7\t9600\t0\t8\t1\t4294967297\n61\t05\n",
       "-2: Can`t open Product COM7", "KT9M_COMs.dat: device ID beyond the integer range"},
  };
  // COM200 reaches the instrument's line too, so a wrapped port number would show as an open port.
  const std::string map = Read("Com_Map.txt");
  Write("Com_Map.txt", map + "COM200 " + map.substr(5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->clearPopups();
    Write("KT9M_COMs.dat", c.dat);
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Read(COMS_STATE_FILE), c.state);
    ASSERT_FALSE(Popups().empty());
    EXPECT_EQ(Popups()[0].message, std::string("Open COM port NG:-2\n") + c.state + ": " + c.reason);
    EXPECT_FALSE(rs232::IsOpen(200));
    EXPECT_FALSE(rs232::IsOpen(7));
    EXPECT_TRUE(ui::PanelHandles().empty());
  }
}

TEST_F(Shell, SuccessRecordsTheLinkAndOpensThePort) {
  Write("KT9M_COMs.dat", "7\t9600\t0\t8\t2\t3\n61\t1A\n");
  bool openWhileRunning = false;
  Start([&](ui::HeadlessDriver& d) {
    openWhileRunning = rs232::IsOpen(kPort);
    d.close(gvPanel);
  });
  EXPECT_TRUE(openWhileRunning);
  EXPECT_EQ(Read(COMS_STATE_FILE), "Product COM:7\xA1\x41ID:3\nCOMs Read & Open OK\xA1\x41No Error\xA1\x43");
  EXPECT_EQ(gvCOM, 7);
  EXPECT_EQ(gvID, 3);
  EXPECT_EQ(gvHW, 0x61);
  EXPECT_EQ(gvFW, 0x1A);
  termios t{};
  ASSERT_EQ(tcgetattr(master_, &t), 0);
  EXPECT_TRUE(t.c_cflag & CSTOPB) << "frame format 1 opens with 2 stop bits";
}

// A pseudo-terminal drops the parity bit. A link with parity opens whatever the line held before:
// at start after the scanner found the instrument at that very link, and when the configurator
// reopens its port for another frame format (the instrument's data format written).
TEST_F(Shell, ParityLinksOpenOnAPseudoTerminalWhateverTheLineHeldBefore) {
  struct Case {
    const char* what;
    int parity;
    int frame;  // the same frame as a frame-format index
  } cases[] = {{"8E1", PARITY_EVEN, 3}, {"8O1", PARITY_ODD, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(OpenComConfig(kPort, "COM7", 19200, c.parity, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
    CloseCom(kPort);
    Write("KT9M_COMs.dat", "7\t19200\t" + std::to_string(c.parity) + "\t8\t1\t1\n61\t05\n");
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_TRUE(rs232::IsOpen(kPort));
      for (int frame : {0, c.frame, c.frame, 5 - c.frame, c.frame}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(change_COM_Setting(1, frame), 1) << Get_COMs_error();
      }
      d.close(gvPanel);
    });
    EXPECT_TRUE(Popups().empty()) << Popups()[0].message;
    EXPECT_EQ(Read(COMS_STATE_FILE), "Product COM:7\xA1\x41ID:1\nCOMs Read & Open OK\xA1\x41No Error\xA1\x43");
  }
}

TEST_F(Shell, FirstLineOnlyLeavesHardwareAndFirmwareAtZero) {
  Write("KT9M_COMs.dat", "7\t19200\t0\t8\t1\t1\n");
  Start([](ui::HeadlessDriver& d) { d.close(gvPanel); });
  EXPECT_EQ(gvHW, 0);
  EXPECT_EQ(gvFW, 0);
  EXPECT_EQ(Read(COMS_STATE_FILE).substr(0, 14), "Product COM:7\xA1");
}

TEST_F(Shell, TwoStartsLeaveOnlyTheSecondOutcome) {
  Start([](ui::HeadlessDriver& d) { d.close(gvPanel); });
  fs::remove("KT9M_COMs.dat");
  Start();
  EXPECT_EQ(Read(COMS_STATE_FILE), "-1: Can`t find KT9M_COMs.dat");
}

TEST_F(Shell, CloseBoxAndExitCloseThePortAndEndTheLoop) {
  for (int viaMenu = 0; viaMenu < 2; viaMenu++) {
    SCOPED_TRACE(viaMenu ? "File > Exit" : "close box");
    bool quitSeen = false;
    Start([&](ui::HeadlessDriver& d) {
      if (viaMenu)
        d.pickMenu(gvMenu, MENU_EXIT);
      else
        d.close(gvPanel);
      // The port is closed by the callback itself, before the loop ends.
      EXPECT_FALSE(rs232::IsOpen(kPort));
      quitSeen = d.quitRequested();
    });
    EXPECT_TRUE(quitSeen);
    EXPECT_TRUE(ui::PanelHandles().empty());
  }
}

// Ended by a stop signal (kill, Ctrl-C, the session's hang-up) while it holds its port, the
// configurator leaves its loop and closes the port; no question waits for an answer.
TEST_F(Shell, AStopSignalEndsTheLoopAndClosesThePort) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ui::ResetRuntime();
    ASSERT_GE(ui::CatchStopSignals(), 0);
    bool heldWhenSignalled = false;
    const int code = Start([&](ui::HeadlessDriver&) {
      heldWhenSignalled = rs232::IsOpen(kPort);
      raise(signal);
    });
    EXPECT_TRUE(heldWhenSignalled);
    EXPECT_EQ(code, 128 + signal);
    EXPECT_FALSE(rs232::IsOpen(kPort)) << "the port was left open";
    int exclusive = -1;
    EXPECT_EQ(ioctl(slaveFd_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the port was left marked exclusive";
    driver_->answerQuestions(true);
    EXPECT_EQ(ConfirmPopup("KT9M", "Write?"), 0);
  }
}

TEST_F(Shell, StartStagesAReadOfAllSettings) {
  Start([](ui::HeadlessDriver& d) {
    EXPECT_EQ(Text(gvPanel, kParasStatusId), "Reading");
    EXPECT_EQ(Attr(gvPanel, kParasStatusId, ATTR_TEXT_COLOR), UI_BLUE);
    EXPECT_EQ(Attr(gvPanel, kParasTimerId, ATTR_ENABLED), 1);
    EXPECT_EQ(gvT_paras_Act, 1);
    EXPECT_EQ(Text(gvPanel, kMonitorStatusId), "---");
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 0);
    EXPECT_EQ(gvlog_On, 0);
    d.close(gvPanel);
  });
}

// The reply mode of the installation settings takes effect at start; a value that is not
// understood keeps the documented mode and the user is told which setting did not take.
TEST_F(Shell, TheLinkReplySettingTakesEffectAtStartAndABadOneSaysWhy) {
  const struct {
    const char* link;
    int mode;
    const char* popup;  // a piece of the message, or nullptr for none
  } cases[] = {
      {"", MB_REPLY_AFTER_DELAY, nullptr},
      {"[link]\nreply = when_complete\nturnaround_ms = 8\n", MB_REPLY_WHEN_COMPLETE, nullptr},
      {"[link]\nreply = quick\n", MB_REPLY_AFTER_DELAY, "reply = quick is not after_delay or when_complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::ofstream(SETUP_INI_FILE, std::ios::app) << c.link;
    Mobus_Set_Reply_Mode(c.mode == MB_REPLY_AFTER_DELAY ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY, 1);
    const size_t before = Popups().size();
    Start([](ui::HeadlessDriver& d) { d.close(gvPanel); });
    EXPECT_EQ(Mobus_Reply_Mode(), c.mode);
    if (c.popup == nullptr) {
      EXPECT_EQ(Popups().size(), before);
    } else {
      ASSERT_EQ(Popups().size(), before + 1);
      const std::string message = Popups().back().message;
      EXPECT_NE(message.find(c.popup), std::string::npos) << message;
      EXPECT_NE(message.find("KT9M_Setup.ini"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(Mobus_Turnaround_ms(), MB_TURNAROUND_MS_DEFAULT) << "a bad setting keeps the default guard";
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
}

TEST_F(Shell, MissingPanelFileEndsWithAClearMessage) {
  fs::remove(root_ / "ui" / "KT9M.uir");
  EXPECT_NE(Start(), 0);
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_NE(Popups()[0].message.find("KT9M.uir"), std::string::npos) << Popups()[0].message;
  EXPECT_FALSE(rs232::IsOpen(kPort));
}

TEST_F(Shell, RolesDecideWhatIsSeen) {
  struct Case {
    const char* what;
    std::string designer, agents;
    int role;
  } cases[] = {
      {"no role key file", "", "", 0},
      {"valid agents beside invalid designer", "1 2 3 4 5 6 7 8", Codes(kAgent), 1},
      {"valid designer and agents", Codes(kDesigner), Codes(kAgent), 2},
      {"seven designer codes and a wrong eighth", "3 1 4 1 5 9 2 7", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("designer.lic");
    fs::remove("agents.lic");
    if (!c.designer.empty()) Write("designer.lic", c.designer);
    if (!c.agents.empty()) Write("agents.lic", c.agents);
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(gvUser, c.role);
      int visible = -1;
      GetTabPageAttribute(gvPanel, kTab, 2, ATTR_VISIBLE, &visible);
      EXPECT_EQ(visible, c.role >= 1) << "Special Setting";
      GetTabPageAttribute(gvPanel, kTab, 3, ATTR_VISIBLE, &visible);
      EXPECT_EQ(visible, c.role >= 2) << "Calibration";
      // Page 2: the initialize button (ID 4) and its frame (2) belong to the first group; the
      // I2C interval (ID 9) and its frame (5) to the second.
      EXPECT_EQ(Attr(gvPage3, 4, ATTR_VISIBLE), c.role >= 1);
      EXPECT_EQ(Attr(gvPage3, 2, ATTR_VISIBLE), c.role >= 1);
      EXPECT_EQ(Attr(gvPage3, 9, ATTR_VISIBLE), c.role >= 2);
      EXPECT_EQ(Attr(gvPage3, 5, ATTR_VISIBLE), c.role >= 2);
      char name[256] = "";
      int adcMenu = GetMenuBarAttribute(gvMenu, MENU_ADC, ATTR_MENU_NAME, name);
      EXPECT_EQ(adcMenu >= 0, c.role >= 1) << "ADC menu";
      d.close(gvPanel);
    });
  }
}

TEST_F(Shell, LanguageFileChoosesTheStartLanguage) {
  struct Case {
    const char* content;  // nullptr: no file
    int lang;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 0}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no file");
    fs::remove(LANG_FILE);
    if (c.content) Write(LANG_FILE, c.content);
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(gvLang, c.lang);
      int en = -1, zh = -1;
      GetMenuBarAttribute(gvMenu, MENU_ENGLISH, ATTR_CHECKED, &en);
      GetMenuBarAttribute(gvMenu, MENU_CHINESE, ATTR_CHECKED, &zh);
      EXPECT_EQ(en, c.lang == 0);
      EXPECT_EQ(zh, c.lang == 1);
      char label[256] = "";
      GetTabPageAttribute(gvPanel, kTab, 0, ATTR_LABEL_TEXT, label);
      EXPECT_STREQ(label, c.lang ? "通道、警報、通訊設定" : "Channels & Alarm & COM");
      EXPECT_EQ(Text(gvPanel, kParasStatusId), c.lang ? "讀取中" : "Reading");
      d.close(gvPanel);
    });
  }
}

TEST_F(Shell, LanguageMenuSwitchesAndRemembers) {
  Start([&](ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, MENU_ENGLISH);  // already checked: nothing changes, nothing written
    EXPECT_FALSE(fs::exists(LANG_FILE));
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_EQ(gvLang, 1);
    EXPECT_EQ(Read(LANG_FILE), "1");
    char onText[256] = "";
    GetCtrlAttribute(gvPanel, kToggleId, ATTR_OFF_TEXT, onText);
    EXPECT_STREQ(onText, "監控PV (F3)");
    int charset = 0;
    GetPanelAttribute(gvPanel, ATTR_CHARACTER_SET, &charset);
    EXPECT_EQ(charset, CHARSET_BIG5);
    d.pickMenu(gvMenu, MENU_ENGLISH);
    EXPECT_EQ(Read(LANG_FILE), "0");
    GetCtrlAttribute(gvPanel, kToggleId, ATTR_OFF_TEXT, onText);
    EXPECT_STREQ(onText, "Monitor (F3)");
    d.close(gvPanel);
  });
}

TEST_F(Shell, CalibrationPageAndMonitorNeverPollTogether) {
  Write("designer.lic", Codes(kDesigner));
  Start([&](ui::HeadlessDriver& d) {
    SetCtrlVal(gvPanel, kToggleId, 1);
    SetCtrlAttribute(gvPanel, kMonitorTimerId, ATTR_ENABLED, 1);
    d.selectTab(gvPanel, kTab, 3);
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 0);
    EXPECT_EQ(IntVal(gvPanel, kToggleId), 0);
    EXPECT_EQ(Attr(gvPanel, kToggleId, ATTR_DIMMED), 1);
    EXPECT_EQ(Text(gvPanel, kMonitorStatusId), "---");
    EXPECT_EQ(Attr(gvPanel, kMonitorStatusId, ATTR_TEXT_COLOR), UI_BLACK);

    // Calibration polling running, then back to page 0.
    const int timers[] = {3, 99, 96}, toggles[] = {2, 98, 95};
    for (int t : timers) SetCtrlAttribute(gvCali, t, ATTR_ENABLED, 1);
    for (int t : toggles) SetCtrlVal(gvCali, t, 1);
    SetCtrlVal(gvCali, 8, "Reading");
    SetCtrlVal(gvCali, 103, "OK");
    d.selectTab(gvPanel, kTab, 0);
    EXPECT_EQ(Attr(gvPanel, kToggleId, ATTR_DIMMED), 0);
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 0) << "the monitor is not restarted";
    for (int t : timers) EXPECT_EQ(Attr(gvCali, t, ATTR_ENABLED), 0) << t;
    for (int t : toggles) EXPECT_EQ(IntVal(gvCali, t), 0) << t;
    EXPECT_EQ(Text(gvCali, 8), "---");
    EXPECT_EQ(Text(gvCali, 103), "---");
    EXPECT_EQ(Attr(gvCali, 103, ATTR_TEXT_COLOR), UI_BLACK);
    d.close(gvPanel);
  });
}

TEST_F(Shell, RecordingSwitchesFollowTheirCheckMarks) {
  Write("designer.lic", Codes(kDesigner));
  Start([&](ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, MENU_PV_LOG);
    EXPECT_EQ(gvlog_On, 1);
    d.pickMenu(gvMenu, MENU_PV_LOG);
    EXPECT_EQ(gvlog_On, 0);
    int checked = -1;
    GetMenuBarAttribute(gvMenu, MENU_PV_LOG, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 0);
    d.pickMenu(gvMenu, MENU_ADC_LOG);
    EXPECT_EQ(gvlog_ADC_On, 1);
    d.close(gvPanel);
  });
}

TEST_F(Shell, ComPortHandsOverToTheScanner) {
  InstallStandIn(SCANNER_EXE, ".");
  bool quit = false;
  Start([&](ui::HeadlessDriver& d) {
    SetCtrlAttribute(gvPanel, kMonitorTimerId, ATTR_ENABLED, 1);
    d.pickMenu(gvMenu, MENU_COM_PORT);
    quit = d.quitRequested();
  });
  EXPECT_TRUE(quit);
  EXPECT_FALSE(rs232::IsOpen(kPort));
  EXPECT_TRUE(WaitForFile("KT9M_Scan.ran"));
  EXPECT_TRUE(ui::PanelHandles().empty());
}

// Recording goes on across a hand-over through the scanner: the configurator the scanner starts
// again records what this one recorded, with its check marks, says so in the window, and starts
// the monitor once its read of all settings is done. The note is used once.
TEST_F(Shell, RecordingSurvivesAHandOverThroughTheScanner) {
  InstallStandIn(SCANNER_EXE, ".");
  Write("designer.lic", Codes(kDesigner));  // the role that has both recording switches
  const struct {
    const char* what;
    bool pv, adc;
  } cases[] = {{"PV", true, false}, {"ADC", false, true}, {"both", true, true}, {"none", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("KT9M_Scan.ran");
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(Text(gvPanel, 47).find("recording"), std::string::npos);
      if (c.pv) d.pickMenu(gvMenu, MENU_PV_LOG);
      if (c.adc) d.pickMenu(gvMenu, MENU_ADC_LOG);
      EXPECT_EQ(Text(gvPanel, 47).find("recording PV values") != std::string::npos, c.pv);
      EXPECT_EQ(Text(gvPanel, 47).find("recording ADC counts") != std::string::npos, c.adc);
      char title[800] = "";
      GetPanelAttribute(gvPanel, ATTR_TITLE, title);
      EXPECT_EQ(std::string(title).find("recording") != std::string::npos, c.pv || c.adc);
      SetCtrlVal(gvPanel, kToggleId, 1);
      d.pickMenu(gvMenu, MENU_COM_PORT);
    });
    ASSERT_TRUE(WaitForFile("KT9M_Scan.ran"));
    EXPECT_EQ(fs::exists(RECORDING_RESUME_FILE), c.pv || c.adc);

    // Started again by the scanner.
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(gvlog_On, c.pv ? 1 : 0);
      EXPECT_EQ(gvlog_ADC_On, c.adc ? 1 : 0);
      int checked = -1;
      GetMenuBarAttribute(gvMenu, MENU_PV_LOG, ATTR_CHECKED, &checked);
      EXPECT_EQ(checked, c.pv ? 1 : 0);
      GetMenuBarAttribute(gvMenu, MENU_ADC_LOG, ATTR_CHECKED, &checked);
      EXPECT_EQ(checked, c.adc ? 1 : 0);
      EXPECT_EQ(Text(gvPanel, 47).find("recording PV values") != std::string::npos, c.pv);
      EXPECT_EQ(IntVal(gvPanel, kToggleId), c.pv || c.adc ? 1 : 0);
      EXPECT_EQ(gvT_paras_Act, 1) << "the read of all settings comes first";
      EXPECT_FALSE(fs::exists(RECORDING_RESUME_FILE));
      d.close(gvPanel);
    });
    // A start after that is an ordinary one.
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(gvlog_On, 0);
      EXPECT_EQ(gvlog_ADC_On, 0);
      d.close(gvPanel);
    });
  }
  // A note that is not the program's own starts with recording off.
  for (const char* note : {"1 0", "2 0 0", "x", ""}) {
    SCOPED_TRACE(note);
    Write(RECORDING_RESUME_FILE, note);
    Start([&](ui::HeadlessDriver& d) {
      EXPECT_EQ(gvlog_On, 0);
      EXPECT_EQ(gvlog_ADC_On, 0);
      d.close(gvPanel);
    });
    EXPECT_FALSE(fs::exists(RECORDING_RESUME_FILE));
  }
  // The user role has no ADC recording switch: a note of one does not start it.
  fs::remove("designer.lic");
  Write(RECORDING_RESUME_FILE, "1 1 1\n");
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(gvlog_On, 1);
    EXPECT_EQ(gvlog_ADC_On, 0);
    d.close(gvPanel);
  });
}

// The scanner is started from the running program's own folder (where the build put a stand-in
// beside this test), both at start without a link file and from Com Port: a program of its name
// in the working folder, which the user owns, never runs in its place.
TEST_F(Shell, TheScannerStartsFromTheProgramsOwnFolderNeverTheWorkingFolder) {
  const struct {
    const char* what;
    bool linkFile;
  } cases[] = {{"Com Port", true}, {"no link file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ResetRuntime();
    driver_ = std::make_unique<ui::HeadlessDriver>();
    fs::remove("KT9M_Scan.ran");
    if (!c.linkFile) fs::remove("KT9M_COMs.dat");
    // A decoy that would leave its own mark.
    Write(SCANNER_EXE, "#!/bin/sh\ntouch decoy.ran\n");
    fs::permissions(SCANNER_EXE, fs::perms::owner_all);
    if (c.linkFile) {
      Start([&](ui::HeadlessDriver& d) {
        ASSERT_EQ(Setup_ini_from_program_folder(), 1);
        d.pickMenu(gvMenu, MENU_COM_PORT);
      });
    } else {
      ASSERT_EQ(Setup_ini_from_program_folder(), 1);
      Start();
    }
    Setup_ini_from_working_folder();
    EXPECT_TRUE(WaitForFile("KT9M_Scan.ran")) << "the scanner beside the program did not start";
    EXPECT_FALSE(fs::exists("decoy.ran"));
    CloseCom(kPort);
  }
}

TEST_F(Shell, ComPortWithoutScannerKeepsTheWindow) {
  Start([&](ui::HeadlessDriver& d) {
    SetCtrlAttribute(gvPanel, kMonitorTimerId, ATTR_ENABLED, 1);
    d.pickMenu(gvMenu, MENU_COM_PORT);
    EXPECT_FALSE(d.quitRequested());
    ASSERT_FALSE(d.popups().empty());
    EXPECT_EQ(d.popups().back().title, SCANNER_EXE);
    EXPECT_EQ(d.popups().back().message, "Launch NG");
    EXPECT_EQ(Attr(gvPanel, kMonitorTimerId, ATTR_ENABLED), 0);
    EXPECT_FALSE(rs232::IsOpen(kPort));
    EXPECT_NE(ui::FindPanel(gvPanel), nullptr);
    d.close(gvPanel);
  });
}

TEST_F(Shell, OpenPvLogsCreatesTheFolderAndLeavesTheWorkingFolder) {
  fs::path tools = root_ / "tools";
  fs::create_directories(tools);
  InstallStandIn("xdg-open", tools);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (tools.string() + ":" + oldPath).c_str(), 1);
  Write("designer.lic", Codes(kDesigner));
  std::string pvArg, adcArg;
  Start([&](ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, MENU_OPEN_PV_LOGS);
    EXPECT_EQ(fs::current_path(), root_ / "bin");
    if (WaitForFile("xdg-open.ran")) pvArg = Read("xdg-open.ran");
    fs::remove("xdg-open.ran");
    d.pickMenu(gvMenu, MENU_OPEN_ADC_LOGS);
    if (WaitForFile("xdg-open.ran")) adcArg = Read("xdg-open.ran");
    d.close(gvPanel);
  });
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(fs::is_directory(root_ / "Record"));
  // The folder reaches the browser as one argument, spaces and all.
  EXPECT_EQ(pvArg, fs::canonical(root_ / "Record").string() + "\n");
  EXPECT_EQ(adcArg, fs::canonical(root_ / "ADC Record").string() + "\n");
  EXPECT_EQ(fs::current_path(), root_ / "bin");
}

TEST_F(Shell, APortHeldByAnotherProgramIsNamedInThePopup) {
  InstallStandIn(SCANNER_EXE, ".");
  const std::string device = rs232::DevicePathForPort(kPort);
  // Another program with the port open and locked, as a terminal program holds it.
  kt9m_test::ForkedHolder holder([&device] {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
  });
  ASSERT_EQ(holder.report(), 1);
  const pid_t child = holder.pid();
  EXPECT_EQ(Start(), 0);
  holder.End();
  ASSERT_FALSE(Popups().empty());
  const std::string expected = "Open COM port NG:-2\n-2: Can`t open Product COM7: held by another process (";
  EXPECT_EQ(Popups()[0].message.rfind(expected, 0), 0u) << Popups()[0].message;
  EXPECT_NE(Popups()[0].message.find(", pid " + std::to_string(child) + ")"), std::string::npos) << Popups()[0].message;
  EXPECT_EQ(Read(COMS_STATE_FILE), "-2: Can`t open Product COM7") << "the state file keeps its text";
}

// A program holding the port without a lock (a terminal program) is named as well, and the
// configurator leaves its line as it was instead of sharing it.
TEST_F(Shell, APortHeldWithoutALockIsNamedAndLeftAlone) {
  InstallStandIn(SCANNER_EXE, ".");
  const std::string device = rs232::DevicePathForPort(kPort);
  kt9m_test::ForkedHolder holder([this, &device] {
    close(master_);  // whoever holds the master side is the line's far end, not a user of the port
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B38400);
    return fd >= 0 && tcsetattr(fd, TCSANOW, &t) == 0 ? 1 : 0;
  });
  ASSERT_EQ(holder.report(), 1);
  const pid_t child = holder.pid();
  EXPECT_EQ(Start(), 0);
  termios seen{};
  EXPECT_EQ(tcgetattr(master_, &seen), 0);
  holder.End();
  EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B38400)) << "the holder's line was reset";
  ASSERT_FALSE(Popups().empty());
  EXPECT_EQ(Popups()[0].message, "Open COM port NG:-2\n-2: Can`t open Product COM7: held by another process (shell_tests, pid " +
                                     std::to_string(child) + ")");
  EXPECT_FALSE(rs232::IsOpen(kPort));
}

// Each file the configurator reads, replaced by a FIFO that nobody writes: a plain open would
// block the start forever with the port held. Each counts as missing, with its reason on screen.
TEST_F(Shell, AFifoInPlaceOfAnInputFileCountsAsMissing) {
  InstallStandIn(SCANNER_EXE, ".");
  struct Case {
    const char* file;
    bool panelShown;       // whether the start gets as far as the window
    int role;              // with a valid agents.lic beside the FIFO
    const char* reason;    // in the first popup; "" when the start says nothing
  } cases[] = {
      {"KT9M_COMs.dat", false, 0, "Open COM port NG:-1\n-1: Can`t find KT9M_COMs.dat: KT9M_COMs.dat: not a regular file (a FIFO)"},
      {"Com_Map.txt", false, 0, "Com_Map.txt: not a regular file (a FIFO), so its entries were not used"},
      {"Lang_type.txt", true, 1, ""},
      {"designer.lic", true, 1, ""},
      {"agents.lic", true, 0, ""},
      {"User.lic", true, 1, ""},
      {SETUP_INI_FILE, true, 0, "cannot open KT9M_Setup.ini: not a regular file (a FIFO)"},
      {"../ui/KT9M.uir", false, 0, "../ui/KT9M.uir: cannot open the panel file: not a regular file (a FIFO)"},
  };
  const std::string map = Read("Com_Map.txt");
  const std::string ini = Read(SETUP_INI_FILE);
  const std::string uir = Read(root_ / "ui" / "KT9M.uir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    driver_->clearPopups();
    Write("Com_Map.txt", map);
    Write(SETUP_INI_FILE, ini);
    Write(root_ / "ui" / "KT9M.uir", uir);
    Write("KT9M_COMs.dat", "7\t9600\t0\t8\t1\t1\n61\t05\n");
    // The settings file is only reported when a role key file needs it.
    Write("agents.lic", Codes(kAgent));
    fs::remove(c.file);
    ASSERT_EQ(mkfifo(c.file, 0644), 0);
    bool shown = false;
    int role = -1;
    Start([&](ui::HeadlessDriver& d) {
      shown = true;
      role = gvUser;
      d.close(gvPanel);
    });
    EXPECT_EQ(shown, c.panelShown);
    if (c.panelShown) {
      EXPECT_EQ(role, c.role);
    }
    if (*c.reason == '\0') {
      EXPECT_TRUE(Popups().empty()) << Popups()[0].message;
    } else {
      ASSERT_FALSE(Popups().empty());
      EXPECT_NE(Popups()[0].message.find(c.reason), std::string::npos) << Popups()[0].message;
    }
    EXPECT_FALSE(rs232::IsOpen(kPort)) << "the port is released whatever happened";
    fs::remove(c.file);
    fs::remove("agents.lic");
  }
}

// A panel file without a control the program addresses is refused at load, naming it, instead
// of a window whose settings silently go nowhere.
TEST_F(Shell, APanelFileWithoutAnAddressedControlIsRefused) {
  const nlohmann::json shipped = nlohmann::json::parse(Read(root_ / "ui" / "KT9M.uir"));
  // The list of controls of a main-panel tab page.
  const auto page = [](nlohmann::json& j, int index) -> nlohmann::json& {
    for (auto& tab : j["panels"][0]["controls"])
      if (tab["id"] == kTab) return tab["pages"][index]["controls"];
    throw std::runtime_error("no tab control");
  };
  using kt9m_test::EraseById;
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> cut;
    const char* named;
  } cases[] = {
      {"input type ring of channel 1 on page 1", [&](nlohmann::json& j) { EraseById(page(j, 1), 40); },
       "logical control 56 (ID 40) is missing from the panel file"},
      {"menu item English", [](nlohmann::json& j) { kt9m_test::EraseMenuItem(j, MENU_ENGLISH); },
       "logical control 126 (ID 13) is missing from the panel file"},
      {"calibration status text", [&](nlohmann::json& j) { EraseById(page(j, 3), 8); },
       "calibration page control 8 is missing from the panel file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->clearPopups();
    nlohmann::json cut = shipped;
    c.cut(cut);
    ASSERT_NE(cut, shipped) << "the case removed nothing";
    Write(root_ / "ui" / "KT9M.uir", cut.dump());
    EXPECT_EQ(Start(), 1);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].message,
              std::string("The main panel cannot be loaded, so KT9M ends.\n../ui/KT9M.uir: ") + c.named);
    EXPECT_TRUE(ui::PanelHandles().empty());
    EXPECT_FALSE(rs232::IsOpen(kPort));
  }
}

// A site's settings file from before the slow derivation keeps granting its roles; the start
// says once that the line should be renewed.
TEST_F(Shell, AnOldDigestLineStillGrantsItsRoleAndAsksToBeRenewed) {
  {
    std::ofstream ini(SETUP_INI_FILE);
    ini << "[roles]\ndesigner = " << Setup_role_digest_of("0123", kDesigner) << "\n"
        << "agent = " << Setup_role_digest_of("4567", kAgent) << "\n";
  }
  Write("designer.lic", Codes(kDesigner));
  int role = -1;
  Start([&](ui::HeadlessDriver& d) {
    role = gvUser;
    d.close(gvPanel);
  });
  EXPECT_EQ(role, 2);
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0].message,
            "The [roles] line of designer in KT9M_Setup.ini uses the old fast digest, which is quick to guess.\n"
            "Renew it: run KT9M_RoleKey with the role and its eight codes and put the printed line in its place.");
}
