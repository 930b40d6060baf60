// Write all through the parameter timer: the registers the instrument receives, in order, and the
// write-all report byte for byte (its date and time line aside).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "menu_commands.h"
#include "param_fixture.h"
#include "write_all.h"

namespace param_test {
namespace {

struct Entry {
  int address;
  int value;  // signed, as the report prints it
  const char* name;
};

// The instrument's settings before the run; the pages show them after start-up's read all, and
// write all sends them back. Decimal points 1, 0, 2, 3, 1 scale the channel values differently,
// and several values are negative.
const Entry kExpected[62] = {
    {0x001C, 4, "Channels Numbers"},
    {0x001D, 7, "Scan CHs Time"},
    {0x0021, 3, "Some function lock"},
    {0x002C, 1, "Dot point of Ch 01"},
    {0x002D, 0, "Dot point of Ch 02"},
    {0x002E, 2, "Dot point of Ch 03"},
    {0x002F, 3, "Dot point of Ch 04"},
    {0x0030, 1, "Dot point of Ch 05"},
    {0x0006, -5, "CH 1 PV offset"},
    {0x0007, 12, "CH 2 PV offset"},
    {0x0008, -250, "CH 3 PV offset"},
    {0x0009, 1234, "CH 4 PV offset"},
    {0x000A, 0, "CH 5 PV offset"},
    {0x0015, 2, "AL1 Function"},
    {0x0016, 3, "AL1 Mode"},
    {0x0017, -1, "AL1 HY"},
    {0x000B, 500, "AL1 of CH 1 Set point"},
    {0x000C, -30, "AL1 of CH 2 Set point"},
    {0x000D, 1000, "AL1 of CH 3 Set point"},
    {0x000E, 2500, "AL1 of CH 4 Set point"},
    {0x000F, -10, "AL1 of CH 5 Set point"},
    {0x0018, 1, "AL2 Function"},
    {0x0019, 2, "AL2 Mode"},
    {0x001A, 5, "AL2 HY"},
    {0x0010, 1000, "AL2 of CH 1 Set point"},
    {0x0011, 20, "AL2 of CH 2 Set point"},
    {0x0012, -1, "AL2 of CH 3 Set point"},
    {0x0013, 3, "AL2 of CH 4 Set point"},
    {0x0014, 9999, "AL2 of CH 5 Set point"},
    {0x0022, 2, "Input type of Ch 01"},
    {0x0023, 5, "Input type of Ch 02"},
    {0x0024, 6, "Input type of Ch 03"},
    {0x0025, 0, "Input type of Ch 04"},
    {0x0026, 5, "Input type of Ch 05"},
    {0x0027, 1, "Input unit of Ch 01"},
    {0x0028, 3, "Input unit of Ch 02"},
    {0x0029, 7, "Input unit of Ch 03"},
    {0x002A, 2, "Input unit of Ch 04"},
    {0x002B, 6, "Input unit of Ch 05"},
    {0x0031, -100, "Linear Low of Ch 01"},
    {0x0033, 0, "Linear Low of Ch 02"},
    {0x0035, 50, "Linear Low of Ch 03"},
    {0x0037, -1000, "Linear Low of Ch 04"},
    {0x0039, 7, "Linear Low of Ch 05"},
    {0x0032, 1000, "Linear High of Ch 01"},
    {0x0034, 100, "Linear High of Ch 02"},
    {0x0036, 5000, "Linear High of Ch 03"},
    {0x0038, 2000, "Linear High of Ch 04"},
    {0x003A, 300, "Linear High of Ch 05"},
    {0x003B, 1, "Linear CUT Ch 01"},
    {0x003C, 0, "Linear CUT Ch 02"},
    {0x003D, 1, "Linear CUT Ch 03"},
    {0x003E, 0, "Linear CUT Ch 04"},
    {0x003F, 1, "Linear CUT Ch 05"},
    {0x001E, 1, "Modbus Product ID"},
    {0x001F, 0, "Modbus Baud Rate"},
    {0x0020, 0, "Modbus RTU"},
    {0x1100, 1, "Welcome type display select"},
    {0x1101, 1, "Alarm just follow CH1"},
    {0x0040, 1, "The right side LED 8"},
    {0x1702, 250, "I2C communication interval"},
    {0x1703, 4, "I2C ADC data get Filt"},
};

class ParamPagesWriteAll : public ParamPages {
 protected:
  void SetUp() override {
    ParamPages::SetUp();
    for (const Entry& e : kExpected) instrument().Poke(static_cast<uint16_t>(e.address), static_cast<uint16_t>(e.value));
  }

