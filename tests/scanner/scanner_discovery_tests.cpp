// The scanner's port discovery: the port designation, the five files and the port list, with
// test-opens on real pseudo-terminals reached through Com_Map.txt.
#include <termios.h>

#include <climits>
#include <map>

#include "model.h"
#include "scanner_fixture.h"

namespace kt9m_scan_test {
namespace {

TEST(FindCOMx, PortDesignationsAndHostileLines) {
  struct Case {
    std::string line;
    int port;
  };
  const Case cases[] = {
      {"Prolific serial adapter (COM5)", 5},
      {"Built-in serial port (COM1)", 1},
      {"Printer port (LPT1)", 0},
      {"Some adapter (COM300)", 0},
      {"Remote (R) Management Serial Port (COM3)", 3},
      {"Edge (COM0)", 0},
      {"Edge (COM257)", 0},
      {"Edge (COM256)", 256},
      {"No closing parenthesis (COM5", 0},
      {"No digits (COM)", 0},
      {"Overflowing (COM" + std::to_string(INT_MAX) + "1)", 0},
      {"Overflowing (COM99999999999999999999999999999999999995)", 0},
      {"(COM" + std::string(300, '0') + "7)", 7},
      {std::string(300, 'x') + " (COM12)", 12},
      {"", 0},
      {"Letters spread (xCyyOzzM 4 2)", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(find_COMx(c.line.c_str()), c.port);
  }
  EXPECT_EQ(find_COMx(nullptr), 0);
  EXPECT_EQ(find_COMx_Prolific("x Prolific y"), 1);
  EXPECT_EQ(find_COMx_Prolific("x prolific y"), 0);
}

// COM1 an on-board UART, COM5 and COM7 Prolific adapters (the second a clone without strings),
// each a real pseudo-terminal behind a fixture device node.
class PortList : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    Register_Scan_Callbacks();
    ASSERT_GT(Load_Commu_Panel(), 0) << GetUILastErrorText();
    tree().SerialTty("ttyS0", 4);
    tree().Usb("1-1", "067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller");
    tree().UsbSerialTty("ttyUSB0", "1-1");
    tree().Usb("1-2", "067b", "23c3");
    tree().UsbSerialTty("ttyUSB1", "1-2");
    for (const char* tty : {"ttyS0", "ttyUSB0", "ttyUSB1"}) {
      pts_[tty] = Pty();
      tree().Node(tty, pts_[tty]);
    }
    Write("Com_Map.txt", "COM1 " + tree().DevPath("ttyS0") + "\nCOM5 " + tree().DevPath("ttyUSB0") + "\nCOM7 " +
                             tree().DevPath("ttyUSB1") + "\n");
  }
  void Discover() {
    Get_Windows_Device_info(ALL_DEV_FILE);
    ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);
  }
  std::vector<int> Ports() {
    std::vector<int> ports;
    for (const auto& item : List()) ports.push_back(item.second);
    return ports;
  }
  std::map<std::string, std::string> pts_;
};

TEST_F(PortList, ProlificPortsComeFirstAndTheLastUsableProlificPortIsChosen) {
  Discover();
  EXPECT_EQ(Ports(), (std::vector<int>{5, 7, 1}));
  EXPECT_EQ(Val(COMMU_COM), 7);
  EXPECT_EQ(Read(COM_NUM_FILE), "5\n7\nCOM1\n");
  const std::string uart = "Communications Port [" + tree().DevPath("ttyS0") + "] (COM1)\n";
  const std::string usb0 = "Prolific Technology Inc. USB-Serial Controller [" + tree().DevPath("ttyUSB0") + "] (COM5)\n";
  const std::string usb1 = "Prolific PL2303GT USB-Serial Controller [" + tree().DevPath("ttyUSB1") + "] (COM7)\n";
  EXPECT_EQ(Read(ALL_COM_FILE), uart + usb0 + usb1);
  EXPECT_EQ(Read(PROLIFIC_COM_FILE), usb0 + usb1);
  EXPECT_EQ(Read(NOT_PROLIFIC_COM_FILE), uart);
  EXPECT_EQ(List()[0].first + "\n", usb0);
  EXPECT_TRUE(driver().popups().empty());
  for (int port : {1, 5, 7}) EXPECT_FALSE(rs232::IsOpen(port)) << "every test-open is closed again";
}

