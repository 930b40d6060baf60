// The calibration page's Tr section against the simulator, whose Tr follows its offset: reading,
// the typed offset (at once or deferred to the read timer), the automatic adjustment converging on
// the ambient temperature, the ambient file and the mode switch.
#include <cmath>
#include <optional>

#include "cali_fixture.h"

namespace cali_test {
namespace {

// Automatic and Manual flip the mode switch, SetTr sets what the simulator reports, and
// OffsetWrites keeps only the writes to the offset register.
class TrOffset : public CaliTest {
 protected:
  void Automatic() { d().setState(gvCali, kTrSwitch, 1); }
  void Manual() { d().setState(gvCali, kTrSwitch, 0); }
  // The simulator reports Tr = base + offset, in tenths.
  void SetTr(int baseTenths, uint16_t offsetRegister) {
    instrument().SetTrBase(baseTenths);
    // offsetRegister is the raw 16-bit word, so a negative offset is given in two's complement,
    // for example 0xFFF6 for -10 tenths.
    instrument().Poke(kTrOffsetReg, offsetRegister);
  }
  std::vector<Write> OffsetWrites() {
    std::vector<Write> out;
    for (const Write& w : Writes())
      if (w.address == kTrOffsetReg) out.push_back(w);
    return out;
  }
};

TEST_F(TrOffset, TheAutomaticAdjustmentConvergesOnTheAmbientTemperature) {
  struct Case {
    const char* what;
    int base;
    uint16_t offset;
    double ambient;
    double shownTemp, shownOffset;
    std::optional<int> written;  // register value, 0..65535
  };
  // First case: base 245 plus offset 5 reads 25.0, and reaching 24.0 lowers the offset by 1.0 to
  // -0.5, written as -5 (0xFFFB). Second case: base 263 with -1.0 reads 25.3, and reaching 24.0
  // needs -2.3, i.e. -23 (0xFFE9). Third case: at 25.3 no write is needed.
  const Case cases[] = {
      {"250 with offset 5 at 24.0", 245, 5, 24.0, 25.0, 0.5, 0xFFFB},
      {"253 with offset -1.0 at 24.0", 263, 0xFFF6, 24.0, 25.3, -1.0, 0xFFE9},
      {"253 at 25.3", 253, 0, 25.3, 25.3, 0.0, std::nullopt},
  };
  Automatic();
  // Automatic mode shows the ambient input and hides the typed offset input.
  EXPECT_EQ(Attr(kAmbient, ATTR_VISIBLE), 1);
  EXPECT_EQ(Attr(kOffsetInput, ATTR_VISIBLE), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTr(c.base, c.offset);
    d().typeNumber(gvCali, kAmbient, c.ambient);
    // The log is cleared so that the counts below cover only this tick's requests.
    log().Clear();
    d().setState(gvCali, kAutoToggle, 1);
    Poll();
    // An automatic tick reads the temperature and the offset once each, and writes the offset only
    // when Tr differs from the ambient temperature.
    EXPECT_EQ(log().Matching(3, kTrTempReg).size(), 1u);
    EXPECT_EQ(log().Matching(3, kTrOffsetReg).size(), 1u);
    EXPECT_NEAR(RealVal(kTrTemp), c.shownTemp, 1e-5);
    EXPECT_NEAR(RealVal(kTrOffset), c.shownOffset, 1e-5);
    EXPECT_EQ(Text(kTrStatus), "OK");
    EXPECT_EQ(Colour(kTrStatus), UI_GREEN);
    if (c.written) {
      EXPECT_EQ(OffsetWrites(), (std::vector<Write>{{kTrOffsetReg, *c.written}}));
    } else {
      EXPECT_TRUE(OffsetWrites().empty());
    }
    // The instrument now reports the ambient temperature: the ticks only read.
    Poll();
    Poll();
    EXPECT_NEAR(RealVal(kTrTemp), c.ambient, 1e-5);
    // Later ticks only read, so the write count stays at what the first tick made.
    EXPECT_EQ(OffsetWrites().size(), c.written ? 1u : 0u);
    EXPECT_EQ(Text(kTrStatus), "OK");
    d().setState(gvCali, kAutoToggle, 0);
    // Switching the automatic toggle off resets the status to ---.
    EXPECT_EQ(Text(kTrStatus), "---");
  }
}

TEST_F(TrOffset, FailedReadsAndWritesShowNgAndTheTimerTriesAgain) {
  Automatic();
  SetTr(253, 0);
  d().typeNumber(gvCali, kAmbient, 24.0);
  d().setState(gvCali, kAutoToggle, 1);
  struct Case {
    const char* what;
    uint16_t address;
    uint8_t function;
  };
  // Each case refuses one request of the tick: the temperature read, the offset read or the offset
  // write.
  const Case cases[] = {{"temperature read", kTrTempReg, 3}, {"offset read", kTrOffsetReg, 3}, {"offset write", kTrOffsetReg, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults().OnAddress(kRefused, c.address, c.function, 1);
    Poll();
    EXPECT_EQ(Text(kTrStatus), "NG");
    EXPECT_EQ(Colour(kTrStatus), UI_RED);
    // A failed tick leaves the automatic timer running, so it tries again on the next second.
    EXPECT_EQ(Enabled(kAutoTimer), 1);
  }
  Poll();
  EXPECT_EQ(Text(kTrStatus), "OK");
  // Once nothing is refused, the tick writes the offset that brings 25.3 down to the 24.0 ambient,
  // and the instrument reads 240 tenths.
  EXPECT_EQ(instrument().Read(kTrTempReg), 240);
}

TEST_F(TrOffset, ATypedOffsetWithTheReadTimerStoppedIsWrittenAtOnce) {
  struct Case {
    double typed;
    int written;
  };
  // Offsets go in tenths as 16-bit words: -1.5 is -15 (0xFFF1), 0.7 is 7 and 12.3 is 123.
  const Case cases[] = {{-1.5, 0xFFF1}, {0.7, 7}, {12.3, 123}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    d().typeNumber(gvCali, kOffsetInput, c.typed);
    // With no read timer running, committing the input writes at once, and the page's upper status
    // shows OK.
    EXPECT_EQ(OffsetWrites().back(), (Write{kTrOffsetReg, c.written}));
    EXPECT_EQ(Text(kStatus), "OK");
    EXPECT_EQ(Colour(kStatus), UI_GREEN);
  }
  faults().OnAddress(kRefused, kTrOffsetReg, 6, 1);
  d().typeNumber(gvCali, kOffsetInput, 2.0);
  EXPECT_EQ(Text(kStatus), "NG");
  EXPECT_EQ(Colour(kStatus), UI_RED);
  const size_t writes = OffsetWrites().size();
  // A failed immediate write is not sent again over the next three seconds.
  d().advance(3.0);
  EXPECT_EQ(OffsetWrites().size(), writes) << "nothing is retried";
}

TEST_F(TrOffset, ATypedOffsetWhileReadingWaitsForTheNextTick) {
  SetTr(253, 0);
  d().setState(gvCali, kTrToggle, 1);
  Poll();
  EXPECT_EQ(IntVal(kTrRaw), 4000 + 8 * 253);
  EXPECT_NEAR(RealVal(kTrTemp), 25.3, 1e-9);
  EXPECT_EQ(Text(kTrStatus), "OK");

  d().typeNumber(gvCali, kOffsetInput, -1.5);
  // While the Tr timer runs, the commit only marks the write pending (gvTr_offset_in_T becomes 1)
  // and shows Writing.
  EXPECT_EQ(Text(kStatus), "Writing");
  EXPECT_EQ(Colour(kStatus), UI_BLUE);
  EXPECT_TRUE(OffsetWrites().empty()) << "the read timer owns the line";
  EXPECT_EQ(gvTr_offset_in_T, 1);

  // The deferred write fails once: it stays pending and the next tick writes it.
  faults().OnAddress(kRefused, kTrOffsetReg, 6, 1);
  Poll();
  // The refused write shows NG on the Tr status, but the pending mark stays, so the following tick
  // writes again.
  EXPECT_EQ(Text(kTrStatus), "NG");
  EXPECT_EQ(Colour(kTrStatus), UI_RED);
  EXPECT_EQ(gvTr_offset_in_T, 1);
  Poll();
  EXPECT_EQ(OffsetWrites().back(), (Write{kTrOffsetReg, 0xFFF1}));
  // The refused attempt counts among the writes, so two offset writes are seen.
  EXPECT_EQ(OffsetWrites().size(), 2u);
  EXPECT_EQ(Text(kTrStatus), "OK");
  EXPECT_EQ(Colour(kTrStatus), UI_GREEN);
  EXPECT_EQ(Text(kStatus), "OK") << "the write it announced is done";
  // Success clears the pending mark, so later ticks only read.
  EXPECT_EQ(gvTr_offset_in_T, 0);
  Poll();
  EXPECT_EQ(OffsetWrites().size(), 2u);
  EXPECT_NEAR(RealVal(kTrOffset), -1.5, 1e-9);
  // Tr 25.3 with the new -1.5 offset reads 23.8.
  EXPECT_NEAR(RealVal(kTrTemp), 23.8, 1e-9);
}

TEST_F(TrOffset, AnOffsetNoRegisterHoldsIsNeverSent) {
  // Typed inputs stop at the register's range; a value put there otherwise is still refused.
  SetCtrlVal(gvCali, kOffsetInput, 5000.0);
  // Calling the commit callback directly passes 5000.0, i.e. 50000 tenths, which is beyond a
  // signed 16-bit register.
  CallCtrlCallback(gvCali, kOffsetInput, EVENT_COMMIT, 0, 0, nullptr);
  EXPECT_EQ(Text(kStatus), "NG");

  // Tr 6276.8 with an offset of -3276.8 at 25.0 would need an offset of -9528.6 degrees.
  Automatic();
  SetTr(30000, 0x8000);
  d().typeNumber(gvCali, kAmbient, 25.0);
  d().setState(gvCali, kAutoToggle, 1);
  Poll();
  EXPECT_EQ(Text(kTrStatus), "NG");
  // The needed offset cannot be held, so nothing is written and the tick shows NG.
  EXPECT_TRUE(OffsetWrites().empty());
}

TEST_F(TrOffset, TheAmbientTemperatureIsKeptInItsFile) {
  Automatic();
  struct Case {
    double typed;
    const char* line;
  };
  // The file holds one line with one decimal, so 5 is kept as 5.0.
  const Case cases[] = {{21.5, "21.5\n"}, {5.0, "5.0\n"}, {-3.2, "-3.2\n"}, {125.0, "125.0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    d().typeNumber(gvCali, kAmbient, c.typed);
    EXPECT_EQ(ReadFile(root_ / "bin" / TEMPER_AROUND_FILE), c.line);
  }
  // Entering the ambient temperature sends no request.
  EXPECT_TRUE(log().Entries().empty()) << "the ambient temperature alone sends nothing";
}

TEST_F(TrOffset, TheModeSwitchStopsBothTimers) {
  Automatic();
  d().setState(gvCali, kAutoToggle, 1);
  Poll();
  EXPECT_EQ(Text(kTrStatus), "OK");
  // Switching to manual stops the automatic timer, clears its toggle and swaps the visible
  // controls.
  Manual();
  EXPECT_EQ(Enabled(kAutoTimer), 0);
  EXPECT_EQ(IntVal(kAutoToggle), 0);
  EXPECT_EQ(Text(kTrStatus), "OK") << "the status keeps its text";
  EXPECT_EQ(Attr(kAmbient, ATTR_VISIBLE), 0);
  EXPECT_EQ(Attr(kAutoToggle, ATTR_VISIBLE), 0);
  EXPECT_EQ(Attr(kOffsetInput, ATTR_VISIBLE), 1);
  EXPECT_EQ(Attr(kTrToggle, ATTR_VISIBLE), 1);

  d().setState(gvCali, kTrToggle, 1);
  EXPECT_EQ(Enabled(kTrTimer), 1);
  // Switching back to automatic stops the manual Tr timer the same way, and nothing is read over
  // the next three seconds.
  Automatic();
  EXPECT_EQ(Enabled(kTrTimer), 0);
  EXPECT_EQ(IntVal(kTrToggle), 0);
  const size_t before = log().Size();
  d().advance(3.0);
  EXPECT_EQ(log().Size(), before);
}

}  // namespace
}  // namespace cali_test
