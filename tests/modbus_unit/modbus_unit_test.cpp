// The Modbus RTU transaction on a real pseudo-terminal: frames, every reply path, the log file.
#include "modbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modbus_link.h"
#include "rs232.h"
#include "serial_test_support.h"

using serial_test::Bytes;
using serial_test::PtyPair;
using serial_test::ReadFile;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

namespace {

const std::string kComma = "\xA1\x41";  // full-width comma in Big5
// The whole success text; the reply cases expect it after the long Tx and Rx dumps, and only for a
// read that decoded or a write whose echo matched.
const std::string kOk = "No error" + kComma + "Modbus RW OK!\n";

// Appends the CRC low byte first, then the high byte, so a scripted reply passes Verify_CRC_16
// unless a case flips one of those two bytes afterwards. The head is taken by value, so the
// caller's vector is left unchanged.
Bytes WithCrc(Bytes head) {
  const uint16_t crc = Cal_CRC_16(head.data(), static_cast<int>(head.size()));
  head.push_back(static_cast<uint8_t>(crc & 0xFF));
  head.push_back(static_cast<uint8_t>(crc >> 8));
  return head;
}

// Each byte is printed through `format` into an 8-byte cell, which is enough for "0x%02X\t" (five
// characters and the terminator), and the cells are joined with no separator beyond the one the
// format carries.
std::string Hex(const Bytes& bytes, const char* format) {
  std::string out;
  char cell[8];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, format, b);
    out += cell;
  }
  return out;
}
// Two log layouts. For bytes {0x01, 0x03}, ShortDump("Modbus Tx:", ...) gives "Modbus
// Tx:0x01\t0x03\t\n", and LongDump gives the header alone on one line followed by "01\t03\t\n".
std::string ShortDump(const char* head, const Bytes& bytes) { return head + Hex(bytes, "0x%02X\t") + "\n"; }
std::string LongDump(const char* head, const Bytes& bytes) { return std::string(head) + "\n" + Hex(bytes, "%02X\t") + "\n"; }

}  // namespace

// A port with the test on the other end of the line. The peer answers one request with scripted
// bytes: wrong CRCs, short and odd replies cannot be had from a real instrument on demand.
class ModbusUnit : public ::testing::Test {
 protected:
  static constexpr int kPort = 21;

  void SetUp() override {
    // The map line must exist before OpenComConfig, so that the name COM21 of port 21 leads to the
    // slave end of the pseudo-terminal.
    WriteFile("Com_Map.txt", "COM21 " + pty_.slavePath() + "\n");
    ASSERT_EQ(OpenComConfig(kPort, "COM21", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(kPort);
    ASSERT_EQ(SetComTime(kPort, 0.2), 0);
  }
  void TearDown() override {
    // Joined before the port closes, so the peer never touches the line after CloseCom. A
    // std::thread destroyed while still joinable would terminate the test run.
    if (peer_.joinable()) peer_.join();
    CloseCom(kPort);
  }

  // Answers the next request (8 bytes) with `reply`; the request is kept in request_.
  void AnswerWith(Bytes reply) {
    // The peer captures `reply` by copy and waits up to 5 s for the 8-byte request. An empty reply
    // leaves the line silent, so the call runs into its time-out. `request_` is written on this
    // thread and is read only after the join in Request(), which is what orders the two.
    peer_ = std::thread([this, reply] {
      request_ = pty_.read(8, 5.0);
      if (!reply.empty()) pty_.write(reply);
    });
  }
  Bytes Request() {
    if (peer_.joinable()) peer_.join();
    return request_;
  }
  // Read again on each call. Tests compare the whole file, so it must hold only what the last
  // transaction wrote.
  static std::string Log() { return ReadFile("Mobus_Error.txt"); }

  TempWorkDir dir_;
  PtyPair pty_;
  std::thread peer_;
  Bytes request_;
};

TEST_F(ModbusUnit, SilentLineSendsTheFrameAndLogsTheTimeOut) {
  int32_t values[1] = {-7};
  // No peer is started, so nothing answers and the call returns -1. The frame is read off the line
  // afterwards because it waits in the pseudo-terminal.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0x1F00, 1, 0.0f, values), -1);
  const Bytes frame{0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x83, 0xDE};
  EXPECT_EQ(pty_.read(8, 2.0), frame);
  // Bytes that never came show as zeros.
  EXPECT_EQ(Log(), ShortDump("Modbus Tx:", frame) + ShortDump("Modbus Rx:", Bytes(7, 0)) + "Read 0 Time-Out\n");
  EXPECT_EQ(values[0], -7) << "a failed read must keep the caller's values";
}

TEST_F(ModbusUnit, NegativeValueGoesOutAsTwoComplementAndArgumentsAreCutToTheirBytes) {
  // Each argument is cut to its low bytes: device 0x101 becomes 0x01, function 0x106 becomes 0x06,
  // address 0x10005 becomes 0x0005, and value -1 becomes 0xFFFF. The result is -1 because nobody
  // answers.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 0x101, 0x106, 0x10005, -1, 0.0f, nullptr), -1);
  const Bytes sent = pty_.read(8, 2.0);
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{0x01, 0x06, 0x00, 0x05, 0xFF, 0xFF}));
  // Verify_CRC_16 returns 1 for a matching CRC. The reply cases show -1 and -2 for a bad first or
  // second CRC byte.
  EXPECT_EQ(Verify_CRC_16(sent.data(), 8), 1);
}

