// Read all against the simulator: the requests the instrument sees, the pages, the report file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"
#include "handles_kt9m.h"
#include "modbus_link.h"
#include "read_all.h"
#include "read_all_fixture.h"
#include "rs232.h"
#include "startup.h"
#include "ui.h"
#include "write_all.h"

using namespace read_all_test;

namespace {

// One report row: the register address and the Meaning text that follows its value.
struct Expected_entry {
  int address;
  std::string name;
};

// The number is formatted into a 64-byte buffer, and snprintf cuts longer text. For example,
// Ch("Input unit of Ch %02d", 3) gives "Input unit of Ch 03".
std::string Ch(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The order in which the instrument's registers are placed and reported.
std::vector<Expected_entry> ExpectedOrder(bool withNHiNLo) {
  // Without the option this gives 64 entries; with it, 65. For example, the first Linear CUT entry
  // sits at index 51 when the option is on.
  std::vector<Expected_entry> e;
  for (int n = 1; n <= 5; n++) e.push_back({0x26 + n, Ch("Input unit of Ch %02d", n)});
  for (int n = 1; n <= 5; n++) e.push_back({0x21 + n, Ch("Input type of Ch %02d", n)});
  for (int n = 1; n <= 5; n++) e.push_back({0x2B + n, Ch("Dot point of Ch %02d", n)});
  for (int n = 1; n <= 5; n++) e.push_back({0x05 + n, Ch("CH %d PV offset", n)});
  if (withNHiNLo) e.push_back({0x1102, "Alarm N.Hi\xA1\x42N.Lo show on ALFU"});
  e.push_back({0x15, "AL1 Function"});
  e.push_back({0x16, "AL1 Mode"});
  e.push_back({0x17, "AL1 HY"});
  for (int n = 1; n <= 5; n++) e.push_back({0x0A + n, Ch("AL1 of CH %d Set point", n)});
  e.push_back({0x18, "AL2 Function"});
  e.push_back({0x19, "AL2 Mode"});
  e.push_back({0x1A, "AL2 HY"});
  for (int n = 1; n <= 5; n++) e.push_back({0x0F + n, Ch("AL2 of CH %d Set point", n)});
  e.push_back({0x21, "Some function lock"});
  e.push_back({0x1C, "Channels Numbers"});
  e.push_back({0x1D, "Scan CHs Time"});
  // Low and high registers of a channel are interleaved. Channel 3 has low at 0x35 and high at
  // 0x36, so one 10-register request covers both lists.
  for (int n = 1; n <= 5; n++) e.push_back({0x31 + 2 * (n - 1), Ch("Linear Low of Ch %02d", n)});
  for (int n = 1; n <= 5; n++) e.push_back({0x32 + 2 * (n - 1), Ch("Linear High of Ch %02d", n)});
  for (int n = 1; n <= 5; n++) e.push_back({0x3A + n, Ch("Linear CUT Ch %02d", n)});
  e.push_back({0x1E, "Modbus Product ID"});
  e.push_back({0x1F, "Modbus Baud Rate"});
  e.push_back({0x20, "Modbus RTU"});
  e.push_back({0x1100, "Welcome type display select"});
  e.push_back({0x1101, "Alarm just follow CH1"});
  e.push_back({0x40, "The right side LED 8"});
  e.push_back({0x1700, "I2C communication flag (read only)"});
  e.push_back({0x1701, "I2C CRC calculate flag (read only)"});
  e.push_back({0x1702, "I2C communication interval"});
  e.push_back({0x1703, "I2C ADC data get Filt"});
  return e;
}

std::vector<std::pair<int, int>> ExpectedRequests(bool withNHiNLo) {
  // Each pair is a start address and a register count, in the order the requests go out. That
  // order differs from the report order: 0x1C with 2 covers the channel count and scan time, and
  // 0x1E with 3 covers the three link registers. With the option there are 17 blocks totalling 65
  // registers; without it there are 16 blocks.
  std::vector<std::pair<int, int>> r = {{0x27, 5}, {0x22, 5}, {0x2C, 5}, {0x06, 5}};
  if (withNHiNLo) r.push_back({0x1102, 1});
  for (auto block : std::vector<std::pair<int, int>>{{0x15, 3}, {0x0B, 5}, {0x18, 3}, {0x10, 5}, {0x21, 1}, {0x1C, 2},
                                                     {0x31, 10}, {0x3B, 5}, {0x1E, 3}, {0x1100, 2}, {0x40, 1}, {0x1700, 4}})
    r.push_back(block);
  return r;
}

class ReadAll : public Configurator {
 protected:
  // Distinct values everywhere, so a register placed in the wrong control or listed in the wrong
  // place shows.
  void PokeInstrument() {
    auto& in = instrument();
    const int units[5] = {1, 2, 3, 5, 7}, types[5] = {0, 5, 6, 2, 5}, dps[5] = {1, 0, 2, 3, 0};
    for (int n = 0; n < 5; n++) {
      in.Poke(0x27 + n, units[n]);
      in.Poke(0x22 + n, types[n]);
      in.Poke(0x2C + n, dps[n]);
      // Read as signed, 0xFFFB is -5. With the dot points {1,0,2,3,0}, the offsets show as -0.5,
      // -5, -0.05, -0.005 and -5.
      in.Poke(0x06 + n, 0xFFFB);
      in.Poke(0x0B + n, 100 + n);
      in.Poke(0x10 + n, 200 + n);
      // The low values 11, 21, 31, 41, 51 and the highs 0xFF00+n (signed -256+n) are different for
      // every channel. A value scaled with the wrong channel's dot point therefore gives a number
      // that no channel expects.
      in.Poke(0x31 + 2 * n, 10 * (n + 1) + 1);
      in.Poke(0x32 + 2 * n, 0xFF00 + n);
      in.Poke(0x3B + n, n % 2);
    }
    in.Poke(0x1102, 1);
    in.Poke(0x15, 3);
    in.Poke(0x16, 2);
    // All bits set are read two ways: as a signed -1 for A1 HY, and as an unsigned 65535 for the
    // scan time at 0x1D.
    in.Poke(0x17, 0xFFFF);
    in.Poke(0x18, 4);
    in.Poke(0x19, 1);
    in.Poke(0x1A, 7);
    in.Poke(0x21, 9);
    // Channel count 3 dims the PV displays of channels 4 and 5.
    in.Poke(0x1C, 3);
    in.Poke(0x1D, 0xFFFF);
    in.Poke(0x1F, 0);  // the link itself stays as it is: the simulator answers by these
    in.Poke(0x20, 0);
    in.Poke(0x1100, 1);
    in.Poke(0x1101, 1);
    in.Poke(0x40, 1);
    in.Poke(0x1700, 0);
    in.Poke(0x1701, 1);
    in.Poke(0x1702, 250);
    in.Poke(0x1703, 7);
  }

  std::string ExpectedReport(bool withNHiNLo) {
    // The expected report is built from what the simulator holds. Each value is printed unsigned
    // and unscaled, so 0xFFFB appears as 65531. The second line here is the Mcode line, which
    // matches the actual report once ReportWithoutDate drops its date line.
    std::string text = "Read all Parameters:\n";
    char line[160];
    std::snprintf(line, sizeof line, "Mcode: HW:0x%02X\xA1\x42" "FW:0x%02X\n", gvHW, gvFW);
    text += line;
    text += "\nindex\taddress\tPara\tMeaning\n";
    auto order = ExpectedOrder(withNHiNLo);
    for (size_t i = 0; i < order.size(); i++) {
      // Indexes start at 1, and addresses take four hex digits. For example, the first row is
      // "1.\t0x0027\t1\tInput unit of Ch 01".
      std::snprintf(line, sizeof line, "%zu.\t0x%04X\t%u\t%s\n", i + 1, order[i].address,
                    (unsigned)instrument().Read(order[i].address), order[i].name.c_str());
      text += line;
    }
    text += "\nTotal:" + std::to_string(order.size()) + "\n";
    return text;
  }

  void ExpectRequests(bool withNHiNLo) {
    auto expected = ExpectedRequests(withNHiNLo);
    auto entries = log().Entries();
    // This is an assert so that the indexed loop below never runs past the log.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      SCOPED_TRACE("request " + std::to_string(i + 1));
      ASSERT_TRUE(entries[i].request.has_value());
      // Function 3 is the Modbus read of holding registers. The logged value field carries the
      // register count.
      EXPECT_EQ(entries[i].request->function, 3);
      EXPECT_EQ(entries[i].request->id, 1);
      EXPECT_EQ(entries[i].request->address, expected[i].first);
      EXPECT_EQ(entries[i].request->value, expected[i].second);
    }
  }
};

}  // namespace