  // The report as it must read after `entries` lines; the date and time line is taken from the
  // file itself.
  static std::string Report(int entries, bool total) {
    const std::string file = ReadFile(WRITE_ALL_REPORT);
    const size_t first = file.find('\n');
    const size_t second = file.find('\n', first + 1);
    std::string dateLine = first == std::string::npos || second == std::string::npos
                               ? "<missing>"
                               : file.substr(first + 1, second - first);
    std::string r = "Write all Parameters:\n" + dateLine + "Mcode: HW:0x61\xA1\x42" "FW:0x05\n" +
                    "\nindex\taddress\tPara\tMeaning\n";
    for (int i = 0; i < entries; i++) {
      char line[128];
      std::snprintf(line, sizeof line, "%d.\t0x%04X\t%d\t%s\n", i + 1, kExpected[i].address, kExpected[i].value,
                    kExpected[i].name);
      r += line;
    }
    if (total) r += "\nTotal:62\n";
    return r;
  }

  static std::vector<Write> ExpectedWrites(int count) {
    std::vector<Write> w;
    for (int i = 0; i < count; i++) w.push_back({kExpected[i].address, kExpected[i].value & 0xFFFF});
    return w;
  }

  // The date and time line in its format: "YYYY-MM-DD\tHH:MM:SS".
  static bool DateLineLooksRight(const std::string& report) {
    const size_t first = report.find('\n');
    if (first == std::string::npos || report.size() < first + 21) return false;
    const std::string d = report.substr(first + 1, 20);
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
      if (d[i] < '0' || d[i] > '9') return false;
    return d[4] == '-' && d[7] == '-' && d[10] == '\t' && d[13] == ':' && d[16] == ':' && d[19] == '\n';
  }
};

TEST_F(ParamPagesWriteAll, WritesAllSixtyTwoInOrderAndReportsThem) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_FLOAT_EQ(RealVal(gvPage1, 27), -0.5) << "PVOF 1 holds -5 at one digit";
    log().Clear();
    d.answerQuestions(true);  // Enter on the confirmation
    EXPECT_EQ(d.press(gvPanel, kWriteAllBtn), 0);
    EXPECT_EQ(Status(), "Writing");
    EXPECT_EQ(StatusColour(), UI_BLUE);
    Tick(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    EXPECT_EQ(Attr(gvPanel, kProgress, ATTR_VISIBLE), 0);
    EXPECT_EQ(IntVal(gvPanel, kProgress), 62);
    EXPECT_EQ(Attr(gvPanel, kParasTimer, ATTR_ENABLED), 0);
  });
  EXPECT_EQ(Writes(), ExpectedWrites(62));
  // The identification comes first, then the 62 writes, then nothing but the reads that verify them.
  const auto entries = log().Entries();
  ASSERT_GT(entries.size(), 63u);
  EXPECT_EQ(entries[0].request->function, 3);
  EXPECT_EQ(entries[0].request->address, 0x1F00);
  for (std::size_t n = 1; n < entries.size(); ++n) EXPECT_EQ(entries[n].request->function, n <= 62 ? 6 : 3) << n;
  const std::string report = ReadFile(WRITE_ALL_REPORT);
  EXPECT_EQ(report, Report(62, true));
  EXPECT_TRUE(DateLineLooksRight(report)) << report.substr(0, 60);
  // Negative values go out in two's complement.
  EXPECT_EQ(instrument().Read(0x0006), 0xFFFB);
  EXPECT_EQ(instrument().Read(0x0017), 0xFFFF);
}