// An FTDI-style adapter holding replies for 16 ms gets a mark after its line's text and the
// advice in the list's tooltip; its files and every other line stay as they were.
TEST_F(PortList, ASlowAdapterIsMarkedAndItsRemedyIsInTheTooltip) {
  const auto tip = [] {
    const ui::Panel* p = ui::FindPanel(gvCommu);
    const ui::Control* c = p ? p->find(COMMU_LIST) : nullptr;
    return c ? c->tooltip : std::string("<no control>");
  };
  // The doctor reads the timer of the terminal the port's path resolves to: here the pseudo-terminal.
  const std::string tty = fs::path(pts_["ttyUSB0"]).filename().string();
  tree().LatencyTimer(tty, "16\n");
  Discover();
  const std::string usb0 = "Prolific Technology Inc. USB-Serial Controller [" + tree().DevPath("ttyUSB0") + "] (COM5)";
  ASSERT_EQ(List().size(), 3u);
  EXPECT_EQ(List()[0].first, usb0 + " (!)");
  EXPECT_EQ(List()[0].second, 5);
  EXPECT_EQ(List()[1].first.find("(!)"), std::string::npos) << List()[1].first;
  EXPECT_EQ(List()[2].first.find("(!)"), std::string::npos) << List()[2].first;
  EXPECT_NE(Read(PROLIFIC_COM_FILE).find(usb0 + "\n"), std::string::npos) << "the files keep the documented line";
  EXPECT_EQ(Val(COMMU_COM), 7);
  const std::string advice = tip();
  EXPECT_EQ(advice.rfind("COM5 (!): ", 0), 0u) << advice;
  EXPECT_NE(advice.find("each reply may wait up to 16 ms"), std::string::npos) << advice;
  EXPECT_NE(advice.find("ATTR{latency_timer}=\"1\""), std::string::npos) << advice;

  // Set to 1 ms, the next refresh takes the mark and the tooltip away.
  tree().LatencyTimer(tty, "1\n");
  Discover();
  ASSERT_EQ(List().size(), 3u);
  EXPECT_EQ(List()[0].first, usb0);
  EXPECT_EQ(tip(), "");
}

TEST_F(PortList, PortsHeldByAnotherProgramAreLeftOutAndNamedOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> held;
    std::vector<int> ports;
    int chosen;
    const char* numbers;
  };
  const Case cases[] = {
      {"one Prolific port held", {"ttyUSB1"}, {5, 1}, 5, "5\nCOM1\n"},
      {"every Prolific port held", {"ttyUSB0", "ttyUSB1"}, {1}, 1, "COM1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver().clearPopups();
    std::vector<std::unique_ptr<Holder>> holders;
    for (const std::string& tty : c.held) holders.push_back(std::make_unique<Holder>(pts_[tty], bin()));
    Discover();
    EXPECT_EQ(Ports(), c.ports);
    EXPECT_EQ(Val(COMMU_COM), c.chosen);
    EXPECT_EQ(Read(COM_NUM_FILE), c.numbers);
    ASSERT_EQ(driver().popups().size(), 1u) << "one popup for all the ports left out";
    const std::string message = driver().popups()[0].message;
    for (std::size_t i = 0; i < c.held.size(); i++) {
      const std::string port = c.held[i] == "ttyUSB0" ? "COM5" : "COM7";
      EXPECT_NE(message.find(port + " [" + tree().DevPath(c.held[i]) + "]: held by another process (python3, pid " +
                             std::to_string(holders[i]->pid()) + ") - close that program"),
                std::string::npos)
          << message;
    }
  }
}

// A popup on every refresh would be clicked away unread: each port is named once per run for
// each reason, a new reason (another program holding it) again, and a new run names it afresh.
TEST_F(PortList, AHeldPortIsNamedOncePerRunAndReason) {
  const auto named = [&](std::size_t popup, const char* port) {
    return driver().popups().size() > popup && driver().popups()[popup].message.find(port) != std::string::npos;
  };
  Holder first(pts_["ttyUSB1"], bin());
  Discover();
  ASSERT_EQ(driver().popups().size(), 1u);
  EXPECT_TRUE(named(0, "COM7 ["));
  Discover();
  driver().press(gvCommu, COMMU_REFRESH);
  EXPECT_EQ(driver().popups().size(), 1u) << driver().popups().back().message;
  EXPECT_EQ(Ports(), (std::vector<int>{5, 1})) << "the port stays out of the list all the same";

  Holder second(pts_["ttyUSB0"], bin());
  driver().press(gvCommu, COMMU_REFRESH);
  ASSERT_EQ(driver().popups().size(), 2u);
  EXPECT_TRUE(named(1, "COM5 ["));
  EXPECT_FALSE(named(1, "COM7 [")) << driver().popups()[1].message;

  // The scanner started again says it all once more.
  DiscardPanel(gvCommu);
  ui::ResetRuntime();
  driver().clearPopups();
  Start([](ui::HeadlessDriver& d) { d.close(gvCommu); });
  ASSERT_FALSE(driver().popups().empty());
  EXPECT_TRUE(named(0, "COM5 [") && named(0, "COM7 [")) << driver().popups()[0].message;
}

