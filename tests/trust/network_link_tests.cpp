// The configurator over a network port: "Connecting to ..." painted before a connect, the status
// line naming the address and what the far end must be set to, and a dropped connection said and
// reconnected. The instrument sits behind a relay from 127.0.0.1 to its pseudo-terminal, as behind
// a serial device server in raw mode.
#include <memory>
#include <string>
#include <vector>

#include "coms_information.h"
#include "link_status.h"
#include "menu_commands.h"
#include "modbus.h"
#include "modbus_reason.h"
#include "param_fixture.h"
#include "tcp_parts.h"

namespace param_test {
namespace {

constexpr int kLinkLine = 47;
constexpr int kMonitorStatus = 22;

std::string Loopback(int tcpPort) { return "127.0.0.1:" + std::to_string(tcpPort); }

// What the link status line held, and whether the port was open, each time the panel was painted
// inside a callback.
struct Painted {
  std::string line;
  int colour;
  bool open;
};

class PaintRecorder : public ui::HeadlessDriver {
 public:
  explicit PaintRecorder(int port) : port_(port) {}
  void processDrawEvents() override {
    if (gvPanel <= 0) return;
    painted.push_back({Text(gvPanel, kLinkLine), Attr(gvPanel, kLinkLine, ATTR_TEXT_COLOR), rs232::IsOpen(port_)});
  }
  std::vector<Painted> painted;

 private:
  int port_;
};

class NetworkLink : public ParamPages {
 protected:
  void SetUp() override {
    ParamPages::SetUp();
    relay_ = std::make_unique<kt9m_test::TcpRelay>(session().device());
    address_ = Loopback(relay_->port());
    WriteFile("Com_Map.txt", "COM" + std::to_string(port()) + " rtu-over-tcp://" + address_ + "\n");
    driver_.reset();
    driver_ = std::make_unique<PaintRecorder>(port());
  }
  void TearDown() override {
    CloseCom(port());
    relay_.reset();
    ParamPages::TearDown();
  }
  PaintRecorder& recorder() { return static_cast<PaintRecorder&>(*driver_); }
  std::string LinkLine() { return Text(gvPanel, kLinkLine); }

  std::unique_ptr<kt9m_test::TcpRelay> relay_;
  std::string address_;
};

// The reopening after a changed baud rate is a connect: the line says so, in the language shown,
// and is painted while the port is still closed.
TEST_F(NetworkLink, ConnectingIsPaintedBeforeTheConnect) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (int lang : {0, 1}) {
      SCOPED_TRACE(lang);
      gvLang = lang;
      recorder().painted.clear();
      ASSERT_EQ(change_COM_Setting(0, 0), 1) << Get_COMs_error();
      ASSERT_FALSE(recorder().painted.empty());
      const Painted& first = recorder().painted.front();
      EXPECT_EQ(first.line, lang == 1 ? "正在連線到 " + address_ + "…" : "Connecting to " + address_ + "...");
      EXPECT_EQ(first.colour, UI_BLUE);
      EXPECT_FALSE(first.open) << "painted before the connect, not after it";
    }
  });
}

TEST_F(NetworkLink, AFailedConnectSaysWhyAfterTheDocumentedText) {
  relay_->Drop();
  WriteLinkFile();
  EXPECT_EQ(Get_COMs_information(), -2);
  EXPECT_EQ(std::string(Get_COMs_failure_text()),
            "-2: Can`t open Product COM200: connection refused by " + address_ +
                " (is the server running, and is this its port?)");
}

// The status names the address, not a device, and what the server must be set to; the register
// of the instrument still follows the BAUD ring as over any port.
TEST_F(NetworkLink, TheStatusNamesTheAddressAndTheServersSetting) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string head = "COM200 (rtu-over-tcp://" + address_ + "), ID 1, KT9M V05";
    EXPECT_EQ(LinkLine().rfind(head, 0), 0u) << LinkLine();
    EXPECT_NE(LinkLine().find(" - the server's serial side must be set to 9600 8N1"), std::string::npos) << LinkLine();
    d.pickMenu(gvMenu, MENU_CHINESE);
    Link_show();
    EXPECT_EQ(LinkLine().rfind("COM200 (rtu-over-tcp://" + address_ + ")，位址 1，KT9M V05", 0), 0u) << LinkLine();
    EXPECT_NE(LinkLine().find("－伺服器的序列埠須設為 9600 8N1"), std::string::npos) << LinkLine();
  });
}

