// Single writes from the setting controls of pages 0 to 2 and the RSP inputs, committed as a user
// commits them, carried out by the parameter timer against the simulated instrument.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "menu_commands.h"
#include "param_fixture.h"

namespace param_test {
namespace {

using Action = std::function<void(ui::HeadlessDriver&)>;

struct Case {
  const char* what;
  Action commit;
  int address;
  int value;  // signed; the wire carries its low 16 bits
};

Action Type(int* page, int ctrl, double v) {
  return [=](ui::HeadlessDriver& d) { d.typeNumber(*page, ctrl, v); };
}
Action Pick(int* page, int ctrl, int i) {
  return [=](ui::HeadlessDriver& d) { d.selectIndex(*page, ctrl, i); };
}
Action Flip(int* page, int ctrl, int s) {
  return [=](ui::HeadlessDriver& d) { d.setState(*page, ctrl, s); };
}

class ParamPagesSingleWrite : public ParamPages {
 protected:
  // Commits, checks the staged state, ticks, and expects exactly this one write and "Write OK".
  void Expect_one_write(ui::HeadlessDriver& d, const Case& c) {
    SCOPED_TRACE(c.what);
    log().Clear();
    c.commit(d);
    EXPECT_EQ(Status(), "Writing");
    EXPECT_EQ(StatusColour(), UI_BLUE);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 1);
    Tick(d);
    EXPECT_EQ(Writes(), (std::vector<Write>{{c.address, c.value & 0xFFFF}}));
    EXPECT_EQ(Documented(), "Write OK");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
    EXPECT_EQ(gvT_paras_Act, 0);
  }
};

TEST_F(ParamPagesSingleWrite, EachPageAndValueKindWritesItsRegister) {
  // Instrument defaults: input type 1, unit 1, one decimal on every channel.
  const Case cases[] = {
      // Page 0: scaled by the control's one digit, whole numbers, values, positions.
      {"PVOF 1 = -0.5 at one digit", Type(&gvPage1, 27, -0.5), 0x0006, -5},
      {"PVOF 5 = 3.2", Type(&gvPage1, 20, 3.2), 0x000A, 32},
      {"A1S2 = 12.3", Type(&gvPage1, 23, 12.3), 0x000C, 123},
      {"A2S5 = 99.9", Type(&gvPage1, 4, 99.9), 0x0014, 999},
      {"CHNO = 3", Type(&gvPage1, 3, 3), 0x001C, 3},
      {"SCAT = 9", Type(&gvPage1, 2, 9), 0x001D, 9},
      {"LOCK = 5", Type(&gvPage1, 14, 5), 0x0021, 5},
      {"A1FU position 2", Pick(&gvPage1, 36, 2), 0x0015, 2},
      {"A1MD position 3", Pick(&gvPage1, 39, 3), 0x0016, 3},
      {"A1HY = -4", Type(&gvPage1, 38, -4), 0x0017, -4},
      {"alarm timer unit position 1", Pick(&gvPage1, 16, 1), 0x001B, 1},
      {"A2FU position 1", Pick(&gvPage1, 19, 1), 0x0018, 1},
      {"A2MD position 2", Pick(&gvPage1, 26, 2), 0x0019, 2},
      {"A2HY = 7", Type(&gvPage1, 22, 7), 0x001A, 7},
      // Page 1.
      {"TYPE 2 position 5", Pick(&gvPage2, 35, 5), 0x0023, 5},
      {"UNIT 2 item value 4", Pick(&gvPage2, 29, 4), 0x0028, 4},
      {"LNLO 2 = -1.5 (linear type undims it)", Type(&gvPage2, 10, -1.5), 0x0033, -15},
      {"LNHI 2 = 100.0", Type(&gvPage2, 7, 100.0), 0x0034, 1000},
      {"DP 4 position 0", Pick(&gvPage2, 24, 0), 0x002F, 0},
      {"CUT 3 position 1", Pick(&gvPage2, 37, 1), 0x003D, 1},
      // Page 2 (the designer sees it all).
      {"input information at power-up = 2", Type(&gvPage3, 12, 2), 0x1100, 2},
      {"alarms follow PV 1 on", Flip(&gvPage3, 13, 1), 0x1101, 1},
      {"LED 8 = 1", Type(&gvPage3, 11, 1), 0x0040, 1},
      {"N.Hi/N.Lo option on", Flip(&gvPage3, 14, 1), 0x1102, 1},
      {"communication error flag = 1", Type(&gvPage3, 7, 1), 0x1700, 1},
      {"CRC error flag = 1", Type(&gvPage3, 10, 1), 0x1701, 1},
      {"I2C interval = 300", Type(&gvPage3, 9, 300), 0x1702, 300},
      {"I2C ADC filter = 7", Type(&gvPage3, 8, 7), 0x1703, 7},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (const Case& c : cases) Expect_one_write(d, c);
    // Dependent controls followed the successful writes.
    EXPECT_EQ(Attr(gvPanel, 8, ATTR_DIMMED), 1) << "PV 4 dimmed with 3 channels";
    EXPECT_EQ(Attr(gvPanel, 9, ATTR_DIMMED), 0) << "PV 3 stays";
    EXPECT_EQ(Attr(gvPage2, 10, ATTR_DIMMED), 0) << "LNLO 2 usable with a linear type";
    EXPECT_EQ(Attr(gvPage2, 24 /* DP 4 */, ATTR_FRAME_COLOR), UI_NEUTRAL);
    EXPECT_EQ(Attr(gvPage1, 21 /* PVOF 4 */, ATTR_PRECISION), 0);
  });
  EXPECT_EQ(instrument().Read(0x0006), 0xFFFB) << "-0.5 at one digit is -5 in two's complement";
}