// A port held by a service is left out as any held port, and the link doctor gives the service's
// own remedy: in the popup in place of closing a program, and in the list's tooltip for as long as
// the port stays held. Another program is named with its pid. The port is back once it lets go.
TEST_F(PortList, AHeldPortsPopupAndTooltipCarryTheRemedyForItsHolder) {
  const auto tip = [] {
    const ui::Panel* p = ui::FindPanel(gvCommu);
    const ui::Control* c = p ? p->find(COMMU_LIST) : nullptr;
    return c ? c->tooltip : std::string("<no control>");
  };
  // The doctor reads the adapter's IDs above the terminal the port's path resolves to.
  tree().UsbSerialTty(fs::path(pts_["ttyUSB1"]).filename().string(), "1-2");
  const std::string rule = "ATTRS{idVendor}==\"067b\", ATTRS{idProduct}==\"23c3\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  struct Case {
    const char* name;
    bool lock;
    int lang;
    std::string popup;  // what follows the reason in the popup
    std::string tip;    // how the tooltip's line begins, "<pid>" for the holder's pid
  };
  const Case cases[] = {
      {"ModemManager", false, 0,
       " - ModemManager probes this port as a modem: stop it (sudo systemctl stop ModemManager) or tell it to leave "
       "the adapter alone with the udev rule " + rule,
       "COM7 (not listed): ModemManager probes this port as a modem: stop it"},
      {"ModemManager", true, 1, " - ModemManager 把此連接埠當作數據機探測: 停止它 (sudo systemctl stop ModemManager)",
       "COM7 (未列出): ModemManager 把此連接埠當作數據機探測"},
      {"brltty", false, 0,
       " - brltty (braille display driver) claims this USB serial adapter: remove it (sudo apt remove brltty)",
       "COM7 (not listed): brltty (braille display driver) claims this USB serial adapter"},
      {"python3", false, 0, " - close that program, then press \"Scan Com Port\"",
       "COM7 (not listed): held by python3 (pid <pid>): close that program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.lock ? " with a lock" : "") + (c.lang ? ", Chinese" : ""));
    driver().clearPopups();
    gvLang = c.lang;
    const Holder holder(pts_["ttyUSB1"], bin(), c.lock, c.name);
    const std::string pid = std::to_string(holder.pid());
    Discover();
    EXPECT_EQ(Ports(), (std::vector<int>{5, 1}));
    ASSERT_EQ(driver().popups().size(), 1u);
    const std::string message = driver().popups()[0].message;
    const std::string reason = "COM7 [" + tree().DevPath("ttyUSB1") + "]: held by another process (" + c.name + ", pid " + pid + ")";
    EXPECT_NE(message.find(reason + c.popup), std::string::npos) << message;
    EXPECT_NE(message.find("then press \"Scan Com Port\""), std::string::npos) << message;
    std::string line = c.tip;
    if (const std::size_t at = line.find("<pid>"); at != std::string::npos) line.replace(at, 5, pid);
    EXPECT_EQ(tip().rfind(line, 0), 0u) << tip();
    EXPECT_EQ(tip().find('\n'), std::string::npos) << "one line for the one held port: " << tip();
    EXPECT_EQ(List()[0].first.find("(!)"), std::string::npos) << "the listed ports have nothing to be told";
  }
  gvLang = 0;
  Discover();
  EXPECT_EQ(Ports(), (std::vector<int>{5, 7, 1}));
  EXPECT_EQ(tip(), "");
}

// A program holding a port without a lock is seen too: the port is left out and named, and the
// test-open does not touch its line (no reset to 9600 8N1).
TEST_F(PortList, APortHeldWithoutALockIsLeftOutNamedAndItsLineLeftAlone) {
  Holder holder(pts_["ttyUSB1"], bin(), false);
  Discover();
  EXPECT_EQ(Ports(), (std::vector<int>{5, 1}));
  EXPECT_EQ(Val(COMMU_COM), 5);
  ASSERT_EQ(driver().popups().size(), 1u);
  const std::string message = driver().popups()[0].message;
  EXPECT_NE(message.find("COM7 [" + tree().DevPath("ttyUSB1") + "]: held by another process (python3, pid " +
                         std::to_string(holder.pid()) + ") - close that program"),
            std::string::npos)
      << message;
  const int look = open(pts_["ttyUSB1"].c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(look, 0);
  termios line{};
  EXPECT_EQ(tcgetattr(look, &line), 0);
  close(look);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600)) << "the holder's line was reset";
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
}

