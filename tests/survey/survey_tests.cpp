// The survey engine against the simulated instrument on a real pseudo-terminal: what it asks,
// what it lists, how it learns its time-out, how it stops.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "modbus.h"
#include "modbus_link.h"
#include "rs232.h"
#include "sim_fixture.h"
#include "simulator.h"
#include "survey.h"

namespace kt9m_test {
namespace {

using namespace std::chrono_literals;

constexpr double kTimeout = 0.25;  // the port's own read time-out
constexpr double kChar9600 = 10.0 / 9600;

// Runs the survey begun to its end; the steps it took.
int RunToEnd() {
  int steps = 0;
  while (Survey_step()) ++steps;
  return steps + 1;
}

// Every request the instrument heard must be a read of the identification register, count 1.
void ExpectOnlyIdentificationReads(const std::vector<sim::LoggedRequest>& entries) {
  for (const sim::LoggedRequest& e : entries) {
    ASSERT_TRUE(e.request.has_value()) << sim::Describe(e);
    EXPECT_EQ(e.request->function, 3) << sim::Describe(e);
    EXPECT_EQ(e.request->address, 0x1F00) << sim::Describe(e);
    EXPECT_EQ(e.request->value, 1) << sim::Describe(e);
    EXPECT_NE(e.request->id, 0) << sim::Describe(e);
  }
}

std::vector<int> AskedIds(const std::vector<sim::LoggedRequest>& entries) {
  std::vector<int> ids;
  for (const sim::LoggedRequest& e : entries) ids.push_back(e.request ? e.request->id : -1);
  return ids;
}

// The IDs asked, each once in the order first asked, and how often any was asked again. An answer
// that comes late (a busy machine delays the simulator too) makes the survey ask that ID and the
// next again; a sound survey never asks one ID more than twice.
std::vector<int> IdsFirstAsked(const std::vector<sim::LoggedRequest>& entries, int* most) {
  std::vector<int> ids;
  std::map<int, int> times;
  for (const sim::LoggedRequest& e : entries) {
    const int id = e.request ? e.request->id : -1;
    if (times[id]++ == 0) ids.push_back(id);
  }
  *most = 0;
  for (const auto& [id, n] : times) *most = std::max(*most, n);
  return ids;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

TEST(SurveyTimeout, IsTheLongestOfTheSilentIntervalTheSlowestAnswerAndAQuarterAndItAnd5Ms) {
  struct Case {
    const char* what;
    double charSeconds;
    double slowest;
    double expected;
  };
  constexpr Case kCases[] = {
      {"9600 8N1, 21 ms answers", kChar9600, 0.021, 0.02625},
      {"9600 8N1, a fast answer: 5 ms more", kChar9600, 0.001, 0.006},
      {"9600 8N1, 3 ms answers: 5 ms more", kChar9600, 0.003, 0.008},
      {"115200, 0.5 ms answers: 5 ms more", 10.0 / 115200, 0.0005, 0.0055},
      {"115200, 10 ms answers: 5 ms more", 10.0 / 115200, 0.010, 0.015},
      {"115200, 40 ms answers: a quarter more", 10.0 / 115200, 0.040, 0.050},
      {"1200 8N1, a fast answer: the silent interval", 10.0 / 1200, 0.001, 3.5 * 10.0 / 1200},
      {"no answer yet: the silent interval", kChar9600, 0.0, 3.5 * kChar9600},
      {"a network link without character time", 0.0, 0.004, 0.009},
      {"a network link before any answer: the floor of 1.75 ms", 0.0, 0.0, 0.00175},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(Survey_first_byte_timeout(c.charSeconds, c.slowest), c.expected, 1e-9);
  }
}

// The single instrument at ID 7, firmware 9.
class SurveyTest : public SimTest, public ::testing::WithParamInterface<int> {
 protected:
  SessionOptions Options() override {
    SessionOptions o;
    o.config.link.id = 7;
    o.config.firmware = 9;
    return o;
  }
  void SetUp() override {
    ASSERT_EQ(Mobus_Set_Reply_Mode(GetParam(), MB_TURNAROUND_MS_DEFAULT), 1);
    SimTest::SetUp();
    ASSERT_EQ(OpenComConfig(port(), "COM200", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(port());
    ASSERT_EQ(SetComTime(port(), kTimeout), 0);
  }
  void TearDown() override {
    Survey_stop();
    CloseCom(port());
    SimTest::TearDown();
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  }
};

TEST_P(SurveyTest, FindsTheInstrumentAndAsksOnlyItsIdentificationOncePerIdAfterThreeLearningReads) {
  std::string why;
  ASSERT_EQ(Survey_begin(port(), 1, 20, 7, &why), 1) << why;
  EXPECT_EQ(Survey_asking(), 7) << "learning reads first";
  RunToEnd();
  EXPECT_FALSE(Survey_running());
  EXPECT_EQ(Survey_end_kind(), 0);
  EXPECT_EQ(Survey_end_reason(), "");
  int asked = 0, total = 0;
  Survey_progress(&asked, &total);
  EXPECT_EQ(asked, 20);
  EXPECT_EQ(total, 20);

  int surveyed = 0;
  const std::vector<Survey_found>& found = Survey_last(&surveyed);
  EXPECT_EQ(surveyed, port());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 7);
  EXPECT_EQ(found[0].kt9m, 1);
  EXPECT_EQ(found[0].hw, 0x61);
  EXPECT_EQ(found[0].fw, 9);
  EXPECT_GT(found[0].seconds, 0.0);
  EXPECT_LT(found[0].seconds, kTimeout);
  EXPECT_EQ(Survey_model_text(found[0], 0), "KT9M");

  const std::vector<sim::LoggedRequest> entries = log().Entries();
  ExpectOnlyIdentificationReads(entries);
  // Three learning reads of the known ID, then the range, each ID once (twice at most after a
  // late answer).
  ASSERT_GE(entries.size(), 3u + 20u);
  EXPECT_EQ(AskedIds({entries.begin(), entries.begin() + 3}), (std::vector<int>{7, 7, 7}));
  int most = 0;
  EXPECT_EQ(IdsFirstAsked({entries.begin() + 3, entries.end()}, &most), Range(1, 20));
  EXPECT_LE(most, 2);

  // The time-out was learnt from the answers: the slowest and a quarter, above the
  // silent interval and far below the port's own.
  int learnt = 0;
  const double timeout = Survey_timeout(&learnt);
  EXPECT_EQ(learnt, 1);
  EXPECT_GE(timeout, 3.5 * kChar9600);
  EXPECT_LT(timeout, kTimeout);
}

TEST_P(SurveyTest, WithoutAKnownIdThePortsTimeOutHoldsUntilTheFirstAnswer) {
  ASSERT_EQ(Survey_begin(port(), 5, 9, 0, nullptr), 1);
  int learnt = -1;
  EXPECT_DOUBLE_EQ(Survey_timeout(&learnt), kTimeout);
  EXPECT_EQ(learnt, 0);
  for (int id = 5; id <= 7; ++id) {
    EXPECT_EQ(Survey_asking(), id);
    ASSERT_EQ(Survey_step(), 1);
  }
  EXPECT_LT(Survey_timeout(&learnt), kTimeout);
  EXPECT_EQ(learnt, 1) << "ID 7 answered";
  RunToEnd();
  EXPECT_EQ(AskedIds(log().Entries()), Range(5, 9)) << "no learning reads without a known ID";
  ASSERT_EQ(Survey_last(nullptr).size(), 1u);
}

TEST_P(SurveyTest, AnExceptionIsListedWithItButAnotherIdsReplyOrADamagedOneIsNoFind) {
  struct Case {
    const char* what;
    std::optional<sim::Fault> fault;
    bool listed;
    int hw;
    int fw;
    const char* english;
    const char* chinese;
  };
  const Case kCases[] = {
      {"an exception reply", sim::Fault{sim::FaultKind::kException, 2}, true, -1, -1,
       "exception 2: no such register address", "例外碼 2：不存在的暫存器位址"},
      {"a reply carrying another device ID", sim::Fault{sim::FaultKind::kReplyId, 9}, false, 0, 0, "", ""},
      {"a reply with a bad CRC", sim::Fault{sim::FaultKind::kCrcLow, 0}, false, 0, 0, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    faults().Clear();
    if (c.fault) faults().OnAddress(*c.fault, 0x1F00);
    ASSERT_EQ(Survey_begin(port(), 6, 8, 0, nullptr), 1);
    RunToEnd();
    const std::vector<Survey_found>& found = Survey_last(nullptr);
    if (!c.listed) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 7);
    EXPECT_EQ(found[0].kt9m, 0);
    EXPECT_EQ(found[0].hw, c.hw);
    EXPECT_EQ(found[0].fw, c.fw);
    EXPECT_EQ(Survey_model_text(found[0], 0), c.english);
    EXPECT_EQ(Survey_model_text(found[0], 1), c.chinese);
  }
  faults().Clear();
  ExpectOnlyIdentificationReads(log().Entries());
}

// The instrument at ID 7 with another hardware code: another kind of instrument.
class SurveyOtherHardwareTest : public SurveyTest {
 protected:
  SessionOptions Options() override {
    SessionOptions o = SurveyTest::Options();
    o.config.hardware = 0x62;
    return o;
  }
};

TEST_P(SurveyOtherHardwareTest, IsListedAsAnotherInstrumentWithItsCode) {
  ASSERT_EQ(Survey_begin(port(), 6, 8, 7, nullptr), 1);
  RunToEnd();
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 7);
  EXPECT_EQ(found[0].kt9m, 0);
  EXPECT_EQ(found[0].hw, 0x62);
  EXPECT_EQ(found[0].fw, 9);
  EXPECT_EQ(found[0].note, "other instrument, hardware code 0x62");
  EXPECT_EQ(Survey_model_text(found[0], 0), "other instrument, hardware code 0x62");
  EXPECT_EQ(Survey_model_text(found[0], 1), "其他儀表，硬體代碼 0x62");
}

TEST_P(SurveyTest, StopKeepsTheFindsSoFarAndLaterTransactionsUseThePortsTimeOut) {
  ASSERT_EQ(Survey_begin(port(), 1, 247, 7, nullptr), 1);
  while (Survey_asking() <= 8) ASSERT_EQ(Survey_step(), 1);
  Survey_stop();
  EXPECT_FALSE(Survey_running());
  EXPECT_EQ(Survey_end_kind(), 1);
  EXPECT_EQ(Survey_end_reason(), "stopped by the user");
  int asked = 0, total = 0;
  Survey_progress(&asked, &total);
  EXPECT_EQ(asked, 8);
  EXPECT_EQ(total, 247);
  ASSERT_EQ(Survey_last(nullptr).size(), 1u) << "a stopped survey keeps what it found";

  const size_t sent = log().Size();
  EXPECT_EQ(Survey_step(), 0);
  EXPECT_EQ(log().Size(), sent) << "nothing is asked after a stop";

  // An instrument slower than the survey's learnt time-out is still read by an ordinary request.
  int learnt = 0;
  const double learntTimeout = Survey_timeout(&learnt);
  ASSERT_EQ(learnt, 1);
  const int lateMs = static_cast<int>(learntTimeout * 1000) + 60;
  ASSERT_LT(lateMs / 1000.0, kTimeout);
  faults().Next(sim::Fault{sim::FaultKind::kDelay, lateMs});
  int32_t value = 0;
  EXPECT_EQ(Mobus_RW_datas_COM(port(), 7, 3, 0x1F00, 1, 0.0f, &value), 1);
  EXPECT_EQ(value, 0x6109);
}

TEST_P(SurveyTest, APortThatGoesAwayEndsTheSurveyWithTheReasonAndKeepsTheFinds) {
  ASSERT_EQ(Survey_begin(port(), 6, 20, 7, nullptr), 1);
  while (Survey_asking() <= 8) ASSERT_EQ(Survey_step(), 1);
  CloseCom(port());
  EXPECT_EQ(Survey_step(), 0);
  EXPECT_FALSE(Survey_running());
  EXPECT_EQ(Survey_end_kind(), 2);
  EXPECT_NE(Survey_end_reason().find("COM" + std::to_string(port())), std::string::npos) << Survey_end_reason();
  ASSERT_EQ(Survey_last(nullptr).size(), 1u);
  EXPECT_EQ(Survey_step(), 0) << "an ended survey asks nothing";
}

TEST_P(SurveyTest, AnAnswerLaterThanTheNextIdsWaitIsMissedAndStaysOffTheNextRequest) {
  ASSERT_EQ(Survey_begin(port(), 6, 8, 7, nullptr), 1);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Survey_step(), 1);  // the learning reads
  int learnt = 0;
  const double learntTimeout = Survey_timeout(&learnt);
  ASSERT_EQ(learnt, 1);
  faults().OnAddress(sim::Fault{sim::FaultKind::kDelay, static_cast<int>(learntTimeout * 1000) + 40}, 0x1F00);
  RunToEnd();
  EXPECT_TRUE(Survey_last(nullptr).empty()) << "the late answer came after the survey gave up on ID 7";
  faults().Clear();
  // Its late bytes are not taken for the next request's reply.
  int32_t value = 0;
  EXPECT_EQ(Mobus_RW_datas_COM(port(), 7, 3, 0x1F00, 1, 0.0f, &value), 1);
  EXPECT_EQ(value, 0x6109);
}

TEST_P(SurveyTest, ARangeBeyondOneTo247IsRefusedWithTheReasonAndNothingIsSent) {
  struct Case {
    int first;
    int last;
    const char* reason;
  };
  constexpr Case kCases[] = {
      {0, 247, "device IDs 0 to 247: a survey asks IDs 1 to 247 only (0 is the broadcast, 248 to 255 are reserved)"},
      {1, 248, "device IDs 1 to 248: a survey asks IDs 1 to 247 only (0 is the broadcast, 248 to 255 are reserved)"},
      {248, 255, "device IDs 248 to 255: a survey asks IDs 1 to 247 only (0 is the broadcast, 248 to 255 are reserved)"},
      {0, 0, "device IDs 0 to 0: a survey asks IDs 1 to 247 only (0 is the broadcast, 248 to 255 are reserved)"},
      {9, 3, "device IDs 9 to 3: the first ID is above the last"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
    std::string why;
    EXPECT_EQ(Survey_check_range(c.first, c.last, &why), 0);
    EXPECT_EQ(why, c.reason);
    why.clear();
    EXPECT_EQ(Survey_begin(port(), c.first, c.last, 7, &why), 0);
    EXPECT_EQ(why, c.reason);
    EXPECT_FALSE(Survey_running());
    EXPECT_EQ(Survey_step(), 0);
  }
  EXPECT_EQ(log().Size(), 0u);
  std::string why;
  EXPECT_EQ(Survey_begin(port() + 1, 1, 247, 7, &why), 0);
  EXPECT_EQ(why, "COM201 is not open");
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  return info.param == MB_REPLY_WHEN_COMPLETE ? "WhenComplete" : "AfterDelay";
}
// The instrument at ID 7 answering 20 ms after each request, as a slow instrument does: a survey's
// wait per ID is then long enough to place a late answer well inside the next ID's wait.
class SurveyLateTest : public SurveyTest {
 protected:
  SessionOptions Options() override {
    SessionOptions o = SurveyTest::Options();
    o.config.turnaround_ms = 20;
    return o;
  }
};

TEST_P(SurveyLateTest, AnAnswerThatComesDuringTheNextIdsWaitIsAskedAgainWithThePortsOwnTimeOut) {
  ASSERT_EQ(Survey_begin(port(), 6, 8, 7, nullptr), 1);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Survey_step(), 1);  // the learning reads
  int learnt = 0;
  const double timeout = Survey_timeout(&learnt);
  ASSERT_EQ(learnt, 1);
  // ID 7's answer one time-out late: it misses its own wait and comes in the middle of ID 8's.
  faults().OnAddress(sim::Fault{sim::FaultKind::kDelay, static_cast<int>(timeout * 1000)}, 0x1F00, std::nullopt, 1);
  RunToEnd();

  ASSERT_EQ(Survey_last(nullptr).size(), 1u) << "the late answer was noticed and ID 7 asked again";
  EXPECT_EQ(Survey_last(nullptr)[0].id, 7);
  EXPECT_EQ(Survey_last(nullptr)[0].fw, 9);
  const std::vector<sim::LoggedRequest> entries = log().Entries();
  ExpectOnlyIdentificationReads(entries);
  // ID 8, whose wait the late answer filled, is asked again too.
  EXPECT_EQ(AskedIds(entries), (std::vector<int>{7, 7, 7, 6, 7, 8, 7, 8}));
}

INSTANTIATE_TEST_SUITE_P(ReplyModes, SurveyTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE), ModeName);
INSTANTIATE_TEST_SUITE_P(ReplyModes, SurveyLateTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE), ModeName);
INSTANTIATE_TEST_SUITE_P(ReplyModes, SurveyOtherHardwareTest, ::testing::Values(MB_REPLY_WHEN_COMPLETE), ModeName);