TEST_F(ParamPagesWriteAll, AFailedWriteEndsTheRunAndTheReport) {
  faults().OnAddress({sim::FaultKind::kException, 4}, 0x0006, 6);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.answerQuestions(true);  // Enter on the confirmation
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    EXPECT_EQ(Documented(), "Write all Error");
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Attr(gvPanel, kProgress, ATTR_VISIBLE), 1);
    EXPECT_EQ(IntVal(gvPanel, kProgress), 8);
  });
  EXPECT_EQ(Writes(), ExpectedWrites(9)) << "the ninth write fails, nothing follows it";
  EXPECT_EQ(ReadFile(WRITE_ALL_REPORT), Report(9, false));
}

// The report is the record of what went out even when the program dies mid-way (kill -9, a power
// cut of the PC): each line is in the file, not in a buffer, when its register goes out, and the
// report stays byte for byte the documented one. The instrument looks at the file each time a
// write reaches it, while the program waits for the answer.
TEST_F(ParamPagesWriteAll, EachReportLineIsInTheFileWhenItsWriteGoesOut) {
  struct Seen {
    std::mutex lock;
    std::vector<std::string> lastLines;  // the report's last line as each write arrived
  } seen;
  session().simulator().device().SetPrinter([&seen](const std::string& request) {
    if (request.find(" fc 6 ") == std::string::npos) return;
    std::string report = ReadFile(WRITE_ALL_REPORT);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    std::lock_guard hold(seen.lock);
    seen.lastLines.push_back(report.substr(report.rfind('\n') + 1));
  });
  for (const bool stops : {false, true}) {
    SCOPED_TRACE(stops ? "a write is refused" : "all writes taken");
    faults().Clear();
    if (stops) faults().OnAddress({sim::FaultKind::kException, 4}, 0x0006, 6);
    {
      std::lock_guard hold(seen.lock);
      seen.lastLines.clear();
    }
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);
      d.answerQuestions(true);
      d.press(gvPanel, kWriteAllBtn);
      Tick(d);
      d.close(gvPanel);
    });
    const int sent = stops ? 9 : 62;
    std::lock_guard hold(seen.lock);
    ASSERT_EQ(seen.lastLines.size(), static_cast<size_t>(sent));
    for (int i = 0; i < sent; i++) {
      char line[128];
      std::snprintf(line, sizeof line, "%d.\t0x%04X\t%d\t%s", i + 1, kExpected[i].address, kExpected[i].value,
                    kExpected[i].name);
      EXPECT_EQ(seen.lastLines[i], line) << "write " << i + 1;
    }
    EXPECT_EQ(ReadFile(WRITE_ALL_REPORT), Report(sent, !stops));
  }
  session().simulator().device().SetPrinter(nullptr);
}

// With the link unchanged the instrument has no reason to fall silent: an unanswered write of a
// link register is a failed write like any other, and the run stops there.
TEST_F(ParamPagesWriteAll, NoAnswerToAnUnchangedLinkRegisterStopsTheRun) {
  faults().OnAddress({sim::FaultKind::kNoReply, 0}, 0x001F, 6);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.answerQuestions(true);  // Enter on the confirmation
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    EXPECT_EQ(Documented(), "Write all Error");
    EXPECT_NE(Status().find("no reply from device 1"), std::string::npos) << Status();
    EXPECT_EQ(IntVal(gvPanel, kProgress), 55);
  });
  EXPECT_EQ(Writes(), ExpectedWrites(56)) << "the documented order, ending at the unanswered 0x001F";
  EXPECT_EQ(ReadFile(WRITE_ALL_REPORT), Report(56, false));
}