TEST_F(ModbusUnit, RequestsWithoutAKnownReplySendNothing) {
  int32_t values[2] = {};
  struct Case {
    const char* what;
    int functionCode;
    int count;
    int32_t* values;
  };
  // Under the length rule used further down, a read of 126 registers would await 2*126+5 = 257
  // bytes. A null values array is refused even though the request itself is well formed.
  const Case cases[] = {
      {"function 16", 16, 1, values}, {"function 1", 1, 1, values}, {"read of 0", 3, 0, values},
      {"read of -1", 3, -1, values},  {"read of 126", 4, 126, values}, {"read without array", 3, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, c.functionCode, 0, c.count, 0.0f, c.values), MB_BAD_REQUEST);
    // A 50 ms wait that returns nothing shows that no byte reached the line.
    EXPECT_TRUE(pty_.read(1, 0.05).empty()) << "a request was sent";
    // rfind with position 0 tests that the log starts with the prefix.
    EXPECT_EQ(Log().rfind("Request error : ", 0), 0u) << Log();
  }
}

TEST_F(ModbusUnit, PortNotOpenFailsAtTheFirstFlush) {
  ASSERT_EQ(CloseCom(kPort), 0);
  int32_t values[1] = {};
  // The call fails at flushing the output queue and returns the port's own code, COM_NOT_OPEN,
  // instead of a Modbus result.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0, 1, 0.0f, values), COM_NOT_OPEN);
  EXPECT_EQ(Log(), "FlushOutQ error r=" + std::to_string(COM_NOT_OPEN) + "\n");
  EXPECT_EQ(Mobus_request_sent(), 0) << "callers must learn that nothing left";
}

TEST_F(ModbusUnit, ARequestThatLeftIsReportedAsSentWhateverTheReply) {
  // A write that gets no reply still sets the sent flag. The refused function-16 request that
  // follows clears it, which shows the flag is set anew on every call.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 6, 0x1F04, 0x5AA5, 0.0f, nullptr), -1);
  EXPECT_EQ(Mobus_request_sent(), 1) << "a silent instrument still got the request";
  int32_t values[1] = {};
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 16, 0, 1, 0.0f, values), MB_BAD_REQUEST);
  EXPECT_EQ(Mobus_request_sent(), 0);
}