// Instruments at 1, 2 and 7 on one line; 2 is another kind of instrument.
class SurveyBusTest : public SurveyTest {
 protected:
  SessionOptions Options() override {
    SessionOptions o;
    const struct {
      int id;
      int hardware;
      int firmware;
    } kBus[] = {{1, 0x61, 5}, {2, 0x62, 3}, {7, 0x61, 9}};
    for (const auto& b : kBus) {
      sim::Config c = DefaultConfig();
      c.link.id = b.id;
      c.hardware = b.hardware;
      c.firmware = b.firmware;
      o.bus.push_back(c);
    }
    return o;
  }
};

TEST_P(SurveyBusTest, TheWholeRangeFindsExactlyTheInstrumentsOnTheLineWithOneReadPerId) {
  ASSERT_EQ(Survey_begin(port(), SURVEY_ID_FIRST, SURVEY_ID_LAST, 7, nullptr), 1);
  RunToEnd();
  EXPECT_EQ(Survey_end_kind(), 0);
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  ASSERT_EQ(found.size(), 3u);
  const struct {
    int id;
    int kt9m;
    int hw;
    int fw;
  } kExpected[] = {{1, 1, 0x61, 5}, {2, 0, 0x62, 3}, {7, 1, 0x61, 9}};
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE("ID " + std::to_string(kExpected[i].id));
    EXPECT_EQ(found[i].id, kExpected[i].id);
    EXPECT_EQ(found[i].kt9m, kExpected[i].kt9m);
    EXPECT_EQ(found[i].hw, kExpected[i].hw);
    EXPECT_EQ(found[i].fw, kExpected[i].fw);
  }
  const std::vector<sim::LoggedRequest> entries = log().Entries();
  ExpectOnlyIdentificationReads(entries);
  // Three learning reads of the known ID, then the range, each ID once (twice at most after a
  // late answer).
  ASSERT_GE(entries.size(), 3u + 247u);
  EXPECT_EQ(AskedIds({entries.begin(), entries.begin() + 3}), (std::vector<int>{7, 7, 7}));
  int most = 0;
  EXPECT_EQ(IdsFirstAsked({entries.begin() + 3, entries.end()}, &most), Range(1, 247));
  EXPECT_LE(most, 2);
}

