// The Modbus RTU transaction against the simulated instrument: results, register values and the
// diagnostic file Mobus_Error.txt, byte for byte, in both ways of taking the reply.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "modbus.h"
#include "install_settings.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "traffic_log.h"
#include "rs232.h"
#include "sim_fixture.h"

namespace kt9m_test {
namespace {

using namespace std::chrono_literals;

constexpr float kDelay = 0.02f;      // seconds after the request
constexpr double kTimeout = 0.25;    // the port's read time-out
constexpr int32_t kUntouched = -777;  // what the values array holds before a call

// The full-width comma of the two success/failure texts, in Big5.
const std::string kComma = "\xA1\x41";

std::string FileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Fmt(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string ShortDump(const char* head, const sim::Bytes& bytes) {
  std::string out = head;
  for (uint8_t b : bytes) out += Fmt("0x%02X\t", b);
  return out + "\n";
}

std::string LongDump(const char* head, const sim::Bytes& bytes) {
  std::string out = head;
  for (uint8_t b : bytes) out += Fmt("%02X\t", b);
  return out + "\n";
}

// What the file must say, given the request and the reply on the wire. A short Rx dump covers
// the awaited length; bytes that never came are the implementation's to show, so only the
// received ones and the count of entries are compared.
enum class Expect { kOk, kTimeout, kException, kShortRead, kCrc, kByteCount, kEchoMismatch };

// Every case runs with the reply taken after the delay and as soon as it is complete: the results
// and the file must not tell the two apart.
class ModbusTest : public SimTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    SimTest::SetUp();
    ASSERT_EQ(OpenComConfig(port(), "COM200", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(port());
    ASSERT_EQ(SetComTime(port(), kTimeout), 0);
    values_.fill(kUntouched);
  }
  void TearDown() override {
    CloseCom(port());
    SimTest::TearDown();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
  bool WhenComplete() const { return GetParam() == MB_REPLY_WHEN_COMPLETE; }

  int Call(int id, int function, int address, int countOrValue) {
    before_ = log().Size();
    return Mobus_RW_datas_COM(port(), id, function, address, countOrValue, kDelay, values_.data());
  }

  // The request and reply of the call just made, as the simulator saw and sent them.
  sim::LoggedRequest LastExchange() {
    EXPECT_TRUE(log().WaitForCount(before_ + 1, 2s));
    EXPECT_EQ(log().Size(), before_ + 1) << "one request per call";
    return log().Last().value_or(sim::LoggedRequest{});
  }

  // Checks Mobus_Error.txt line by line against what this outcome must leave.
  void ExpectFile(Expect kind, size_t awaited, int detail = 0) {
    const sim::LoggedRequest x = LastExchange();
    const std::string tx_short = ShortDump("Modbus Tx:", x.raw);
    std::vector<std::string> exact;  // lines in order; "\x01RX" marks the short Rx dump
    const std::string rx_marker = "\x01RX";
    switch (kind) {
      case Expect::kOk:
        exact = {LongDump("Modbus Tx: (HEX)\n", x.raw), LongDump("Modbus Rx: (HEX)\n", x.reply), "No error" + kComma + "Modbus RW OK!\n"};
        break;
      case Expect::kEchoMismatch:
        exact = {LongDump("Modbus Tx: (HEX)\n", x.raw), LongDump("Modbus Rx: (HEX)\n", x.reply),
                 "Verify W CRC error" + kComma + "not match\n"};
        break;
      case Expect::kTimeout:
        exact = {tx_short, rx_marker, "Read 0 Time-Out\n"};
        break;
      case Expect::kException: {
        exact = {tx_short, rx_marker, Fmt("Error Number: %02x\n", x.reply.at(1))};
        const char* texts[] = {"", "Command error : error FU\n", "Command error : error Addr\n", "Command error : error Data\n"};
        if (x.reply.at(2) >= 1 && x.reply.at(2) <= 3) exact.push_back(texts[x.reply.at(2)]);
        exact.push_back("ComRd error CRstat=5\n");
        break;
      }
      case Expect::kShortRead:
        exact = {tx_short, rx_marker, Fmt("ComRd error CRstat=%d\n", static_cast<int>(x.reply.size()))};
        break;
      case Expect::kCrc:
        exact = {tx_short, ShortDump("Modbus Rx:", x.reply), Fmt("Verify CRC error vc=%d\n", detail)};
        break;
      case Expect::kByteCount:
        exact = {ShortDump("Modbus Rx:", x.reply), Fmt("Number of bytes=%d\n", detail)};
        break;
    }
    const std::string text = FileText("Mobus_Error.txt");
    std::string expected_text;
    for (const auto& want : exact) {
      if (want != rx_marker) {
        expected_text += want;
        continue;
      }
      // Short Rx dump: "Modbus Rx:" and `awaited` entries, the received bytes first.
      const std::string head = ShortDump("Modbus Rx:", x.reply);
      const size_t at = text.find("Modbus Rx:");
      ASSERT_NE(at, std::string::npos) << text;
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at + 1);
      EXPECT_EQ(line.substr(0, head.size() - 1), head.substr(0, head.size() - 1)) << "received bytes first";
      EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), '\t')), awaited) << line;
      for (size_t k = 0; k < awaited && 10 + 5 * k + 4 < line.size(); ++k) {
        EXPECT_EQ(line.substr(10 + 5 * k, 2), "0x") << line;
        EXPECT_EQ(line[10 + 5 * k + 4], '\t') << line;
      }
      expected_text += line;
    }
    EXPECT_EQ(text, expected_text);
  }

  void ExpectValuesUntouched() {
    for (int32_t v : values_) EXPECT_EQ(v, kUntouched);
  }

  std::array<int32_t, 16> values_{};
  size_t before_ = 0;
};

