// The scanner's manual connection against the simulator on a real pseudo-terminal: the saved port
// settings, START's identification and hand-over, the port list click, language, reasons.
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "handover.h"
#include "modbus_link.h"
#include "ordinary_user.h"
#include "panel_file_cut.h"
#include "scanner_fixture.h"
#include "stop_signals.h"

namespace kt9m_scan_test {
namespace {

// A KT9M with firmware 0x12 at device ID 3, 19200 bit/s, odd parity, as COM5.
class Connect : public ScannerTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.port = 5;
    o.config.firmware = 0x12;
    o.config.link = {3, 1, 2};
    return o;
  }
  void SetUp() override {
    ScannerTest::SetUp();
    Write(COM_STAT_FILE, "5\n1\n1\n8\n1\n");
  }
  // Requests of a function code the simulator received, as (device ID, address).
  std::vector<std::pair<int, int>> Requests(uint8_t function) {
    std::vector<std::pair<int, int>> seen;
    for (const auto& e : log().Matching(function)) seen.emplace_back(e.request->id, e.request->address);
    return seen;
  }
  // After a failed identification nothing is written, nothing is started and the port stays open.
  void ExpectNothingHandedOver() {
    EXPECT_EQ(StatusColor(), UI_RED);
    EXPECT_FALSE(fs::exists("KT9M_COMs.dat"));
    EXPECT_FALSE(fs::exists(MCODE_INFO_FILE));
    EXPECT_FALSE(fs::exists("KT9M.ran"));
    EXPECT_TRUE(rs232::IsOpen(5));
  }
  static void Identify(ui::HeadlessDriver& d) {
    d.typeNumber(gvCommu, COMMU_ID, 3);
    d.press(gvCommu, COMMU_START);
  }
};

TEST(ComStatFile, ReadingTheSavedSettings) {
  kt9m_test::SessionOptions o;
  o.port = 3;
  kt9m_test::SimSession session(o);
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file
    int result;
    int frame;
    bool fifo = false;  // a FIFO nobody writes in place of the file
  };
  const Case cases[] = {
      {"even parity at 19200", "3\n1\n2\n8\n1\n", 1, 3},
      {"two stop bits", "3\n0\n0\n8\n2\n", 1, 1},
      {"odd parity", "3\n4\n1\n8\n1\n", 1, 2},
      {"parity 1 with 2 stop bits", "3\n1\n1\n8\n2\n", -3, -1},
      {"7 data bits", "3\n1\n0\n7\n1\n", -3, -1},
      {"baud-rate index 5", "3\n5\n0\n8\n1\n", -3, -1},
      {"baud-rate index -1", "3\n-1\n0\n8\n1\n", -3, -1},
      {"short file", "3\n1\n", -3, -1},
      {"not numbers", "COM3\n", -3, -1},
      {"a port without a device", "9\n0\n0\n8\n1\n", -2, -1},
      {"no file", nullptr, -1, -1},
      {"a port number beyond the int range, which would wrap to 3", "4294967299\n1\n1\n8\n1\n", -3, -1},
      {"a baud-rate index beyond the int range", "3\n4294967296\n1\n8\n1\n", -3, -1},
      {"a FIFO", nullptr, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(COM_STAT_FILE);
    if (c.file != nullptr) Write(COM_STAT_FILE, c.file);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(COM_STAT_FILE, 0644), 0);
    }
    EXPECT_EQ(Get_Used_ComStat(), c.result);
    if (c.result == 1) {
      EXPECT_EQ(gvComstat[2], c.frame);
    }
    EXPECT_FALSE(rs232::IsOpen(3)) << "the test-open is closed again";
  }
}

class ReopenAtStart : public ScannerTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.port = 3;
    return o;
  }
};

TEST_F(ReopenAtStart, TheSavedPortOpensWithItsSettings) {
  Write(COM_STAT_FILE, "3\n1\n2\n8\n1\n");
  sim::LineSettings line;
  Start([&](ui::HeadlessDriver&) { line = session().simulator().CurrentLine(); });
  EXPECT_EQ(Status(), "Open COM3 OK");
  EXPECT_EQ(StatusColor(), UI_GREEN);
  EXPECT_EQ(Val(COMMU_COM), 3);
  EXPECT_EQ(Val(COMMU_BAUD), 1);
  EXPECT_EQ(Val(COMMU_RTU), 3);
  EXPECT_EQ(line.baud, 19200);
  EXPECT_EQ(gvCOM, 3);
  EXPECT_TRUE(rs232::IsOpen(3));
  EXPECT_EQ(Read(COM_STAT_FILE), "3\n1\n2\n8\n1\n");
}

