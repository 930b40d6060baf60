// Several instruments on one line, as on an RS-485 bus: each answers at its own device ID with its
// own registers, faults and turnaround; an ID nobody holds stays silent; one request log.
#include <cstdio>
#include <stdexcept>

#include "options.h"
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

  // Only matching requests count toward the start: here reads of 0x1F00 at ID 1.
  const auto later = sim::ParseFaultRule("no-reply@0x1F00*1+1", &why);
  ASSERT_TRUE(later) << why;
  faults(1).Add(*later);
  EXPECT_TRUE(answers(1));
  EXPECT_EQ(Read(1, 0x001E, 1).size(), 7u);
  EXPECT_TRUE(answers(2));
  EXPECT_FALSE(answers(1));
  EXPECT_TRUE(answers(1));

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

  // One instrument unplugged for good: only it is silent.
  faults(2).SetUnplugged(true);
  EXPECT_FALSE(answers(2));
  EXPECT_TRUE(answers(1));
  EXPECT_TRUE(answers(7));
  faults(2).SetUnplugged(false);
  EXPECT_TRUE(answers(2));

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

// The listeners reach the same instruments: a device server passes every ID on, a gateway with
// routes knows which units are there.
TEST_F(SimBus, TheNetworkListenersReachEveryInstrument) {
  TcpClient rtu(session().simulator().ListenRtuOverTcp());
  TcpClient gateway(session().simulator().ListenModbusTcp(0, sim::kGatewayPathUnavailable));
  const auto identification = [](uint8_t id, uint16_t value) { return sim::MakeReadReply(id, 3, std::vector<uint16_t>{value}); };
  EXPECT_EQ(sim::Hex(rtu.Transact(sim::MakeRequest(2, 3, 0x1F00, 1), 7, 2s)), sim::Hex(identification(2, 0x6205)));
  EXPECT_EQ(sim::Hex(rtu.Transact(sim::MakeRequest(7, 3, 0x1F00, 1), 7, 2s)), sim::Hex(identification(7, 0x6104)));
  const size_t before = log().Size();
  rtu.Send(sim::MakeRequest(9, 3, 0x1F00, 1));
  ASSERT_TRUE(log().WaitForCount(before + 1, 2s));
  EXPECT_EQ(LastEntry().note, "no instrument with device ID 9 on this line");
  EXPECT_EQ(LastEntry().link, "rtu-over-tcp");
  EXPECT_TRUE(rtu.Receive(1, 50ms).empty());

  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(5, 2, Pdu(3, 0x1F00, 1)), 11, 2s)), sim::Hex(Mbap(5, 2, sim::Bytes{3, 2, 0x62, 0x05})));
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(6, 7, Pdu(3, 0x001E, 1)), 11, 2s)), sim::Hex(Mbap(6, 7, sim::Bytes{3, 2, 0x00, 0x07})));
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(7, 9, Pdu(3, 0x1F00, 1)), 9, 2s)), sim::Hex(Mbap(7, 9, sim::Bytes{0x83, 0x0A})));
}

TEST(SimBusMaking, ABusNeedsDistinctIdsFrom1To247AndSpeaksOfTheLine) {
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
  // A bus of one: the line's notes name the line, not the instrument.
  sim::Simulator one(std::vector<sim::Config>{At(5)});
  EXPECT_EQ(one.Ids(), std::vector<int>{5});
  EXPECT_EQ(one.instrument(5).OwnLink().id, 5);
  EXPECT_EQ(&one.instrument(), &one.instrument(5));
  EXPECT_THROW(one.SetTurnaround(6, 10), std::out_of_range);
  EXPECT_THROW(one.SetTurnaround(5, -1), std::invalid_argument);
  const sim::Bytes elsewhere = sim::MakeRequest(6, 3, 0x1F00, 1);
  EXPECT_FALSE(one.device().OnFrame(elsewhere, {9600, 1, std::nullopt}).reply);
  EXPECT_EQ(one.log().Last()->note, "no instrument with device ID 6 on this line");
  sim::Simulator single(At(5));
  EXPECT_FALSE(single.device().OnFrame(elsewhere, {9600, 1, std::nullopt}).reply);
  EXPECT_EQ(single.log().Last()->note, "addressed to device 6, instrument is device 5") << "as it always was";
}

// One instrument as the options make it, in a line: "ID 2 hw 0x62 fw 5 turnaround 20 clamps
// 0x000C=0..50 faults unplugged".
std::string Summary(const sim::InstrumentSetup& one) {
  char head[96];
  std::snprintf(head, sizeof head, "ID %d hw 0x%02X fw %d turnaround %d clamps", one.config.link.id, one.config.hardware,
                one.config.firmware, one.config.turnaround_ms);
  std::string out = head;
  if (one.config.clamps.empty()) out += " -";
  for (const auto& c : one.config.clamps) {
    char clamp[48];
    std::snprintf(clamp, sizeof clamp, " 0x%04X=%d..%d", c.address, c.lo, c.hi);
    out += clamp;
  }
  out += " faults";
  if (one.faults.empty()) out += " -";
  for (const auto& f : one.faults) out += " " + sim::Describe(f.fault);
  return out;
}

