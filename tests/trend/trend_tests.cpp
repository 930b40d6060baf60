// The trend on the real panels, headless, with the simulator behind a pseudo-terminal: the chart
// holds the monitor's values tick by tick, gaps for OPEN, ADER and failed ticks, set-point lines
// at the values the last read all put on the pages, no request of its own, and record files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "menu_commands.h"
#include "monitor.h"
#include "configurator_fixture.h"
#include "rs232.h"
#include "tools_menu.h"
#include "trend.h"
#include "trend_window.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace kt9m_test {
namespace {

// Registers of the instrument.
constexpr uint16_t kPv1 = 1, kAl1Sp1 = 11, kAl2Sp1 = 16, kChannelCountReg = 28, kUnit1 = 39, kDp1 = 44;
constexpr int kMonitorToggleId = 6;  // on the main panel
constexpr int kCelsius = 1, kPercent = 3;

bool Gap(double v) { return std::isnan(v); }

class TrendTest : public ConfiguratorTest {
 protected:
  // The fixture's panel list adds the trend window's panel file to the main panel's, so the trend
  // menu item has a panel to load.
  std::vector<std::string> PanelFiles() override { return {"KT9M.uir", "Trend.uir"}; }
  // Each step is wrapped in ASSERT_NO_FATAL_FAILURE so a failed panel load or port open ends the
  // test here instead of running it against a half-built session.
  void SetUp() override {
    ConfiguratorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.25));
  }
  void TearDown() override {
    // The trend panel is closed only if one was opened, and before the base teardown.
    if (Trend_panel() > 0) driver_->close(Trend_panel());
    ConfiguratorTest::TearDown();
  }

  // What the instrument holds, then a read all (F4) so the pages hold it too.
  void Instrument(int channels, const std::vector<int>& dps, const std::vector<int>& units) {
    instrument().Poke(kChannelCountReg, static_cast<uint16_t>(channels));
    // All five channels are poked whatever the channel count, so dps and units must hold at least
    // five entries; channels past the count still get a decimal point and a unit.
    for (int k = 0; k < 5; k++) {
      instrument().Poke(kDp1 + k, static_cast<uint16_t>(dps[k]));
      instrument().Poke(kUnit1 + k, static_cast<uint16_t>(units[k]));
    }
  }
  void SetPoints(const std::vector<int>& al1, const std::vector<int>& al2) {
    for (int k = 0; k < 5; k++) {
      // Casting through int16_t first stores a negative set point as its two's complement register
      // word, e.g. -15 becomes 65521, which the configurator reads back as -15.
      instrument().Poke(kAl1Sp1 + k, static_cast<uint16_t>(static_cast<int16_t>(al1[k])));
      instrument().Poke(kAl2Sp1 + k, static_cast<uint16_t>(static_cast<int16_t>(al2[k])));
    }
  }
  void ReadAll() {
    driver_->pressKey(gvPanel, KEY_F4);
    // After the parameter timer's interval the status control (25) must read "Read all OK"; any
    // other text fails the test at once.
    driver_->advance(0.15);  // one interval of the parameter timer
    std::string status;
    GetCtrlVal(gvPanel, 25, &status);
    ASSERT_EQ(status, "Read all OK");
  }
  void PinPvs(const std::vector<int>& raws) {
    for (int k = 0; k < 5; k++) instrument().PinPv(k + 1, static_cast<int16_t>(raws[k]));
  }
  void MonitorOn() { driver_->setState(gvPanel, kMonitorToggleId, 1); }
  // One tick of the monitor (its interval is a second) and the requests it made.
  std::vector<std::pair<int, int>> Tick() {
    // Only log entries added during this one-second advance are kept, and only those with a
    // request, as (function code, register address) pairs, so two ticks can be compared request by
    // request.
    const size_t before = log().Size();
    driver_->advance(1.0);
    std::vector<std::pair<int, int>> reads;
    const auto entries = log().Entries();
    for (size_t i = before; i < entries.size(); i++)
      if (entries[i].request) reads.emplace_back(entries[i].request->function, entries[i].request->address);
    return reads;
  }
  void OpenTrend() {
    driver_->pickMenu(gvMenu, MENU_TREND);
    // When the window fails to open, the last popup's message is printed to show why.
    ASSERT_GT(Trend_panel(), 0) << (driver_->popups().empty() ? "" : driver_->popups().back().message);
  }
  const ui::Control& Chart() { return *ui::FindPanel(Trend_panel())->find(TREND_CHART); }
  const ui::StripTrace& Trace(int k) { return Chart().traces[static_cast<size_t>(k)]; }
  const ui::StripLine* Line(int trace, int number) {
    for (const ui::StripLine& l : Chart().lines)
      if (l.trace == trace && l.number == number) return &l;
    return nullptr;
  }
};

