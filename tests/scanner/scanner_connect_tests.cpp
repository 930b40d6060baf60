// The scanner's manual connection against the simulator on a real pseudo-terminal: the saved port
// settings, START's identification and hand-over, the port list click, language, reasons.
#include "handover.h"
#include "scanner_fixture.h"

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(COM_STAT_FILE);
    if (c.file != nullptr) Write(COM_STAT_FILE, c.file);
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

TEST_F(Connect, NoAnswerAtThatIdIsAReadError) {
  InstallStandIn("KT9M");
  Start([&](ui::HeadlessDriver& d) {
    d.typeNumber(gvCommu, COMMU_ID, 4);
    d.press(gvCommu, COMMU_START);
  });
  EXPECT_FALSE(driver().quitRequested());
  EXPECT_EQ(Status(), "Read Error");
  ExpectNothingHandedOver();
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
  fs::create_directory("KT9M_COMs.dat");  // stands in for a file the user may not write
  Start(Identify);
  EXPECT_FALSE(driver().quitRequested());
  EXPECT_EQ(Status().rfind("KT9M_COMs.dat cannot be written", 0), 0u) << Status();
  EXPECT_EQ(StatusColor(), UI_RED);
  EXPECT_FALSE(fs::exists("KT9M.ran"));
  EXPECT_TRUE(fs::is_directory("KT9M_COMs.dat"));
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
    d.press(gvCommu, COMMU_START);
    EXPECT_EQ(Status(), "Read Error: COM9 is not open (pick a port in the list)");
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

TEST_F(Connect, EscapeWithoutASearchDoesNothing) {
  Start([&](ui::HeadlessDriver& d) {
    d.pressKey(gvCommu, KEY_ESC);
    EXPECT_EQ(Status(), "Open COM5 OK");
    EXPECT_TRUE(rs232::IsOpen(5));
  });
}

}  // namespace
}  // namespace kt9m_scan_test