TEST_P(ModbusTest, ReadOfOneRegisterSucceedsWithFiveLines) {
  EXPECT_EQ(Call(1, 3, 0x1F00, 1), 1);
  EXPECT_EQ(values_[0], 0x6105);
  EXPECT_EQ(values_[1], kUntouched) << "one register, one element";
  EXPECT_EQ(sim::Hex(LastExchange().raw), "01 03 1F 00 00 01 83 DE");
  ExpectFile(Expect::kOk, 7);
  const std::string text = FileText("Mobus_Error.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST_P(ModbusTest, ReadOfFiveAwaitsFifteenBytesAndHandsBackUnsignedValues) {
  const uint16_t regs[] = {0x8000, 0xFFFF, 0xFFFB, 0x7FFF, 0};
  for (int i = 0; i < 5; ++i) instrument().PinPv(i + 1, static_cast<int16_t>(regs[i]));
  EXPECT_EQ(Call(1, 3, 0x0001, 5), 1);
  const int32_t expected[] = {32768, 65535, 65531, 32767, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values_[i], expected[i]) << i;
  EXPECT_EQ(values_[5], kUntouched);
  EXPECT_EQ(LastExchange().reply.size(), 15u);
  ExpectFile(Expect::kOk, 15);
  // One byte short of the 15 is a failed read, not a shorter success.
  faults().Next({sim::FaultKind::kShortReply, 14});
  values_.fill(kUntouched);
  EXPECT_EQ(Call(1, 3, 0x0001, 5), -1);
  ExpectFile(Expect::kShortRead, 15);
  ExpectValuesUntouched();
}

TEST_P(ModbusTest, WriteOfMinusOneSendsFFFFAndLeavesValuesAlone) {
  EXPECT_EQ(Call(1, 6, 0x0006, -1), 1);
  const auto x = LastExchange();
  ASSERT_EQ(x.raw.size(), 8u);
  EXPECT_EQ(x.raw[4], 0xFF);
  EXPECT_EQ(x.raw[5], 0xFF);
  EXPECT_EQ(instrument().Read(6), 0xFFFF);
  ExpectFile(Expect::kOk, 8);
  ExpectValuesUntouched();
  EXPECT_EQ(Call(1, 6, 0x000B, -5), 1);
  EXPECT_EQ(sim::Hex(LastExchange().raw).substr(0, 17), "01 06 00 0B FF FB");
}

struct FailureCase {
  const char* what;
  std::function<void(sim::Faults&)> arm;
  int id, function, address, value;
  int result;
  Expect file;
  size_t awaited;
  int detail;
};

TEST_P(ModbusTest, FailuresGiveTheirResultAndFileAndLeaveValuesUntouched) {
  using K = sim::FaultKind;
  auto next = [](K kind, int param = 0) { return [=](sim::Faults& f) { f.Next({kind, param}); }; };
  auto none = [](sim::Faults&) {};
  const FailureCase cases[] = {
      {"time-out", next(K::kNoReply), 1, 3, 0x1F00, 1, -1, Expect::kTimeout, 7, 0},
      {"exception 1 (function)", next(K::kException, 1), 1, 3, 0x1F00, 1, -1, Expect::kException, 7, 0},
      {"exception 2 (address), a real one", none, 1, 3, 0x1F01, 1, -1, Expect::kException, 7, 0},
      {"exception 3 (data), a real one", none, 1, 6, 31, 9, -1, Expect::kException, 8, 0},
      {"exception 4 has no text", next(K::kException, 4), 1, 3, 0x0001, 2, -1, Expect::kException, 9, 0},
      {"5-byte reply below 0x80", next(K::kShortReply, 5), 1, 3, 0x0001, 2, -1, Expect::kShortRead, 9, 0},
      {"3 bytes of 7", next(K::kShortReply, 3), 1, 3, 0x1F00, 1, -1, Expect::kShortRead, 7, 0},
      {"5 bytes of noise shaped like an exception (bad CRC)", next(K::kGarbage, 5), 1, 3, 0x1F00, 1, -1, Expect::kException, 7, 0},
      {"wrong first CRC byte", next(K::kCrcLow), 1, 3, 0x1F00, 1, -2, Expect::kCrc, 7, -1},
      {"wrong second CRC byte", next(K::kCrcHigh), 1, 3, 0x1F00, 1, -2, Expect::kCrc, 7, -2},
      {"wrong CRC on a write echo", next(K::kCrcLow), 1, 6, 0x0006, 3, -2, Expect::kCrc, 8, -1},
      {"byte count 0", next(K::kByteCount, 0), 1, 3, 0x1F00, 1, -3, Expect::kByteCount, 7, 0},
      {"byte count 1", next(K::kByteCount, 1), 1, 3, 0x1F00, 1, -3, Expect::kByteCount, 7, 1},
      {"write echo of another value", next(K::kWrongEcho, 4), 1, 6, 0x0006, 3, -4, Expect::kEchoMismatch, 8, 0},
      {"broadcast read", none, 0, 3, 0x1F00, 1, -1, Expect::kTimeout, 7, 0},
      {"broadcast write", none, 0, 6, 0x0006, 3, -1, Expect::kTimeout, 8, 0},
      {"request to an absent device ID", none, 2, 3, 0x1F00, 1, -1, Expect::kTimeout, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    faults().Clear();
    c.arm(faults());
    values_.fill(kUntouched);
    EXPECT_EQ(Call(c.id, c.function, c.address, c.value), c.result);
    ExpectFile(c.file, c.awaited, c.detail);
    ExpectValuesUntouched();
  }
  // The broadcast write was carried out all the same.
  EXPECT_EQ(instrument().Read(6), 3);
}

TEST_P(ModbusTest, ExceptionToAReadOfHoldingRegistersReadsAsTheInstrumentSentIt) {
  EXPECT_EQ(Call(1, 3, 0x0041, 1), -1);
  const std::string text = FileText("Mobus_Error.txt");
  EXPECT_NE(text.find("Error Number: 83\nCommand error : error Addr\nComRd error CRstat=5\n"), std::string::npos) << text;
}

// A whole reply with a good CRC that names another device or another function is not this
// request's answer (on a shared line it is another instrument's): a failure with the reason, its
// registers never taken, the exchange in the file and in the traffic row.
TEST_P(ModbusTest, ReplyFromAnotherIdOrFunctionFailsWithTheReason) {
  const struct {
    sim::Fault fault;
    int function, address, countOrValue;
    const char* fileLine;
    const char* reason;
  } cases[] = {
      {{sim::FaultKind::kReplyId, 5}, 3, 0x1F00, 1, "Reply error : reply from device 5, asked device 1\n",
       "reply from device 5, asked device 1"},
      {{sim::FaultKind::kReplyId, 9}, 3, 0x0001, 5, "Reply error : reply from device 9, asked device 1\n",
       "reply from device 9, asked device 1"},
      {{sim::FaultKind::kReplyFunction, 4}, 3, 0x1F00, 1,
       "Reply error : reply with function code 4, asked function code 3\n",
       "reply with function code 4, asked function code 3"},
      {{sim::FaultKind::kReplyId, 2}, 6, 0x0006, 7, "Reply error : reply from device 2, asked device 1\n",
       "reply from device 2, asked device 1"},
      {{sim::FaultKind::kReplyFunction, 16}, 6, 0x0006, 7,
       "Reply error : reply with function code 16, asked function code 6\n",
       "reply with function code 16, asked function code 6"},
  };
  Traffic_log traffic(8);
  for (const auto& c : cases) {
    SCOPED_TRACE(sim::Describe(c.fault) + " to function " + std::to_string(c.function));
    faults().Clear();
    faults().Next(c.fault);
    values_.fill(kUntouched);
    EXPECT_EQ(Call(1, c.function, c.address, c.countOrValue), MB_OTHER_REPLY);
    ExpectValuesUntouched();
    const sim::LoggedRequest x = LastExchange();
    EXPECT_EQ(FileText("Mobus_Error.txt"), ShortDump("Modbus Tx:", x.raw) + ShortDump("Modbus Rx:", x.reply) + c.fileLine);
    char reason[400];
    Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
    EXPECT_STREQ(reason, c.reason);
    ASSERT_FALSE(traffic.rows().empty());
    EXPECT_EQ(traffic.rows().back().result, c.reason);
  }
  // The same request answered by the device asked is a success again.
  faults().Clear();
  EXPECT_EQ(Call(1, 3, 0x1F00, 1), 1);
  EXPECT_EQ(values_[0], 0x6105);
}

TEST_P(ModbusTest, TwoCallsLeaveOnlyTheSecondCallsLines) {
  faults().Next({sim::FaultKind::kCrcHigh, 0});
  EXPECT_EQ(Call(1, 3, 0x1F00, 1), -2);
  EXPECT_EQ(Call(1, 3, 0x001C, 2), 1);
  ExpectFile(Expect::kOk, 9);
  faults().Next({sim::FaultKind::kNoReply, 0});
  EXPECT_EQ(Call(1, 6, 0x0006, 1), -1);
  ExpectFile(Expect::kTimeout, 8);
}

// A program asked to end stops between transactions: a request the stop check refuses never
// reaches the line, says why, and leaves the caller's values alone; without the check all is as before.
TEST_P(ModbusTest, AStopCheckThatSaysStopKeepsTheRequestOffTheLine) {
  static int stop = 0;
  Mobus_Set_Stop_Check([] { return stop; });
  stop = 1;
  before_ = log().Size();
  EXPECT_EQ(Mobus_RW_datas_COM(port(), 1, 6, 0x0006, 15, kDelay, nullptr), MB_STOPPED);
  EXPECT_EQ(Mobus_RW_datas_COM(port(), 1, 3, 0x1F00, 1, kDelay, values_.data()), MB_STOPPED);
  EXPECT_EQ(Mobus_request_sent(), 0);
  ExpectValuesUntouched();
  EXPECT_EQ(FileText("Mobus_Error.txt"), "Request error : stopped before sending (the program was asked to end)\n");
  char reason[200];
  Mobus_reason(Mobus_last_outcome(), 0, reason, sizeof reason);
  EXPECT_STREQ(reason, "stopped: the program was asked to end, request not sent");
  stop = 0;
  EXPECT_EQ(Call(1, 3, 0x1F00, 1), 1);
  EXPECT_EQ(LastExchange().request->address, 0x1F00) << "the refused requests never reached the instrument";
  EXPECT_EQ(instrument().Read(0x0006), 0);
  Mobus_Set_Stop_Check(nullptr);
  EXPECT_EQ(Call(1, 3, 0x1F00, 1), 1);
}

// A working folder where Mobus_Error.txt cannot be created. A read-only folder does not stop
// root, so the name is taken by a folder instead, which stops everyone.
TEST_P(ModbusTest, WithoutTheFileTheResultsStayTheSame) {
  std::filesystem::create_directory("Mobus_Error.txt");
  const struct {
    sim::Fault fault;
    int result;
  } cases[] = {{{sim::FaultKind::kDelay, 0}, 1}, {{sim::FaultKind::kNoReply, 0}, -1}, {{sim::FaultKind::kCrcLow, 0}, -2},
               {{sim::FaultKind::kByteCount, 0}, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(sim::Describe(c.fault));
    faults().Next(c.fault);
    values_.fill(kUntouched);
    EXPECT_EQ(Call(1, 3, 0x1F00, 1), c.result);
    EXPECT_EQ(values_[0], c.result == 1 ? 0x6105 : kUntouched);
  }
  EXPECT_EQ(Call(1, 6, 0x0006, 12), 1);
  EXPECT_EQ(instrument().Read(6), 12);
  faults().Next({sim::FaultKind::kWrongEcho, 1});
  EXPECT_EQ(Call(1, 6, 0x0006, 13), -4);
  EXPECT_TRUE(std::filesystem::is_directory("Mobus_Error.txt"));
  EXPECT_TRUE(std::filesystem::is_empty("Mobus_Error.txt"));
}

// A reply that comes late (within the time-out) or in pieces is read whole, whichever way the
// reply is taken; so is an exception reply that comes in pieces.
TEST_P(ModbusTest, LateAndSplitRepliesAreReadWhole) {
  using K = sim::FaultKind;
  const struct {
    const char* what;
    sim::Fault fault;
    int function, address, value;
    int result;
    Expect file;
    size_t awaited;
  } cases[] = {
      {"read answered 150 ms late", {K::kDelay, 150}, 3, 0x1F00, 1, 1, Expect::kOk, 7},
      {"write echo answered 150 ms late", {K::kDelay, 150}, 6, 0x0006, 21, 1, Expect::kOk, 8},
      {"read of 10 in two halves 60 ms apart", {K::kSplit, 60}, 3, 0x0031, 10, 1, Expect::kOk, 25},
      {"write echo in two halves 60 ms apart", {K::kSplit, 60}, 6, 0x0006, 22, 1, Expect::kOk, 8},
      {"exception in two pieces 60 ms apart", {K::kSplit, 60}, 3, 0x0041, 1, -1, Expect::kException, 7},
      {"exception answered 150 ms late", {K::kDelay, 150}, 3, 0x0041, 1, -1, Expect::kException, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    faults().Clear();
    faults().Next(c.fault);
    values_.fill(kUntouched);
    EXPECT_EQ(Call(1, c.function, c.address, c.value), c.result);
    ExpectFile(c.file, c.awaited);
    if (c.result == 1 && c.function == 3) {
      EXPECT_NE(values_[0], kUntouched);
    } else {
      ExpectValuesUntouched();
    }
  }
  EXPECT_EQ(instrument().Read(6), 22);
}

// Noise right after a complete reply is not taken for the next reply: it is flushed before the
// next request goes out.
TEST_P(ModbusTest, BytesAfterACompleteReplyDoNotSpoilTheNextTransaction) {
  for (int function : {3, 6}) {
    SCOPED_TRACE(function);
    faults().Next({sim::FaultKind::kTrailing, 4});
    EXPECT_EQ(Call(1, function, function == 3 ? 0x1F00 : 0x0006, function == 3 ? 1 : 31), 1);
    EXPECT_EQ(Call(1, 3, 0x1F00, 1), 1);
    ExpectFile(Expect::kOk, 7);
  }
  EXPECT_EQ(instrument().Read(6), 31);
}

// The time a transaction takes is where the two modes differ: after the delay, a reply is read
// only once the delay is over and an exception reply only at the time-out; when complete, both
// end as soon as their last byte has come. The bounds are far apart, so a busy machine cannot
// blur them.
TEST_P(ModbusTest, WhenCompleteEndsAtTheReplyAfterDelayWaitsTheDelayAndTheTimeOut) {
  constexpr float kLongDelay = 0.6f;
  constexpr double kLongTimeout = 1.2;
  ASSERT_EQ(SetComTime(port(), kLongTimeout), 0);
  const struct {
    const char* what;
    int address;
    int result;
    double after_delay_at_least;
  } cases[] = {
      {"read", 0x1F00, 1, kLongDelay},
      {"exception", 0x0041, -1, kLongDelay + kLongTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    before_ = log().Size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Mobus_RW_datas_COM(port(), 1, 3, c.address, 1, kLongDelay, values_.data()), c.result);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WhenComplete()) {
      EXPECT_LT(took, kLongDelay / 2) << "the reply is on the line after about 16 ms at 9600 bit/s";
    } else {
      EXPECT_GE(took, c.after_delay_at_least - 0.01);
    }
  }
  EXPECT_NE(FileText("Mobus_Error.txt").find("Command error : error Addr\nComRd error CRstat=5\n"), std::string::npos);
}

// Taking the reply at once must not crowd the line: the next request waits the RTU silence of 3.5
// characters plus the guard after the previous reply ended. The instrument's log shows when each
// request arrived; the previous reply left the instrument one wire time after its request.
// After the delay, the delay itself spaces the requests: only the other mode is run here.
class ModbusSilenceTest : public ModbusTest {};

TEST_P(ModbusSilenceTest, WhenCompleteKeepsTheSilenceBetweenReplyAndNextRequest) {
  const double char_s = 10.0 / 9600;
  for (int guard_ms : {MB_TURNAROUND_MS_DEFAULT, 40}) {
    SCOPED_TRACE(guard_ms);
    ASSERT_EQ(Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, guard_ms), 1);
    log().Clear();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Call(1, 3, 0x0031, 3), 1) << i;  // 8 + 11 bytes on the wire
    const auto entries = log().Entries();
    ASSERT_EQ(entries.size(), 4u);
    const double wire_s = (8 + 11) * char_s;
    const double min_gap_s = std::max(3.5 * char_s, 0.00175) + guard_ms / 1000.0;
    for (size_t i = 1; i < entries.size(); ++i) {
      const double since_request = std::chrono::duration<double>(entries[i].time - entries[i - 1].time).count();
      EXPECT_GE(since_request - wire_s, min_gap_s - 0.0005) << "request " << i;
    }
  }
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  return info.param == MB_REPLY_WHEN_COMPLETE ? "WhenComplete" : "AfterDelay";
}
INSTANTIATE_TEST_SUITE_P(ReplyModes, ModbusTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE), ModeName);
INSTANTIATE_TEST_SUITE_P(ReplyModes, ModbusSilenceTest, ::testing::Values(MB_REPLY_WHEN_COMPLETE), ModeName);