TEST_F(ReadAll, FirmwareDecidesTheBlocksAndTheReport) {
  PokeInstrument();
  for (int fw : {4, 5}) {
    SCOPED_TRACE("firmware " + std::to_string(fw));
    // The firmware global alone decides whether the 0x1102 block and its report row exist.
    // Clearing the log first keeps the second pass from counting the first pass's requests.
    gvFW = fw;
    log().Clear();
    ASSERT_EQ(Read_all_Paras(), 1);
    ExpectRequests(fw >= 5);
    std::string report = ReadFile("R_all_paras.txt");
    EXPECT_EQ(ReportWithoutDate(report), ExpectedReport(fw >= 5));
    // Takes the text after the first newline, then cuts it after the next newline, which isolates
    // the date line with its newline.
    std::string dateLine = report.substr(report.find('\n') + 1);
    dateLine = dateLine.substr(0, dateLine.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(dateLine, std::regex("\\d{4}-\\d\\d-\\d\\d\\t\\d\\d:\\d\\d:\\d\\d\\n"))) << dateLine;
    // The progress maximum and final value are 66 for both firmware versions, though the register
    // counts differ. After success the bar is hidden.
    EXPECT_EQ(AttrD(gvPanel, main_ids::kProgress, ATTR_MAX_VALUE), 66.0);
    EXPECT_EQ(Int(gvPanel, main_ids::kProgress), 66);
    EXPECT_EQ(Attr(gvPanel, main_ids::kProgress, ATTR_VISIBLE), 0);
  }
}