TEST_F(TrendTest, ChartHoldsEachTickInItsDecimalPointWithGapsForOpenAderAndUnusedChannels) {
  // Channel count 4 leaves PV 5 unused; decimal points 1, 0 and 2 make raw 235 read as 23.5, 12 as
  // 12 and -1234 as -12.34.
  Instrument(4, {1, 0, 2, 0, 0}, {kCelsius, kPercent, kCelsius, kCelsius, kCelsius});
  ReadAll();
  OpenTrend();
  // On the first tick 32767 on PV 2 and 32766 on PV 4 must come out as gaps, and PV 5 stays a gap
  // on both ticks as an unused channel.
  PinPvs({235, 32767, -1234, 32766, 7});
  MonitorOn();
  Tick();
  PinPvs({240, 12, -1230, 5, 7});
  Tick();

  ASSERT_EQ(Trend_points().size(), 2u);
  const std::vector<std::vector<double>> expected = {{23.5, 24.0}, {NAN, 12.0}, {-12.34, -12.30}, {NAN, 5.0},
                                                     {NAN, NAN}};
  for (int k = 0; k < 5; k++) {
    SCOPED_TRACE("trace " + std::to_string(k + 1));
    ASSERT_EQ(Trace(k).values.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
      const double want = expected[static_cast<size_t>(k)][i];
      if (Gap(want)) {
        EXPECT_TRUE(Gap(Trace(k).values[i])) << "an OPEN, ADER or unused channel is a gap, not " << Trace(k).values[i];
      } else {
        EXPECT_NEAR(Trace(k).values[i], want, 1e-6);
      }
      // Each trace point shares its time with the ring point of the same tick, so the chart and
      // the ring stay index-aligned.
      EXPECT_DOUBLE_EQ(Trace(k).times[i], Trend_points()[i].time);
    }
  }
  EXPECT_DOUBLE_EQ(Trace(0).times[1] - Trace(0).times[0], 1.0) << "a tick a second on the monitor's clock";
  // The end label uses the channel's decimal point and unit: one decimal for 24.0 °C, none for 12
  // %, two for -12.30 °C.
  EXPECT_EQ(ui::StripChartEndLabel(Trace(0)), "24.0 °C");
  EXPECT_EQ(ui::StripChartEndLabel(Trace(1)), "12 %");
  EXPECT_EQ(ui::StripChartEndLabel(Trace(2)), "-12.30 °C");
  EXPECT_EQ(ui::StripChartEndLabel(Trace(4)), "") << "a channel without a value has no label";
  EXPECT_EQ(Trace(1).name, "PV 2 (%)");
}