bool Parse(const std::vector<std::string>& args, sim::ProgramOptions* options, std::string* error) {
  std::vector<const char*> argv{"KT9M_Sim"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return sim::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(SimBusOptions, AnIdPrefixSetsThatInstrumentOverTheRest) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> instruments;  // Summary() of each, in the order of --ids
    std::vector<std::string> line_faults;
  };
  const Case cases[] = {
      {{"--ids", "1,2,7", "--hardware", "2:0x62", "--firmware", "7:4", "--fault", "7:no-reply", "--clamp", "1:0x0040=0..100",
        "--turnaround-ms", "20", "--turnaround-ms", "7:50"},
       {"ID 1 hw 0x61 fw 5 turnaround 20 clamps 0x0040=0..100 faults -", "ID 2 hw 0x62 fw 5 turnaround 20 clamps - faults -",
        "ID 7 hw 0x61 fw 4 turnaround 50 clamps - faults no-reply"},
       {}},
      // The prefixed option wins wherever it stands, and may come before --ids.
      {{"--turnaround-ms", "7:50", "--hardware", "2:0x62", "--ids", "1-3,7", "--turnaround-ms", "20", "--hardware", "0x63"},
       {"ID 1 hw 0x63 fw 5 turnaround 20 clamps - faults -", "ID 2 hw 0x62 fw 5 turnaround 20 clamps - faults -",
        "ID 3 hw 0x63 fw 5 turnaround 20 clamps - faults -", "ID 7 hw 0x63 fw 5 turnaround 50 clamps - faults -"},
       {}},
      // Clamps add up, the instrument's own first; a fault without ID is the line's.
      {{"--ids", "1,2", "--clamp", "0x000C=0..200", "--clamp", "2:0x000C=0..50", "--fault", "crc-low", "--fault=2:unplugged+20"},
       {"ID 1 hw 0x61 fw 5 turnaround 0 clamps 0x000C=0..200 faults -",
        "ID 2 hw 0x61 fw 5 turnaround 0 clamps 0x000C=0..50 0x000C=0..200 faults unplugged"},
       {"crc-low"}},
      // The one instrument without --ids takes a prefix of its own ID.
      {{"--id", "4", "--firmware", "4:3", "--fault", "4:delay=30"}, {"ID 4 hw 0x61 fw 3 turnaround 0 clamps - faults delay=30"}, {}},
      {{"--firmware", "3", "--turnaround-ms=15"}, {"ID 1 hw 0x61 fw 3 turnaround 15 clamps - faults -"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " ...");
    sim::ProgramOptions options;
    std::string error;
    ASSERT_TRUE(Parse(c.args, &options, &error)) << error;
    std::vector<std::string> got;
    for (const auto& one : sim::Instruments(options)) got.push_back(Summary(one));
    EXPECT_EQ(got, c.instruments);
    std::vector<std::string> line;
    for (const auto& rule : options.faults) line.push_back(sim::Describe(rule.fault));
    EXPECT_EQ(line, c.line_faults);
  }

  // The instrument's own clamp is the one it keeps.
  sim::ProgramOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--ids", "1,2", "--clamp", "0x000C=0..200", "--clamp", "2:0x000C=0..50"}, &options, &error)) << error;
  const auto setups = sim::Instruments(options);
  sim::Instrument second(setups[1].config);
  EXPECT_TRUE(second.Handle(sim::MakeRequest(2, 6, 0x000C, 100), {9600, 1, std::nullopt}).reply);
  EXPECT_EQ(second.Read(0x000C), 50);
}

TEST(SimBusOptions, BadIdsAndPrefixesAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::string kIdForm = "needs device IDs 1 to 247, e.g. 1,2,7 or 1-5,7";
  const Case cases[] = {
      {{"--ids", "1,2", "--hardware", "9:0x62"}, "--hardware 9:0x62: no instrument with device ID 9 on the line (--ids 1,2)"},
      {{"--fault", "7:no-reply", "--ids", "1-3"}, "--fault 7:no-reply: no instrument with device ID 7 on the line (--ids 1,2,3)"},
      {{"--hardware", "2:0x62"},
       "--hardware 2:0x62: no instrument with device ID 2 on the line (the one instrument is device ID 1; --ids puts several on it)"},
      {{"--ids", "1,2,1"}, "--ids 1,2,1: device ID 1 given twice"},
      {{"--ids", "1-3", "--ids", "3"}, "--ids 3: device ID 3 given twice"},
      {{"--ids", "0,1"}, "--ids 0,1: \"0\": " + kIdForm},
      {{"--ids", "5-3"}, "--ids 5-3: \"5-3\": " + kIdForm},
      {{"--ids", "1-300"}, "--ids 1-300: \"1-300\": " + kIdForm},
      {{"--ids", "1,,2"}, "--ids 1,,2: " + kIdForm},
      {{"--ids", "a"}, "--ids a: " + kIdForm},
      {{"--ids", "1,2", "--id", "3"}, "--id and --ids cannot be combined: --ids gives the device ID of every instrument on the line"},
      {{"--firmware", "2:300", "--ids", "1,2"}, "--firmware 2:300: needs a number from 0 to 255"},
      {{"--turnaround-ms", "0:5"}, "--turnaround-ms 0:5: device ID 0 outside 1 to 247"},
      {{"--turnaround-ms", "-1"}, "--turnaround-ms -1: needs a number from 0 to 60000"},
      {{"--clamp", "1:0x000C=9..2"}, "--clamp 1:0x000C=9..2: needs LO <= HI, both -32768..32767 (signed) or 0..65535"},
      {{"--fault", "1:bogus"}, "--fault 1:bogus: fault \"bogus\": unknown kind"},
      {{"--seed", "1:5"}, "--seed 1:5: needs a number from 0 to 2147483647"},  // takes no ID: prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    sim::ProgramOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error));
    EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
  }
}

}  // namespace
}  // namespace kt9m_test