// The reply mode comes from the installation settings; a value that is not understood keeps the
// documented one and says why.
TEST(ModbusLinkSettings, TheLinkSectionSetsTheModeAndABadValueKeepsAfterDelay) {
  SimSession session;
  const struct {
    const char* link;
    int ok;
    int mode;
    int guard_ms;
  } cases[] = {
      {"", 1, MB_REPLY_AFTER_DELAY, 5},
      {"[link]\nreply = when_complete\n", 1, MB_REPLY_WHEN_COMPLETE, 5},
      {"[link]\nreply = when_complete\nturnaround_ms = 0\n", 1, MB_REPLY_WHEN_COMPLETE, 0},
      {"[link]\nreply = after_delay\nturnaround_ms = 20\n", 1, MB_REPLY_AFTER_DELAY, 20},
      {"[link]\nreply = fast\n", 0, MB_REPLY_AFTER_DELAY, 5},
      {"[link]\nreply = when_complete\nturnaround_ms = 1001\n", 0, MB_REPLY_AFTER_DELAY, 5},
      {"[link]\nreply = when_complete\nturnaround_ms = -1\n", 0, MB_REPLY_AFTER_DELAY, 5},
      {"[link]\nreply = when_complete\nturnaround_ms = 5ms\n", 0, MB_REPLY_AFTER_DELAY, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Mobus_Set_Reply_Mode(c.mode == MB_REPLY_AFTER_DELAY ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY, 17);
    session.WriteSetupIni(c.link);
    ASSERT_EQ(Setup_ini_read(SETUP_INI_FILE), 1) << Setup_ini_error();
    std::string why;
    EXPECT_EQ(Mobus_Link_from_Setup(&why), c.ok);
    EXPECT_EQ(Mobus_Reply_Mode(), c.mode);
    EXPECT_EQ(Mobus_Turnaround_ms(), c.guard_ms);
    EXPECT_EQ(why.empty(), c.ok == 1) << why;
  }
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
}

TEST(ModbusCrc, MatchesTheCheckValueAndTheVerifierTellsWhichByteDiffers) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Cal_CRC_16(digits, 9), 0x4B37);
  uint16_t crc = 0xFFFF;
  for (uint8_t b : digits) crc = Cal_CRC_8(crc, b);
  EXPECT_EQ(crc, 0x4B37);
  EXPECT_EQ(change_to_TX_ver(0x4B37), 0x374B);
  uint8_t frame[] = {0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x83, 0xDE};
  EXPECT_EQ(Verify_CRC_16(frame, 8), 1);
  frame[6] ^= 1;
  EXPECT_EQ(Verify_CRC_16(frame, 8), -1);
  frame[7] ^= 1;
  EXPECT_EQ(Verify_CRC_16(frame, 8), -1) << "both wrong reports the first";
  frame[6] ^= 1;
  EXPECT_EQ(Verify_CRC_16(frame, 8), -2);
}

}  // namespace
}  // namespace kt9m_test

