// The link on screen and on disk: reasons after failed reads and writes, the title and status
// line, and the link settings file following a changed ID or baud rate.
#include <functional>
#include <string>

#include "link_settings.h"
#include "menu_commands.h"
#include "param_fixture.h"

namespace param_test {
namespace {

constexpr int kLinkLine = 47;          // the link status line of the main panel
constexpr int kLockInput = 14;         // "LOCK" on page 0 (gvPage1), register 0x0021
constexpr int kPvOffset1 = 27;         // "PVOF 1" on page 0, register 0x0006, one digit here
constexpr int kAddrInput = 13, kBaudRing = 12;

// A page 0 control's caption in the language shown.
std::string Caption(int ctrl) {
  char label[256] = "";
  GetCtrlAttribute(gvPage1, ctrl, ATTR_LABEL_TEXT, label);
  return label;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

std::string PanelTitle() {
  char title[256] = "";
  GetPanelAttribute(gvPanel, ATTR_TITLE, title);
  return title;
}

// What fails, where, and what the status must then say after its documented text.
struct Reason_case {
  const char* what;
  bool write;  // a single write of LOCK (or PVOF 1 out of range); else a read all
  sim::FaultKind fault;
  int param;
  bool outOfRange;
  const char* english;
  const char* chinese;
};

const Reason_case kReasons[] = {
    {"read, no reply", false, sim::FaultKind::kNoReply, 0, false, "no reply from device 1 on COM200 (",
     "裝置 1 無回應（COM200 ("},
    {"read, CRC", false, sim::FaultKind::kCrcLow, 0, false, "CRC error in the reply from device 1",
     "裝置 1 回應的 CRC 錯誤"},
    {"read, exception 2", false, sim::FaultKind::kException, 2, false,
     "device 1 answered exception 2: no such register address", "裝置 1 回報例外碼 2：不存在的暫存器位址"},
    {"read, reply from another device", false, sim::FaultKind::kReplyId, 5, false,
     "reply from device 5, asked device 1", "回應來自裝置 5，詢問的是裝置 1"},
    {"read, reply with another function code", false, sim::FaultKind::kReplyFunction, 4, false,
     "reply with function code 4, asked function code 3", "回應的功能碼為 4，詢問的是功能碼 3"},
    {"write, no reply", true, sim::FaultKind::kNoReply, 0, false, "no reply from device 1 on COM200 (",
     "裝置 1 無回應（COM200 ("},
    {"write, CRC", true, sim::FaultKind::kCrcHigh, 0, false, "CRC error in the reply from device 1",
     "裝置 1 回應的 CRC 錯誤"},
    {"write, exception 2", true, sim::FaultKind::kException, 2, false,
     "device 1 answered exception 2: no such register address", "裝置 1 回報例外碼 2：不存在的暫存器位址"},
    {"write, reply from another device", true, sim::FaultKind::kReplyId, 7, false,
     "reply from device 7, asked device 1", "回應來自裝置 7，詢問的是裝置 1"},
    {"write, out of range", true, sim::FaultKind::kNoReply, 0, true,
     "value 40000 outside -32768 to 32767 of register 0x0006, not sent",
     "數值 40000 超出暫存器 0x0006 的範圍 -32768 至 32767，未送出"},
};

class LinkOnScreen : public ParamPages {};

TEST_F(LinkOnScreen, AFailedReadOrWriteSaysWhyInBothLanguages) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (int lang : {0, 1}) {
      d.pickMenu(gvMenu, lang == 1 ? MENU_CHINESE : MENU_ENGLISH);
      for (const Reason_case& c : kReasons) {
        SCOPED_TRACE(std::string(c.what) + (lang == 1 ? " (Chinese)" : " (English)"));
        log().Clear();
        // A write names its setting between the documented text and the reason.
        std::string setting;
        if (c.outOfRange) {
          d.typeNumber(gvPage1, kPvOffset1, 4000.0);
          setting = Caption(kPvOffset1) + " = 4000.0 \u00B0C";
        } else if (c.write) {
          faults().OnAddress({c.fault, c.param}, 0x0021, 6, 1);
          const int lock = IntVal(gvPage1, kLockInput) == 1 ? 2 : 1;
          d.typeNumber(gvPage1, kLockInput, lock);
          setting = Caption(kLockInput) + " = " + std::to_string(lock);
        } else {
          faults().OnAddress({c.fault, c.param}, 0x0027, 3, 1);
          d.press(gvPanel, kReadAllBtn);
        }
        Tick(d);
        const std::string documented = c.write ? (lang == 1 ? "寫入錯誤" : "Write Error")
                                               : (lang == 1 ? "讀取全部錯誤" : "Read all Error");
        const std::string sep = lang == 1 ? "：" : ": ";
        const std::string head =
            documented + sep + (setting.empty() ? "" : setting + sep) + (lang == 1 ? c.chinese : c.english);
        EXPECT_TRUE(StartsWith(Status(), head)) << Status();
        EXPECT_EQ(StatusColour(), UI_RED);
        if (!c.outOfRange && c.fault == sim::FaultKind::kNoReply) {
          EXPECT_NE(Status().find(session().device() + "), 9600 8N1"), std::string::npos) << Status();
        }
        if (c.outOfRange) {
          EXPECT_TRUE(log().Matching(6).empty()) << "an out-of-range value is never sent";
        }
        SetCtrlVal(gvPage1, kPvOffset1, -0.5);
        // A failed read leaves unread fields dimmed: a complete read makes them usable again.
        if (!c.write) {
          d.press(gvPanel, kReadAllBtn);
          Tick(d);
          ASSERT_EQ(Documented(), lang == 1 ? "讀取全部正確" : "Read all OK");
        }
      }
    }
  });
}