// Taking each reply as soon as it is complete changes only the time: read all and write all send
// the same requests, get the same replies and leave the same reports, also when a block fails.
TEST_F(ReadAll, BothReplyModesSendTheSameRequestsAndLeaveTheSameReports) {
  PokeInstrument();
  struct Outcome {
    int readResult = -9, writeResult = -9;
    std::string readReport, writeReport, lastTransaction, failedRead, failedTransaction;
    std::vector<std::string> exchanges;
  };
  // Each run does a full read and write in one reply mode and records every exchange in hex. It
  // then arms an exception at 0x2C, the third read block, and checks that read all fails there.
  // This captures the last raw request and the error file as well.
  auto run = [&](int mode) {
    EXPECT_EQ(Mobus_Set_Reply_Mode(mode, MB_TURNAROUND_MS_DEFAULT), 1);
    Outcome o;
    log().Clear();
    o.readResult = Read_all_Paras();
    o.readReport = ReportWithoutDate(ReadFile("R_all_paras.txt"));
    o.writeResult = Write_all_Paras();
    o.writeReport = ReportWithoutDate(ReadFile("W_all_paras .txt"));
    o.lastTransaction = ReadFile("Mobus_Error.txt");
    for (const auto& e : log().Entries()) o.exchanges.push_back(sim::Hex(e.raw) + " -> " + sim::Hex(e.reply));
    faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);
    EXPECT_EQ(Read_all_Paras(), 0);
    o.failedRead = sim::Hex(log().Last()->raw);
    o.failedTransaction = ReadFile("Mobus_Error.txt");
    return o;
  };
  // The default mode runs first, giving the reference outcome. Afterwards the default mode is set
  // again so that the fast mode does not stay in effect.
  const Outcome documented = run(MB_REPLY_AFTER_DELAY);
  const Outcome fast = run(MB_REPLY_WHEN_COMPLETE);
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
  EXPECT_EQ(documented.readResult, 1);
  EXPECT_EQ(documented.writeResult, 1);
  // With firmware 5 from SetUp, the 17 read blocks are followed by 62 write exchanges.
  EXPECT_EQ(documented.exchanges.size(), 17u + 62u);
  EXPECT_EQ(fast.readResult, documented.readResult);
  EXPECT_EQ(fast.writeResult, documented.writeResult);
  EXPECT_EQ(fast.readReport, documented.readReport);
  EXPECT_EQ(fast.writeReport, documented.writeReport);
  EXPECT_EQ(fast.exchanges, documented.exchanges);
  EXPECT_EQ(fast.lastTransaction, documented.lastTransaction);
  EXPECT_EQ(fast.failedRead, documented.failedRead);
  EXPECT_NE(documented.failedTransaction.find("Command error : error Addr"), std::string::npos) << documented.failedTransaction;
  EXPECT_EQ(fast.failedTransaction, documented.failedTransaction);
}