// Whole numbers drop the fraction toward zero; RSP inputs are never scaled; a scaled value uses
// the control's own precision, even when its decimal point ring says otherwise.
TEST_F(ParamPagesSingleWrite, WholeNumbersRspAndOwnPrecision) {
  faults().OnAddress({sim::FaultKind::kException, 4}, 0x002E, 6, 1);  // the DP 3 write fails once
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // A hysteresis shown with one digit: the fraction goes, toward zero.
    SetCtrlAttribute(gvPage1, 38, ATTR_PRECISION, 1);
    Expect_one_write(d, {"A1HY = -2.7 gives -2", Type(&gvPage1, 38, -2.7), 0x0017, -2});
    Expect_one_write(d, {"A1HY = 2.7 gives 2", Type(&gvPage1, 38, 2.7), 0x0017, 2});
    // Channel 1 to RSP with two decimals: the RSP input still writes the number as typed.
    Expect_one_write(d, {"TYPE 1 = RSP", Pick(&gvPage2, 40, 6), 0x0022, 6});
    EXPECT_EQ(Attr(gvPage2, 38, ATTR_DIMMED), 0) << "RSP 1 usable";
    Expect_one_write(d, {"DP 1 = 2", Pick(&gvPage2, 42, 2), 0x002C, 2});
    Expect_one_write(d, {"RSP 1 = 123", Type(&gvPage2, 38, 123), 0x0001, 123});
    // DP 3's write fails: its ring shows 2, its controls keep one digit, and A1S3 = 12.5 is 125.
    log().Clear();
    d.selectIndex(gvPage2, 31, 2);
    Tick(d);
    EXPECT_EQ(Documented(), "Write Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Attr(gvPage1, 15, ATTR_PRECISION), 1) << "no dependent control touched after a failure";
    Expect_one_write(d, {"A1S3 = 12.5 at its own one digit", Type(&gvPage1, 15, 12.5), 0x000D, 125});
  });
}

TEST_F(ParamPagesSingleWrite, DecimalPointMovesChannelTwoKeepingItsRegisterIntegers) {
  instrument().Poke(0x0007, 15);                 // PVOF 2: 1.5
  instrument().Poke(0x000C, 123);                // A1S2: 12.3
  instrument().Poke(0x0011, static_cast<uint16_t>(-40));  // A2S2: -4.0
  instrument().Poke(0x0033, 7);                  // LNLO 2: 0.7
  instrument().Poke(0x0034, 1000);               // LNHI 2: 100.0
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Expect_one_write(d, {"DP 2 = 2", Pick(&gvPage2, 36, 2), 0x002D, 2});
    const struct {
      int* page;
      int ctrl;
      int reg;
    } five[] = {{&gvPage1, 25, 15}, {&gvPage1, 23, 123}, {&gvPage1, 7, -40}, {&gvPage2, 10, 7}, {&gvPage2, 7, 1000}};
    for (const auto& f : five) {
      SCOPED_TRACE(f.ctrl);
      EXPECT_EQ(Attr(*f.page, f.ctrl, ATTR_PRECISION), 2);
      EXPECT_EQ(std::lround(RealVal(*f.page, f.ctrl) * 100), f.reg);
    }
    EXPECT_EQ(Attr(gvPage1, 27, ATTR_PRECISION), 1) << "channel 1 keeps its decimal point";
  });
}

