// Our own captions (alarm outputs, ring items, calibration page, Help menu) follow the language,
// the rings keep their selection, and About tells version, instrument and folders.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "devices.h"
#include "help_menu.h"
#include "menu_commands.h"
#include "model.h"
#include "param_fixture.h"
#include "process.h"
#include "rs232.h"

namespace param_test {
namespace {

constexpr int kAl1Out = 30, kA1Md = 39, kCut1 = 41, kTimerUnit = 16;

std::string Label(int panel, int ctrl) {
  char text[256] = "";
  GetCtrlAttribute(panel, ctrl, ATTR_LABEL_TEXT, text);
  return text;
}

std::string Item(int panel, int ctrl, int i) {
  char text[256] = "";
  GetLabelFromIndex(panel, ctrl, i, text);
  return text;
}

std::string Menu_name(int id, int attribute) {
  char text[256] = "";
  GetMenuBarAttribute(gvMenu, id, attribute, text);
  return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OwnCaptions : public ParamPages {};

TEST_F(OwnCaptions, FollowTheLanguageAndRingsKeepTheirChoice) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.selectIndex(gvPage1, kA1Md, 2);  // Latch
    Tick(d);
    ASSERT_EQ(Status(), "Write OK: A1MD = Latch");
    EXPECT_EQ(Label(gvPanel, kAl1Out), "AL1 OUT");
    EXPECT_EQ(Menu_name(MENU_HELP, ATTR_MENU_NAME), "Help");

    log().Clear();
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_EQ(Label(gvPanel, kAl1Out), "警報1輸出");
    EXPECT_EQ(Item(gvPage1, kA1Md, 2), "鎖住");
    EXPECT_EQ(IntVal(gvPage1, kA1Md), 2) << "the choice survives the relabelling";
    EXPECT_EQ(Item(gvPage1, kTimerUnit, 1), "分");
    EXPECT_EQ(Item(gvPage2, kCut1, 1), "開");
    EXPECT_EQ(Text(gvCali, 109), "輸入類型");
    EXPECT_EQ(Label(gvCali, 82), "類型4 低點");
    EXPECT_EQ(Menu_name(MENU_HELP, ATTR_MENU_NAME), "說明");
    EXPECT_EQ(Menu_name(MENU_ABOUT, ATTR_ITEM_NAME), "關於");
    EXPECT_TRUE(Writes().empty()) << "relabelling writes nothing to the instrument";

    d.pickMenu(gvMenu, MENU_ENGLISH);
    EXPECT_EQ(Item(gvPage1, kA1Md, 2), "Latch");
    EXPECT_EQ(Text(gvCali, 109), "Input type");
    // Our English texts carry no CJK punctuation.
    for (int page : {gvPanel, gvPage1, gvPage2, gvPage3, gvCali}) {
      for (const ui::Control& c : ui::FindPanel(page)->controls) {
        if (c.label.find("N.Hi") != std::string::npos || c.tooltip.find("N.Hi") != std::string::npos) continue;  // documented names
        for (const char* mark : {"、", "，", "：", "（", "）", "。"}) {
          EXPECT_FALSE(Has(c.label + c.tooltip + c.onText + c.offText, mark)) << page << "/" << c.id << ": " << c.label;
        }
      }
    }
    Close_and_quit();
  });
}

TEST_F(OwnCaptions, AboutTellsVersionInstrumentAndFolders) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string about = About_text();
    EXPECT_TRUE(Has(about, "version ")) << about;
    char firmware[64];
    std::snprintf(firmware, sizeof firmware, "KT9M, hardware code 0x61, firmware V%02X", gvFW);
    EXPECT_TRUE(Has(about, firmware)) << about;
    const std::string folder = fs::current_path().string();
    EXPECT_TRUE(Has(about, "Installation settings: " + (fs::current_path() / "KT9M_Setup.ini").string())) << about;
    EXPECT_TRUE(Has(about, folder)) << about;
    const int hw = gvHW;
    gvHW = 0;
    EXPECT_TRUE(Has(About_text(), "not identified yet")) << About_text();
    gvHW = 0x12;
    EXPECT_TRUE(Has(About_text(), "hardware code 0x12 is not a KT9M")) << About_text();
    gvHW = hw;
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_TRUE(Has(About_text(), "韌體")) << About_text();
    // The menu item shows it and waits for the user.
    d.pickMenu(gvMenu, MENU_ABOUT);
    ASSERT_FALSE(d.popups().empty());
    EXPECT_EQ(d.popups().back().title, "關於 KT9M");
    Close_and_quit();
  });
}