TEST_F(LinkOnScreen, TitleAndStatusLineNameTheLink) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string line = "COM200 (" + session().device() + "), 9600 8N1, ID 1, KT9M V05, designer";
    EXPECT_EQ(PanelTitle(), "KT9M - " + line);
    EXPECT_EQ(Text(gvPanel, kLinkLine), line);
    EXPECT_EQ(Attr(gvPanel, kLinkLine, ATTR_TEXT_COLOR), UI_BLACK);
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_EQ(Text(gvPanel, kLinkLine), "COM200 (" + session().device() + "), 9600 8N1，位址 1，KT9M V05，設計者");
  });
}

// On a line that returns every request (an RS-485 adapter without echo suppression) the status
// line says so after what it always shows, in both languages, and an echo changed on the way (a
// collision or noise) fails the request with that reason.
class LinkOnEchoingLine : public ParamPages {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o = ParamPages::Options();
    o.server.echo = true;
    return o;
  }
};

TEST_F(LinkOnEchoingLine, TheStatusLineSaysRs485EchoAndAChangedEchoSaysWhy) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string head = "COM200 (" + session().device() + "), 9600 8N1";
    EXPECT_EQ(Text(gvPanel, kLinkLine), head + ", ID 1, KT9M V05, designer - RS-485 echo");
    EXPECT_EQ(PanelTitle(), "KT9M - " + head + ", ID 1, KT9M V05, designer - RS-485 echo");
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_EQ(Text(gvPanel, kLinkLine), head + "，位址 1，KT9M V05，設計者－RS-485 回波");
    for (int lang : {1, 0}) {
      SCOPED_TRACE(lang == 1 ? "Chinese" : "English");
      d.pickMenu(gvMenu, lang == 1 ? MENU_CHINESE : MENU_ENGLISH);
      // Read all asks for the identification first, then for the first block: both echoes changed.
      session().simulator().SpoilEchoes(2);
      d.press(gvPanel, kReadAllBtn);
      Tick(d);
      const std::string expected = lang == 1 ? "讀取全部錯誤：線路傳回的內容與請求不同：碰撞或雜訊（" + head + "）"
                                             : "Read all Error: the line returned something other than the request: "
                                               "a collision or noise (" + head + ")";
      EXPECT_TRUE(StartsWith(Status(), expected)) << Status();
      EXPECT_EQ(StatusColour(), UI_RED);
      d.press(gvPanel, kReadAllBtn);
      Tick(d);
      EXPECT_EQ(Documented(), lang == 1 ? "讀取全部正確" : "Read all OK");
    }
  });
}