TEST_F(TrendTest, EachFailedReadOfATickIsAGap) {
  // Zero decimal points make the pinned raw values 10 to 50 read back unchanged as 10.0 to 50.0.
  Instrument(5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  PinPvs({10, 20, 30, 40, 50});
  MonitorOn();
  // No reply to the decimal points or to the PVs: each leaves the tick without a PV.
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"decimal points", [&] { faults().Add({{sim::FaultKind::kNoReply, 0}, kDp1, std::nullopt, 1}); }},
      {"PVs", [&] { faults().Add({{sim::FaultKind::kNoReply, 0}, kPv1, std::nullopt, 1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ring is cleared for each case, so each case starts from no points and expects exactly
    // three.
    Trend_clear();
    Tick();
    c.fail();
    Tick();
    Tick();
    const auto& points = Trend_points();
    ASSERT_EQ(points.size(), 3u);
    for (int k = 0; k < 5; k++) {
      EXPECT_DOUBLE_EQ(points[0].pv[k], 10.0 * (k + 1));
      EXPECT_TRUE(Gap(points[1].pv[k])) << "channel " << k + 1;
      EXPECT_DOUBLE_EQ(points[2].pv[k], 10.0 * (k + 1));
    }
  }
  // Kept while the window was closed: it opens on the whole stretch, gaps included.
  OpenTrend();
  ASSERT_EQ(Trace(0).values.size(), 3u);
  EXPECT_TRUE(Gap(Trace(0).values[1]));
}

TEST_F(TrendTest, SetPointLinesAreTheValuesOfTheLastReadAll) {
  Instrument(3, {1, 0, 2, 0, 0}, {kCelsius, kCelsius, kCelsius, kCelsius, kCelsius});
  // With decimal points 1, 0 and 2, AL1 805, 40 and 1500 become lines at 80.5, 40.0 and 15.0, and
  // AL2 -15, 50 and -250 become -1.5, 50.0 and -2.5.
  SetPoints({805, 40, 1500, 1, 2}, {-15, 50, -250, 3, 4});
  ReadAll();
  const size_t before = log().Size();
  OpenTrend();
  // The log size is compared before and after opening, so any request made by the trend window
  // fails here.
  EXPECT_EQ(log().Size(), before) << "opening the trend asks the instrument nothing";
  struct Expect {
    int trace;
    double al1, al2;
  };
  for (const Expect& e : {Expect{1, 80.5, -1.5}, Expect{2, 40.0, 50.0}, Expect{3, 15.0, -2.5}}) {
    SCOPED_TRACE("trace " + std::to_string(e.trace));
    ASSERT_NE(Line(e.trace, 1), nullptr);
    ASSERT_NE(Line(e.trace, 2), nullptr);
    EXPECT_NEAR(Line(e.trace, 1)->y, e.al1, 1e-4);
    EXPECT_NEAR(Line(e.trace, 2)->y, e.al2, 1e-4);
  }
  // The channel count is 3, so traces 4 and 5 must have no lines although their set-point
  // registers hold values.
  EXPECT_EQ(Line(4, 1), nullptr) << "channels beyond the channel count have no alarm lines";
  EXPECT_EQ(Line(5, 2), nullptr);

  // A later read all moves the lines at the next tick; the instrument's registers alone do not.
  SetPoints({900, 41, 1500, 1, 2}, {-15, 50, -250, 3, 4});
  MonitorOn();
  Tick();
  // The registers now hold 900, but without a read all the line stays at 80.5.
  EXPECT_NEAR(Line(1, 1)->y, 80.5, 1e-4);
  // The monitor is switched off before the read all and on again after it; once read, the next
  // tick moves AL1 of trace 1 to 90.0 and of trace 2 to 41.
  driver_->setState(gvPanel, kMonitorToggleId, 0);
  ReadAll();
  MonitorOn();
  Tick();
  EXPECT_NEAR(Line(1, 1)->y, 90.0, 1e-4);
  EXPECT_NEAR(Line(2, 1)->y, 41.0, 1e-4);
}

TEST_F(TrendTest, ATickMakesTheSameRequestsWithTheTrendOpen) {
  Instrument(5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  MonitorOn();
  const auto closed = Tick();
  OpenTrend();
  const auto open = Tick();
  ASSERT_FALSE(closed.empty());
  // Open and closed ticks must make the same requests in the same order; the emptiness check keeps
  // two empty lists from passing.
  EXPECT_EQ(open, closed);
}

TEST_F(TrendTest, ChannelsSwitchAndTheWindowZoomsAndPans) {
  Instrument(5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  MonitorOn();
  for (int i = 0; i < 3; i++) Tick();
  OpenTrend();
  const int panel = Trend_panel();
  // Switching off the third channel's switch hides only trace index 2.
  driver_->setState(panel, TREND_CHANNEL_1 + 2, 0);
  EXPECT_FALSE(Trace(2).visible);
  EXPECT_TRUE(Trace(1).visible);

  double end = 0, span = 0;
  int following = 0;
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  // After three ticks the window opens on its smallest span, 60 seconds, following the newest
  // point.
  EXPECT_EQ(span, 60.0) << "two seconds held: the smallest step shows them";
  EXPECT_EQ(following, 1);
  EXPECT_DOUBLE_EQ(end, Trend_points().back().time);
  // Twelve zoom-outs from 60 seconds must stop at 86400, and six zoom-ins from there must land on
  // 1200 seconds.
  for (int i = 0; i < 12; i++) driver_->press(panel, TREND_ZOOM_OUT);
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  EXPECT_EQ(span, 86400.0) << "zooming out stops at a day";
  for (int i = 0; i < 6; i++) driver_->press(panel, TREND_ZOOM_IN);
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  EXPECT_EQ(span, 1200.0);
  EXPECT_EQ(following, 1) << "zooming keeps the newest point in view";
  driver_->press(panel, TREND_EARLIER);
  double panned = 0;
  GetStripChartWindow(panel, TREND_CHART, &panned, &span, &following);
  EXPECT_EQ(following, 0);
  // With a 1200-second span, Earlier moves the end back by 600 and stops following.
  EXPECT_DOUBLE_EQ(panned, end - 600.0);
  Tick();
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  EXPECT_DOUBLE_EQ(end, panned) << "a panned window stays put while ticks arrive";
  driver_->press(panel, TREND_LATER);
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  EXPECT_DOUBLE_EQ(end, panned + 600.0);
  // The first Later returns to the old end, which a tick since has left behind the newest point;
  // the second Later reaches it and following resumes.
  EXPECT_EQ(following, 0) << "a tick came since: the newest point lies further on";
  driver_->press(panel, TREND_LATER);
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  EXPECT_EQ(following, 1) << "panned up to the newest point, the chart follows it again";
  driver_->press(panel, TREND_EARLIER);
  driver_->press(panel, TREND_ZOOM_OUT);
  driver_->press(panel, TREND_LATEST);
  GetStripChartWindow(panel, TREND_CHART, &end, &span, &following);
  // One zoom-out from 1200 gives 1800, and Latest brings the end back to the newest point with
  // following on.
  EXPECT_EQ(span, 1800.0);
  EXPECT_EQ(following, 1);
  EXPECT_DOUBLE_EQ(end, Trend_points().back().time);
}

TEST_F(TrendTest, TheRingKeepsOnlyTheLastHour) {
  Instrument(5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  // A tick every 1000 s on the test's clock: five ticks span more than the hour.
  constexpr int kMonitorTimerId = 23;
  // The monitor timer (23 on the main panel) is set to 1000 seconds, so the five advances below
  // make five ticks 1000 seconds apart, 4000 seconds from first to last.
  SetCtrlAttribute(gvPanel, kMonitorTimerId, ATTR_INTERVAL, 1000.0);
  MonitorOn();
  std::vector<double> times;
  for (int i = 0; i < 5; i++) {
    driver_->advance(1000.0);
    times.push_back(Trend_points().back().time);
  }
  std::vector<double> kept;
  // Points whose first PV is a gap are skipped so only tick points are compared; the first tick,
  // 4000 seconds before the last, must have left the ring, and every kept point must lie within
  // 3600 seconds of the last tick.
  for (const Trend_point& p : Trend_points())
    if (!Gap(p.pv[0])) kept.push_back(p.time);
  EXPECT_EQ(kept, std::vector<double>(times.begin() + 1, times.end())) << "the tick of more than an hour ago is gone";
  EXPECT_GE(Trend_points().front().time, times[4] - 3600.0);
}

TEST_F(TrendTest, AMonitorStoppedForAWhileLeavesAGapNotALine) {
  Instrument(5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  OpenTrend();
  MonitorOn();
  Tick();
  Tick();
  driver_->setState(gvPanel, kMonitorToggleId, 0);
  // A minute passes with the monitor off; the next tick must add a gap between the second and
  // third ticks, making five values, in the chart and in the ring.
  driver_->advance(60.0);
  MonitorOn();
  Tick();
  Tick();
  const auto& values = Trace(0).values;
  ASSERT_EQ(values.size(), 5u);
  EXPECT_FALSE(Gap(values[1]));
  EXPECT_TRUE(Gap(values[2])) << "the minute without ticks";
  EXPECT_FALSE(Gap(values[3]));
  EXPECT_EQ(Trend_points().size(), 5u) << "the ring holds the same gap";
}

// Record files: a PV record file written as the configurator writes them.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST_F(TrendTest, RecordFilePlotsWithGapsForAnNgLineAndAStretchWithoutLines) {
  // The title names TIME and the five PVs, each followed by a tab; lines hold a time, five values
  // and an OK or NG mark.
  const std::string title = "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
  // The hour of 23 on: its last line carries the next day's first second.
  const fs::path file = root_ / "PV_2024-03-05_23.txt";
  // PV 2's OPEN and PV 3's 32766 in the first line must be gaps, the NG line must be a gap for PV
  // 1 though it holds 0.0, and the jump from 23:50:03 to 23:59:59 must add one more gap.
  Write(file, title +
                  "23:50:00\t21.5\tOPEN\t32766\tNone\tNone\tOK\n"
                  "23:50:01\t21.6\tOPEN\t32766\tNone\tNone\tOK\n"
                  "23:50:02\t0.0\t0\t0\t0\t0\tNG\n"
                  "23:50:03\t21.8\t3\t4\tNone\tNone\tOK\n"
                  "23:59:59\t22.0\t3\t4\tNone\tNone\tOK\n"
                  "00:00:00\t22.1\t3\t4\tNone\tNone\tOK\n");
  OpenTrend();
  // The file request must be an open, not a save, and answers with the one file written above.
  driver_->onFileSelect([&](const ui::FileRequest& r) {
    EXPECT_FALSE(r.save);
    return std::vector<std::string>{file.string()};
  });
  driver_->press(Trend_panel(), TREND_OPEN);
  ASSERT_TRUE(driver_->popups().empty()) << driver_->popups().front().message;

  const ui::StripTrace& pv1 = Trace(0);
  // Six lines and one gap where no line was written for ten minutes.
  ASSERT_EQ(pv1.values.size(), 7u);
  const std::vector<double> want = {21.5, 21.6, NAN, 21.8, NAN, 22.0, 22.1};
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE("point " + std::to_string(i));
    if (Gap(want[i])) {
      EXPECT_TRUE(Gap(pv1.values[i])) << pv1.values[i];
    } else {
      EXPECT_NEAR(pv1.values[i], want[i], 1e-9);
    }
    if (i > 0) {
      EXPECT_GT(pv1.times[i], pv1.times[i - 1]) << "time runs on across midnight";
    }
  }
  // 00:00:00 after 23:59:59 is plotted one second later, not a day earlier.
  EXPECT_DOUBLE_EQ(pv1.times[6] - pv1.times[5], 1.0);
  EXPECT_TRUE(Gap(Trace(1).values[0])) << "OPEN";
  EXPECT_TRUE(Gap(Trace(2).values[0])) << "an A/D error, recorded as 32766";
  EXPECT_EQ(ui::StripChartEndLabel(pv1).substr(0, 4), "22.1");
  // The file's ten minutes fill the chart, and the Y axis fits its values.
  double end = 0.0, span = 0.0;
  int following = 0;
  GetStripChartWindow(Trend_panel(), TREND_CHART, &end, &span, &following);
  // The file runs from 23:50:00 to 00:00:00, 600 seconds, so the window's span is 600 and its end
  // is the file's last point.
  EXPECT_EQ(span, 600.0);
  EXPECT_DOUBLE_EQ(end, pv1.times.back());
  int fit = 0;
  GetCtrlAttribute(Trend_panel(), TREND_CHART, ATTR_YAXIS_FIT_TRACES, &fit);
  EXPECT_EQ(fit, 1);
  GetCtrlVal(Trend_panel(), TREND_FIT_Y, &fit);
  EXPECT_EQ(fit, 1) << "the switch shows it";
  // Switching Fit Y off turns the chart's Y-axis fitting off too.
  driver_->setState(Trend_panel(), TREND_FIT_Y, 0);
  GetCtrlAttribute(Trend_panel(), TREND_CHART, ATTR_YAXIS_FIT_TRACES, &fit);
  EXPECT_EQ(fit, 0) << "and takes it back";

  // Live ticks wait in the ring while the file is shown, and come back with Live.
  MonitorOn();
  Tick();
  // The tick goes to the ring only; the file's seven points stay on the chart until Live replaces
  // them with the one tick the ring holds.
  EXPECT_EQ(Trace(0).values.size(), 7u);
  driver_->press(Trend_panel(), TREND_LIVE);
  EXPECT_EQ(Trace(0).values.size(), 1u);
}

// A record file is shown across the chart however long a stretch it holds: the smallest zoom
// step that takes it all.
TEST_F(TrendTest, ARecordFileFillsTheChartWhateverItsLength) {
  const struct {
    const char* last;  // time of the last line; the first is 14:00:00
    double span;
  } cases[] = {{"14:00:00", 60.0}, {"14:01:30", 120.0}, {"14:10:00", 600.0}, {"14:59:59", 3600.0}};
  OpenTrend();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    const fs::path file = root_ / "PV_2024-03-05_14.txt";
    Write(file, std::string("TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n") + "14:00:00\t21.5\tNone\tNone\tNone\tNone\tOK\n" +
                    c.last + "\t21.7\tNone\tNone\tNone\tNone\tOK\n");
    driver_->onFileSelect([&](const ui::FileRequest&) { return std::vector<std::string>{file.string()}; });
    driver_->press(Trend_panel(), TREND_OPEN);
    ASSERT_TRUE(driver_->popups().empty()) << driver_->popups().front().message;
    double end = 0.0, span = 0.0;
    int following = 0;
    GetStripChartWindow(Trend_panel(), TREND_CHART, &end, &span, &following);
    EXPECT_EQ(span, c.span);
    EXPECT_DOUBLE_EQ(end, Trace(0).times.back());
    // The first line must still fall inside the window, not only the last.
    EXPECT_GE(Trace(0).times.front(), end - span) << "the first line is in the window too";
  }
}

// Values no writer prints (infinity, NaN, hex floats) are unreadable: on the chart they are gaps,
// never points, and the lines around them plot as ever.
TEST_F(TrendTest, NonFiniteOrHexValuesInARecordFileAreGaps) {
  const std::string title = "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
  OpenTrend();
  for (const char* bad : {"inf", "-inf", "nan", "-nan(0x8000)", "0x1p4", "1e999"}) {
    SCOPED_TRACE(bad);
    const fs::path file = root_ / "PV_2024-03-05_14.txt";
    // The bad text stands in PV 1 and PV 5 of the middle line only; PV 2 to PV 4 of that line must
    // still read 2, 3 and 4, and the lines before and after plot 1.5 and 1.7.
    Write(file, title + "14:00:00\t1.5\t2\t3\t4\t5\tOK\t\n" + "14:00:01\t" + bad + "\t2\t3\t4\t" + bad +
                    "\tOK\t\n" + "14:00:02\t1.7\t2\t3\t4\t5\tOK\t\n");
    driver_->onFileSelect([&](const ui::FileRequest&) { return std::vector<std::string>{file.string()}; });
    // Popups are cleared before each open, so a popup from an earlier case does not fail this one.
    driver_->clearPopups();
    driver_->press(Trend_panel(), TREND_OPEN);
    ASSERT_TRUE(driver_->popups().empty()) << driver_->popups().front().message;
    const ui::StripTrace& pv1 = Trace(0);
    ASSERT_EQ(pv1.values.size(), 3u);
    EXPECT_EQ(pv1.values[0], 1.5);
    EXPECT_TRUE(Gap(pv1.values[1])) << pv1.values[1];
    EXPECT_EQ(pv1.values[2], 1.7);
    EXPECT_TRUE(Gap(Trace(4).values[1])) << Trace(4).values[1];
    EXPECT_EQ(Trace(1).values[1], 2.0);
  }
}

TEST_F(TrendTest, FilesThatAreNoPvRecordsAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  // The third case has no text, so no file is written and the open must report that it cannot be
  // read; the other two are written with content that must be refused with the reason given.
  const Case cases[] = {
      {"ADC_Cnt_2024-03-05_14.txt", "TIME\n", "not a PV record file"},
      {"notes.txt", "hello\n", "not a record file"},
      {"PV_2024-03-05_14.txt", nullptr, "cannot be read"},
  };
  OpenTrend();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = root_ / c.name;
    if (c.text != nullptr) Write(path, c.text);
    driver_->onFileSelect([&](const ui::FileRequest&) { return std::vector<std::string>{path.string()}; });
    driver_->clearPopups();
    driver_->press(Trend_panel(), TREND_OPEN);
    // Each refused file must give exactly one popup, and its message must contain that case's
    // reason.
    ASSERT_EQ(driver_->popups().size(), 1u);
    EXPECT_NE(driver_->popups()[0].message.find(c.reason), std::string::npos) << driver_->popups()[0].message;
  }
}

TEST_F(TrendTest, TheMenuItemAndTheWindowSpeakBothLanguages) {
  char name[256] = "";
  GetMenuBarAttribute(gvMenu, MENU_TREND, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "Trend...");
  // Switching the language renames the menu item at once; the trend window opened after the switch
  // comes up in Chinese, its title and its source line.
  driver_->pickMenu(gvMenu, MENU_CHINESE);
  GetMenuBarAttribute(gvMenu, MENU_TREND, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "趨勢圖...");
  OpenTrend();
  char title[256] = "";
  GetPanelAttribute(Trend_panel(), ATTR_TITLE, title);
  EXPECT_STREQ(title, "趨勢圖");
  std::string source;
  GetCtrlVal(Trend_panel(), TREND_SOURCE, &source);
  EXPECT_EQ(source, "即時：最近一小時，顯示 1 分鐘");
}

}  // namespace
}  // namespace kt9m_test