TEST_F(ReadAll, PlacesEveryValueWithItsChannelsDecimalPoint) {
  PokeInstrument();
  ASSERT_EQ(Read_all_Paras(), 1);

  struct Shown {
    const char* what;
    int panel;
    int id;
    double value;
  };
  // These follow from 0xFFFB (-5) and each channel's dot point.
  const double offsets[5] = {-0.5, -5, -0.05, -0.005, -5};
  std::vector<Shown> shown;
  for (int n = 0; n < 5; n++) shown.push_back({"PV offset", gvPage1, page0::kPvOffset[n], offsets[n]});
  const double a1[5] = {10.0, 101, 1.02, 0.103, 104}, a2[5] = {20.0, 201, 2.02, 0.203, 204};
  // 0xFF00+n is -256+n. For example, channel 1 gives -256 at one decimal, which is -25.6.
  const double lo[5] = {1.1, 21, 0.31, 0.041, 51}, hi[5] = {-25.6, -255, -2.54, -0.253, -252};
  for (int n = 0; n < 5; n++) {
    shown.push_back({"A1 set", gvPage1, page0::kA1Set[n], a1[n]});
    shown.push_back({"A2 set", gvPage1, page0::kA2Set[n], a2[n]});
    shown.push_back({"linear low", gvPage2, page1::kLinLo[n], lo[n]});
    shown.push_back({"linear high", gvPage2, page1::kLinHi[n], hi[n]});
  }
  shown.push_back({"A1 HY 0xFFFF is signed", gvPage1, page0::kA1Hy, -1});
  shown.push_back({"A2 HY", gvPage1, page0::kA2Hy, 7});
  shown.push_back({"scan time 0xFFFF is unsigned", gvPage1, page0::kScanTime, 65535});
  shown.push_back({"channel count", gvPage1, page0::kChNo, 3});
  shown.push_back({"lock", gvPage1, page0::kLock, 9});
  shown.push_back({"address", gvPage1, page0::kAddr, 1});
  shown.push_back({"welcome", gvPage3, page2::kWelcome, 1});
  shown.push_back({"LED 8", gvPage3, page2::kLed8, 1});
  shown.push_back({"I2C interval", gvPage3, page2::kI2c[2], 250});
  shown.push_back({"I2C filter", gvPage3, page2::kI2c[3], 7});
  for (const Shown& s : shown) {
    SCOPED_TRACE(std::string(s.what) + " id " + std::to_string(s.id));
    // The tolerance is relative (1e-6 of the value) plus a tiny absolute term. Values like 0.005
    // that are not exact in binary therefore still compare.
    EXPECT_NEAR(Num(s.panel, s.id), s.value, std::fabs(s.value) * 1e-6 + 1e-9);
  }

  const int dps[5] = {1, 0, 2, 3, 0}, units[5] = {1, 2, 3, 5, 7}, types[5] = {0, 5, 6, 2, 5};
  // These are the PV labels for the unit codes 1, 2, 3, 5 and 7 that PokeInstrument placed.
  const char* labels[5] = {"°C", "°F", "%", "%RH", " "};
  for (int n = 0; n < 5; n++) {
    SCOPED_TRACE("channel " + std::to_string(n + 1));
    EXPECT_EQ(Attr(gvPage1, page0::kPvOffset[n], ATTR_PRECISION), dps[n]);
    EXPECT_EQ(Attr(gvPage2, page1::kLinHi[n], ATTR_PRECISION), dps[n]);
    EXPECT_EQ(Index(gvPage2, page1::kDp[n]), dps[n]);
    EXPECT_EQ(Int(gvPage2, page1::kUnit[n]), units[n]);
    EXPECT_EQ(LabelText(gvPanel, main_ids::kPv[n]), labels[n]);
    EXPECT_EQ(Index(gvPage2, page1::kType[n]), types[n]);
    EXPECT_EQ(Index(gvPage2, page1::kCut[n]), n % 2);
    // Only channels within the count of 3 stay undimmed on the main panel.
    EXPECT_EQ(Attr(gvPanel, main_ids::kPv[n], ATTR_DIMMED), n >= 3 ? 1 : 0) << "channel count 3";
    // The response control is enabled only for input type 6, which is channel 3 here.
    EXPECT_EQ(Attr(gvPage2, page1::kRsp[n], ATTR_DIMMED), types[n] == 6 ? 0 : 1);
    // Linear low is enabled for types 5 and above, which are channels 2, 3 and 5.
    EXPECT_EQ(Attr(gvPage2, page1::kLinLo[n], ATTR_DIMMED), types[n] >= 5 ? 0 : 1);
  }
  // Temperature input with a unit other than °C/°F is flagged; channel 1 (°C) is not.
  EXPECT_EQ(Attr(gvPage2, page1::kUnit[0], ATTR_FRAME_COLOR), 0xECE9D8);
  EXPECT_EQ(Attr(gvPage2, page1::kUnit[3], ATTR_FRAME_COLOR), 0xFF0000);
  // With the option on, the functions 3 and 4 are there to be selected.
  EXPECT_EQ(Index(gvPage1, page0::kA1Fu), 3);
  EXPECT_EQ(Index(gvPage1, page0::kA1Md), 2);
  EXPECT_EQ(Index(gvPage1, page0::kA2Fu), 4);
  EXPECT_EQ(Index(gvPage1, page0::kA2Md), 1);
  EXPECT_EQ(Int(gvPage3, page2::kNHiNLo), 1);
  // Reading the link registers shows them but does not touch the link in use.
  EXPECT_EQ(gvID, 1);
  EXPECT_EQ(gvBaud, 0);
  EXPECT_EQ(session().simulator().CurrentLine().baud, 9600);
}

