// Port discovery over fixture sysfs trees: names, port numbers, Com_Map.txt entries, USB devices.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices.h"
#include "discovery.h"
#include "sys_tree.h"

namespace fs = std::filesystem;

namespace {

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kt9m-devices-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    old_ = fs::current_path();
    fs::current_path(base_);
    tree_ = std::make_unique<kt9m_test::SysTree>(base_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    fs::current_path(old_);
    fs::remove_all(base_);
  }

  std::vector<std::string> Lines() {
    Get_Windows_Device_info("All_DEV.txt", tree_->roots());
    std::ifstream in("All_DEV.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Pty() {
    char name[128];
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    return name;
  }

  fs::path base_, old_;
  std::unique_ptr<kt9m_test::SysTree> tree_;
  int master_ = -1, slave_ = -1;
};

TEST_F(Discovery, EachKindOfDeviceGetsItsNameAndNumber) {
  auto& t = *tree_;
  t.Usb("1-1", "067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller");
  t.UsbSerialTty("ttyUSB0", "1-1");
  t.Usb("1-2", "067b", "23a3");  // a clone chip without strings
  t.UsbSerialTty("ttyUSB1", "1-2");
  t.Usb("1-3", "0403", "6001", "FTDI", "FT232R USB UART");
  t.UsbSerialTty("ttyUSB2", "1-3");
  t.Usb("1-4", "1234", "abcd");
  t.UsbSerialTty("ttyUSB3", "1-4");
  t.Usb("1-6", "2341", "0043", "Arduino", "Uno");
  t.AcmTty("ttyACM0", "1-6");
  t.Usb("1-5", "067b", "23d3");  // an adapter whose driver did not bind: no terminal
  t.SerialTty("ttyS0", 0);        // the kernel's placeholder: no UART
  t.SerialTty("ttyS1", 4);
  t.SerialTty("ttyS10", 4);
  t.PlatformTty("ttyAMA0");
  t.VirtualTty("tty0");
  t.VirtualTty("ptmx");
  // A by-id link to a listed terminal, and a pseudo-terminal that only the map knows.
  t.Node("ttyUSB2");
  t.Node("serial/by-id/usb-FTDI_FT232R-if00", "../../ttyUSB2");
  const std::string pts = Pty();
  kt9m_test::SysTree::Write("Com_Map.txt", "COM40 " + t.DevPath("serial/by-id/usb-FTDI_FT232R-if00") + "\nCOM200 " + pts + "\n");

  const std::string d = t.dev().string();
  struct Case {
    const char* what;
    std::string line;
    int com;
  };
  const Case cases[] = {
      {"ttyACM with strings", "Arduino Uno [" + d + "/ttyACM0] (COM65)", 65},
      {"UART present", "Communications Port [" + d + "/ttyS1] (COM2)", 2},
      {"UART present, two digits", "Communications Port [" + d + "/ttyS10] (COM11)", 11},
      {"Prolific with strings", "Prolific Technology Inc. USB-Serial Controller [" + d + "/ttyUSB0] (COM33)", 33},
      {"Prolific clone", "Prolific PL2303GC USB-Serial Controller [" + d + "/ttyUSB1] (COM34)", 34},
      {"by-id link in the map", "FTDI FT232R USB UART [" + d + "/ttyUSB2] (COM40)", 40},
      {"unknown adapter", "USB serial adapter 1234:abcd [" + d + "/ttyUSB3] (COM36)", 36},
      {"map-only pseudo-terminal", "Virtual serial port, pseudo-terminal [" + pts + "] (COM200)", 200},
      {"USB device", "USB device 067b:2303 Prolific Technology Inc. USB-Serial Controller, at USB 1-1", 0},
      {"unbound USB adapter", "USB device 067b:23d3 Prolific PL2303GL USB-Serial Controller, at USB 1-5", 0},
  };
  const std::vector<std::string> lines = Lines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << "in:\n" << ::testing::PrintToString(lines);
    EXPECT_EQ(find_COMx(c.line.c_str()), c.com);
  }
  // Terminals in name order (ttyACM, ttyAMA, ttyS, ttyUSB; ttyS10 after ttyS1), then the map's own
  // entries, then the USB devices.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], cases[0].line);
  EXPECT_EQ(lines[2], cases[1].line);
  EXPECT_EQ(lines[3], cases[2].line);
  EXPECT_EQ(lines[8], cases[7].line);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find("ttyS0]"), std::string::npos) << "a ttyS without a UART is no port";
    EXPECT_EQ(line.find("tty0"), std::string::npos) << "a virtual terminal is no port";
    EXPECT_EQ(line.find("usb-FTDI"), std::string::npos) << "the by-id link is listed under its terminal";
  }
  // The platform UART no number reaches: listed with the remedy, and no port designation.
  const auto ama = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("ttyAMA0") != std::string::npos; });
  ASSERT_NE(ama, lines.end());
  EXPECT_EQ(*ama, "Serial port [" + d + "/ttyAMA0] - no port number: a Com_Map.txt line \"COM<n> " + d +
                      "/ttyAMA0\", n 1 to 256, makes it usable");
  EXPECT_EQ(find_COMx(ama->c_str()), 0);
}