INSTANTIATE_TEST_SUITE_P(ReplyModes, SurveyBusTest, ::testing::Values(MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE), ModeName);

// Through a Modbus TCP gateway, an ID behind it that nobody holds gets the gateway's exception 10
// or 11: that is no instrument and is not listed.
constexpr int kGatewayCom = 250;

class SurveyGatewayTest : public SimTest, public ::testing::WithParamInterface<uint8_t> {
 protected:
  SessionOptions Options() override {
    SessionOptions o;
    o.config.link.id = 2;
    return o;
  }
};

TEST_P(SurveyGatewayTest, IdsNobodyHoldsAreNotListed) {
  const uint16_t tcp = session().simulator().ListenModbusTcp(0, GetParam());
  session().MapPort(kGatewayCom, session().simulator().ModbusTcp()->Url());
  ASSERT_EQ(OpenComConfig(kGatewayCom, "COM250", 9600, PARITY_NONE, 8, 1, 0, 0), 0) << GetComErrorText(kGatewayCom) << tcp;
  ASSERT_EQ(SetComTime(kGatewayCom, kTimeout), 0);
  ASSERT_EQ(Survey_begin(kGatewayCom, 1, 6, 2, nullptr), 1);
  RunToEnd();
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 2);
  EXPECT_EQ(found[0].kt9m, 1);
  CloseCom(kGatewayCom);
}

INSTANTIATE_TEST_SUITE_P(GatewayExceptions, SurveyGatewayTest,
                         ::testing::Values(sim::kGatewayPathUnavailable, sim::kGatewayTargetFailed));

}  // namespace
}  // namespace kt9m_test