// The other links' notes, from the map alone: a gateway's serial side is its own, an RFC 2217
// server is set by the program.
TEST_F(NetworkLink, TheNotesOfAGatewayAndOfAnRfc2217Server) {
  struct Case {
    const char* address;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {"modbus-tcp://127.0.0.1:1502", " - the gateway's serial side must match the instrument", "－閘道器的序列埠須與儀器的設定相符"},
      {"rfc2217://127.0.0.1:2217", " - baud rate and frame set on the server by the program", "－鮑率與位元型態由本程式設定於伺服器"},
  };
  ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
  gvCOM = 201;  // never opened: the map alone names it
  gvID = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    WriteFile("Com_Map.txt", "COM201 " + std::string(c.address) + "\n");
    for (int lang : {0, 1}) {
      gvLang = lang;
      Link_show();
      const std::string line = LinkLine();
      EXPECT_EQ(line.rfind("COM201 (" + std::string(c.address) + ")", 0), 0u) << line;
      const std::string note = lang == 1 ? c.chinese : c.english;
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), note.size())), note) << line;
    }
  }
}

// The server closes the connection and stops listening: the line says the connection is lost,
// why, and where it is sought; once the server listens again the next tick reconnects and the
// monitor reads on.
TEST_F(NetworkLink, ADroppedConnectionIsSaidAndReconnectedByTheNextTick) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.press(gvPanel, kMonitorToggle);
    d.advance(1.0);
    ASSERT_EQ(Text(gvPanel, kMonitorStatus), "Reading");
    const int accepted = relay_->accepted();
    relay_->Drop();
    d.advance(1.0);
    d.advance(1.0);
    const std::string head = "COM200 (rtu-over-tcp://" + address_ + ")";
    const std::string lost = LinkLine();
    EXPECT_EQ(lost.rfind(head + " - connection lost: connection refused by " + address_, 0), 0u)
        << "the last reconnect's reason: " << lost;
    const std::string tail = "; reconnecting to " + address_;
    EXPECT_EQ(lost.substr(lost.size() - std::min(lost.size(), tail.size())), tail) << lost;
    EXPECT_EQ(Attr(gvPanel, kLinkLine, ATTR_TEXT_COLOR), UI_RED);
    // The failed reads say the same, with no adapter to replug; the reconnect's own reason is
    // the link line's.
    const std::string line = head + ", 9600 8N1";
    char reason[600];
    Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
    EXPECT_STREQ(reason, ("connection lost: " + line + "; reconnecting").c_str());
    Mobus_reason(Mobus_last_outcome(), 1, reason, sizeof reason);
    EXPECT_STREQ(reason, ("連線中斷：" + line + "，正在重新連線").c_str());
    gvLang = 1;
    Link_show();
    EXPECT_EQ(LinkLine().rfind(head + "－連線中斷：connection refused by ", 0), 0u) << LinkLine();
    EXPECT_NE(LinkLine().find("；正在重新連線到 " + address_), std::string::npos) << LinkLine();
    gvLang = 0;
    // The reconnect's line was painted before its connect was tried.
    bool paintedLost = false;
    for (const Painted& p : recorder().painted) {
      paintedLost |= p.line == head + " - connection lost: connection closed by the server" + tail;
    }
    EXPECT_TRUE(paintedLost) << "the loss's own reason, painted before the first reconnect";

    relay_->Resume();
    d.advance(1.0);
    EXPECT_EQ(Text(gvPanel, kMonitorStatus), "Reading");
    EXPECT_GT(relay_->accepted(), accepted);
    EXPECT_EQ(LinkLine().find("connection lost"), std::string::npos) << LinkLine();
    EXPECT_NE(LinkLine().find("must be set to 9600 8N1"), std::string::npos) << LinkLine();
    EXPECT_EQ(Attr(gvPanel, kLinkLine, ATTR_TEXT_COLOR), UI_BLACK);
  });
}

}  // namespace
}  // namespace param_test
