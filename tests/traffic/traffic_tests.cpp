// The traffic log: every exchange with the simulated instrument as a row, byte for byte as the
// instrument saw and answered it, its result in words and the counters, in both ways of taking
// the reply; the ring that keeps only the newest rows; pause, clear and the saved text.
#include <memory>
#include <regex>

#include "install_settings.h"
#include "modbus.h"
#include "modbus_link.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "traffic_log.h"

namespace kt9m_test {
namespace {

// Hex uses the same formatter as the rows, so comparing against the simulator's raw bytes checks
// the rows byte for byte.
std::string Hex(const sim::Bytes& bytes) { return Traffic_hex(bytes.data(), static_cast<int>(bytes.size())); }

class TrafficTest : public SimTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // The reply mode is set before the simulator starts. TearDown restores MB_REPLY_AFTER_DELAY so
    // later tests see the default.
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    SimTest::SetUp();
    ASSERT_EQ(OpenComConfig(port(), "COM200", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(port());
    ASSERT_EQ(SetComTime(port(), 0.25), 0);
  }
  void TearDown() override {
    CloseCom(port());
    SimTest::TearDown();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
  int Read(int address, int count) {
    // 125 registers is the most a single Modbus read can return.
    int32_t values[125] = {};
    return Mobus_RW_datas_COM(port(), 1, 3, address, count, 0.02f, values);
  }
};

TEST_P(TrafficTest, RowsAndCountersSayWhatHappenedByteForByte) {
  // The log observes transactions only while this object exists.
  Traffic_log traffic;
  struct Case {
    std::optional<sim::Fault> fault;
    const char* result;
  } cases[] = {
      {std::nullopt, "OK"},
      {sim::Fault{sim::FaultKind::kNoReply, 0}, "no reply"},
      {sim::Fault{sim::FaultKind::kCrcLow, 0}, "CRC error"},
      {sim::Fault{sim::FaultKind::kException, 2}, "exception 2"},
      {sim::Fault{sim::FaultKind::kShortReply, 3}, "short reply (3 of 15 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Next faults only the following exchange, so each case affects one row.
    if (c.fault) faults().Next(*c.fault);
    const size_t before = log().Size();
    Read(1, 5);
    // Each Read is exactly one request even when it fails, so there are no retries.
    ASSERT_EQ(log().Size(), before + 1);
    const sim::LoggedRequest seen = *log().Last();
    const Traffic_row& row = traffic.rows().back();
    EXPECT_EQ(row.port, port());
    EXPECT_EQ(row.request, Hex(seen.raw));
    EXPECT_EQ(row.reply, Hex(seen.reply));
    EXPECT_EQ(row.result, c.result);
    EXPECT_GT(row.milliseconds, 0.0);
    EXPECT_TRUE(std::regex_match(row.time, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)"))) << row.time;
  }
  // Rows run oldest first, so the front row is the first read, which succeeded.
  EXPECT_EQ(traffic.rows().front().request, "01 03 00 01 00 05 D4 09");
  EXPECT_EQ(traffic.rows().size(), 5u);
  // The five cases give one good reply, one time-out, one CRC error and one exception. The short
  // reply counts as other.
  EXPECT_EQ(traffic.counters(), (Traffic_counters{5, 1, 1, 1, 1, 1}));
  EXPECT_EQ(traffic.countersText(), "requests 5, good 1, time-outs 1, CRC errors 1, exceptions 1, other 1");
}

TEST_P(TrafficTest, PausedLogsNothingAndWithoutALogNothingIsObserved) {
  {
    Traffic_log traffic;
    traffic.setPaused(true);
    Read(1, 1);
    EXPECT_TRUE(traffic.rows().empty());
    EXPECT_EQ(traffic.counters().requests, 0);
    traffic.setPaused(false);
    Read(1, 1);
    EXPECT_EQ(traffic.rows().size(), 1u);
  }
  // The log is gone, so is the observer: a transaction now must not reach freed memory.
  EXPECT_EQ(Read(1, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(BothReplyModes, TrafficTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE),
                         [](const auto& info) { return info.param == MB_REPLY_AFTER_DELAY ? "AfterDelay" : "WhenComplete"; });

MB_Exchange Exchange(uint8_t marker, int result) {
  // The buffer is static, so the pointer stays valid after return. Every call overwrites it, so a
  // row must have turned it into hex when it was added.
  static uint8_t request[8];
  request[0] = marker;
  return MB_Exchange{200, request, 1, request, 0, 7, result, 0.0125};
}

TEST(TrafficRing, KeepsOnlyTheNewestRowsButCountsEveryOne) {
  Traffic_log traffic(3);
  // Even i gives result 1, a good reply, and odd i gives -1, no reply. Of seven exchanges, 2, 4
  // and 6 are good and 1, 3, 5 and 7 time out. The ring of 3 keeps rows 5 to 7.
  for (int i = 1; i <= 7; i++) traffic.add(Exchange(static_cast<uint8_t>(i), i % 2 == 0 ? 1 : -1));
  ASSERT_EQ(traffic.rows().size(), 3u);
  EXPECT_EQ(traffic.rows()[0].request, "05");
  EXPECT_EQ(traffic.rows()[2].request, "07");
  EXPECT_EQ(traffic.added(), 7);
  EXPECT_EQ(traffic.counters(), (Traffic_counters{7, 3, 4, 0, 0, 0}));
  // substr(12) skips the time, hh:mm:ss.mmm. Port 200 and 0.0125 s appear as COM200 and 12.5 ms,
  // and the empty reply leaves a trailing tab.
  EXPECT_EQ(Traffic_log::line(traffic.rows()[2]).substr(12), "\tCOM200\t07\t12.5 ms\tno reply\t");

  traffic.clear();
  EXPECT_TRUE(traffic.rows().empty());
  EXPECT_EQ(traffic.counters(), Traffic_counters{});
  // After a clear, the saved text holds only the header line and zeroed counters.
  EXPECT_EQ(traffic.text(), "time\tport\trequest\tduration\tresult\treply\n"
                            "requests 0, good 0, time-outs 0, CRC errors 0, exceptions 0, other 0\n");
}

TEST(TrafficRing, EveryFailureHasItsWords) {
  static const uint8_t exception[] = {0x01, 0x83, 0x03, 0x01, 0x31};
  static const uint8_t badCount[] = {0x01, 0x03, 0x01};
  struct Case {
    MB_Exchange exchange;
    const char* words;
  } cases[] = {
      {{1, exception, 8, exception, 5, 15, -1, 0}, "exception 3"},
      {{1, exception, 8, badCount, 3, 15, -3, 0}, "byte count 1"},
      {{1, exception, 8, exception, 8, 8, -4, 0}, "write echo differs"},
      {{1, exception, 8, exception, 0, 8, MB_NOT_SENT, 0}, "request not sent whole"},
      {{1, exception, 8, exception, 0, 8, MB_BAD_REQUEST, 0}, "bad request, not sent"},
      {{1, exception, 8, exception, 0, 8, -5, 0}, "serial error -5"},
  };
  // For the exception case, the 3 in the words is the third byte of the reply.
  for (const Case& c : cases) EXPECT_EQ(Traffic_result(c.exchange), c.words);
}

}  // namespace
}  // namespace kt9m_test