// About ends with the link doctor's word on the open port's adapter, in the current language,
// and says nothing more once the timer is at 1 ms.
TEST_F(OwnCaptions, AboutAddsTheLinkDoctorsAdviceForTheOpenPort) {
  const fs::path sys = fs::current_path() / "fixture-sys";
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_TRUE(rs232::IsOpen(gvCOM));
    const std::string plain = About_text();
    // The timer of the terminal the open port's path resolves to.
    const std::string tty = fs::canonical(rs232::DevicePathForPort(gvCOM)).filename().string();
    const fs::path timer = sys / "bus" / "usb-serial" / "devices" / tty / "latency_timer";
    fs::create_directories(timer.parent_path());
    std::ofstream(timer) << "16\n";
    devices::Use_roots({sys.string(), "/dev"});
    const std::string about = About_text();
    const std::string head = "COM" + std::to_string(gvCOM) + ": ";
    EXPECT_EQ(about.rfind(plain, 0), 0u) << "the documented lines come first, unchanged:\n" << about;
    EXPECT_TRUE(Has(about, head + "USB adapter latency timer of " + tty + " is 16 ms")) << about;
    EXPECT_TRUE(Has(about, "ATTR{latency_timer}=\"1\"")) << about;
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_TRUE(Has(About_text(), "每個回覆可能多等 16 ms")) << About_text();
    std::ofstream(timer) << "1\n";
    EXPECT_FALSE(Has(About_text(), head)) << About_text();
    devices::Use_roots({});
    Close_and_quit();
  });
}

// A port that is not open (it did not open, or was lost) may be held by another program: About
// names it with its remedy, in the current language. The open port is this program's alone and is
// never reported as held.
TEST_F(OwnCaptions, AboutNamesWhatHoldsThePortWhenItIsNotOpen) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_TRUE(rs232::IsOpen(gvCOM));
    const std::string head = "COM" + std::to_string(gvCOM) + ": ";
    EXPECT_FALSE(Has(About_text(), head)) << About_text();
    const std::string path = rs232::DevicePathForPort(gvCOM);
    CloseCom(gvCOM);
    EXPECT_FALSE(Has(About_text(), head)) << "nobody holds it: " << About_text();
    {
      // A program the system knows as ModemManager: the interpreter started by that name.
      const fs::path folder = fs::current_path();
      fs::create_symlink("/usr/bin/python3", folder / "ModemManager");
      kt9m_test::ChildProcess holder({(folder / "ModemManager").string(), "-c",
                                      "import os,sys,time\n"
                                      "fd=os.open(sys.argv[1],os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)\n"
                                      "print('held',flush=True)\n"
                                      "time.sleep(120)\n",
                                      path},
                                     folder, folder / "holder.out");
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (holder.Output().find("held") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_NE(holder.Output().find("held"), std::string::npos) << holder.Output();
      const std::string about = About_text();
      EXPECT_TRUE(Has(about, head + "ModemManager probes this port as a modem: stop it (sudo systemctl stop "
                                    "ModemManager) or tell it to leave the adapter alone with the udev rule "))
          << about;
      d.pickMenu(gvMenu, MENU_CHINESE);
      EXPECT_TRUE(Has(About_text(), head + "ModemManager 把此連接埠當作數據機探測")) << About_text();
      d.pickMenu(gvMenu, MENU_ENGLISH);
    }
    EXPECT_FALSE(Has(About_text(), head)) << "the holder has gone: " << About_text();
    Close_and_quit();
  });
}

TEST_F(OwnCaptions, StartUpMessagesSpeakTheChosenLanguage) {
  // A reply mode KT9M does not understand: it says so at start, in the language chosen last.
  WriteFile(SETUP_INI_FILE, ReadFile(SETUP_INI_FILE) + "[link]\nreply = sometimes\n");
  WriteFile("Lang_type.txt", "1");
  Start([&](ui::HeadlessDriver& d) {
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_TRUE(Has(d.popups()[0].message, "每次通訊都等待完整的回應延遲")) << d.popups()[0].message;
    EXPECT_TRUE(Has(d.popups()[0].message, "reply = after_delay")) << d.popups()[0].message;
    Close_and_quit();
  });
}

}  // namespace
}  // namespace param_test