TEST_F(ReopenAtStart, AnUnusableFileFallsBackToTheUsbSerialPort) {
  // The simulator's terminal as a Prolific adapter: the fallback's choice.
  tree().Usb("1-1", "067b", "2303");
  tree().UsbSerialTty("ttyUSB0", "1-1");
  tree().Node("ttyUSB0", session().device());
  Write("Com_Map.txt", "COM3 " + tree().DevPath("ttyUSB0") + "\n");
  for (const char* file : {"3\n1\n1\n8\n2\n", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(file ? "parity 1 with 2 stop bits" : "no file");
    ui::ResetRuntime();
    fs::remove(COM_STAT_FILE);
    if (file) Write(COM_STAT_FILE, file);
    Start();
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(Status(), "Open COM3 OK");
    EXPECT_EQ(Val(COMMU_BAUD), 0);
    EXPECT_EQ(Read(COM_STAT_FILE), "3\n0\n0\n8\n1\n") << "the choice is saved";
    CloseCom(3);
  }
}

// "Scan Com Port" lists a port that appeared after the start, which found none to open: START
// opens the port the controls now name before it asks, as a click in the list would.
TEST_F(ReopenAtStart, AfterARefreshWithNoPortOpenStartOpensThePortTheControlsName) {
  InstallStandIn("KT9M");
  const std::string map = Read("Com_Map.txt");
  Write("Com_Map.txt", "");
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(Status(), "Open COM0 NG: no usable port: pick one in the list");
    Write("Com_Map.txt", map);
    d.press(gvCommu, COMMU_REFRESH);
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(Val(COMMU_COM), 3);
    EXPECT_FALSE(rs232::IsOpen(3));
    d.press(gvCommu, COMMU_START);
  });
  EXPECT_TRUE(driver().quitRequested()) << Status();
  const auto& s = Statuses();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[s.size() - 4], "Open COM3 OK");
  EXPECT_EQ(s[s.size() - 3].rfind("Read OK 0x61", 0), 0u) << s[s.size() - 3];
  EXPECT_EQ(Read(COM_STAT_FILE), "3\n0\n0\n8\n1\n") << "saved as a choice in the list is";
  EXPECT_EQ(Read("KT9M_COMs.dat").rfind("3\t9600\t0\t8\t1\t1\n", 0), 0u);
}

