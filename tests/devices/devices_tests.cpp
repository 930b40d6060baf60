// Port discovery over fixture sysfs trees: names, port numbers, Com_Map.txt entries, USB devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices.h"
#include "discovery.h"
#include "ordinary_user.h"
#include "process.h"
#include "rs232.h"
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

// The doctor names what holds a port and how to free it: a service by its own remedy (with the
// udev rule for this adapter's VID:PID, or for its terminal when sysfs shows no USB device), any
// other program by name and pid. The holder's name comes from the program itself and may hold
// anything, the line stays one line.
TEST_F(Discovery, TheLinkDoctorNamesWhatHoldsAPortAndItsRemedy) {
  tree_->Usb("1-1", "0403", "6001", "FTDI", "FT232R USB UART");
  tree_->UsbSerialTty("ttyUSB0", "1-1");
  tree_->SerialTty("ttyS0", 4);
  struct Case {
    const char* what;
    std::string holder;
    std::string tty;
    std::vector<std::string> english;  // parts the advice holds, empty: no advice
    std::vector<std::string> chinese;
  };
  const std::string byIds = "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  const std::string mmFile = "/etc/udev/rules.d/99-kt9m-modemmanager.rules";
  const Case cases[] = {
      {"ModemManager on a USB adapter", "ModemManager, pid 812", "ttyUSB0",
       {"ModemManager probes this port as a modem: stop it (sudo systemctl stop ModemManager) or tell it to leave the "
        "adapter alone with the udev rule " + byIds + " in " + mmFile,
        "sudo udevadm control --reload"},
       {"ModemManager 把此連接埠當作數據機探測: 停止它 (sudo systemctl stop ModemManager)", "加入 udev 規則 " + byIds,
        mmFile}},
      {"ModemManager on a port without a USB device", "ModemManager, pid 812", "ttyS0",
       {"with the udev rule KERNEL==\"ttyS0\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in " + mmFile},
       {"udev 規則 KERNEL==\"ttyS0\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
      {"ModemManager on a name that is no terminal", "ModemManager, pid 812", "../x",
       {"with the udev rule ENV{ID_MM_DEVICE_IGNORE}=\"1\" in " + mmFile},
       {"udev 規則 ENV{ID_MM_DEVICE_IGNORE}=\"1\" 讓它不碰此轉接器"}},
      {"brltty", "brltty, pid 9", "ttyUSB0",
       {"brltty (braille display driver) claims this USB serial adapter: remove it (sudo apt remove brltty) or "
        "disable its udev rules (sudo systemctl mask brltty-udev.service), then re-plug the adapter"},
       {"brltty (點字顯示器驅動程式) 佔用了此 USB 序列轉接器: 移除它 (sudo apt remove brltty) 或停用它的 udev 規則"}},
      {"another program", "minicom, pid 4242", "ttyUSB0", {"held by minicom (pid 4242): close that program"},
       {"被 minicom (pid 4242) 佔用: 請關閉該程式"}},
      {"a program whose name /proc does not give", "unknown program, pid 77", "ttyUSB0",
       {"held by unknown program (pid 77): close that program"}, {"被 unknown program (pid 77) 佔用"}},
      {"a name made to look like a service", "ModemManager, pid 1, pid 2", "ttyUSB0",
       {"held by ModemManager, pid 1 (pid 2): close that program"}, {"被 ModemManager, pid 1 (pid 2) 佔用"}},
      {"a name with a line break", "evil\nname, pid 5", "ttyUSB0", {"held by evil?name (pid 5): close that program"},
       {"被 evil?name (pid 5) 佔用"}},
      {"no pid", "screen", "ttyUSB0", {"held by screen: close that program"}, {"被 screen 佔用: 請關閉該程式"}},
      {"nobody", "", "ttyUSB0", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool chinese : {false, true}) {
      const std::string advice = devices::Holder_advice(c.holder, c.tty, chinese, tree_->roots());
      const std::vector<std::string>& parts = chinese ? c.chinese : c.english;
      if (parts.empty()) {
        EXPECT_EQ(advice, "");
      }
      for (const std::string& part : parts) EXPECT_NE(advice.find(part), std::string::npos) << advice;
      EXPECT_EQ(advice.find('\n'), std::string::npos) << advice;
      // The rule names this adapter only: never the VID:PID of a port that has none.
      if (c.tty != "ttyUSB0") {
        EXPECT_EQ(advice.find("idVendor"), std::string::npos) << advice;
      }
    }
    const bool service = c.holder.rfind("ModemManager, pid 812", 0) == 0 || c.holder == "brltty, pid 9";
    EXPECT_EQ(devices::Holder_is_service(c.holder), service);
  }
}

// The services that take serial adapters run as root, and an ordinary user may not see what they
// hold: a port refused as held by no one visible gets the advice on a running service, marked as a
// guess. Root sees the holder itself; a reason that named a holder who has gone gets no advice.
TEST_F(Discovery, AHolderNoOneMaySeeIsGuessedFromTheServicesRunning) {
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (geteuid() != 0) GTEST_SKIP() << "a service of another user takes root to start";
  if (!devices::Unseen_holder_advice("x", false).empty()) GTEST_SKIP() << "a real service of that kind runs here";
  const std::string pts = Pty();
  // Only the service holds the terminal: it must not inherit this test's sides of it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  const std::string unnamed = "held by another process";
  EXPECT_EQ(devices::Held_port_advice(pts, unnamed, false, nullptr), "") << "nothing holds it, nothing runs";
  fs::create_symlink("/usr/bin/python3", base_ / "ModemManager");
  {
    kt9m_test::ChildProcess service({(base_ / "ModemManager").string(), "-c",
                                     "import os,sys,time\n"
                                     "fd=os.open(sys.argv[1],os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)\n"
                                     "print('held',flush=True)\n"
                                     "time.sleep(120)\n",
                                     pts},
                                    base_, base_ / "service.out");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service.Output().find("held") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(service.Output().find("held"), std::string::npos) << service.Output();
    const std::string running = "ModemManager (pid " + std::to_string(service.pid()) + ")";

    bool isService = false;
    EXPECT_EQ(devices::Held_port_advice(pts, unnamed, false, &isService).rfind("ModemManager probes this port", 0), 0u)
        << "root sees the holder and needs no guess";
    EXPECT_TRUE(isService);

    const kt9m_test::OrdinaryRun run = kt9m_test::RunAsOrdinaryUser([&](std::string& out) {
      bool guessed = false;
      out = devices::Held_port_advice(pts, unnamed, false, &guessed) + "\n" +
            devices::Held_port_advice(pts, unnamed, true, nullptr) + "\n" +
            devices::Held_port_advice(pts, unnamed + " (minicom, pid 77)", false, nullptr);
      return guessed ? 1 : 0;
    });
    EXPECT_EQ(run.status, 1) << run.output;
    std::istringstream lines(run.output);
    std::string english, chinese, gone;
    std::getline(lines, english);
    std::getline(lines, chinese);
    std::getline(lines, gone);
    EXPECT_EQ(english.rfind("(a guess: the holder is not visible to you, but " + running +
                                " is running) ModemManager probes this port as a modem: stop it",
                            0),
              0u)
        << english;
    EXPECT_EQ(chinese.rfind("(推測: 看不到佔用者, 但 " + running + " 正在執行) ModemManager 把此連接埠當作數據機探測", 0), 0u)
        << chinese;
    EXPECT_EQ(gone, "") << "the holder the reason named has gone; no guess";
  }
  EXPECT_EQ(devices::Unseen_holder_advice("x", false), "") << "the service has ended";
}

// A USB adapter with a by-id link: the fixture's FT232R at ttyUSB0, a device node stand-in.
class StableName : public Discovery {
 protected:
  void SetUp() override {
    Discovery::SetUp();
    tree_->Usb("1-1", "0403", "6001", "FTDI", "FT232R USB UART");
    tree_->UsbSerialTty("ttyUSB0", "1-1");
    tree_->Node("ttyUSB0");
    tree_->Node("serial/by-id/" + kLink, "../../ttyUSB0");
    tty_ = tree_->DevPath("ttyUSB0");
    link_ = tree_->DevPath("serial/by-id/" + kLink);
  }
  devices::Map_update Record(int com, const std::string& path, std::string* why = nullptr) {
    std::string link;
    const devices::Map_update done = devices::Record_stable_name(com, path, tree_->roots(), &link, why);
    return done;
  }
  static std::string Read_map() {
    std::ifstream in("Com_Map.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static inline const std::string kLink = "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
  std::string tty_, link_;
};

TEST_F(StableName, OnlyAUsbAdaptersByIdLinkIsItsStableName) {
  EXPECT_EQ(devices::Stable_name(tty_, tree_->roots()), link_);
  EXPECT_EQ(devices::Stable_name(link_, tree_->roots()), link_) << "the link names itself";
  // An on-board UART with a link of that folder, a pseudo-terminal with one (no hardware in
  // sysfs), a network address, a path that leads nowhere: no stable name.
  tree_->SerialTty("ttyS0", 4);
  tree_->Node("ttyS0");
  tree_->Node("serial/by-id/platform-uart", "../../ttyS0");
  const std::string pts = Pty();
  tree_->Node("serial/by-id/usb-pts-if00", pts);
  for (const std::string& path : {tree_->DevPath("ttyS0"), pts, std::string("rtu-over-tcp://127.0.0.1:4001"),
                                  tree_->DevPath("ttyUSB9"), std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(devices::Stable_name(path, tree_->roots()), "");
  }
  // A USB adapter without a by-id link has none either.
  tree_->UsbSerialTty("ttyUSB1", "1-1");
  tree_->Node("ttyUSB1");
  EXPECT_EQ(devices::Stable_name(tree_->DevPath("ttyUSB1"), tree_->roots()), "");
  // A link whose name would break the map's line, or be cut at its blank, is none to record.
  tree_->Node("serial/by-id/usb-A\nCOM1 x", "../../ttyUSB1");
  tree_->Node("serial/by-id/usb-A B", "../../ttyUSB1");
  EXPECT_EQ(devices::Stable_name(tree_->DevPath("ttyUSB1"), tree_->roots()), "");
  tree_->Node("serial/by-id/usb-A_B-if00", "../../ttyUSB1");
  EXPECT_EQ(devices::Stable_name(tree_->DevPath("ttyUSB1"), tree_->roots()), tree_->DevPath("serial/by-id/usb-A_B-if00"));
}

// The map gets the stable name in exactly one line: the port's own, when it named the device by
// its plug-order name, or a new one at the end; every other byte stays, line ends included.
TEST_F(StableName, TheMapGetsTheLinkInThePortsLineAndKeepsEverythingElse) {
  struct Case {
    const char* what;
    std::string before;  // nullptr-like "<none>": no map at all
    int com;
    std::string after;
  };
  const std::string head = "# instrument ports\r\n\nCOM9 /dev/ttyS7\n";
  const std::string tail = "# rtu line below\nCOM300 rtu-over-tcp://127.0.0.1:4001\n   # end\n";
  const Case cases[] = {
      {"the port's line replaced", head + "COM5 " + tty_ + "\n" + tail, 5, head + "COM5 " + link_ + "\n" + tail},
      {"only the first line of the number", head + "com5\t" + tty_ + "\r\nCOM5 " + tty_ + "\n", 5,
       head + "COM5 " + link_ + "\r\nCOM5 " + tty_ + "\n"},
      {"a last line without its line feed", head + "COM5 " + tty_, 5, head + "COM5 " + link_},
      {"no line for the number", head + tail, 33, head + tail + "COM33 " + link_ + "\n"},
      {"no line, no last line feed", head + "# end", 33, head + "# end\nCOM33 " + link_ + "\n"},
      {"no map yet", "<none>", 33, "COM33 " + link_ + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("Com_Map.txt");
    if (c.before != "<none>") kt9m_test::SysTree::Write("Com_Map.txt", c.before);
    std::string why;
    EXPECT_EQ(Record(c.com, tty_, &why), devices::Map_update::Written) << why;
    EXPECT_EQ(Read_map(), c.after);
    for (const auto& entry : fs::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".kt9m-tmp-"), std::string::npos) << "left behind";
    }
  }
}

// Nothing to record, or nothing the doctor may change: the map stays byte for byte, and a map
// that cannot be written says why.
TEST_F(StableName, TheMapIsLeftAloneWhereItMustBe) {
  tree_->Usb("1-2", "0403", "6001", "FTDI", "FT232R USB UART");
  tree_->UsbSerialTty("ttyUSB1", "1-2");
  tree_->Node("ttyUSB1");
  tree_->Node("kt9m", "ttyUSB0");  // a name of the user's own, made by a udev rule
  const std::string pts = Pty();
  tree_->Node("serial/by-id/usb-pts-if00", pts);
  struct Case {
    const char* what;
    std::string map;
    int com;
    std::string path;
  };
  const Case cases[] = {
      {"the map names the link already", "COM5 " + link_ + "\n", 5, link_},
      {"the port's line names another device", "COM5 " + tree_->DevPath("ttyUSB1") + "\n", 5, tty_},
      {"the port's line names the user's own name", "COM5 " + tree_->DevPath("kt9m") + "\n", 5, tree_->DevPath("kt9m")},
      {"a pseudo-terminal", "COM200 " + pts + "\n", 200, pts},
      {"a network address", "COM300 rtu-over-tcp://127.0.0.1:4001\n", 300, "rtu-over-tcp://127.0.0.1:4001"},
      {"an adapter without a by-id link", "COM6 " + tree_->DevPath("ttyUSB1") + "\n", 6, tree_->DevPath("ttyUSB1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt9m_test::SysTree::Write("Com_Map.txt", c.map);
    const auto time = fs::last_write_time("Com_Map.txt");
    EXPECT_EQ(Record(c.com, c.path), devices::Map_update::Unchanged);
    EXPECT_EQ(Read_map(), c.map);
    EXPECT_EQ(fs::last_write_time("Com_Map.txt"), time);
  }

  const std::string map = "# mine\nCOM5 " + tty_ + "\n";
  struct Refusal {
    const char* what;
    std::function<void()> make;
    std::string why;
  };
  const Refusal refusals[] = {
      {"read-only", [&] {
         kt9m_test::SysTree::Write("Com_Map.txt", map);
         fs::permissions("Com_Map.txt", fs::perms::owner_read | fs::perms::group_read);
       },
       "Com_Map.txt: read-only, left as it is"},
      {"a link to a map elsewhere", [&] {
         kt9m_test::SysTree::Write("shared_map.txt", map);
         fs::create_symlink("shared_map.txt", "Com_Map.txt");
       },
       "Com_Map.txt: is a symbolic link: refused to write through it"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("Com_Map.txt", 0644), 0); }, "Com_Map.txt: not a regular file (a FIFO)"},
      {"too large to be a map", [&] { kt9m_test::SysTree::Write("Com_Map.txt", map + std::string(2 << 20, '#')); },
       "Com_Map.txt"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    fs::remove("Com_Map.txt");
    fs::remove("shared_map.txt");
    r.make();
    const std::string before = fs::is_fifo("Com_Map.txt") ? "" : Read_map();
    std::string why;
    EXPECT_EQ(Record(5, tty_, &why), devices::Map_update::Failed);
    EXPECT_EQ(why.rfind(r.why, 0), 0u) << why;
    if (!fs::is_fifo("Com_Map.txt")) {
      EXPECT_EQ(Read_map(), before);
    }
    const bool link = std::string(r.what) == "a link to a map elsewhere";
    EXPECT_EQ(fs::is_symlink(fs::symlink_status("Com_Map.txt")), link) << "the link itself stays";
  }
}

// An ordinary user may rename a new map over one of another user's in a folder of their own; the
// doctor does not: a map the user may not write is left to its owner. Their own map is written.
TEST_F(StableName, AnOrdinaryUserLeavesAnotherUsersMapAlone) {
  if (const std::string why = kt9m_test::OrdinaryUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (geteuid() != 0) GTEST_SKIP() << "a map of another user takes root to make";
  kt9m_test::GrantToOrdinaryUser(base_);
  const std::string map = "# the administrator's\nCOM5 " + tty_ + "\n";
  kt9m_test::SysTree::Write("Com_Map.txt", map);
  fs::permissions("Com_Map.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  const auto record = [&] {
    return kt9m_test::RunAsOrdinaryUser([&](std::string& out) {
      return static_cast<int>(Record(5, tty_, &out));
    });
  };
  kt9m_test::OrdinaryRun run = record();
  EXPECT_EQ(run.status, static_cast<int>(devices::Map_update::Failed));
  EXPECT_EQ(run.output, "Com_Map.txt: read-only, left as it is");
  EXPECT_EQ(Read_map(), map);
  struct stat st {};
  ASSERT_EQ(stat("Com_Map.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "still the administrator's file";

  kt9m_test::GrantToOrdinaryUser(base_ / "Com_Map.txt");
  run = record();
  EXPECT_EQ(run.status, static_cast<int>(devices::Map_update::Written)) << run.output;
  EXPECT_EQ(Read_map(), "# the administrator's\nCOM5 " + link_ + "\n");
}

// With its by-id link in the map the adapter keeps its number and is listed once, under its
// terminal; after a re-plug that renames the terminal the same number reaches it, and its old
// name is no port of its own.
TEST_F(StableName, TheRecordedLinkFollowsTheAdapterAcrossARePlug) {
  kt9m_test::SysTree::Write("Com_Map.txt", "# mine\nCOM5 " + tty_ + "\n");
  devices::Use_roots(tree_->roots());
  std::string link, why;
  ASSERT_EQ(devices::Record_stable_name(5, &link, &why), devices::Map_update::Written) << why;
  devices::Use_roots({});
  EXPECT_EQ(link, link_);
  EXPECT_EQ(rs232::DevicePathForPort(5), link_);
  EXPECT_EQ(rs232::PortForDevicePath(tty_), 5);
  const auto listed = [&](const std::string& tty) {
    std::vector<std::string> ports;
    for (const std::string& line : Lines()) {
      if (find_COMx(line.c_str()) != 0) ports.push_back(line);
    }
    EXPECT_EQ(ports, (std::vector<std::string>{"FTDI FT232R USB UART [" + tree_->DevPath(tty) + "] (COM5)"}));
  };
  listed("ttyUSB0");

  // Re-plugged: the kernel calls it ttyUSB1 now, and udev points the link there.
  fs::remove_all(base_ / "sys" / "class" / "tty" / "ttyUSB0");
  fs::remove(tree_->DevPath("ttyUSB0"));
  fs::remove(link_);
  tree_->UsbSerialTty("ttyUSB1", "1-1");
  tree_->Node("ttyUSB1");
  tree_->Node("serial/by-id/" + kLink, "../../ttyUSB1");
  EXPECT_EQ(rs232::DevicePathForPort(5), link_);
  EXPECT_EQ(rs232::PortForDevicePath(tree_->DevPath("ttyUSB1")), 5);
  listed("ttyUSB1");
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