// A role key file that does not fit the installation is named at start, in one line, and the
// window shows the role that applies.
TEST_F(LinkOnScreen, ARoleKeyFileThatDoesNotMatchIsNamedAtStart) {
  WriteFile("designer.lic", "1 2 3 4 5 6 7 8\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_EQ(d.popups()[0].message,
              "designer.lic: its codes do not match this installation's designer codes, so the program works with the "
              "user role");
    EXPECT_TRUE(PanelTitle().ends_with(", user")) << PanelTitle();
  });
}

// Until the instrument answers an identification, the model in the title is only what the link
// settings file says, and the title says so.
TEST_F(LinkOnScreen, TheModelFromTheLinkFileIsMarkedUntilTheInstrumentAnswers) {
  faults().OnAddress({sim::FaultKind::kNoReply, 0}, 0x1F00, 3, 1);
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);  // the start's read all: its identification goes unanswered
    EXPECT_NE(PanelTitle().find("KT9M V05 (from KT9M_COMs.dat, not confirmed)"), std::string::npos) << PanelTitle();
    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_NE(PanelTitle().find("KT9M V05（取自 KT9M_COMs.dat，未確認）"), std::string::npos) << PanelTitle();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_NE(PanelTitle().find("KT9M V05，"), std::string::npos) << PanelTitle();
    EXPECT_EQ(PanelTitle().find("未確認"), std::string::npos) << PanelTitle();
  });
}

class ForeignInstrument : public ParamPages {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.hardware = 0x62;
    return o;
  }
};

TEST_F(ForeignInstrument, AnotherHardwareCodeIsShownInRed) {
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    EXPECT_NE(PanelTitle().find("not a KT9M: 0x62"), std::string::npos) << PanelTitle();
    EXPECT_NE(Text(gvPanel, kLinkLine).find("not a KT9M: 0x62"), std::string::npos) << Text(gvPanel, kLinkLine);
    EXPECT_EQ(Attr(gvPanel, kLinkLine, ATTR_TEXT_COLOR), UI_RED);
  });
}

// ADDR and then BAUD changed from page 0: the files left behind start the next run at the new
// link.
TEST_F(LinkOnScreen, TheLinkFileFollowsTheNewIdAndBaudRate) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.typeNumber(gvPage1, kAddrInput, 7);
    Tick(d);
    ASSERT_EQ(Status(), "Write OK: ADDR = 7");
    d.selectIndex(gvPage1, kBaudRing, 1);
    Tick(d);
    ASSERT_EQ(Status(), "Write OK: BAUD = 19200");
  });
  EXPECT_EQ(ReadFile("KT9M_COMs.dat"), std::to_string(port()) + "\t19200\t0\t8\t1\t7\n61\t05\n");
  EXPECT_EQ(ReadFile("KT9M_COMs_backup.txt"), "COMx\tBaud\tParity bit\tData bit\tStop bit\tID\n" +
                                                  std::to_string(port()) + "\t19200\t0\t8\t1\t7\tProduct COM\n" +
                                                  "0x61\t0x05\tHW\tFW\n");

  // A new start of the configurator, from nothing but those files.
  driver_.reset();
  ui::ResetRuntime();
  CloseCom(port());
  gvCOM = gvID = gvHW = gvFW = 0;
  driver_ = std::make_unique<ui::HeadlessDriver>();
  log().Clear();
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    EXPECT_EQ(gvID, 7);
  });
  ASSERT_FALSE(log().Entries().empty());
  EXPECT_EQ(log().Entries().back().line.baud, 19200);
}

}  // namespace
}  // namespace param_test
