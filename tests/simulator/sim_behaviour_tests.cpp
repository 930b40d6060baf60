// The simulator's live values, alarm status, fault injection, request log and settings files.
#include <fstream>
#include <sstream>

#include "options.h"
#include "sim_test_util.h"

namespace kt9m_test {
namespace {

// Reads a raw register word as a two's-complement value, so 0xFFF6 gives -10 and 0x00FA gives 250.
int16_t S(uint16_t v) { return static_cast<int16_t>(v); }

TEST(SimLive, PvsMoveSlowlyAndDeterministically) {
  double now = 0;
  sim::Instrument a(sim::Config{}), b(sim::Config{});
  sim::Config other;
  other.seed = 7;
  sim::Instrument c(other);
  // Each of the three clocks reads the same `now` by reference, so setting `now` once moves all
  // instruments together. Without this, a and b would be sampled at different moments and could
  // not be compared.
  for (auto* i : {&a, &b, &c}) i->SetClock([&now] { return now; });
  // Samples at 0, 37, ... 592 seconds, which is 17 instants. The uneven step keeps the samples off
  // any round period.
  for (now = 0; now < 600; now += 37) {
    for (uint16_t ch = 1; ch <= 5; ++ch) {
      EXPECT_EQ(a.Read(ch), b.Read(ch)) << "same seed and time, same value";
      const int16_t pv = S(a.Read(ch));
      EXPECT_GE(pv, 190) << "about room temperature in tenths";
      EXPECT_LE(pv, 350);
    }
  }
  now = 100;
  const int16_t before = S(a.Read(1));
  now = 101;
  // One second apart, a reading in tenths may change by at most 2, which is 0.2 degrees.
  EXPECT_LE(std::abs(S(a.Read(1)) - before), 2) << "at most a few tenths a second";
  bool differs = false;
  // Only one of the five registers has to differ. Any two phases can happen to match on a single
  // channel.
  for (uint16_t ch = 1; ch <= 5; ++ch) differs |= a.Read(ch) != c.Read(ch);
  EXPECT_TRUE(differs) << "another seed, other phases";
}

TEST(SimLive, DecimalPointOffsetPinsAndSpecialCodes) {
  sim::Config config;
  // The config array starts from 0, while Read and SetSpecial take channel registers from 1. Index
  // 1 therefore shows at register 2 as 32767, and index 2 shows at register 3 as 32766.
  config.special[1] = sim::Special::kOpen;
  config.special[2] = sim::Special::kAder;
  sim::Instrument i(config);
  // The clock is frozen at 0, so `tenths` is still the live value when it is read again after each
  // poke.
  i.SetClock([] { return 0.0; });
  const int16_t tenths = S(i.Read(1));
  // Register 0x002C set to 2 makes the same temperature count in hundredths. For example, 253
  // tenths becomes about 2530. The tolerance of 10 absorbs rounding between the two resolutions.
  i.Poke(0x002C, 2);
  EXPECT_NEAR(S(i.Read(1)), tenths * 10, 10) << "DP 2 counts hundredths";
  // The offset register takes a signed word. -50 is written as 0xFFCE and counts in the current
  // hundredths.
  i.Poke(0x0006, static_cast<uint16_t>(-50));
  EXPECT_NEAR(S(i.Read(1)), tenths * 10 - 50, 10) << "the PV offset adds";
  EXPECT_EQ(i.Read(2), 32767);
  EXPECT_EQ(i.Read(3), 32766);
  i.PinPv(4, -10);
  EXPECT_EQ(i.Read(4), 0xFFF6);
  i.ReleasePv(4);
  // Once released, the live value takes over again, and the first test keeps it well above zero.
  EXPECT_NE(i.Read(4), 0xFFF6);
  i.SetSpecial(2, sim::Special::kNone);
  // Clearing the special code brings back the ordinary room-temperature reading, far below 32767.
  EXPECT_LT(S(i.Read(2)), 1000);
}

// word0 and word1 are the expected contents of status registers 0x1005 and 0x1006.
struct AlarmCase {
  const char* what;
  int channel_count;
  std::vector<std::pair<uint16_t, int16_t>> set_points;  // register, value
  uint16_t word0, word1;
};

// The cases show the layout. AL1 set points for channels 1 to 5 sit at 0x000B to 0x000F, and AL2
// set points at 0x0010 to 0x0014. In word1, AL1 of channel n is bit n-1 and AL2 of channel n is
// bit n+4. Bit 0 of word0 flags any AL1 and bit 1 any AL2. For example, 0x029 is bits 0, 3 and 5:
// AL1 of channels 1 and 4, and AL2 of channel 1.
TEST(SimLive, AlarmStatusFollowsPvsAndSetPoints) {
  const AlarmCase cases[] = {
      {"nothing reached", 5, {}, 0, 0},
      {"AL1 of channel 2", 5, {{0x000C, 100}}, 0x1, 0x002},
      {"AL2 of channel 5", 5, {{0x0014, -5}}, 0x2, 0x200},
      {"set point equal to PV counts", 5, {{0x000B, 250}}, 0x1, 0x001},
      {"AL1 and AL2 of channel 1, AL1 of 4", 5, {{0x000B, 0}, {0x0010, 0}, {0x000E, 0}}, 0x3, 0x029},
      {"channels beyond the count are off", 3, {{0x000E, 0}, {0x0013, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Instrument i(sim::Config{});
    // Pinning every PV at 250 makes the outcome depend only on the set points, never on the clock.
    // A set point at or below 250 counts as reached.
    for (int ch = 1; ch <= 5; ++ch) i.PinPv(ch, 250);
    // Register 0x001C holds the channel count. With 3, the set points of channel 4 (0x000E and
    // 0x0013) must light nothing.
    i.Poke(0x001C, static_cast<uint16_t>(c.channel_count));
    for (auto [reg, value] : c.set_points) i.Poke(reg, static_cast<uint16_t>(value));
    EXPECT_EQ(i.Read(0x1005), c.word0);
    EXPECT_EQ(i.Read(0x1006), c.word1);
  }
}

TEST(SimLive, AdcCountsAndTrFollowTheInputsAndOffset) {
  sim::Config config;
  config.special[4] = sim::Special::kOpen;
  sim::Instrument i(config);
  i.SetClock([] { return 0.0; });
  // The ten registers from 0x1800 must all exist. Channel 5, set open, shows at 0x1808.
  for (uint16_t a = 0x1800; a < 0x180A; ++a) EXPECT_TRUE(i.Exists(a));
  EXPECT_GT(i.Read(0x1800), 8000);
  EXPECT_EQ(i.Read(0x1808), 0xFFFF) << "open input: converter at full scale";
  // 0x180B is Tr, which starts at 253 with a zero offset.
  EXPECT_EQ(i.Read(0x180B), 253);
  i.Poke(0x180C, static_cast<uint16_t>(-23));
  EXPECT_EQ(i.Read(0x180B), 230) << "Tr = base + offset";
  i.SetTrBase(250);
  // With base 250 and the offset of -23 still applied, 250 - 23 gives 227.
  EXPECT_EQ(i.Read(0x180B), 227);
  // 0x180A follows the base alone, not the offset: 4000 + 8 * 250 = 6000.
  EXPECT_EQ(i.Read(0x180A), 4000 + 8 * 250);
}

class SimFaults : public SimLineTest {};

// `acted` says whether the write should have changed the register. It is checked only for write
// requests.
struct FaultCase {
  const char* what;
  sim::Fault fault;
  sim::Bytes request;
  std::string expected_reply;  // hex, empty for none
  bool acted;
};

TEST_F(SimFaults, EachFaultShapesTheReply) {
  const sim::Bytes read = sim::MakeRequest(1, 3, 0x1F00, 1);
  const sim::Bytes write = sim::MakeRequest(1, 6, 0x0006, 5);
  // Seven bytes: ID, function, byte count 2, two data bytes, and the CRC at offsets 5 and 6.
  sim::Bytes good_read = sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105});
  // Takes the frame by value and flips bits of one byte, so `good_read` itself stays intact for
  // the later cases.
  auto with = [](sim::Bytes b, size_t at, uint8_t x) {
    b[at] ^= x;
    return sim::Hex(b);
  };
  const FaultCase cases[] = {
      {"no reply", {sim::FaultKind::kNoReply, 0}, write, "", true},
      {"first CRC byte", {sim::FaultKind::kCrcLow, 0}, read, with(good_read, 5, 0x5A), true},
      {"second CRC byte", {sim::FaultKind::kCrcHigh, 0}, read, with(good_read, 6, 0x5A), true},
      {"exception 4, not carried out", {sim::FaultKind::kException, 4}, write, sim::Hex(sim::MakeException(1, 6, 4)), false},
      {"short reply", {sim::FaultKind::kShortReply, 5}, read, "01 03 02 61 05", true},
      {"byte count 0", {sim::FaultKind::kByteCount, 0}, read, "", true},
      {"write echo of another value", {sim::FaultKind::kWrongEcho, 1234}, write, sim::Hex(sim::MakeRequest(1, 6, 6, 1234)), true},
      {"late reply", {sim::FaultKind::kDelay, 50}, read, sim::Hex(good_read), true},
      {"reply in two halves", {sim::FaultKind::kSplit, 30}, read, sim::Hex(good_read), true},
      {"noise after the reply", {sim::FaultKind::kTrailing, 3}, read, sim::Hex(good_read) + " F5 D0 BF", true},
      {"unplugged", {sim::FaultKind::kUnplugged, 0}, write, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets register 6 to 0, so a write that did not act can be told apart from one that did.
    instrument().Poke(6, 0);
    faults().Next(c.fault);
    std::string expected = c.expected_reply;
    // A byte count of 0 changes the frame and needs a fresh CRC. The expected reply is therefore
    // built here rather than in the table.
    if (c.fault.kind == sim::FaultKind::kByteCount) {
      sim::Bytes b = {1, 3, 0, 0x61, 0x05};
      sim::AppendCrc(b);
      expected = sim::Hex(b);
    }
    // Each hex byte takes 3 characters, minus the last space. For example, "01 03" is 5
    // characters, and (5 + 1) / 3 gives 2 bytes. When no reply is expected, the exchange waits for
    // 8 bytes, the size of a write echo, and must get none.
    EXPECT_EQ(sim::Hex(Exchange(c.request, expected.empty() ? 8 : (expected.size() + 1) / 3)), expected);
    EXPECT_EQ(log().Last()->fault, sim::Describe(c.fault));
    // Byte 1 of a request is the function code. Only function 6 writes.
    if (c.request[1] == 6) {
      EXPECT_EQ(instrument().Read(6), c.acted ? 5 : 0);
    }
    // Only the next request was hit.
    EXPECT_EQ(sim::Hex(Exchange(read, 7)), sim::Hex(good_read));
  }
  // Garbage of length 6 must be six bytes whose CRC fails.
  faults().Next({sim::FaultKind::kGarbage, 6});
  const sim::Bytes junk = Exchange(read, 6);
  EXPECT_EQ(junk.size(), 6u);
  EXPECT_FALSE(sim::CrcOk(junk));
}

TEST_F(SimFaults, RulesHitByAddressOrForTheNextRequests) {
  // Block 3 of a read-all (decimal points at 0x002C) fails; its neighbours do not.
  faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3);
  // Here the rule is given an address and a function but no count, so it keeps hitting.
  EXPECT_EQ(sim::Hex(Read(1, 0x002C, 5)), sim::Hex(sim::MakeException(1, 3, 2)));
  EXPECT_EQ(sim::Hex(Read(1, 0x002C, 5)), sim::Hex(sim::MakeException(1, 3, 2))) << "every time";
  // A read of 0x0027 to 0x002B is outside the rule and gets its full reply: 5 + 2 * 5 = 15 bytes.
  EXPECT_EQ(Read(1, 0x0027, 5).size(), 15u);
  EXPECT_EQ(Write(1, 0x002C, 1).size(), 8u) << "the write of the same register is another function";
  faults().Clear();
  // The write of register 6 only; the next two such writes.
  faults().OnAddress({sim::FaultKind::kNoReply, 0}, 6, 6, 2);
  // A read of register 6 has function 3, so the rule for function 6 lets it through.
  EXPECT_EQ(Read(1, 6, 1).size(), 7u);
  EXPECT_TRUE(Write(1, 6, 1).empty());
  EXPECT_TRUE(Write(1, 6, 2).empty());
  // Two writes used up the count, so the third is echoed and leaves register 6 at 3.
  EXPECT_EQ(Write(1, 6, 3).size(), 8u);
  // The next two requests, whatever they are.
  faults().Next({sim::FaultKind::kNoReply, 0}, 2);
  EXPECT_TRUE(Read(1, 0x1F00, 1).empty());
  EXPECT_TRUE(Read(1, 28, 1).empty());
  EXPECT_EQ(Read(1, 28, 1).size(), 7u);
  // A request the instrument does not hear does not use up a fault.
  faults().Next({sim::FaultKind::kNoReply, 0});
  // ID 2 is not this instrument. The request goes unheard and the pending fault waits for the next
  // heard one.
  EXPECT_TRUE(Read(2, 28, 1).empty());
  EXPECT_TRUE(Read(1, 28, 1).empty());
  EXPECT_EQ(Read(1, 28, 1).size(), 7u);
  // A lasting unplugged line.
  faults().SetUnplugged(true);
  EXPECT_TRUE(Write(1, 6, 9).empty());
  faults().SetUnplugged(false);
  // The write made while unplugged never reached the instrument, so register 6 still holds the 3
  // from the last answered write.
  EXPECT_EQ(Reg(6), 3);
}

TEST(SimFaultText, OptionsParseIntoRules) {
  struct Case {
    const char* text;
    bool ok;
    sim::FaultKind kind;
    int param;
    std::optional<uint16_t> address;
    std::optional<uint8_t> function;
    int times;
    int after;  // matching requests let through first
  };
  // As the cases show, times is -1 for no limit. Without @ or +, a rule defaults to one hit; an
  // address or a start after N requests makes it unlimited unless * says otherwise. A value, count
  // or address out of range or of the wrong form is refused.
  const Case cases[] = {
      {"no-reply", true, sim::FaultKind::kNoReply, 0, {}, {}, 1, 0},
      {"exception=2@0x002C*1", true, sim::FaultKind::kException, 2, 0x002C, {}, 1, 0},
      {"crc-high@6/6", true, sim::FaultKind::kCrcHigh, 0, 6, 6, -1, 0},
      {"short=5*3", true, sim::FaultKind::kShortReply, 5, {}, {}, 3, 0},
      {"delay=300", true, sim::FaultKind::kDelay, 300, {}, {}, 1, 0},
      {"split=40", true, sim::FaultKind::kSplit, 40, {}, {}, 1, 0},
      {"trail=3@0x1F00", true, sim::FaultKind::kTrailing, 3, 0x1F00, {}, -1, 0},
      {"unplugged*-1", true, sim::FaultKind::kUnplugged, 0, {}, {}, -1, 0},
      {"transaction-id*2", true, sim::FaultKind::kTransactionId, 0, {}, {}, 2, 0},
      {"transaction-id=1", false, {}, 0, {}, {}, 0, 0},
      {"echo", false, {}, 0, {}, {}, 0, 0},
      {"no-reply=3", false, {}, 0, {}, {}, 0, 0},
      {"bogus", false, {}, 0, {}, {}, 0, 0},
      {"crc-low@0x10000", false, {}, 0, {}, {}, 0, 0},
      {"crc-low*0", false, {}, 0, {}, {}, 0, 0},
      // +AFTER: a rule that starts to hit later, then every matching request unless * says
      {"unplugged+20", true, sim::FaultKind::kUnplugged, 0, {}, {}, -1, 20},
      {"no-reply@0x1F00*2+3", true, sim::FaultKind::kNoReply, 0, 0x1F00, {}, 2, 3},
      {"crc-low+0", true, sim::FaultKind::kCrcLow, 0, {}, {}, -1, 0},
      {"delay=+300", true, sim::FaultKind::kDelay, 300, {}, {}, 1, 0},  // the sign of the value
      {"crc-low+x", false, {}, 0, {}, {}, 0, 0},
      {"crc-low+-1", false, {}, 0, {}, {}, 0, 0},
      {"bogus+2", false, {}, 0, {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // On failure the error text must be filled in. On success all six fields must match.
    const auto rule = sim::ParseFaultRule(c.text, &error);
    ASSERT_EQ(rule.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(rule->fault.kind, c.kind);
    EXPECT_EQ(rule->fault.param, c.param);
    EXPECT_EQ(rule->address, c.address);
    EXPECT_EQ(rule->function, c.function);
    EXPECT_EQ(rule->times, c.times);
    EXPECT_EQ(rule->after, c.after);
  }
}

// A master that stops reading at a pause would lose the rest of a split reply; the pause must be
// on the line for the test of that master to mean anything.
TEST_F(SimFaults, ASplitReplyComesInTwoHalvesWithThePauseBetween) {
  const sim::Bytes good_read = sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105});
  // With this parameter the gap between halves must outlast the 100 ms probe below. The first half
  // is the reply's first 3 bytes.
  faults().Next({sim::FaultKind::kSplit, 400});
  line().Send(sim::MakeRequest(1, 3, 0x1F00, 1));
  const sim::Bytes first = line().Receive(3, 2s);
  EXPECT_EQ(sim::Hex(first), sim::Hex(sim::Bytes(good_read.begin(), good_read.begin() + 3)));
  EXPECT_TRUE(line().Receive(1, 100ms).empty()) << "the second half came without the pause";
  const sim::Bytes rest = line().Receive(4, 2s);
  EXPECT_EQ(sim::Hex(rest), sim::Hex(sim::Bytes(good_read.begin() + 3, good_read.end())));
}

class SimLog : public SimLineTest {};

TEST_F(SimLog, RecordsEveryRequestDecodedWithItsFate) {
  // Nothing has been sent, so a short wait for one entry must time out.
  EXPECT_FALSE(log().WaitForCount(1, 30ms)) << "nothing sent yet";
  Read(1, 0x1F00, 1);
  // At 19200 baud the write is heard but not answered, and its note names the baud rate.
  line().Configure({19200, 1, {}});
  Write(1, 6, 0xFFFF);
  line().Configure({9600, 1, {}});
  // Three bytes are too short to decode. The entry keeps the raw bytes but has no decoded request.
  line().Send({0x01, 0x03, 0x1F});  // a fragment, dropped after the line's silence
  ASSERT_TRUE(log().WaitForCount(3, 2s));
  const auto entries = log().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(sim::Hex(entries[0].raw), "01 03 1F 00 00 01 83 DE");
  ASSERT_TRUE(entries[0].request);
  EXPECT_EQ(entries[0].request->id, 1);
  EXPECT_EQ(entries[0].request->function, 3);
  EXPECT_EQ(entries[0].request->address, 0x1F00);
  EXPECT_EQ(entries[0].request->value, 1);
  EXPECT_EQ(entries[0].line.baud, 9600);
  EXPECT_TRUE(entries[0].answered);
  EXPECT_EQ(sim::Hex(entries[0].reply), sim::Hex(sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105})));
  EXPECT_EQ(entries[1].request->value, 0xFFFF);
  EXPECT_EQ(entries[1].line.baud, 19200);
  EXPECT_FALSE(entries[1].answered);
  EXPECT_NE(entries[1].note.find("19200"), std::string::npos);
  EXPECT_FALSE(entries[2].request);
  EXPECT_FALSE(entries[2].answered);
  // Matching takes address then function. Only the write of register 6 matches.
  EXPECT_EQ(log().Matching(6, 6).size(), 1u);
  EXPECT_NE(sim::Describe(entries[0]).find("01 03 1F 00 00 01 83 DE"), std::string::npos);
}

TEST(SimSettings, CommandValuesComeFromTheInstrumentSection) {
  // The process ID in the name keeps concurrent runs from sharing one file.
  const std::string path = ::testing::TempDir() + "sim_settings_" + std::to_string(getpid()) + ".ini";
  struct Case {
    const char* text;
    bool ok;
    std::optional<uint16_t> init, entry, exit;
  };
  const Case cases[] = {
      {"[roles]\nuser=x\n[instrument]\ninitialize_key = 0x5AA5\nscan_entry=65280\nscan_exit = 0x0000\n", true, 0x5AA5, 0xFF00, 0},
      {"[instrument]\nscan_entry = 010\n", true, {}, 10, {}},
      {"[instrument]\nscan_exit = 0x12345\n", false, {}, {}, {}},
      {"[instrument]\ninitialize_key = -1\n", false, {}, {}, {}},
      {"[instrument]\ninitialize_key = 12ab\n", false, {}, {}, {}},
      {"[other]\ninitialize_key = 1\n", true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path, std::ios::trunc) << c.text;
    sim::CommandValues v;
    std::string error;
    ASSERT_EQ(sim::LoadCommandValues(path, &v, &error), c.ok) << error;
    if (!c.ok) {
      // A refusal must name the file it came from.
      EXPECT_NE(error.find(path), std::string::npos);
    }
    EXPECT_EQ(v.initialize_key, c.init);
    EXPECT_EQ(v.scan_entry, c.entry);
    EXPECT_EQ(v.scan_exit, c.exit);
  }
  std::remove(path.c_str());
  sim::CommandValues v;
  std::string error;
  // Once the file has been removed, loading must fail with its own message.
  EXPECT_FALSE(sim::LoadCommandValues(path, &v, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos);
  const auto shipped = ShippedCommandValues();
  // The shipped settings must give all three values, with distinct entry and exit commands.
  EXPECT_TRUE(shipped.initialize_key && shipped.scan_entry && shipped.scan_exit);
  EXPECT_NE(*shipped.scan_entry, *shipped.scan_exit);
}

TEST(SimSettings, ComMapLineIsReplacedAndRemovedOnlyWhileItIsOurs) {
  const std::string path = ::testing::TempDir() + "sim_map_" + std::to_string(getpid()) + ".txt";
  // "com200" is in lower case on purpose. The write below must find it regardless of case and
  // replace it.
  std::ofstream(path, std::ios::trunc) << "# ports\nCOM3 /dev/ttyUSB0\ncom200 /dev/pts/99\n\nCOM20 /dev/pts/1\n";
  std::string error;
  ASSERT_TRUE(sim::WriteComMapLine(path, 200, "/dev/pts/5", &error)) << error;
  auto read = [&] {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  };
  // The old COM200 line is dropped and the new one is added at the end in upper case. The comment
  // and the blank line stay.
  EXPECT_EQ(read(), "# ports\nCOM3 /dev/ttyUSB0\n\nCOM20 /dev/pts/1\nCOM200 /dev/pts/5\n");
  // A removal naming another device succeeds but leaves the line in place.
  ASSERT_TRUE(sim::RemoveComMapLine(path, 200, "/dev/pts/6", &error));
  EXPECT_NE(read().find("COM200 /dev/pts/5"), std::string::npos) << "another simulator's line stays";
  ASSERT_TRUE(sim::RemoveComMapLine(path, 200, "/dev/pts/5", &error));
  EXPECT_EQ(read(), "# ports\nCOM3 /dev/ttyUSB0\n\nCOM20 /dev/pts/1\n");
  std::remove(path.c_str());
  EXPECT_FALSE(sim::WriteComMapLine("/nonexistent-dir/Com_Map.txt", 200, "/dev/pts/5", &error));
  EXPECT_FALSE(error.empty());
}

// Instruments answer a write outside the range their firmware allows as taken and keep the
// nearest end; only a read afterwards shows it.
class SimClamp : public SimLineTest {};

TEST_F(SimClamp, AClampedRegisterAnswersTheWriteAndHoldsTheNearestEnd) {
  // The bounds decide the reading. 0..200 keeps the register unsigned, while -50..50 makes 0xFFB0
  // read as -80.
  instrument().Clamp(0x000B, 0, 200);   // AL1 set point of channel 1, unsigned
  instrument().Clamp(0x0006, -50, 50);  // PV offset of channel 1, signed
  struct Case {
    uint16_t address;
    uint16_t written;
    uint16_t held;
  };
  const Case cases[] = {
      {0x000B, 250, 200},  {0x000B, 150, 150}, {0x0006, static_cast<uint16_t>(-80), static_cast<uint16_t>(-50)},
      {0x0006, 70, 50},    {0x0006, static_cast<uint16_t>(-20), static_cast<uint16_t>(-20)},
      {0x000C, 250, 250},  // its neighbour keeps no clamp
  };
  for (const Case& c : cases) {
    // Logs the address in hexadecimal and the written value in decimal.
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " = " << std::dec << c.written);
    EXPECT_EQ(sim::Hex(Write(1, c.address, c.written)), sim::Hex(sim::MakeRequest(1, 6, c.address, c.written)))
        << "the write is answered with its echo, as if taken";
    EXPECT_EQ(Reg(c.address), c.held);
  }
}

TEST(SimClampOption, TheClampOptionIsParsedAndCheckedWithItsReason) {
  sim::ProgramOptions parsed;
  std::string error;
  // Both forms are accepted: the value as the next argument, and joined with =.
  const char* const good[] = {"KT9M_Sim", "--clamp", "0x000B=0..200", "--clamp=6=-50..50"};
  ASSERT_TRUE(sim::ParseOptions(4, good, &parsed, &error)) << error;
  ASSERT_EQ(parsed.config.clamps.size(), 2u);
  EXPECT_EQ(parsed.config.clamps[0].address, 0x000B);
  EXPECT_EQ(parsed.config.clamps[0].lo, 0);
  EXPECT_EQ(parsed.config.clamps[0].hi, 200);
  EXPECT_EQ(parsed.config.clamps[1].address, 6);
  EXPECT_EQ(parsed.config.clamps[1].lo, -50);
  EXPECT_EQ(parsed.config.clamps[1].hi, 50);

  // The instrument built from these options clamps from its first write.
  sim::Instrument instrument(parsed.config);
  const sim::Bytes frame = sim::MakeRequest(1, 6, 0x000B, 300);
  // The instrument is called directly, with no line in between. The reply must still be the plain
  // echo.
  const sim::Outcome o = instrument.Handle(frame, sim::LineSettings{9600, 1, std::nullopt});
  ASSERT_TRUE(o.reply.has_value());
  EXPECT_EQ(sim::Hex(*o.reply), sim::Hex(frame));
  EXPECT_EQ(instrument.Read(0x000B), 200);
  EXPECT_NE(o.note.find("held as 200"), std::string::npos) << o.note;

  // The cases are refused for a missing range, a single value, LO above HI, an address that is not
  // a number, and a range that spans both the signed and the unsigned reading.
  for (const char* bad : {"0x000B", "0x000B=5", "0x000B=9..2", "x=0..1", "0x000B=-1..40000"}) {
    SCOPED_TRACE(bad);
    sim::ProgramOptions o2;
    const char* const args[] = {"KT9M_Sim", "--clamp", bad};
    EXPECT_FALSE(sim::ParseOptions(3, args, &o2, &error));
    EXPECT_NE(error.find("--clamp"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kt9m_test