TEST_F(ReadAll, NHiNLoFollowTheOptionOverRepeatedReads) {
  // Any nonzero value turns the option on. Going 1, then 2, then 0 checks that a second read does
  // not add the two items again and that turning the option off removes them.
  for (int on : {1, 2, 0}) {
    SCOPED_TRACE("0x1102 = " + std::to_string(on));
    instrument().Poke(0x1102, on);
    ASSERT_EQ(Read_all_Paras(), 1);
    for (int ring : {page0::kA1Fu, page0::kA2Fu}) {
      SCOPED_TRACE("ring " + std::to_string(ring));
      if (on) {
        ASSERT_EQ(Count(gvPage1, ring), 5);
        EXPECT_EQ(ItemLabel(gvPage1, ring, 3), "N.Hi");
        EXPECT_EQ(ItemValue(gvPage1, ring, 3), 3);
        EXPECT_EQ(ItemLabel(gvPage1, ring, 4), "N.Lo");
        EXPECT_EQ(ItemValue(gvPage1, ring, 4), 4);
      } else {
        ASSERT_EQ(Count(gvPage1, ring), 3);
        // With the option off, none of the three remaining items may be an N. item.
        for (int i = 0; i < 3; i++) EXPECT_NE(ItemLabel(gvPage1, ring, i).substr(0, 2), "N.");
      }
    }
  }
}

TEST_F(ReadAll, AFailedBlockStopsWithWhatWasPlaced) {
  // An old report and chosen page values are set up beforehand, so that anything rewritten after
  // the failure would show.
  WriteFile("R_all_paras.txt", "an earlier report\n");
  // What the pages showed before: must survive everything after the failed block.
  SetCtrlIndex(gvPage2, page1::kDp[0], 3);
  SetCtrlAttribute(gvPage1, page0::kPvOffset[0], ATTR_PRECISION, 1);
  SetCtrlVal(gvPage1, page0::kPvOffset[0], 7.5);
  SetCtrlVal(gvPage1, page0::kChNo, 5.0);
  instrument().Poke(0x27, 2);
  instrument().Poke(0x22, 5);
  instrument().Poke(0x2C, 0);
  instrument().Poke(0x06, 33);
  // The failure hits the third block (dot points). The unit and type blocks before it are placed;
  // the dot point and PV offset blocks are not.
  faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);

  EXPECT_EQ(Read_all_Paras(), 0);
  // The three requests are the two blocks that succeeded and the one that failed.
  EXPECT_EQ(log().Size(), 3u) << "nothing is asked after the failed block";
  EXPECT_EQ(Int(gvPage2, page1::kUnit[0]), 2);
  // The label comes from the placed unit 2.
  EXPECT_EQ(LabelText(gvPanel, main_ids::kPv[0]), "°F");
  EXPECT_EQ(Index(gvPage2, page1::kType[0]), 5);
  EXPECT_EQ(Index(gvPage2, page1::kDp[0]), 3);
  EXPECT_EQ(Attr(gvPage1, page0::kPvOffset[0], ATTR_PRECISION), 1);
  EXPECT_DOUBLE_EQ(Num(gvPage1, page0::kPvOffset[0]), 7.5);
  EXPECT_DOUBLE_EQ(Num(gvPage1, page0::kChNo), 5.0);
  EXPECT_EQ(ReadFile("R_all_paras.txt"), "an earlier report\n");
  // The progress bar stays visible and stops where the failure left it.
  EXPECT_EQ(Int(gvPanel, main_ids::kProgress), 10);
  EXPECT_EQ(Attr(gvPanel, main_ids::kProgress, ATTR_VISIBLE), 1);
}