// A reply of the awaited length and a good CRC whose byte count is not two per register asked
// for: the registers it lacks must not be left as they were and shown as read.
TEST_F(ModbusUnit, ReadOfFiveTakesOnlyAByteCountOfTen) {
  // Each reply is 3 + 10 + 2 = 15 bytes, the awaited length for five registers, and carries a good
  // CRC, so the byte-count field is the only thing that differs. Only 10 = 2 * 5 is taken.
  const struct {
    int byteCount;
    int expected;
  } cases[] = {{2, -3}, {4, -3}, {12, -3}, {0, -3}, {255, -3}, {10, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("byte count " + std::to_string(c.byteCount));
    Bytes reply{0x01, 0x03, static_cast<uint8_t>(c.byteCount)};
    // The data bytes are 01 to 0A, read big-endian two at a time: register 0 is 0x0102 and
    // register 4 is 0x090A.
    for (int i = 0; i < 10; i++) reply.push_back(static_cast<uint8_t>(i + 1));
    AnswerWith(WithCrc(reply));
    // Six slots for a read of five, so values[5] shows that nothing is written past the count.
    int32_t values[6] = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0x0100, 5, 0.0f, values), c.expected);
    Request();
    if (c.expected == 1) {
      EXPECT_EQ(values[0], 0x0102);
      EXPECT_EQ(values[4], 0x090A);
    } else {
      for (int32_t v : values) EXPECT_EQ(v, -7) << "nothing may be decoded from a refused reply";
      // A refused byte count logs only the short Rx dump and the count, with no Tx dump.
      EXPECT_EQ(Log(), ShortDump("Modbus Rx:", WithCrc(reply)) + "Number of bytes=" + std::to_string(c.byteCount) + "\n");
    }
    EXPECT_EQ(values[5], -7);
  }
}

struct ReplyCase {
  const char* what;
  int deviceId;
  int functionCode;
  int address;
  int countOrValue;
  Bytes reply;
  int expected;
  std::vector<int32_t> values;  // the values array after the call (starts as {-7, -7, -7})
  // Lowercase "tx|" and "rx|" stand for the short dumps. Each key is replaced only where a '|'
  // follows it.
  std::string log;              // the whole file; "TX" and "RX" in it stand for the long dumps
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }

class ModbusUnitReply : public ModbusUnit, public ::testing::WithParamInterface<ReplyCase> {
 protected:
  void ExpectResultValuesAndLog(const ReplyCase& c);
};