// A temperature type wants degrees and at most one decimal: the ring is framed red at once, and
// the write is still sent.
TEST_F(ParamPagesSingleWrite, UnitAndDecimalPointValidationWarnsButWrites) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Expect_one_write(d, {"TYPE 1 = 2", Pick(&gvPage2, 40, 2), 0x0022, 2});
    const struct {
      const char* what;
      int ring;
      int pick;
      int address;
      int frame;
    } cases[] = {
        {"UNIT 1 = 3 with a temperature type", 30, 3, 0x0027, UI_RED},
        {"UNIT 1 = 2", 30, 2, 0x0027, UI_NEUTRAL},
        {"UNIT 1 = 0", 30, 0, 0x0027, UI_RED},
        {"DP 1 = 2 with a temperature type", 42, 2, 0x002C, UI_RED},
        {"DP 1 = 0", 42, 0, 0x002C, UI_NEUTRAL},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      log().Clear();
      d.selectIndex(gvPage2, c.ring, c.pick);
      EXPECT_EQ(Attr(gvPage2, c.ring, ATTR_FRAME_COLOR), c.frame) << "framed before the tick";
      Tick(d);
      EXPECT_EQ(Writes(), (std::vector<Write>{{c.address, c.pick}}));
    }
    // A linear type takes any unit.
    Expect_one_write(d, {"TYPE 1 = 5", Pick(&gvPage2, 40, 5), 0x0022, 5});
    Expect_one_write(d, {"UNIT 1 = 3 with a linear type", Pick(&gvPage2, 30, 3), 0x0027, 3});
    EXPECT_EQ(Attr(gvPage2, 30, ATTR_FRAME_COLOR), UI_NEUTRAL);
  });
}

TEST_F(ParamPagesSingleWrite, TwoCommitsWithinOneIntervalWriteOnlyTheSecond) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.typeNumber(gvPage1, 14, 1);  // LOCK
    d.typeNumber(gvPage1, 2, 5);   // SCAT
    Tick(d);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x001D, 5}}));
    EXPECT_EQ(Status(), "Write OK: SCAT = 5");
  });
  EXPECT_EQ(instrument().Read(0x0021), 0) << "the first commit was never written";
}

TEST_F(ParamPagesSingleWrite, NewAddressIsUsedEvenWithoutAnAnswer) {
  faults().OnAddress({sim::FaultKind::kNoReply, 0}, 0x001E, 6, 1);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Expect_one_write(d, {"ADDR = 7, unanswered", Type(&gvPage1, 13, 7), 0x001E, 7});
    EXPECT_FALSE(log().Matching(6, 0x001E).at(0).answered);
    EXPECT_EQ(gvID, 7);
    log().Clear();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "Read all OK");
    const auto entries = log().Entries();
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) EXPECT_EQ(e.request->id, 7);
  });
}

TEST_F(ParamPagesSingleWrite, BaudRateReopensThePort) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Expect_one_write(d, {"BAUD = 19200", Pick(&gvPage1, 12, 1), 0x001F, 1});
    EXPECT_EQ(session().simulator().CurrentLine().baud, 19200);
    EXPECT_EQ(gvBaud, 1);
    log().Clear();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "Read all OK") << "the instrument answers at its new rate";
    ASSERT_FALSE(log().Entries().empty());
    EXPECT_EQ(log().Entries().front().line.baud, 19200);
  });
}

// Values their register cannot hold are never sent cut to 16 bits.
TEST_F(ParamPagesSingleWrite, OutOfRangeValueShowsWriteErrorAndSendsNothing) {
  const Case cases[] = {
      {"PVOF 1 = 4000.0 at one digit", Type(&gvPage1, 27, 4000.0), 0x0006, 40000},
      {"A2S1 = 3276.8 at one digit", Type(&gvPage1, 10, 3276.8), 0x0010, 32768},
      {"TYPE 1 linear, LNLO 1 = -3276.9", Type(&gvPage2, 11, -3276.9), 0x0031, -32769},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Expect_one_write(d, {"TYPE 1 = 5", Pick(&gvPage2, 40, 5), 0x0022, 5});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      log().Clear();
      c.commit(d);
      EXPECT_EQ(gvS_Para_data, c.value);
      Tick(d);
      EXPECT_EQ(Documented(), "Write Error");
      EXPECT_EQ(StatusColour(), UI_RED);
      EXPECT_TRUE(Writes().empty());
    }
  });
  EXPECT_EQ(instrument().Read(0x0006), 0);
}