// A reply whose byte count is not two per register asked for fails the read: the register it
// does carry is not placed, and the one it lacks is not invented.
TEST_F(ReadAll, AReplyWithAWrongByteCountFailsTheRead) {
  // The 0x1C block asks for two registers, which is four bytes. A count of 2 bytes is one register
  // short and 6 bytes is one too many; both must leave the channel count at 5 instead of the poked
  // 2.
  for (int byteCount : {2, 6}) {
    SCOPED_TRACE("byte count " + std::to_string(byteCount));
    SetCtrlVal(gvPage1, page0::kChNo, 5.0);
    instrument().Poke(0x1C, 2);
    faults().OnAddress({sim::FaultKind::kByteCount, byteCount}, 0x001C, 3, 1);
    EXPECT_EQ(Read_all_Paras(), 0);
    EXPECT_DOUBLE_EQ(Num(gvPage1, page0::kChNo), 5.0);
    log().Clear();
  }
}

TEST_F(ReadAll, AReportThatCannotBeWrittenStillFillsThePages) {
  // A folder in the report's place: it cannot be opened for writing.
  std::filesystem::create_directory("R_all_paras.txt");
  instrument().Poke(0x1C, 2);
  EXPECT_EQ(Read_all_Paras(), 1);
  EXPECT_DOUBLE_EQ(Num(gvPage1, page0::kChNo), 2.0);
  EXPECT_EQ(Attr(gvPanel, main_ids::kProgress, ATTR_VISIBLE), 0);
  EXPECT_TRUE(std::filesystem::is_directory("R_all_paras.txt"));
}

TEST_F(ReadAll, ValuesARingDoesNotHaveLeaveItsSelection) {
  SetCtrlIndex(gvPage2, page1::kCut[0], 1);
  SetCtrlVal(gvPage2, page1::kUnit[1], 2);
  // Each value has no matching item in its control. The control keeps its earlier selection, while
  // the report still lists the raw register value.
  instrument().Poke(0x3B, 9);    // cut ring has two items
  instrument().Poke(0x28, 42);   // no unit has this code
  instrument().Poke(0x1102, 0);
  // With the option off, the A1 function ring has no item for value 3, so it stays at index 0.
  instrument().Poke(0x15, 3);    // N.Hi while the option is off
  ASSERT_EQ(Read_all_Paras(), 1);
  EXPECT_EQ(Index(gvPage2, page1::kCut[0]), 1);
  EXPECT_EQ(Int(gvPage2, page1::kUnit[1]), 2);
  // The PV label is cleared, even though the unit ring kept its old selection.
  EXPECT_EQ(LabelText(gvPanel, main_ids::kPv[1]), "") << "the label follows the register";
  EXPECT_EQ(Index(gvPage1, page0::kA1Fu), 0);
  std::string report = ReadFile("R_all_paras.txt");
  // Index 51 assumes the option row is present (firmware 5 from SetUp).
  EXPECT_NE(report.find("51.\t0x003B\t9\tLinear CUT Ch 01\n"), std::string::npos) << report;
  EXPECT_NE(report.find("2.\t0x0028\t42\tInput unit of Ch 02\n"), std::string::npos);
}