// Both ways of taking the reply (after the delay, as soon as it is complete) give the same.
TEST_P(ModbusUnitReply, ResultValuesAndLog) {
  for (int mode : {MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE}) {
    SCOPED_TRACE(mode == MB_REPLY_WHEN_COMPLETE ? "when complete" : "after the delay");
    // The mode is set without a port, so it is reset after each pass and does not carry into later
    // tests. 1 means the mode was accepted.
    ASSERT_EQ(Mobus_Set_Reply_Mode(mode, MB_TURNAROUND_MS_DEFAULT), 1);
    ExpectResultValuesAndLog(GetParam());
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
}

void ModbusUnitReply::ExpectResultValuesAndLog(const ReplyCase& c) {
  AnswerWith(c.reply);
  std::vector<int32_t> values{-7, -7, -7};
  const int result = Mobus_RW_datas_COM(kPort, c.deviceId, c.functionCode, c.address, c.countOrValue, 0.0f, values.data());
  const Bytes request = Request();
  ASSERT_EQ(request.size(), 8u);
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(values, c.values);

  // A read (function code 4 or lower) awaits its device, function, byte count, two bytes per
  // register and two CRC bytes: a read of 2 awaits 9 bytes. A write awaits its 8-byte echo.
  const int awaited = c.functionCode <= 4 ? 2 * c.countOrValue + 5 : 8;
  Bytes rx = c.reply;
  // The Rx dump shows the awaited length. For a three-byte reply to a read of 2, the dump shows
  // those three bytes followed by six zeros.
  rx.resize(static_cast<std::size_t>(awaited), 0);
  std::string expected = c.log;
  for (const auto& [key, text] : {std::pair<std::string, std::string>{"TX", LongDump("Modbus Tx: (HEX)", request)},
                                  {"RX", LongDump("Modbus Rx: (HEX)", rx)},
                                  {"tx", ShortDump("Modbus Tx:", request)},
                                  {"rx", ShortDump("Modbus Rx:", rx)}}) {
    // The search restarts from the beginning after each replacement. The loop ends because the
    // inserted dumps contain no '|'.
    for (std::size_t at = expected.find(key + "|"); at != std::string::npos; at = expected.find(key + "|")) {
      expected.replace(at, key.size() + 1, text);
    }
  }
  EXPECT_EQ(Log(), expected);
}

// A 5-byte exception reply to a read awaits 7 bytes and ends in "CRstat=5", while the three-byte
// case gives 3, so CRstat matches the count of bytes received. Register values 0x8000 and 0xFFFF
// come back unsigned. A mismatch of device or function decodes nothing and returns MB_OTHER_REPLY.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModbusUnitReply,
    ::testing::Values(
        ReplyCase{"read of two registers, high values stay unsigned", 1, 3, 0x0010, 2,
                  WithCrc({0x01, 0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}), 1, {32768, 65535, -7}, "TX|RX|" + kOk},
        ReplyCase{"reply of another device and function decodes nothing", 1, 3, 0x1F00, 1,
                  WithCrc({0x07, 0x04, 0x02, 0x61, 0x12}), MB_OTHER_REPLY, {-7, -7, -7},
                  "tx|rx|Reply error : reply from device 7, asked device 1\n"},
        ReplyCase{"reply with another function code decodes nothing", 1, 3, 0x1F00, 1,
                  WithCrc({0x01, 0x04, 0x02, 0x61, 0x12}), MB_OTHER_REPLY, {-7, -7, -7},
                  "tx|rx|Reply error : reply with function code 4, asked function code 3\n"},
        ReplyCase{"write echoed by another device", 1, 6, 0x0005, 7, WithCrc({0x02, 0x06, 0x00, 0x05, 0x00, 0x07}),
                  MB_OTHER_REPLY, {-7, -7, -7}, "tx|rx|Reply error : reply from device 2, asked device 1\n"},
        ReplyCase{"byte count above the request decodes nothing", 1, 3, 0, 1,
                  WithCrc({0x01, 0x03, 0x04, 0x12, 0x34}), -3, {-7, -7, -7}, "rx|Number of bytes=4\n"},
        ReplyCase{"wrong first CRC byte", 1, 3, 0, 1,
                  [] { Bytes b = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A}); b[5] ^= 0x01; return b; }(), -2,
                  {-7, -7, -7}, "tx|rx|Verify CRC error vc=-1\n"},
        ReplyCase{"wrong second CRC byte", 1, 3, 0, 1,
                  [] { Bytes b = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A}); b[6] ^= 0x80; return b; }(), -2,
                  {-7, -7, -7}, "tx|rx|Verify CRC error vc=-2\n"},
        ReplyCase{"byte count 0", 1, 3, 0, 1, WithCrc({0x01, 0x03, 0x00, 0x00, 0x00}), -3, {-7, -7, -7},
                  "rx|Number of bytes=0\n"},
        ReplyCase{"byte count 1", 1, 3, 0, 1, WithCrc({0x01, 0x03, 0x01, 0x00, 0x00}), -3, {-7, -7, -7},
                  "rx|Number of bytes=1\n"},
        ReplyCase{"write echoed", 1, 6, 0x0005, 7, WithCrc({0x01, 0x06, 0x00, 0x05, 0x00, 0x07}), 1, {-7, -7, -7},
                  "TX|RX|" + kOk},
        ReplyCase{"write echoed with another value", 1, 6, 0x0005, 7, WithCrc({0x01, 0x06, 0x00, 0x05, 0x00, 0x08}), -4,
                  {-7, -7, -7}, "TX|RX|Verify W CRC error" + kComma + "not match\n"},
        ReplyCase{"exception 1", 1, 3, 0, 1, WithCrc({0x01, 0x83, 0x01}), -1, {-7, -7, -7},
                  "tx|rx|Error Number: 83\nCommand error : error FU\nComRd error CRstat=5\n"},
        ReplyCase{"exception 2", 1, 3, 0, 1, WithCrc({0x01, 0x83, 0x02}), -1, {-7, -7, -7},
                  "tx|rx|Error Number: 83\nCommand error : error Addr\nComRd error CRstat=5\n"},
        ReplyCase{"exception 3 to a write", 1, 6, 0, 1, WithCrc({0x01, 0x86, 0x03}), -1, {-7, -7, -7},
                  "tx|rx|Error Number: 86\nCommand error : error Data\nComRd error CRstat=5\n"},
        ReplyCase{"exception 4 has no text", 1, 3, 0, 2, WithCrc({0x01, 0x83, 0x04}), -1, {-7, -7, -7},
                  "tx|rx|Error Number: 83\nComRd error CRstat=5\n"},
        ReplyCase{"exception with a wrong CRC is still told at the time-out", 1, 3, 0, 1, {0x01, 0x83, 0x02, 0x00, 0x00},
                  -1, {-7, -7, -7}, "tx|rx|Error Number: 83\nCommand error : error Addr\nComRd error CRstat=5\n"},
        ReplyCase{"five bytes that are no exception", 1, 3, 0, 1, {0x01, 0x03, 0x02, 0x00, 0x2A}, -1, {-7, -7, -7},
                  "tx|rx|ComRd error CRstat=5\n"},
        ReplyCase{"three bytes", 1, 3, 0, 2, {0x01, 0x03, 0x04}, -1, {-7, -7, -7}, "tx|rx|ComRd error CRstat=3\n"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and '_', so "exception 1" becomes "exception_1".
      // The case texts differ, so the names stay unique.
      for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(ModbusUnit, TheLogHoldsOnlyTheLastTransaction) {
  int32_t values[1] = {};
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0, 1, 0.0f, values), -1);
  ASSERT_NE(Log().find("Read 0 Time-Out"), std::string::npos);
  // Taken off the line first: a peer that answered this stale request could have its reply
  // flushed by the next transaction before that one is even sent.
  ASSERT_EQ(pty_.read(8, 2.0).size(), 8u);
  AnswerWith(WithCrc({0x01, 0x03, 0x02, 0x00, 0x05}));
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0, 1, 0.0f, values), 1);
  Request();
  EXPECT_EQ(values[0], 5);
  const std::string log = Log();
  EXPECT_EQ(log.find("Time-Out"), std::string::npos);
  // The second call overwrote the log. The 5 lines are the long Tx dump (2), the long Rx dump (2)
  // and the success text (1).
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
}

TEST_F(ModbusUnit, ATransactionRunsTheSameWhenTheLogCannotBeWritten) {
  std::filesystem::create_directory("Mobus_Error.txt");  // fopen for writing fails, even as root
  AnswerWith(WithCrc({0x01, 0x03, 0x02, 0x01, 0x02}));
  int32_t values[1] = {};
  // The transaction succeeds although the log cannot be opened for writing.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0, 1, 0.0f, values), 1);
  Request();
  EXPECT_EQ(values[0], 0x0102);
  // No peer is running this time, so the read times out with -1, and the path that writes to the
  // log still does not disturb the call.
  EXPECT_EQ(Mobus_RW_datas_COM(kPort, 1, 3, 0, 1, 0.0f, values), -1);
  EXPECT_TRUE(std::filesystem::is_directory("Mobus_Error.txt"));
}