// Instrument faults on an ordinary register: "Write Error", nothing dependent changes.
TEST_F(ParamPagesSingleWrite, FailedWriteShowsWriteError) {
  faults().OnAddress({sim::FaultKind::kNoReply, 0}, 0x001C, 6, 1);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.typeNumber(gvPage1, 3, 2);  // CHNO
    Tick(d);
    EXPECT_EQ(Documented(), "Write Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Attr(gvPanel, 9, ATTR_DIMMED), 0) << "PV 3 not dimmed: the write did not happen";
  });
}

// The link registers and the initialize key count as written whatever the instrument answers,
// since it may answer under its new settings or not at all. A request that never left does not:
// the port was closed, nothing reached the instrument, and the user is told why.
TEST_F(ParamPagesSingleWrite, LinkWritesOnAClosedPortShowWriteErrorWithTheReason) {
  const Case cases[] = {
      {"ADDR = 7", Type(&gvPage1, 13, 7), 0x001E, 7},
      {"BAUD = 19200", Pick(&gvPage1, 12, 1), 0x001F, 1},
      {"RTU = 8E1", Pick(&gvPage1, 11, 3), 0x0020, 3},
      // The reset asks first; the answer is yes, so only the closed port stops it.
      {"initialize", [](ui::HeadlessDriver& d) { d.answerQuestions(true); d.press(gvPage3, 4); }, 0x1F04, 0},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const int id = gvID;
    ASSERT_EQ(CloseCom(gvCOM), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      log().Clear();
      driver_->clearPopups();
      c.commit(d);
      Tick(d);
      EXPECT_EQ(Documented(), "Write Error");
      EXPECT_EQ(StatusColour(), UI_RED);
      EXPECT_TRUE(log().Entries().empty());
      EXPECT_EQ(gvID, id) << "a write that never left changes nothing";
      // After the initialize question (when there was one), the write's own popup comes last.
      ASSERT_FALSE(driver_->popups().empty());
      EXPECT_EQ(driver_->popups().back().message,
                "Write Error\nCOM" + std::to_string(port()) +
                    " is not open\nNothing was sent to the instrument. Use Setting > Com Port to open the port again.");
    }
  });
  EXPECT_EQ(instrument().Read(0x001E), 1);
  EXPECT_EQ(instrument().ResetCount(), 0);
}

// The instrument took the new baud rate, but the port cannot follow: the user learns it at once
// instead of from every later action failing.
TEST_F(ParamPagesSingleWrite, AFailedReopenAfterALinkChangeIsShown) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // The device goes away between the write and the reopening.
    WriteFile("Com_Map.txt", "COM" + std::to_string(port()) + " /dev/kt9m-no-such-device\n");
    driver_->clearPopups();
    d.selectIndex(gvPage1, 12, 1);
    Tick(d);
    EXPECT_EQ(Documented(), "Write OK");
    ASSERT_EQ(driver_->popups().size(), 1u);
    const std::string message = driver_->popups()[0].message;
    EXPECT_EQ(message.rfind("COM" + std::to_string(port()) + " could not be reopened with the new settings", 0), 0u)
        << message;
    EXPECT_NE(message.find("\nno such device\n"), std::string::npos) << message;
    EXPECT_FALSE(rs232::IsOpen(port()));
  });
  EXPECT_EQ(instrument().Read(0x001F), 1) << "the write itself reached the instrument";
}