TEST_F(Connect, StartIdentifiesWritesTheLinkFileAndHandsOver) {
  InstallStandIn("KT9M");
  Start(Identify);
  EXPECT_TRUE(driver().quitRequested()) << "the scanner ends";
  EXPECT_TRUE(ui::PanelHandles().empty());
  const std::vector<std::string> tail(Statuses().end() - 4, Statuses().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Open COM5 OK", "Read OK 0x6112", "Close COM PORT", "launch KT9M OK"}));
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
  EXPECT_EQ(Read(MCODE_INFO_FILE), "Mcode address:0x1F00\nMcode:0x6112\nKT9M HW Code:0x61\nKT9M FW Version:0x12\n");
  EXPECT_FALSE(rs232::IsOpen(5)) << "the configurator must be able to open the port";
  EXPECT_TRUE(WaitForFile("KT9M.ran"));
  EXPECT_EQ(Requests(3), (std::vector<std::pair<int, int>>{{3, 0x1F00}}));
}

// The configurator is started from the scanner's own folder (where the build put a stand-in beside
// this test): a program of its name in the working folder, which the user owns, never runs.
TEST_F(Connect, TheHandOverStartsTheConfiguratorFromTheProgramsOwnFolder) {
  Write("KT9M", "#!/bin/sh\ntouch decoy.ran\n");
  fs::permissions("KT9M", fs::perms::owner_all);
  Start([&](ui::HeadlessDriver& d) {
    ASSERT_EQ(Setup_ini_from_program_folder(), 1);
    Identify(d);
  });
  Setup_ini_from_working_folder();
  EXPECT_TRUE(driver().quitRequested()) << Status();
  EXPECT_TRUE(WaitForFile("KT9M.ran")) << "the configurator beside the scanner did not start";
  EXPECT_FALSE(fs::exists("decoy.ran"));
}

// The documented text first, then the reason the configurator gives for the same silence, in the
// language the user reads.
TEST_F(Connect, NoAnswerAtThatIdIsAReadErrorWithItsReason) {
  InstallStandIn("KT9M");
  const std::string line = "COM5 (" + session().device() + "), 19200 8O1";
  const struct {
    const char* lang;
    std::string status;
  } cases[] = {
      {"0", "Read Error: no reply from device 4 on " + line + ": check ID, baud rate, frame and wiring"},
      {"1", "Read Error: 裝置 4 無回應（" + line + "）：請檢查位址、鮑率、位元型態與接線"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    ui::ResetRuntime();
    Write("Lang_type.txt", c.lang);
    Start([&](ui::HeadlessDriver& d) {
      d.typeNumber(gvCommu, COMMU_ID, 4);
      d.press(gvCommu, COMMU_START);
    });
    EXPECT_FALSE(driver().quitRequested());
    EXPECT_EQ(Status(), c.status);
    ExpectNothingHandedOver();
    CloseCom(5);
  }
}

// A whole reply with a good CRC from another device, or for another function, identifies nothing.
TEST_F(Connect, AReplyFromAnotherDeviceIsAReadErrorWithItsReason) {
  InstallStandIn("KT9M");
  const struct {
    sim::Fault fault;
    const char* status;
  } cases[] = {
      {{sim::FaultKind::kReplyId, 5}, "Read Error: reply from device 5, asked device 3"},
      {{sim::FaultKind::kReplyFunction, 4}, "Read Error: reply with function code 4, asked function code 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sim::Describe(c.fault));
    ui::ResetRuntime();
    session().faults().OnAddress(c.fault, 0x1F00, 3, 1);
    Start(Identify);
    EXPECT_FALSE(driver().quitRequested());
    EXPECT_EQ(Status(), c.status);
    ExpectNothingHandedOver();
    CloseCom(5);
  }
}

// The configurator sends the user back here when the link it was handed fails: the controls then
// show that link, ID included, rather than older settings, and the port's reason when it does not
// open. Settings chosen here after the hand-over still win, as the saved port settings always did.
TEST_F(Connect, BackFromAFailedStartTheControlsShowTheLinkThatFailed) {
  struct Case {
    const char* what;
    const char* link;  // nullptr: no link settings file
    bool linkNewer;
    int com, baud, frame, id;
    std::string status;
  };
  const Case cases[] = {
      {"a link handed over since", "5\t38400\t2\t8\t1\t7\n61\t12\n", true, 5, 2, 3, 7, "Open COM5 OK"},
      {"settings chosen after the hand-over", "5\t38400\t2\t8\t1\t7\n61\t12\n", false, 5, 1, 2, 7, "Open COM5 OK"},
      {"a link whose port does not open", "9\t9600\t0\t8\t2\t2\n", true, 9, 0, 1, 2, "Open COM9 NG: no such device"},
      {"no link settings file", nullptr, true, 5, 1, 2, 1, "Open COM5 OK"},
      {"a link at a baud rate of no ring", "5\t1234\t0\t8\t1\t7\n", true, 5, 1, 2, 1, "Open COM5 OK"},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ResetRuntime();
    fs::remove("KT9M_COMs.dat");
    Write(COM_STAT_FILE, "5\n1\n1\n8\n1\n");
    fs::last_write_time(COM_STAT_FILE, now - std::chrono::minutes(c.linkNewer ? 10 : 1));
    if (c.link != nullptr) {
      Write("KT9M_COMs.dat", c.link);
      fs::last_write_time("KT9M_COMs.dat", now - std::chrono::minutes(c.linkNewer ? 1 : 10));
    }
    const Shown shown = StartAndLook();
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.link, (std::vector<int>{c.com, c.baud, c.frame, c.id, c.id}));
    for (int p = 1; p <= 256; p++) {
      if (rs232::IsOpen(p)) CloseCom(p);
    }
  }
  // START then asks at the link that failed, and says why it failed.
  ui::ResetRuntime();
  Write("KT9M_COMs.dat", cases[0].link);
  Start([&](ui::HeadlessDriver& d) { d.press(gvCommu, COMMU_START); });
  EXPECT_EQ(Status().rfind("Read Error: no reply from device 7 on COM5 (", 0), 0u) << Status();
}

class OtherDevice : public Connect {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o = Connect::Options();
    o.config.hardware = 0x62;
    return o;
  }
};

TEST_F(OtherDevice, AnotherHardwareCodeIsAHardwareError) {
  InstallStandIn("KT9M");
  Start(Identify);
  EXPECT_FALSE(driver().quitRequested());
  EXPECT_EQ(Status(), "Read HW Error 0x62");
  ExpectNothingHandedOver();
}

TEST_F(Connect, AMissingConfiguratorLeavesTheLinkFileAndThePortClosed) {
  Start(Identify);
  EXPECT_FALSE(driver().quitRequested()) << "the user can press START again";
  EXPECT_EQ(Status().rfind("launch KT9M NG", 0), 0u) << Status();
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
  EXPECT_FALSE(rs232::IsOpen(5));
}

TEST_F(Connect, ALinkFileThatCannotBeWrittenStartsNoConfigurator) {
  InstallStandIn("KT9M");
  struct Case {
    const char* what;
    std::function<void()> make;
    bool (*still)(const fs::path&);
    const char* reason;  // in the status, after the documented start
  } cases[] = {
      // A folder stands in for a file the user may not write.
      {"a folder", [] { fs::create_directory("KT9M_COMs.dat"); }, [](const fs::path& p) { return fs::is_directory(p); },
       ": KT9M_COMs.dat: not a regular file (a folder); move it aside, then press START"},
      // A FIFO nobody reads would hold the hand-over forever.
      {"a FIFO", [] { ASSERT_EQ(mkfifo("KT9M_COMs.dat", 0644), 0); }, [](const fs::path& p) { return fs::is_fifo(p); },
       ": KT9M_COMs.dat: not a regular file (a FIFO); move it aside, then press START"},
      // A link would send the settings over the file it names; the link itself goes, as an old
      // settings file does, so the configurator cannot start on what it points at.
      {"a link to the user's file",
       [] {
         std::ofstream("../mine.txt") << "mine\n";
         fs::create_symlink("../mine.txt", "KT9M_COMs.dat");
       },
       [](const fs::path& p) { return !fs::exists(fs::symlink_status(p)) && Read("../mine.txt") == "mine\n"; },
       ": KT9M_COMs.dat: is a symbolic link: refused to write through it; the link was removed, press START again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ResetRuntime();
    fs::remove_all("KT9M_COMs.dat");
    c.make();
    Start(Identify);
    EXPECT_FALSE(driver().quitRequested());
    EXPECT_EQ(Status(), std::string("KT9M_COMs.dat cannot be written") + c.reason);
    EXPECT_EQ(StatusColor(), UI_RED);
    EXPECT_FALSE(fs::exists("KT9M.ran"));
    EXPECT_TRUE(c.still("KT9M_COMs.dat")) << "left as the user made it";
    CloseCom(5);
  }
}

// A USB adapter handed over keeps its number under its stable name: the port's line in
// Com_Map.txt names the adapter's by-id link, every other byte as it was. A terminal without
// hardware behind it is not touched; a map that cannot be written stops nothing, and the user is
// told the line to add.
TEST_F(Connect, TheHandOverRecordsTheAdaptersStableNameInThePortMap) {
  InstallStandIn("KT9M");
  const std::string pts = session().device();
  tree().Usb("1-1", "0403", "6001", "FTDI", "FT232R USB UART");
  tree().Node("ttyUSB0", pts);
  tree().Node("serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB0");
  const std::string tty = tree().DevPath("ttyUSB0");
  const std::string link = tree().DevPath("serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
  const std::string head = "# bench 3\r\nCOM9 /dev/ttyS7\n\n";
  const std::string tail = "  # the simulator's, when it runs\nCOM200 /dev/pts/999\n";
  const std::string before = head + "COM5 " + tty + "\n" + tail;
  struct Case {
    const char* what;
    bool usb;       // sysfs shows the terminal as a USB adapter's
    bool readOnly;  // the map is read-only
    const char* lang;
    std::string after;
    std::string popup;  // empty: none
  };
  const Case cases[] = {
      {"a terminal without hardware", false, false, "0", before, ""},
      {"a USB adapter", true, false, "0", head + "COM5 " + link + "\n" + tail, ""},
      {"a USB adapter, the map read-only", true, true, "0", before,
       "Com_Map.txt: read-only, left as it is: the adapter's stable name was not recorded. To keep COM5 on this "
       "adapter when a re-plug renames its terminal, put the line \"COM5 " + link + "\" in Com_Map.txt, in place of any "
       "COM5 line"},
      {"the same in Chinese", true, true, "1", before,
       "Com_Map.txt: read-only, left as it is: 未記錄轉接器的固定名稱。若要在重新插拔改變終端名稱後 COM5 "
       "仍指向此轉接器, 請在 Com_Map.txt 寫入 \"COM5 " + link + "\", 取代原有的 COM5 行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ResetRuntime();
    driver().clearPopups();
    fs::remove("KT9M.ran");
    fs::remove("Com_Map.txt");
    Write("Com_Map.txt", before);
    Write("Lang_type.txt", c.lang);
    if (c.readOnly) fs::permissions("Com_Map.txt", fs::perms::owner_read | fs::perms::group_read);
    const std::string ptsName = fs::path(pts).filename().string();
    if (c.usb && !fs::exists(session().folder() / "fixture" / "sys" / "class" / "tty" / ptsName)) {
      tree().UsbSerialTty(ptsName, "1-1");
    }
    Start(Identify);
    EXPECT_TRUE(driver().quitRequested()) << Status();
    EXPECT_EQ(Statuses().back(), "launch KT9M OK");
    EXPECT_TRUE(WaitForFile("KT9M.ran"));
    EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
    EXPECT_EQ(Read("Com_Map.txt"), c.after);
    if (c.popup.empty()) {
      EXPECT_TRUE(driver().popups().empty()) << driver().popups()[0].message;
    } else {
      ASSERT_EQ(driver().popups().size(), 1u);
      EXPECT_EQ(driver().popups()[0].message, c.popup);
    }
    // The number reaches the instrument by the map as it now stands.
    EXPECT_EQ(OpenCom(5, "COM5"), 0) << GetComErrorText(5);
    EXPECT_EQ(fs::canonical(rs232::DevicePathForPort(5)), fs::canonical(pts));
    CloseCom(5);
  }
}

TEST_F(Connect, UsersAndAgentsIdentifyWhateverTheScanTypeFileSays) {
  InstallStandIn("KT9M");
  WriteSetup();
  Write(SCAN_TYPE_FILE, "1");
  for (int role : {0, 1}) {
    SCOPED_TRACE(role);
    ui::ResetRuntime();
    fs::remove("agents.lic");
    if (role == 1) BecomeAgent();
    log().Clear();
    Start(Identify);
    EXPECT_EQ(gvUser, role);
    EXPECT_TRUE(driver().quitRequested());
    EXPECT_TRUE(log().Matching(5).empty()) << "no search command";
    EXPECT_EQ(Requests(3), (std::vector<std::pair<int, int>>{{3, 0x1F00}}));
    driver().quit(0);
    fs::remove("KT9M_COMs.dat");
    driver().script([](ui::HeadlessDriver&) {});
  }
}

TEST_F(Connect, ADesignerStartsOnTheSavedScanTypePageAndTheTabClickIsSaved) {
  WriteSetup();
  BecomeDesigner();
  Write(SCAN_TYPE_FILE, "1");
  int page = -1;
  Start([&](ui::HeadlessDriver& d) {
    page = Attr(COMMU_SCAN_TYPE, ATTR_ACTIVE_TAB_PAGE);
    d.selectTab(gvCommu, COMMU_SCAN_TYPE, 0);
  });
  EXPECT_EQ(gvUser, 2);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(Read(SCAN_TYPE_FILE), "0");
}

TEST_F(Connect, AClickInThePortListOpensThatPortAndIdentifiesAtOnce) {
  InstallStandIn("KT9M");
  fs::remove(COM_STAT_FILE);
  // A second, silent port so that the click changes the port.
  AddMapLine(6, Pty());
  Start([&](ui::HeadlessDriver& d) {
    EXPECT_EQ(List().size(), 2u);
    d.typeNumber(gvCommu, COMMU_COM, 6);
    d.typeNumber(gvCommu, COMMU_ID, 3);
    d.selectIndex(gvCommu, COMMU_BAUD, 1);
    d.selectIndex(gvCommu, COMMU_RTU, 2);
    EXPECT_EQ(Status(), "Open COM6 OK");
    d.selectIndex(gvCommu, COMMU_LIST, 0);  // the simulator's port
  });
  EXPECT_TRUE(driver().quitRequested());
  EXPECT_EQ(Read(COM_STAT_FILE), "5\n1\n1\n8\n1\n");
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
  EXPECT_TRUE(WaitForFile("KT9M.ran"));
}

// A pseudo-terminal drops the parity bit: picking another frame format at the same baud rate
// reopens the simulator's port whatever the line held before, and START hands over at it.
TEST_F(Connect, EveryFrameFormatOpensAtTheSameBaudRateOverAPseudoTerminal) {
  InstallStandIn("KT9M");
  Start([&](ui::HeadlessDriver& d) {
    ASSERT_EQ(Status(), "Open COM5 OK");
    for (int frame : {3, 0, 3, 2, 2, 1, 2}) {
      SCOPED_TRACE(frame);
      d.selectIndex(gvCommu, COMMU_RTU, frame);
      EXPECT_EQ(Status(), "Open COM5 OK");
      EXPECT_TRUE(rs232::IsOpen(5));
    }
    Identify(d);
  });
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
}

// Ended by a stop signal (kill, Ctrl-C, the session's hang-up) while it holds its port, the
// scanner leaves its loop, closes the port and ends: the port is free for an ordinary user.
TEST_F(Connect, AStopSignalEndsTheLoopAndClosesThePort) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ui::ResetRuntime();
    ASSERT_GE(ui::CatchStopSignals(), 0);
    bool heldWhenSignalled = false;
    const int code = Start([&](ui::HeadlessDriver&) {
      heldWhenSignalled = rs232::IsOpen(5);
      raise(signal);
    });
    EXPECT_TRUE(heldWhenSignalled);
    EXPECT_EQ(code, 128 + signal);
    EXPECT_EQ(GetStopSignal(), signal);
    EXPECT_FALSE(rs232::IsOpen(5)) << "the port was left open";
    // A question after the stop is answered No at once; nobody is left to answer it.
    driver().answerQuestions(true);
    EXPECT_EQ(ConfirmPopup("KT9M_Scan", "Write?"), 0);
  }
  ui::ResetRuntime();
  EXPECT_EQ(GetStopSignal(), 0);
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  kt9m_test::GrantToOrdinaryUser(bin());
  kt9m_test::GrantToOrdinaryUser(bin() / "Com_Map.txt");
  kt9m_test::GrantToOrdinaryUser(session().device());
  const kt9m_test::OrdinaryRun next = kt9m_test::RunAsOrdinaryUser([](std::string& out) {
    const int status = OpenCom(5, "COM5");
    out = GetComErrorText(5);
    CloseCom(5);
    return status == 0 ? 0 : 1;
  });
  EXPECT_EQ(next.status, 0) << next.output;
}

TEST_F(Connect, ThePortsReasonFollowsTheDocumentedText) {
  Holder holder(session().device(), bin());
  Start([&](ui::HeadlessDriver& d) {
    // The saved port is held, so the start falls back to a port of the list, which has none.
    EXPECT_EQ(Status(), "Open COM0 NG: no usable port: pick one in the list");
    d.typeNumber(gvCommu, COMMU_COM, 5);
    EXPECT_EQ(Status(), "Open COM5 NG: held by another process (python3, pid " + std::to_string(holder.pid()) + ")");
    EXPECT_EQ(StatusColor(), UI_RED);
    EXPECT_FALSE(rs232::IsOpen(5));
    d.typeNumber(gvCommu, COMMU_COM, 9);
    EXPECT_EQ(Status(), "Open COM9 NG: no such device");
    // START tries the port the controls name once more, and says why it still does not open.
    d.press(gvCommu, COMMU_START);
    EXPECT_EQ(Status(), "Read Error: COM9 does not open: no such device");
  });
  ASSERT_FALSE(driver().popups().empty()) << "the discovery names the held port";
  EXPECT_NE(driver().popups()[0].message.find("COM5 [" + session().device() + "]: held by another process"), std::string::npos);
}

TEST_F(Connect, LanguageComesFromTheSharedFileAndAPickIsWrittenForTheOtherProgram) {
  Write("Lang_type.txt", "1");
  Start([&](ui::HeadlessDriver& d) {
    char label[256] = "";
    GetCtrlAttribute(gvCommu, COMMU_START, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "開始 (F5)");
    GetTabPageAttribute(gvCommu, COMMU_SCAN_TYPE, 0, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "手動");
    GetTabPageAttribute(gvCommu, COMMU_SCAN_TYPE, 1, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "自動");
    int checked = -1, charset = -1;
    GetMenuBarAttribute(gvMenu, COMMU_MENU_CHINESE, ATTR_CHECKED, &checked);
    GetPanelAttribute(gvCommu, ATTR_CHARACTER_SET, &charset);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(charset, CHARSET_BIG5);
    EXPECT_EQ(gvLang, 1);

    fs::remove("Lang_type.txt");
    d.pickMenu(gvMenu, COMMU_MENU_CHINESE);
    EXPECT_FALSE(fs::exists("Lang_type.txt")) << "picking the checked language writes nothing";
    d.pickMenu(gvMenu, COMMU_MENU_ENGLISH);
    EXPECT_EQ(Read("Lang_type.txt"), "0");
    GetCtrlAttribute(gvCommu, COMMU_START, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "START (F5)");
    d.pickMenu(gvMenu, COMMU_MENU_CHINESE);
    EXPECT_EQ(Read("Lang_type.txt"), "1") << "the configurator reads one number without a line end";
  });
}

// Each file the scanner reads, replaced by a FIFO that nobody writes: a plain open would block the
// start forever. Each counts as missing; where that changes what the user sees, the reason is on
// screen. The FIFO itself is left as it was: files the scanner rewrites are not written into it.
TEST_F(Connect, AFifoInPlaceOfAnInputFileCountsAsMissing) {
  WriteSetup();
  struct Case {
    const char* file;
    bool panelShown;     // whether the start gets as far as the window
    int role;            // with a valid agents.lic beside the FIFO
    const char* status;  // the status line once the window is shown
    const char* reason;  // in the first popup; "" when the start says nothing
  } cases[] = {
      {COM_STAT_FILE, true, 1, "Open COM5 OK", ""},
      {SCAN_TYPE_FILE, true, 1, "Open COM5 OK", ""},
      {LANG_TYPE_FILE, true, 1, "Open COM5 OK", ""},
      {ALL_DEV_FILE, true, 1, "Open COM5 OK",
       "The port list may be incomplete: a working file cannot be used.\nAll_DEV.txt: not a regular file (a FIFO)"},
      {ALL_COM_FILE, true, 1, "Open COM5 OK",
       "The port list may be incomplete: a working file cannot be used.\nALL_COM.txt: not a regular file (a FIFO)"},
      {PROLIFIC_COM_FILE, true, 1, "Open COM5 OK",
       "The port list may be incomplete: a working file cannot be used.\nALL_Prolific_COM.txt: not a regular file (a FIFO)"},
      {NOT_PROLIFIC_COM_FILE, true, 1, "Open COM5 OK",
       "The port list may be incomplete: a working file cannot be used.\nALL_Not_Prolific_COM.txt: not a regular file (a FIFO)"},
      {COM_NUM_FILE, true, 1, "Open COM5 OK",
       "The port list may be incomplete: a working file cannot be used.\nCom_Num.txt: not a regular file (a FIFO)"},
      {"Com_Map.txt", true, 1, nullptr, "Com_Map.txt: not a regular file (a FIFO), so its entries were not used"},
      {"designer.lic", true, 1, "Open COM5 OK", ""},
      {"agents.lic", true, 0, "Open COM5 OK", ""},
      {"User.lic", true, 1, "Open COM5 OK", ""},
      {SETUP_INI_FILE, true, 0, "Open COM5 OK",
       "The role key files cannot be checked, so KT9M_Scan works with the user role.\n"
       "cannot open KT9M_Setup.ini: not a regular file (a FIFO)"},
      {"../ui/UART.uir", false, 0, nullptr,
       "The scanner panel cannot be loaded, so KT9M_Scan ends.\n"
       "../ui/UART.uir: cannot open the panel file: not a regular file (a FIFO)"},
  };
  const std::string map = Read("Com_Map.txt");
  const std::string ini = Read(SETUP_INI_FILE);
  const std::string uir = Read("../ui/UART.uir");
  const std::string comStat = Read(COM_STAT_FILE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ui::ResetRuntime();
    driver().clearPopups();
    Write("Com_Map.txt", map);
    Write(SETUP_INI_FILE, ini);
    Write("../ui/UART.uir", uir);
    Write(COM_STAT_FILE, comStat);
    // The settings file is only reported when a role key file needs it.
    BecomeAgent();
    fs::remove(c.file);
    ASSERT_EQ(mkfifo(c.file, 0644), 0);
    bool shown = false;
    int role = -1;
    std::string status;
    Start([&](ui::HeadlessDriver& d) {
      shown = true;
      role = gvUser;
      status = Status();
      d.close(gvCommu);
    });
    EXPECT_EQ(shown, c.panelShown);
    if (c.panelShown) {
      EXPECT_EQ(role, c.role);
    }
    if (c.status != nullptr) {
      EXPECT_EQ(status, c.status);
    }
    const auto& popups = driver().popups();
    if (*c.reason == '\0') {
      EXPECT_TRUE(popups.empty()) << popups[0].message;
    } else {
      ASSERT_FALSE(popups.empty());
      EXPECT_NE(popups[0].message.find(c.reason), std::string::npos) << popups[0].message;
    }
    EXPECT_TRUE(fs::is_fifo(c.file)) << "nothing replaced or wrote into it";
    fs::remove(c.file);
    fs::remove("agents.lic");
    for (int p = 1; p <= 256; p++) {
      if (rs232::IsOpen(p)) CloseCom(p);
    }
  }
}

// Each port file the scanner rewrites, made a link to a file of the user's: the link is not
// followed and the user's file keeps its text. Where the list depends on the file, the popup
// names it and why; the device list's link is read as it is (reading through a link is harmless).
TEST_F(Connect, APortFileThatIsALinkIsNotWrittenThrough) {
  WriteSetup();
  struct Case {
    const char* file;
    bool named;  // in the popup
  } cases[] = {{ALL_DEV_FILE, false},
               {ALL_COM_FILE, true},
               {PROLIFIC_COM_FILE, true},
               {NOT_PROLIFIC_COM_FILE, true},
               {COM_NUM_FILE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ui::ResetRuntime();
    driver().clearPopups();
    std::ofstream("../mine.txt") << "mine\n";
    fs::remove(c.file);
    fs::create_symlink("../mine.txt", c.file);
    Start([&](ui::HeadlessDriver& d) { d.close(gvCommu); });
    const auto& popups = driver().popups();
    if (c.named) {
      ASSERT_FALSE(popups.empty());
      EXPECT_NE(popups[0].message.find("The port list may be incomplete: a working file cannot be used.\n" +
                                       std::string(c.file) + ": is a symbolic link: refused to write through it"),
                std::string::npos)
          << popups[0].message;
    }
    EXPECT_EQ(Read("../mine.txt"), "mine\n");
    EXPECT_TRUE(fs::is_symlink(c.file));
    fs::remove(c.file);
    for (int p = 1; p <= 256; p++) {
      if (rs232::IsOpen(p)) CloseCom(p);
    }
  }
}

// A site's settings file from before the slow derivation keeps granting its roles; the start
// says once that the line should be renewed.
TEST_F(Connect, AnOldDigestLineStillGrantsItsRoleAndAsksToBeRenewed) {
  {
    std::ofstream ini(SETUP_INI_FILE);
    ini << "[roles]\ndesigner = " << Setup_role_digest_of("0123", kDesignerCodes) << "\n";
  }
  BecomeDesigner();
  int role = -1;
  Start([&](ui::HeadlessDriver& d) {
    role = gvUser;
    d.close(gvCommu);
  });
  EXPECT_EQ(role, 2);
  ASSERT_EQ(driver().popups().size(), 1u);
  EXPECT_EQ(driver().popups()[0].message,
            "The [roles] line of designer in KT9M_Setup.ini uses the old fast digest, which is quick to guess.\n"
            "Renew it: run KT9M_RoleKey with the role and its eight codes and put the printed line in its place.");
}

// The installation's reply mode reaches the scanner's transactions; one it does not understand
// keeps the documented mode, and the start says so.
TEST_F(Connect, TheReplySettingOfTheInstallationApplies) {
  struct Case {
    const char* link;
    int mode;
    const char* popup;  // "" when the start says nothing
  } cases[] = {
      {"", MB_REPLY_AFTER_DELAY, ""},
      {"[link]\nreply = when_complete\n", MB_REPLY_WHEN_COMPLETE, ""},
      {"[link]\nreply = sometimes\n", MB_REPLY_AFTER_DELAY,
       "\nKT9M_Scan waits the whole reply delay on every request (reply = after_delay)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ui::ResetRuntime();
    driver().clearPopups();
    Mobus_Set_Reply_Mode(c.mode == MB_REPLY_AFTER_DELAY ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY,
                         MB_TURNAROUND_MS_DEFAULT);
    WriteSetup();
    std::ofstream(SETUP_INI_FILE, std::ios::app) << c.link;
    int mode = -1;
    Start([&](ui::HeadlessDriver& d) {
      mode = Mobus_Reply_Mode();
      d.close(gvCommu);
    });
    EXPECT_EQ(mode, c.mode);
    if (*c.popup == '\0') {
      EXPECT_TRUE(driver().popups().empty()) << driver().popups()[0].message;
    } else {
      ASSERT_EQ(driver().popups().size(), 1u);
      EXPECT_EQ(driver().popups()[0].message.rfind("KT9M_Setup.ini: ", 0), 0u) << driver().popups()[0].message;
      EXPECT_NE(driver().popups()[0].message.find(c.popup), std::string::npos) << driver().popups()[0].message;
    }
    CloseCom(5);
  }
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
}

// A panel file without a control or menu item the scanner addresses is refused at load, naming it,
// instead of a window whose settings silently go nowhere.
TEST_F(Connect, APanelFileWithoutAnAddressedControlIsRefused) {
  const nlohmann::json shipped = nlohmann::json::parse(Read("../ui/UART.uir"));
  using kt9m_test::EraseById;
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> cut;
    const char* named;
  } cases[] = {
      {"frame-format ring", [&](nlohmann::json& j) { EraseById(j["panels"][0]["controls"], COMMU_RTU); },
       "logical control 7 (ID 8) is missing from the panel file"},
      {"scan timer", [&](nlohmann::json& j) { EraseById(j["panels"][0]["controls"], COMMU_TIMER); },
       "logical control 10 (ID 11) is missing from the panel file"},
      {"menu item Traditional chinese", [](nlohmann::json& j) { kt9m_test::EraseMenuItem(j, COMMU_MENU_CHINESE); },
       "logical control 15 (ID 6) is missing from the panel file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ResetRuntime();
    driver().clearPopups();
    nlohmann::json cut = shipped;
    c.cut(cut);
    ASSERT_NE(cut, shipped) << "the case removed nothing";
    Write("../ui/UART.uir", cut.dump());
    bool shown = false;
    EXPECT_EQ(Start([&](ui::HeadlessDriver&) { shown = true; }), 1);
    EXPECT_FALSE(shown);
    ASSERT_EQ(driver().popups().size(), 1u);
    EXPECT_EQ(driver().popups()[0].message,
              std::string("The scanner panel cannot be loaded, so KT9M_Scan ends.\n../ui/UART.uir: ") + c.named);
    EXPECT_TRUE(ui::PanelHandles().empty());
    EXPECT_FALSE(rs232::IsOpen(5));
  }
}

TEST_F(Connect, EscapeWithoutASearchDoesNothing) {
  Start([&](ui::HeadlessDriver& d) {
    d.pressKey(gvCommu, KEY_ESC);
    EXPECT_EQ(Status(), "Open COM5 OK");
    EXPECT_TRUE(rs232::IsOpen(5));
  });
}

}  // namespace
}  // namespace kt9m_scan_test
