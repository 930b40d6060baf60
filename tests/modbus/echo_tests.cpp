// The transaction on a line that returns every request before its reply (a half-duplex RS-485
// adapter without echo suppression), the simulator echoing on a real pseudo-terminal, in both
// ways of taking the reply.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "install_settings.h"
#include "modbus.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "rs232.h"
#include "sim_fixture.h"

namespace kt9m_test {
namespace {

using namespace std::chrono_literals;

constexpr float kDelay = 0.02f;    // seconds after the request
constexpr double kTimeout = 0.25;  // the port's read time-out

std::string FileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LastLine(const std::string& text) {
  const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

std::string Reason(int lang) {
  char text[800];
  Mobus_reason(Mobus_last_outcome(), lang, text, sizeof text);
  return text;
}

class EchoTest : public SimTest, public ::testing::WithParamInterface<int> {
 protected:
  SessionOptions Options() override {
    SessionOptions o;
    o.server.echo = true;
    return o;
  }
  void SetUp() override {
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    ASSERT_EQ(Mobus_Set_Echo(MB_ECHO_AUTO), 1);
    SimTest::SetUp();
    Open();
    values_.fill(-777);
  }
  void TearDown() override {
    CloseCom(port());
    SimTest::TearDown();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
    Mobus_Set_Echo(MB_ECHO_AUTO);
  }
  void Open() {
    ASSERT_EQ(OpenComConfig(port(), "COM200", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(port());
    ASSERT_EQ(SetComTime(port(), kTimeout), 0);
  }
  int Call(int function, int address, int countOrValue) {
    return Mobus_RW_datas_COM(port(), 1, function, address, countOrValue, kDelay, values_.data());
  }

  // Reads `count` bytes that are still coming (2 s at most); how many came.
  int ReadOff(int count) {
    char bytes[64];
    int got = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (got < count) {
      const int n = rs232::ReadAvailable(port(), bytes, count - got, deadline);
      if (n <= 0) break;
      got += n;
    }
    return got;
  }

  std::array<int32_t, 16> values_{};
};

// AUTO learns the echo at the first read, never from a write (whose good reply is its request),
// and forgets it when the port is opened again.
TEST_P(EchoTest, AutoLearnsAtTheFirstReadNotFromAWriteAndForgetsOnReopening) {
  EXPECT_EQ(Call(6, 0x0006, 12), 1);
  EXPECT_EQ(MB_Port_Echoes(port()), 0) << "a write teaches nothing";
  // The instrument's reply to the write came after the echo that was taken for it: it is read off
  // here, so it is not left for the read below whatever the timing.
  EXPECT_EQ(ReadOff(8), 8);

  EXPECT_EQ(Call(3, 0x1F00, 1), 1);
  EXPECT_EQ(values_[0], 0x6105);
  EXPECT_EQ(MB_Port_Echoes(port()), 1);
  // The file records the request and the reply, as on any line.
  const sim::LoggedRequest last = log().Last().value_or(sim::LoggedRequest{});
  std::string rx;
  for (uint8_t b : last.reply) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X\t", b);
    rx += hex;
  }
  EXPECT_EQ(last.reply.size(), 7u);
  EXPECT_EQ(FileText("Mobus_Error.txt"),
            "Modbus Tx: (HEX)\n01\t03\t1F\t00\t00\t01\t83\tDE\t\nModbus Rx: (HEX)\n" + rx + "\nNo error\xA1\x41Modbus RW OK!\n");
  // Reads of other lengths, shorter and longer than the request, and writes keep working.
  for (int count : {1, 2, 5, 10}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(Call(3, 0x0001, count), 1);
  }
  EXPECT_EQ(Call(6, 0x0006, 34), 1);
  EXPECT_EQ(instrument().Read(6), 34);
  EXPECT_EQ(Call(3, 0x0006, 1), 1);
  EXPECT_EQ(values_[0], 34);

  CloseCom(port());
  Open();
  EXPECT_EQ(MB_Port_Echoes(port()), 0) << "a port opened again learns anew";
  EXPECT_EQ(Call(3, 0x0006, 1), 1);
  EXPECT_EQ(MB_Port_Echoes(port()), 1);
}

struct Echo_case {
  const char* what;
  int mode;        // MB_Echo_Mode
  bool lineEchoes;
  bool learnFirst;  // a good read before (AUTO learns from it)
  int spoil;        // echoes that come back with one byte changed
  int function, address, value;
  int result;
  const char* english;  // the reason begins so
  const char* chinese;
  bool causeAdded;       // the reason ends naming an echo that was not awaited
  const char* fileLast;  // last line of Mobus_Error.txt; nullptr for the documented CRC error
};

const Echo_case kEchoCases[] = {
    {"auto, a read's echo changed", MB_ECHO_AUTO, true, true, 1, 3, 0x0001, 5, -3,
     "the line returned something other than the request: a collision or noise (COM200 (", "線路傳回的內容與請求不同：碰撞或雜訊（COM200 (",
     false, "Echo error : the line returned something other than the request: a collision or noise\n"},
    {"on, a write's echo changed", MB_ECHO_ON, true, false, 1, 6, 0x0006, 7, -3,
     "the line returned something other than the request: a collision or noise (COM200 (", "線路傳回的內容與請求不同：碰撞或雜訊（COM200 (",
     false, "Echo error : the line returned something other than the request: a collision or noise\n"},
    {"off on an echoing line, one register", MB_ECHO_OFF, true, false, 0, 3, 0x1F00, 1, -2,
     "CRC error in the reply from device 1", "裝置 1 回應的 CRC 錯誤", true, nullptr},
    {"off on an echoing line, five registers", MB_ECHO_OFF, true, false, 0, 3, 0x0001, 5, -2,
     "CRC error in the reply from device 1", "裝置 1 回應的 CRC 錯誤", true, nullptr},
    {"on on a line without echo, one register", MB_ECHO_ON, false, false, 0, 3, 0x1F00, 1, -1,
     "the request did not come back whole on COM200 (", "請求未在 COM200 (", false,
     "Echo error : 7 of the request's 8 bytes came back: the line does not echo\n"},
    {"on on a line without echo, five registers", MB_ECHO_ON, false, false, 0, 3, 0x0001, 5, -1,
     "the request did not come back whole on COM200 (", "請求未在 COM200 (", false,
     "Echo error : the reply came in place of the request's echo: the line does not echo\n"},
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_P(EchoTest, AnEchoThatIsNotTheRequestOrAnEchoNotAwaitedFailsWithItsReason) {
  for (const Echo_case& c : kEchoCases) {
    SCOPED_TRACE(c.what);
    session().simulator().SetEcho(c.lineEchoes);
    ASSERT_EQ(Mobus_Set_Echo(c.mode), 1);
    CloseCom(port());
    Open();
    if (c.learnFirst) {
      ASSERT_EQ(Call(3, 0x1F00, 1), 1);
      EXPECT_EQ(MB_Port_Echoes(port()), 1);
    }
    session().simulator().SpoilEchoes(c.spoil);
    values_.fill(-777);
    EXPECT_EQ(Call(c.function, c.address, c.value), c.result);
    EXPECT_EQ(values_[0], -777) << "nothing taken from a failed request";
    const std::string english = Reason(0), chinese = Reason(1);
    EXPECT_EQ(english.rfind(c.english, 0), 0u) << english;
    EXPECT_EQ(chinese.rfind(c.chinese, 0), 0u) << chinese;
    EXPECT_EQ(EndsWith(english, "; the line echoes the request: an RS-485 adapter without echo suppression; set [link] echo = auto"),
              c.causeAdded) << english;
    EXPECT_EQ(EndsWith(chinese, "；線路回送請求：RS-485 轉接器未抑制回波；請設定 [link] echo = auto"), c.causeAdded) << chinese;
    const std::string file = FileText("Mobus_Error.txt");
    if (c.fileLast != nullptr) {
      EXPECT_EQ(LastLine(file), c.fileLast) << file;
    } else {
      EXPECT_EQ(LastLine(file).rfind("Verify CRC error vc=", 0), 0u) << file;
    }
    // The line stays in step: the reply to a changed echo was taken off it, so the next request
    // gets its own reply. (With echo off on an echoing line the replies lag behind: nothing to keep.)
    if (c.mode != MB_ECHO_OFF) {
      EXPECT_EQ(Call(3, 0x1F00, 1), c.lineEchoes ? 1 : -1);
    } else {
      // With echo off on an echoing line the reply lags the echo's length behind: read off here,
      // so the next case starts on a quiet line whatever the timing.
      EXPECT_EQ(ReadOff(8), 8);
    }
  }
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  return info.param == MB_REPLY_WHEN_COMPLETE ? "WhenComplete" : "AfterDelay";
}
INSTANTIATE_TEST_SUITE_P(ReplyModes, EchoTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE), ModeName);

// [link] echo takes auto, on or off; anything else is refused with the line and keeps auto.
TEST(EchoSettings, TheLinkSectionSetsTheEchoAndABadValueIsRefused) {
  SimSession session;
  const struct {
    const char* link;
    int ok;
    int echo;
  } cases[] = {
      {"", 1, MB_ECHO_AUTO},
      {"[link]\necho = on\n", 1, MB_ECHO_ON},
      {"[link]\necho = off\n", 1, MB_ECHO_OFF},
      {"[link]\nreply = when_complete\necho = auto\n", 1, MB_ECHO_AUTO},
      {"[link]\necho = yes\n", 0, MB_ECHO_AUTO},
      {"[link]\necho = ON\n", 0, MB_ECHO_AUTO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Mobus_Set_Echo(c.echo == MB_ECHO_OFF ? MB_ECHO_ON : MB_ECHO_OFF);
    session.WriteSetupIni(c.link);
    ASSERT_EQ(Setup_ini_read(SETUP_INI_FILE), 1) << Setup_ini_error();
    std::string why;
    EXPECT_EQ(Mobus_Link_from_Setup(&why), c.ok);
    EXPECT_EQ(Mobus_Echo_Mode(), c.echo);
    if (c.ok) {
      EXPECT_TRUE(why.empty()) << why;
    } else {
      const std::string value = std::string(c.link).substr(std::string(c.link).find('=') + 2);
      EXPECT_EQ(why, "[link] echo = " + value.substr(0, value.size() - 1) + " is not auto, on or off");
      EXPECT_EQ(Mobus_Reply_Mode(), MB_REPLY_AFTER_DELAY);
    }
  }
  Mobus_Set_Echo(MB_ECHO_AUTO);
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
}

}  // namespace
}  // namespace kt9m_test