TEST_F(ReadAll, StartUpReadsAllOnTheFirstParameterTick) {
  // The configurator opens the port and loads the panel itself.
  CloseCom(port());
  ui::ResetRuntime();
  WriteFile("KT9M_COMs.dat", std::to_string(port()) + "\t9600\t0\t8\t1\t1\n61\t03\n");
  instrument().Poke(0x1C, 2);
  instrument().Poke(0x2C, 2);
  instrument().Poke(0x06, 0xFF38);
  log().Clear();
  std::string status;
  double chNo = 0, offset = 0;
  // The script runs inside KT9M_main. It reads the status text and page values after one tick,
  // then closes the panel so that KT9M_main returns.
  driver_->script([&](ui::HeadlessDriver& d) {
    d.advance(0.15);  // one interval of the parameter timer
    GetCtrlVal(gvPanel, 25, &status);
    chNo = Num(gvPage1, page0::kChNo);
    offset = Num(gvPage1, page0::kPvOffset[0]);
    d.close(gvPanel);
  });
  KT9M_main();
  EXPECT_EQ(status, "Read all OK");
  EXPECT_EQ(gvFW, 5) << "identified before the read";
  auto entries = log().Entries();
  // The identification request at 0x1F00 comes first. It is followed by the 17 blocks, whose fifth
  // is 0x1102 because firmware 5 was identified before the read.
  ASSERT_EQ(entries.size(), 18u) << "identification and 17 blocks";
  EXPECT_EQ(entries[0].request->address, 0x1F00);
  EXPECT_EQ(entries[5].request->address, 0x1102);
  EXPECT_DOUBLE_EQ(chNo, 2.0);
  // 0xFF38 is -200 signed. At dot point 2 that is -2.00.
  EXPECT_NEAR(offset, -2.0, 1e-6);
  EXPECT_NE(ReadFile("R_all_paras.txt").find("Mcode: HW:0x61\xA1\x42" "FW:0x05\n"), std::string::npos);
}

// A line that returns every request (an RS-485 adapter without echo suppression) changes nothing
// the instrument sees: read all and write all (its 62 writes each checked against its echo) send
// the same requests, get the same replies and leave the same reports as on a line without echo,
// in both reply modes. The echo is learnt at the first read of the port's opening.
TEST_F(ReadAll, AnEchoingLineSendsTheSameRequestsAndLeavesTheSameReports) {
  PokeInstrument();
  struct Outcome {
    int readResult = -9, writeResult = -9, echoes = -9;
    std::string readReport, writeReport, lastTransaction;
    std::vector<std::string> exchanges;
  };
  // Reopening after switching the echo lets the port learn the echo at its first read.
  // MB_Port_Echoes reports what was learnt, which is 0 for a plain line and 1 for an echoing one.
  auto run = [&](bool echo) {
    session().simulator().SetEcho(echo);
    EXPECT_GE(ReopenCom(gvCOM), 0);
    Outcome o;
    log().Clear();
    o.readResult = Read_all_Paras();
    o.writeResult = Write_all_Paras();
    o.echoes = MB_Port_Echoes(gvCOM);
    o.readReport = ReportWithoutDate(ReadFile("R_all_paras.txt"));
    o.writeReport = ReportWithoutDate(ReadFile("W_all_paras .txt"));
    o.lastTransaction = ReadFile("Mobus_Error.txt");
    for (const auto& e : log().Entries()) o.exchanges.push_back(sim::Hex(e.raw) + " -> " + sim::Hex(e.reply));
    return o;
  };
  // Each reply mode compares a plain run with an echoing run. The plain run's counts act as the
  // reference: 17 reads plus 62 writes.
  for (int mode : {MB_REPLY_AFTER_DELAY, MB_REPLY_WHEN_COMPLETE}) {
    SCOPED_TRACE(mode == MB_REPLY_AFTER_DELAY ? "after_delay" : "when_complete");
    ASSERT_EQ(Mobus_Set_Reply_Mode(mode, MB_TURNAROUND_MS_DEFAULT), 1);
    const Outcome plain = run(false);
    const Outcome echoing = run(true);
    EXPECT_EQ(plain.readResult, 1);
    EXPECT_EQ(plain.writeResult, 1);
    EXPECT_EQ(plain.echoes, 0);
    EXPECT_EQ(plain.exchanges.size(), 17u + 62u);
    EXPECT_EQ(echoing.echoes, 1);
    EXPECT_EQ(echoing.readResult, plain.readResult);
    EXPECT_EQ(echoing.writeResult, plain.writeResult);
    EXPECT_EQ(echoing.readReport, plain.readReport);
    EXPECT_EQ(echoing.writeReport, plain.writeReport);
    EXPECT_EQ(echoing.exchanges, plain.exchanges);
    EXPECT_EQ(echoing.lastTransaction, plain.lastTransaction);
  }
  // The echo is switched off and the default reply mode restored, so that neither stays in effect
  // after the test.
  session().simulator().SetEcho(false);
  Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
}