TEST_F(Discovery, DeviceStringsCannotForgeAPortOrOverrunTheLine) {
  auto& t = *tree_;
  t.Usb("1-1", "0403", "6001", "Evil (COM7) maker\x01", "Product ) (COM9)");
  t.UsbSerialTty("ttyUSB0", "1-1");
  // A name that ends exactly where a three-byte character would be cut in two.
  const std::string path1 = t.DevPath("ttyUSB1");
  const std::size_t nameRoom = devices::kMaxLine - std::string(" (COM34)").size() - (path1.size() + 3);
  t.Usb("1-2", "0403", "6015", std::string(nameRoom - 1, 'x') + "\xE5\x90\x8D" + std::string(50, 'y'));
  t.UsbSerialTty("ttyUSB1", "1-2");
  t.Usb("1-3", "0403", "6014", std::string(300, 'M'), std::string(300, 'P'));
  t.UsbSerialTty("ttyUSB2", "1-3");
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Evil [COM7] maker Product ] [COM9] [" + t.DevPath("ttyUSB0") + "] (COM33)");
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), devices::kMaxLine);
    EXPECT_EQ(find_COMx(lines[i].c_str()), 33 + i) << "the port designation survives the cut";
  }
  EXPECT_EQ(lines[1], std::string(nameRoom - 1, 'x') + " [" + path1 + "] (COM34)") << "never half a character";
  EXPECT_EQ(lines[2].size(), devices::kMaxLine);
}

// The scanner puts a port first when its line says "Prolific". A chip the table knows by its IDs
// decides that, whatever the adapter's own strings claim; the strings decide for unknown IDs.
TEST_F(Discovery, TheChipsIdsDecideWhetherAPortIsProlific) {
  struct Case {
    const char* what;
    const char* vid;
    const char* pid;
    std::string maker;
    std::string product;
    std::string name;  // "" : only checked for its length and its marks
    int prolific;
  };
  const Case cases[] = {
      {"branded Prolific adapter", "067b", "2303", "ACME Industrial", "USB to RS485 Cable",
       "ACME Industrial USB to RS485 Cable, Prolific chip", 1},
      {"branded Prolific chip, product only", "0557", "2008", "", "UC-232A", "UC-232A, Prolific chip", 1},
      {"Prolific chip saying so", "067b", "23a3", "Prolific Technology Inc.", "USB-Serial Controller",
       "Prolific Technology Inc. USB-Serial Controller", 1},
      {"Prolific chip with very long strings", "067b", "23c3", std::string(300, 'A'), "", "", 1},
      {"Prolific chip, the word past the cut", "067b", "23d3", std::string(200, 'B') + " Prolific", "", "", 1},
      {"another chip claiming Prolific", "0403", "6001", "Prolific compatible", "FT232R Prolific",
       "prolific compatible FT232R prolific", 0},
      {"unknown IDs, Prolific strings", "1234", "5678", "Prolific Technology Inc.", "Serial",
       "Prolific Technology Inc. Serial", 1},
      {"unknown IDs, other strings", "1234", "5679", "Acme", "Serial", "Acme Serial", 0},
  };
  for (std::size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    const std::string bus = "1-" + std::to_string(i + 1);
    tree_->Usb(bus, c.vid, c.pid, c.maker, c.product);
    tree_->UsbSerialTty("ttyUSB" + std::to_string(i), bus);
  }
  const std::vector<std::string> lines = Lines();
  for (std::size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string tty = "ttyUSB" + std::to_string(i);
    const std::string tail = " [" + tree_->DevPath(tty) + "] (COM" + std::to_string(33 + i) + ")";
    const auto port = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    });
    ASSERT_NE(port, lines.end()) << ::testing::PrintToString(lines);
    if (!c.name.empty()) {
      EXPECT_EQ(*port, c.name + tail);
    }
    EXPECT_LE(port->size(), devices::kMaxLine);
    EXPECT_EQ(find_COMx(port->c_str()), static_cast<int>(33 + i));
    EXPECT_EQ(find_COMx_Prolific(port->c_str()), c.prolific) << *port;
    // The USB device's own line names it the same way.
    const std::string usb = std::string("USB device ") + c.vid + ":" + c.pid + " ";
    const auto device = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(usb, 0) == 0; });
    ASSERT_NE(device, lines.end());
    EXPECT_EQ(find_COMx_Prolific(device->c_str()), c.prolific) << *device;
  }
}