// A gateway answers for the device behind it; its exceptions and a Modbus TCP reply to another
// request read as what the user must look at, not as the instrument's own faults.
TEST(ModbusReason, GatewayExceptionsAndAForeignTransactionReadAsTheirCause) {
  struct Case {
    int result, exceptionCode, frameCheck;
    const char* english;
    const char* chinese;
  } cases[] = {
      {-1, MB_EXCEPTION_GATEWAY_PATH, 0,
       "the gateway has no path to device 7 (exception 10): check the gateway's set-up for this ID",
       "閘道器沒有通往裝置 7 的路徑（例外碼 10）：請檢查閘道器對此位址的設定"},
      {-1, MB_EXCEPTION_GATEWAY_TARGET, 0,
       "device 7 behind the gateway did not answer (exception 11): check the ID, and the baud rate, frame and "
       "wiring on the gateway's serial side",
       "閘道器後方的裝置 7 無回應（例外碼 11）：請檢查位址，以及閘道器串列側的鮑率、位元型態與接線"},
      {-1, 2, 0, "device 7 answered exception 2: no such register address", "裝置 7 回報例外碼 2：不存在的暫存器位址"},
      {-3, 0, MB_MBAP_TRANSACTION,
       "the Modbus TCP reply for device 7 is not this request's (MBAP header: transaction identifier not the "
       "request's: an answer to another request)",
       "裝置 7 的 Modbus TCP 回應不屬於此請求（MBAP 標頭錯誤，交易識別碼不是此請求的：是對另一個請求的回應）"},
      {-3, 0, 0, "reply without registers from device 7", "裝置 7 回應中沒有暫存器資料"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    MB_Outcome o{};
    o.result = c.result;
    o.port = 3;
    o.deviceId = 7;
    o.functionCode = 3;
    o.replyBytes = 9;
    o.exceptionCode = c.exceptionCode;
    o.frameCheck = c.frameCheck;
    char text[600];
    Mobus_reason(o, 0, text, sizeof text);
    EXPECT_STREQ(text, c.english);
    Mobus_reason(o, 1, text, sizeof text);
    EXPECT_STREQ(text, c.chinese);
  }
}
