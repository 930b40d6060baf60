// Several instruments on one line, as on an RS-485 bus: each answers at its own device ID with its
// own registers, faults and turnaround; an ID nobody holds stays silent; one request log.
#include <stdexcept>

#include "sim_test_util.h"
#include "tcp_client.h"

namespace kt9m_test {
namespace {

using Clock = std::chrono::steady_clock;

sim::Config At(int id, int hardware = 0x61, int firmware = 5) {
  sim::Config c = DefaultConfig();
  c.link.id = id;
  c.hardware = hardware;
  c.firmware = firmware;
  return c;
}

// Instruments at 1 and 2 (the second of another model) and at 7 (an older firmware).
class SimBus : public SimLineTest {
 protected:
  SessionOptions Options() override {
    SessionOptions o;
    o.bus = {At(1), At(2, 0x62), At(7, 0x61, 4)};
    return o;
  }
  const sim::LoggedRequest LastEntry() {
    const auto entry = log().Last();
    EXPECT_TRUE(entry);
    return entry.value_or(sim::LoggedRequest{});
  }
};

TEST_F(SimBus, EachInstrumentAnswersAtItsOwnIdAndAnIdNobodyHoldsStaysSilent) {
  instrument(2).Poke(0x000C, 321);
  struct Case {
    uint8_t id;
    uint16_t address;
    std::optional<uint16_t> value;  // std::nullopt: no reply
  };
  const Case cases[] = {
      {1, 0x1F00, 0x6105}, {2, 0x1F00, 0x6205}, {7, 0x1F00, 0x6104},       // identification: model and firmware
      {1, 0x001E, 1},      {2, 0x001E, 2},      {7, 0x001E, 7},            // register 30 is each one's ID
      {2, 0x000C, 321},    {1, 0x000C, 500},    {7, 0x000C, 500},          // one's setting is its own
      {9, 0x1F00, std::nullopt}, {247, 0x001E, std::nullopt}, {3, 0x1F00, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ID " + std::to_string(c.id) + " register " + std::to_string(c.address));
    const sim::Bytes reply = Read(c.id, c.address, 1);
    const sim::LoggedRequest entry = LastEntry();
    if (c.value) {
      EXPECT_EQ(sim::Hex(reply), sim::Hex(sim::MakeReadReply(c.id, 3, std::vector<uint16_t>{*c.value})));
    } else {
      EXPECT_TRUE(reply.empty()) << sim::Hex(reply);
      EXPECT_FALSE(entry.heard);
      EXPECT_EQ(entry.note, "no instrument with device ID " + std::to_string(c.id) + " on this line");
    }
  }
  // One log for the line, in the order sent.
  const auto entries = log().Entries();
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(sim::Hex(entries[i].raw), sim::Hex(sim::MakeRequest(cases[i].id, 3, cases[i].address, 1)));
  // A register the older firmware lacks: refused by that one only.
  EXPECT_EQ(sim::Hex(Read(7, 0x1102, 1)), sim::Hex(sim::MakeException(7, 3, 2)));
  EXPECT_EQ(sim::Hex(Read(1, 0x1102, 1)), sim::Hex(sim::MakeReadReply(1, 3, std::vector<uint16_t>{0})));
}

TEST_F(SimBus, BroadcastIsCarriedOutByEveryInstrumentAndAnsweredByNone) {
  EXPECT_TRUE(Write(0, 0x0006, 77).empty());
  const sim::LoggedRequest entry = LastEntry();
  EXPECT_TRUE(entry.acted);
  EXPECT_FALSE(entry.answered);
  EXPECT_EQ(log().Size(), 1u) << "one request on the line, one entry";
  for (int id : {1, 2, 7}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(instrument(id).Read(0x0006), 77);
    EXPECT_NE(entry.note.find("ID " + std::to_string(id) + ": broadcast"), std::string::npos) << entry.note;
    EXPECT_EQ(Reg(0x0006, static_cast<uint8_t>(id)), 77);
  }
  // A broadcast read is answered by none either: no collision of three replies.
  EXPECT_TRUE(Read(0, 0x1F00, 1).empty());
  // One refused by the injected exception stays as it was; the others carry it out.
  faults(2).Next({sim::FaultKind::kException, 3});
  EXPECT_TRUE(Write(0, 0x0006, 5).empty());
  EXPECT_EQ(instrument(1).Read(0x0006), 5);
  EXPECT_EQ(instrument(2).Read(0x0006), 77);
  EXPECT_EQ(instrument(7).Read(0x0006), 5);
}

TEST_F(SimBus, AWriteOfRegister30MovesThatInstrumentAlone) {
  sim::Instrument& second = instrument(2);
  EXPECT_EQ(session().simulator().Ids(), (std::vector<int>{1, 2, 7}));
  // The echo still comes from device 2; from then on it answers at 9.
  EXPECT_EQ(sim::Hex(Write(2, 0x001E, 9)), sim::Hex(sim::MakeRequest(2, 6, 0x001E, 9)));
  EXPECT_EQ(session().simulator().Ids(), (std::vector<int>{1, 9, 7}));
  EXPECT_EQ(&instrument(9), &second);
  EXPECT_THROW(instrument(2), std::out_of_range);
  EXPECT_THROW(faults(2), std::out_of_range);
  EXPECT_TRUE(Read(2, 0x1F00, 1).empty());
  EXPECT_EQ(LastEntry().note, "no instrument with device ID 2 on this line");
  EXPECT_EQ(Reg(0x1F00, 9), 0x6205);
  EXPECT_EQ(Reg(0x001E, 1), 1);
  EXPECT_EQ(Reg(0x001E, 7), 7);
  // Moved onto an ID another holds, both answer and the master sees the collision, never a
  // clean reply of one of them.
  EXPECT_EQ(sim::Hex(Write(9, 0x001E, 7)), sim::Hex(sim::MakeRequest(9, 6, 0x001E, 7)));
  const sim::Bytes clash = Read(7, 0x1F00, 1);
  EXPECT_FALSE(clash.empty());
  EXPECT_FALSE(sim::CrcOk(clash)) << sim::Hex(clash);
  EXPECT_NE(LastEntry().note.find("collided"), std::string::npos) << LastEntry().note;
}

TEST_F(SimBus, OwnFaultsHitOnlyRequestsAddressedToThatInstrument) {
  const auto read = [&](uint8_t id) { return Read(id, 0x1F00, 1); };
  const auto answers = [&](uint8_t id) {
    const sim::Bytes r = read(id);
    return r.size() == 7 && sim::CrcOk(r) && r[0] == id;
  };
  std::string why;
  // ID 7 answers twice, then falls silent for good; its neighbours go on.
  const auto rule = sim::ParseFaultRule("unplugged+2", &why);
  ASSERT_TRUE(rule) << why;
  faults(7).Add(*rule);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_TRUE(answers(1));
    EXPECT_EQ(answers(7), round < 2);
    EXPECT_TRUE(answers(2));
  }
  EXPECT_EQ(LastEntry().note, "read 1 from 0x1F00");
  read(7);
  EXPECT_EQ(LastEntry().note, "instrument with device ID 7 unplugged: never reached it");
  EXPECT_EQ(LastEntry().fault, "ID 7: unplugged");
  // Unplugged, it carries out no broadcast either.
  EXPECT_TRUE(Write(0, 0x0006, 12).empty());
  EXPECT_EQ(instrument(1).Read(0x0006), 12);
  EXPECT_EQ(instrument(7).Read(0x0006), 0);
  faults(7).Clear();
  EXPECT_TRUE(answers(7));

  // A one-shot fault of ID 2 waits for a request to ID 2, however many others come first.
  faults(2).Next({sim::FaultKind::kCrcLow, 0});
  EXPECT_TRUE(answers(1));
  EXPECT_TRUE(answers(7));
  const sim::Bytes spoiled = read(2);
  EXPECT_EQ(spoiled.size(), 7u);
  EXPECT_FALSE(sim::CrcOk(spoiled));
  EXPECT_TRUE(answers(2));

  // The line's rules come first: a line-wide no-reply hits the next request whoever it is for,
  // and the instrument's own rule is left for the request after.
  faults(1).Next({sim::FaultKind::kNoReply, 0});
  faults().Next({sim::FaultKind::kNoReply, 0});
  EXPECT_FALSE(answers(1));
  EXPECT_EQ(LastEntry().fault, "no-reply");
  EXPECT_FALSE(answers(1));
  EXPECT_EQ(LastEntry().fault, "ID 1: no-reply");
  EXPECT_TRUE(answers(1));

  // The whole line unplugged: nobody hears anything.
  faults().SetUnplugged(true);
  for (uint8_t id : {1, 2, 7}) EXPECT_FALSE(answers(id));
  faults().SetUnplugged(false);
  for (uint8_t id : {1, 2, 7}) EXPECT_TRUE(answers(id));
}

// Turnaround as a master on a real pseudo-terminal sees it: the reply's first byte comes the
// turnaround after the request's end, well before the rest of a long reply. Times are measured
// from the request's sending, with generous bounds: a loaded machine only makes them later.
TEST_F(SimBus, TheReplyStartsAfterTheInstrumentsTurnaround) {
  session().simulator().SetTurnaround(7, 60);
  session().simulator().SetTurnaround(2, 30);
  const uint16_t count = 0x41;  // registers 0x0000 to 0x0040, one run
  const size_t reply_size = 5 + 2 * size_t{count};
  const auto char_time = std::chrono::microseconds(10 * 1000000 / 9600);
  const auto request_time = 8 * char_time;
  const auto reply_time = reply_size * char_time;
  struct Case {
    uint8_t id;
    std::chrono::milliseconds turnaround;
  };
  for (const Case c : {Case{7, 60ms}, Case{2, 30ms}, Case{1, 0ms}}) {
    SCOPED_TRACE("ID " + std::to_string(c.id));
    const auto sent = Clock::now();
    line().Send(sim::MakeRequest(c.id, 3, 0x0000, count));
    const sim::Bytes first = line().Receive(1, 2s);
    const auto first_at = Clock::now();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], c.id);
    const sim::Bytes rest = line().Receive(reply_size - 1, 2s);
    const auto last_at = Clock::now();
    ASSERT_EQ(rest.size(), reply_size - 1);
    if (c.turnaround.count() > 0) {
      EXPECT_GE(first_at - sent, request_time + c.turnaround + char_time);
      EXPECT_GE(last_at - sent, request_time + c.turnaround + reply_time);
      EXPECT_GE(last_at - first_at, reply_time / 2) << "the first byte did not come before the rest";
    } else {
      // Without a turnaround the pacing is as it always was: the whole reply at the end of its
      // wire time.
      EXPECT_GE(first_at - sent, request_time + reply_time);
    }
  }
  // Over a device server in raw TCP mode the reply is held back the turnaround more.
  TcpClient tcp(session().simulator().ListenRtuOverTcp());
  const auto sent = Clock::now();
  EXPECT_EQ(tcp.Transact(sim::MakeRequest(7, 3, 0x0000, count), reply_size, 2s).size(), reply_size);
  EXPECT_GE(Clock::now() - sent, request_time + reply_time + 60ms);
}

TEST(SimBusMaking, ABusNeedsDistinctIdsFrom1To247) {
  struct Case {
    std::vector<int> ids;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "a line needs at least one instrument"},
      {{1, 2, 1}, "device ID 1 given twice"},
      {{0}, "device ID 0 outside 1 to 247"},
      {{3, 248}, "device ID 248 outside 1 to 247"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<sim::Config> bus;
    for (int id : c.ids) bus.push_back(At(id));
    try {
      sim::Simulator simulator(bus);
      ADD_FAILURE() << "made";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
  sim::Simulator one({At(5)});
  EXPECT_EQ(one.Ids(), std::vector<int>{5});
  EXPECT_EQ(one.instrument(5).OwnLink().id, 5);
  EXPECT_EQ(&one.instrument(), &one.instrument(5));
}

}  // namespace
}  // namespace kt9m_test