// Pages that move the instrument to ID 5 at 19200 bit/s: everything else goes first in the
// documented order, then the three link registers, each sent where the instrument is by then;
// the configurator follows and rewrites the link file once the instrument answers there.
TEST_F(ParamPagesWriteAll, ANewIdAndBaudRateGoLastAndTheConfiguratorFollows) {
  std::vector<Write> expected;
  for (const Entry& e : kExpected)
    if (e.address < 0x001E || e.address > 0x0020) expected.push_back({e.address, e.value & 0xFFFF});
  expected.push_back({0x001E, 5});
  expected.push_back({0x001F, 1});
  expected.push_back({0x0020, 0});
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    SetCtrlVal(gvPage1, 13, 5);    // ADDR
    SetCtrlIndex(gvPage1, 12, 1);  // BAUD 19200
    log().Clear();
    d.clearPopups();
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_NE(d.popups()[0].message.find("afterwards the instrument answers at ID 5, 19200 8N1"), std::string::npos)
        << d.popups()[0].message;
    Tick(d);
    EXPECT_EQ(Status(), "Write all OK, verified: the instrument now answers at ID 5, 19200 8N1; KT9M_COMs.dat updated");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    EXPECT_EQ(gvID, 5);
    EXPECT_EQ(Attr(gvPanel, kProgress, ATTR_VISIBLE), 0);
  });
  EXPECT_EQ(Writes(), expected);
  for (const sim::LoggedRequest& e : log().Matching(6)) {
    SCOPED_TRACE(Describe(e));
    EXPECT_TRUE(e.answered) << "every write reached the instrument where it was";
  }
  const sim::LinkSettings now = instrument().OwnLink();
  EXPECT_EQ(now.id, 5);
  EXPECT_EQ(now.baud_code, 1);
  EXPECT_EQ(now.format_code, 0);
  // After the last write comes the identification under the new link, then the reads that verify
  // the settings there; every one was answered.
  const auto entries = log().Entries();
  std::size_t after = 0;
  for (std::size_t n = 0; n < entries.size(); ++n)
    if (entries[n].request && entries[n].request->function == 6) after = n + 1;
  ASSERT_LT(after + 1, entries.size());
  EXPECT_EQ(entries[after].request->address, 0x1F00);
  for (std::size_t n = after; n < entries.size(); ++n) {
    SCOPED_TRACE(Describe(entries[n]));
    EXPECT_EQ(entries[n].request->function, 3);
    EXPECT_EQ(entries[n].request->id, 5);
    EXPECT_EQ(entries[n].line.baud, 19200);
    EXPECT_TRUE(entries[n].answered);
  }
  EXPECT_EQ(ReadFile("KT9M_COMs.dat"), std::to_string(port()) + "\t19200\t0\t8\t1\t5\n61\t05\n");
  // The report lists the entries in the order they went out, and is complete.
  const std::string report = ReadFile(WRITE_ALL_REPORT);
  const std::string last = "62.\t0x0020\t0\tModbus RTU\n\nTotal:62\n";
  ASSERT_GE(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last);
  EXPECT_NE(report.find("60.\t0x001E\t5\tModbus Product ID\n"), std::string::npos) << report;
}

// Where the instrument stops following the pages, the run fails with the reason, the
// configurator stays where the instrument answers, and the link file names that link or stays
// as it was.
TEST_F(ParamPagesWriteAll, ALinkChangeThatDoesNotCompleteSaysWhereTheInstrumentIs) {
  struct Case {
    const char* what;
    sim::FaultRule fault;
    int writes;          // writes the instrument heard
    int id;              // the device ID the configurator uses afterwards
    const char* reason;  // after "Write all Error: "
    const char* linkFile;
  } cases[] = {
      {"the instrument refuses 19200 bit/s", {{sim::FaultKind::kException, 3}, 0x001F, 6, -1}, 61, 5,
       "device 5 answered exception 3", "\t9600\t0\t8\t1\t5\n61\t05\n"},
      {"no answer under the new link", {{sim::FaultKind::kNoReply, 0}, 0x1F00, 3, -1}, 62, 5,
       "no answer under the new link (ID 5, 19200 8N1); KT9M_COMs.dat unchanged", "\t9600\t0\t8\t1\t1\n61\t05\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh instrument and configurator for each case.
    TearDown();
    SetUp();
    faults().Add(c.fault);
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);  // its identification may go unanswered: the read runs all the same
      SetCtrlVal(gvPage1, 13, 5);
      SetCtrlIndex(gvPage1, 12, 1);
      log().Clear();
      d.answerQuestions(true);
      d.press(gvPanel, kWriteAllBtn);
      Tick(d);
      EXPECT_EQ(Documented(), "Write all Error");
      EXPECT_NE(Status().find(c.reason), std::string::npos) << Status();
      EXPECT_EQ(gvID, c.id);
    });
    EXPECT_EQ(Writes().size(), static_cast<size_t>(c.writes));
    EXPECT_EQ(ReadFile("KT9M_COMs.dat"), std::to_string(port()) + c.linkFile);
    EXPECT_EQ(ReadFile(WRITE_ALL_REPORT).find("Total:"), std::string::npos);
  }
}