TEST_F(Discovery, NoSysfsAndAnEmptyMapGiveAnEmptyListAndTheRefreshRepeats) {
  fs::remove_all(base_ / "sys");
  EXPECT_TRUE(Lines().empty());
  tree_ = std::make_unique<kt9m_test::SysTree>(base_);
  tree_->SerialTty("ttyS3", 4);
  const std::vector<std::string> first = Lines();
  EXPECT_EQ(first, Lines());
  ASSERT_EQ(first.size(), 1u);
  // A map line that gives the conventional number to another device takes it from this one.
  kt9m_test::SysTree::Write("Com_Map.txt", "COM4 /dev/pts/999\n");
  const std::vector<std::string> mapped = Lines();
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(find_COMx(mapped[0].c_str()), 0) << mapped[0];
  EXPECT_EQ(mapped[1], "Virtual serial port, pseudo-terminal [/dev/pts/999] (COM4)");
}

// A map that cannot be used counts as missing: its entries are left out and the reason is kept for
// the scanner to say; an absent map is no problem at all.
TEST_F(Discovery, AMapThatIsNotARegularFileIsLeftOutWithItsReason) {
  tree_->SerialTty("ttyS3", 4);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(devices::Map_file_problem(), "");
  kt9m_test::SysTree::Write("Com_Map.txt", "COM4 /dev/pts/999\n");
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(devices::Map_file_problem(), "");
  fs::remove("Com_Map.txt");
  ASSERT_EQ(mkfifo("Com_Map.txt", 0644), 0);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(find_COMx(lines[0].c_str()), 4) << lines[0];
  EXPECT_EQ(devices::Map_file_problem(), "Com_Map.txt: not a regular file (a FIFO)");
  // A FIFO in place of the list itself is not written into, and does not block.
  ASSERT_EQ(mkfifo("fifo_list.txt", 0644), 0);
  EXPECT_EQ(Get_Windows_Device_info("fifo_list.txt", tree_->roots()), 0);
  EXPECT_TRUE(fs::is_fifo("fifo_list.txt"));
}