// The result of a single write names the setting and the value as the page shows it.
TEST_F(ParamPagesSingleWrite, TheResultNamesTheSettingWritten) {
  const struct {
    const char* what;
    Action commit;
    const char* english;
  } cases[] = {
      {"scaled, with the channel's unit", Type(&gvPage1, 23, 60.0), "Write OK: A1S2 = 60.0 \u00B0C"},
      {"negative scaled", Type(&gvPage1, 27, -0.5), "Write OK: PVOF 1 = -0.5 \u00B0C"},
      {"a ring's item", Pick(&gvPage1, 36, 2), "Write OK: A1FU = Lo"},
      {"a whole number", Type(&gvPage1, 3, 3), "Write OK: CHNO = 3"},
      {"a page 2 value", Type(&gvPage3, 9, 300), "Write OK: I2C Interval(ms) = 300"},
      {"channel 1 to RSP", Pick(&gvPage2, 40, 6), "Write OK: TYPE 1 = 6 RSP"},
      {"an RSP input", Type(&gvPage2, 38, 12), "Write OK: RSP 1 = 12"},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      c.commit(d);
      Tick(d);
      EXPECT_EQ(Status(), c.english);
      EXPECT_EQ(StatusColour(), UI_GREEN);
    }
    d.pickMenu(gvMenu, MENU_CHINESE);
    d.typeNumber(gvPage1, 23, 61.5);
    Tick(d);
    // The caption as the page shows it in that language.
    EXPECT_EQ(Status(), "寫入正確：設定值2 = 61.5 \u00B0C");
  });
}

// A refused write does not leave the typed value standing as if the instrument held it: the
// field shows the instrument's value again when it is known, and is framed red when it is not,
// until a write of it succeeds.
TEST_F(ParamPagesSingleWrite, ARefusedWriteNamesTheSettingAndShowsTheInstrumentsValueAgain) {
  instrument().Poke(0x000C, 123);  // A1S2: 12.3
  faults().OnAddress({sim::FaultKind::kException, 3}, 0x000C, 6, 1);
  faults().OnAddress({sim::FaultKind::kException, 3}, 0x001B, 6, 1);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.typeNumber(gvPage1, 23, 60.0);
    Tick(d);
    EXPECT_EQ(Status(),
              "Write Error: A1S2 = 60.0 \u00B0C: device 1 answered exception 3: value not accepted; A1S2 back to the "
              "instrument's 12.3 \u00B0C");
    EXPECT_FLOAT_EQ(static_cast<float>(RealVal(gvPage1, 23)), 12.3f);
    EXPECT_EQ(Attr(gvPage1, 23, ATTR_FRAME_COLOR), UI_NEUTRAL);

    // Read all never reads the alarm timer unit: what the instrument holds there is not known.
    const int frame = Attr(gvPage1, 16, ATTR_FRAME_COLOR);
    d.selectIndex(gvPage1, 16, 1);
    Tick(d);
    EXPECT_EQ(Status(),
              "Write Error: AL Timer Unit = Minute: device 1 answered exception 3: value not accepted; AL Timer Unit "
              "framed red: the instrument's value is not known");
    EXPECT_EQ(Attr(gvPage1, 16, ATTR_FRAME_COLOR), UI_RED);
    d.selectIndex(gvPage1, 16, 1);
    Tick(d);
    EXPECT_EQ(Status(), "Write OK: AL Timer Unit = Minute");
    EXPECT_EQ(Attr(gvPage1, 16, ATTR_FRAME_COLOR), frame) << "the mark goes once a write of it succeeds";
  });
}

class ParamPagesInitialize : public ParamPagesSingleWrite {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.reset_without_reply = true;
    return o;
  }
};

TEST_F(ParamPagesInitialize, InitializeIsOkEvenWithoutAReply) {
  const int key = *instrument().GetConfig().initialize_key;
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.answerQuestions(true);
    d.press(gvPage3, 4);
    EXPECT_EQ(Status(), "Initialize");
    EXPECT_EQ(StatusColour(), UI_BLUE);
    Tick(d);
    EXPECT_EQ(Status(), "Initialize OK");
    EXPECT_EQ(StatusColour(), UI_GREEN);
  });
  const auto w = log().Matching(6, 0x1F04);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].request->value, key);
  EXPECT_FALSE(w[0].answered);
  EXPECT_EQ(instrument().ResetCount(), 1);
}

class ParamPagesNoInitializeKey : public ParamPagesSingleWrite {
 protected:
  bool WithInitializeKey() override { return false; }
};

TEST_F(ParamPagesNoInitializeKey, WithoutAKeyNothingIsSentAndTheStatusSaysWhy) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.press(gvPage3, 4);
    EXPECT_EQ(Status(), "No initialize key in KT9M_Setup.ini");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0) << "nothing staged";
    Tick(d);
    EXPECT_EQ(Status(), "No initialize key in KT9M_Setup.ini");
  });
  EXPECT_TRUE(log().Matching(6).empty());
  EXPECT_EQ(instrument().ResetCount(), 0);
}

}  // namespace
}  // namespace param_test