// Write all holds the event loop for seconds: each write is counted on the status line and
// painted at once, so the window shows how far it got.
class ProgressDriver : public ui::HeadlessDriver {
 public:
  void processDrawEvents() override { painted.push_back(Text(gvPanel, kParasStatus)); }
  std::vector<std::string> painted;
};

TEST_F(ParamPagesWriteAll, TheStatusCountsEachWriteAsItIsPainted) {
  driver_.reset();
  auto recorder = std::make_unique<ProgressDriver>();
  ProgressDriver* painter = recorder.get();
  driver_ = std::move(recorder);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.answerQuestions(true);
    for (int lang : {0, 1}) {
      SCOPED_TRACE(lang);
      if (lang == 1) d.pickMenu(gvMenu, MENU_CHINESE);
      d.press(gvPanel, kWriteAllBtn);
      painter->painted.clear();
      Tick(d);
      ASSERT_EQ(painter->painted.size(), 63u);
      for (int n = 0; n <= 62; n++) {
        const std::string want =
            lang == 1 ? "寫入中 " + std::to_string(n) + " / 62" : "Writing " + std::to_string(n) + " of 62";
        EXPECT_EQ(painter->painted[static_cast<size_t>(n)], want);
      }
      EXPECT_EQ(Status(), lang == 1 ? "寫入全部正確，已驗證" : "Write all OK, verified");
    }
  });
}

// A value its register cannot hold is never sent cut to 16 bits: the run stops at its entry.
TEST_F(ParamPagesWriteAll, AValueItsRegisterCannotHoldStopsTheRunUnsent) {
  struct Case {
    const char* what;
    std::function<void(ui::HeadlessDriver&)> set;
    int entry;  // 1-based entry that stops the run
    int value;  // what its report line shows
  } cases[] = {
      // Typed into PVOF 1 at one digit: 40000 is beyond a signed register.
      {"signed register above 32767", [](ui::HeadlessDriver& d) { d.typeNumber(gvPage1, 27, 4000.0); }, 9, 40000},
      // Put there by the program (values it sets are never clamped): beyond an unsigned register.
      {"unsigned register above 65535", [](ui::HeadlessDriver&) { SetCtrlVal(gvPage1, 2, 70000.0); }, 2, 70000},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      log().Clear();
      c.set(d);
      d.answerQuestions(true);  // Enter on the confirmation
      d.press(gvPanel, kWriteAllBtn);  // replaces any single write the typing staged
      Tick(d);
      EXPECT_EQ(Documented(), "Write all Error");
      EXPECT_EQ(StatusColour(), UI_RED);
      EXPECT_EQ(Writes(), ExpectedWrites(c.entry - 1));
      EXPECT_EQ(IntVal(gvPanel, kProgress), c.entry - 1);
      const std::string report = ReadFile(WRITE_ALL_REPORT);
      char last[128];
      std::snprintf(last, sizeof last, "%d.\t0x%04X\t%d\t%s\n", c.entry, kExpected[c.entry - 1].address, c.value,
                    kExpected[c.entry - 1].name);
      ASSERT_GE(report.size(), std::string(last).size());
      EXPECT_EQ(report.substr(report.size() - std::string(last).size()), last) << "no total after the stop";
      // Put the page back for the next case.
      SetCtrlVal(gvPage1, 27, -0.5);
      SetCtrlVal(gvPage1, 2, 7.0);
    }
  });
}

// A single write staged and replaced by write all within one timer interval never runs; write
// all takes the typed value with the ring's decimal point.
TEST_F(ParamPagesWriteAll, WriteAllReplacesAStagedSingleWriteAndTakesTheTypedValue) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    d.typeNumber(gvPage1, 24, -2.55);  // PVOF 3, two digits
    d.answerQuestions(true);  // Enter on the confirmation
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
  });
  std::vector<Write> expected = ExpectedWrites(62);
  expected[10].value = (-255) & 0xFFFF;
  EXPECT_EQ(Writes(), expected);
}

}  // namespace
}  // namespace param_test