// The link doctor speaks only of a timer it can read as a number above 1 ms; everything else,
// including a missing or garbled attribute, gives no advice rather than a wrong one.
TEST_F(Discovery, TheLinkDoctorAdvisesOnASlowLatencyTimerOnly) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no attribute at all
    const char* waits; // the delay the advice names, nullptr: no advice
  };
  static constexpr Case kCases[] = {
      {"the FTDI default", "16\n", "16"},
      {"the largest the chip takes", "255\n", "255"},
      {"without a line feed", "2", "2"},
      {"already at 1 ms", "1\n", nullptr},
      {"zero", "0\n", nullptr},
      {"no attribute", nullptr, nullptr},
      {"letters", "abc\n", nullptr},
      {"empty", "", nullptr},
      {"a number then letters", "16ms\n", nullptr},
      {"negative", "-16\n", nullptr},
      {"far too long", "999999999999999999999999\n", nullptr},
  };
  tree_->Usb("1-1", "0403", "6001", "FTDI", "FT232R USB UART");
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string tty = "ttyUSB" + std::to_string(n++);
    tree_->UsbSerialTty(tty, "1-1");
    if (c.text != nullptr) tree_->LatencyTimer(tty, c.text);
    for (const bool chinese : {false, true}) {
      const std::string advice = devices::Latency_advice(tty, chinese, tree_->roots());
      if (c.waits == nullptr) {
        EXPECT_EQ(advice, "") << chinese;
        continue;
      }
      const std::string ms = std::string(c.waits) + " ms";
      EXPECT_NE(advice.find(ms), std::string::npos) << advice;
      EXPECT_NE(advice.find(chinese ? "每個回覆可能多等 " + ms : "each reply may wait up to " + ms), std::string::npos) << advice;
      EXPECT_NE(advice.find("ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\""),
                std::string::npos) << advice;
      EXPECT_NE(advice.find("/etc/udev/rules.d/99-kt9m-ftdi.rules"), std::string::npos) << advice;
      // The remedy at once names the real sysfs, never the tree the program happened to read.
      EXPECT_NE(advice.find("echo 1 | sudo tee /sys/bus/usb-serial/devices/" + tty + "/latency_timer"), std::string::npos)
          << advice;
      EXPECT_EQ(advice.find('\n'), std::string::npos) << advice;
    }
  }
  // A name that would climb out of the usb-serial folder is no terminal.
  tree_->LatencyTimer("x", "16\n");
  EXPECT_EQ(devices::Latency_advice("../devices/x", false, tree_->roots()), "");
  EXPECT_EQ(devices::Latency_advice("..", false, tree_->roots()), "");
  EXPECT_EQ(devices::Latency_advice("", false, tree_->roots()), "");
}

TEST_F(Discovery, TheTtyNameOfAPathFollowsLinks) {
  const std::string pts = Pty();
  tree_->Node("serial/by-id/usb-FTDI-if00", pts);
  EXPECT_EQ(devices::Tty_name(tree_->DevPath("serial/by-id/usb-FTDI-if00")), fs::path(pts).filename().string());
  EXPECT_EQ(devices::Tty_name(tree_->DevPath("nothing-here")), "");
}

TEST(UsbSerialChips, ProlificChipsAreNamedProlific) {
  for (unsigned pid : {0x2303u, 0x23a3u, 0x23c3u, 0x23d3u}) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(find_COMx_Prolific(devices::Usb_serial_chip_name(0x067b, pid).c_str()), 1);
  }
  EXPECT_EQ(devices::Usb_serial_chip_name(0x10c4, 0xea60), "Silicon Labs CP210x USB to UART Bridge");
  EXPECT_EQ(devices::Usb_serial_chip_name(0x067b, 0x0001), "");
}

}  // namespace

// Network addresses of the map are named by what is at their far end, without a device path, and
// their lines still give their port number (and no other) to the scanner's designation parser.
TEST_F(Discovery, NetworkAddressesOfTheMapAreNamedByTheirFarEnd) {
  kt9m_test::SysTree::Write("Com_Map.txt",
                            "COM30 rtu-over-tcp://10.0.0.5:4001\n"
                            "COM31 rfc2217://MODEM-COM.plant:4002\n"
                            "COM32 modbus-tcp://10.0.0.6\n"
                            "COM33 modbus-tcp://[fe80::1]:1502\n"
                            "COM34 rtu-over-tcp://10.0.0.5\n"
                            "COM35 /dev/pts/999\n");
  const std::vector<std::string> lines = Lines();
  const std::vector<std::pair<std::string, int>> expected = {
      {"Serial device server 10.0.0.5:4001 (COM30)", 30},
      {"Serial device server, RFC 2217, MODEM-COM.plant:4002 (COM31)", 31},
      {"Modbus TCP gateway 10.0.0.6:502 (COM32)", 32},
      {"Modbus TCP gateway [fe80::1]:1502 (COM33)", 33},
      // Malformed: still listed under its number, so that its failed test-open says what to mend.
      {"Network port from Com_Map.txt [rtu-over-tcp://10.0.0.5] (COM34)", 34},
      {"Virtual serial port, pseudo-terminal [/dev/pts/999] (COM35)", 35},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(lines[i], expected[i].first);
    EXPECT_EQ(find_COMx(lines[i].c_str()), expected[i].second);
  }
}