// Listing the ports opens each one only to see whether it opens: a terminal another program set
// up (a console in cooked mode, a modem line at its own speed) keeps its settings.
TEST_F(PortList, ListingLeavesEachTerminalsLineSettingsAsTheyWere) {
  struct Setting {
    const char* what;
    speed_t speed;
    tcflag_t lflag;
    tcflag_t cflag;
  };
  const Setting settings[] = {
      {"cooked at 4800 with echo", B4800, ICANON | ECHO | ECHOE | ISIG, CS7 | CREAD | CSTOPB},
      {"raw at 19200", B19200, 0, CS8 | CREAD},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    std::map<std::string, termios> before;
    std::vector<int> held;
    for (const auto& [tty, pts] : pts_) {
      const int fd = open(pts.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << pts;
      held.push_back(fd);
      termios line{};
      ASSERT_EQ(tcgetattr(fd, &line), 0);
      line.c_lflag = setting.lflag;
      line.c_cflag = setting.cflag;
      line.c_iflag = ICRNL | IXON;
      line.c_oflag = OPOST | ONLCR;
      cfsetispeed(&line, setting.speed);
      cfsetospeed(&line, setting.speed);
      ASSERT_EQ(tcsetattr(fd, TCSANOW, &line), 0);
      ASSERT_EQ(tcgetattr(fd, &before[tty]), 0);
    }
    Discover();
    ASSERT_EQ(Ports(), (std::vector<int>{5, 7, 1})) << "every port was test-opened and listed";
    for (size_t i = 0; i < held.size(); i++) {
      const std::string& tty = std::next(pts_.begin(), static_cast<long>(i))->first;
      SCOPED_TRACE(tty);
      termios after{};
      ASSERT_EQ(tcgetattr(held[i], &after), 0);
      EXPECT_EQ(cfgetospeed(&after), setting.speed);
      EXPECT_EQ(cfgetispeed(&after), setting.speed);
      EXPECT_EQ(after.c_lflag, before[tty].c_lflag);
      EXPECT_EQ(after.c_iflag, before[tty].c_iflag);
      EXPECT_EQ(after.c_oflag, before[tty].c_oflag);
      EXPECT_EQ(after.c_cflag, before[tty].c_cflag);
      close(held[i]);
    }
    // What the listing put back does not stand in the way of the scanner's own opening.
    for (int port : {1, 5, 7}) {
      EXPECT_EQ(OpenComConfig(port, "", 19200, PARITY_ODD, 8, 2, 0, 0), 0) << "COM" << port << ": " << GetComErrorText(port);
      CloseCom(port);
    }
  }
}

TEST_F(PortList, OnlyOtherPortsListInDeviceOrderAndTheLastIsChosen) {
  Write("Com_Map.txt", "COM2 " + Pty() + "\nCOM1 " + tree().DevPath("ttyS0") + "\n");
  fs::remove_all(session().folder() / "fixture" / "sys" / "class" / "tty" / "ttyUSB0");
  fs::remove_all(session().folder() / "fixture" / "sys" / "class" / "tty" / "ttyUSB1");
  Discover();
  EXPECT_EQ(Ports(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Val(COMMU_COM), 2);
  EXPECT_EQ(Read(COM_NUM_FILE), "COM1\nCOM2\n");
  EXPECT_EQ(Read(PROLIFIC_COM_FILE), "");
}

TEST_F(PortList, NoUsablePortGivesAnEmptyListAndAClickSaysSo) {
  Write("Com_Map.txt", "");
  fs::remove_all(session().folder() / "fixture" / "sys");
  Discover();
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(Val(COMMU_COM), 0);
  driver().clickUp(gvCommu, COMMU_LIST);
  ASSERT_EQ(driver().popups().size(), 1u);
  EXPECT_EQ(driver().popups()[0].title, "");
  EXPECT_EQ(driver().popups()[0].message, "no COM port available");
  EXPECT_FALSE(fs::exists(COM_STAT_FILE)) << "nothing more happens";
}

TEST_F(PortList, TheRefreshTwiceGivesTheSameFilesAndList) {
  const char* files[] = {ALL_DEV_FILE, ALL_COM_FILE, PROLIFIC_COM_FILE, NOT_PROLIFIC_COM_FILE, COM_NUM_FILE};
  driver().press(gvCommu, COMMU_REFRESH);
  std::vector<std::string> first;
  for (const char* f : files) first.push_back(Read(f));
  const auto list = List();
  driver().press(gvCommu, COMMU_REFRESH);
  for (std::size_t i = 0; i < first.size(); i++) EXPECT_EQ(Read(files[i]), first[i]) << files[i];
  EXPECT_EQ(List(), list);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(PortList, LongAndUnterminatedLinesOfTheFilesAreReadSafely) {
  // A hand-edited device list: an overlong line, and a last line without its line feed.
  Write(ALL_DEV_FILE, std::string(400, 'x') + " (COM5)\n" + "Prolific adapter (COM7)\n" + "Last line (COM1)");
  ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);
  EXPECT_EQ(Read(ALL_COM_FILE), "Prolific adapter (COM7)\n") << "the cut line lost its designation; the last is no line";
  EXPECT_EQ(Ports(), (std::vector<int>{7}));
}

}  // namespace
}  // namespace kt9m_scan_test
