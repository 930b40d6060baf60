// The strip chart control of the panel run-time: what a panel file may say about it, plotting
// point by point with gaps, the point limit, set-point lines and the time window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "headless.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

class StripChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset here as well, so state left by another suite cannot leak into this one.
    ui::ResetRuntime();
    driver_ = std::make_unique<ui::HeadlessDriver>();
    // The process ID keeps test processes that run at the same time from sharing one panel file.
    file_ = fs::temp_directory_path() / ("strip_chart_" + std::to_string(::getpid()) + ".uir");
  }
  void TearDown() override {
    driver_.reset();
    ui::ResetRuntime();
    fs::remove(file_);
  }
  int Load(const std::string& chart) {
    // Wraps the control JSON as the only control of panel 1. LoadPanel returns a positive handle
    // or an error code.
    std::ofstream(file_) << R"({"panels": [{"id": 1, "controls": [)" << chart << "]}]}";
    return LoadPanel(0, file_.c_str(), 1);
  }
  // Dereferenced without a check, so call it only after a load succeeded; the chart is always
  // control 2.
  const ui::Control& Chart(int panel) { return *ui::FindPanel(panel)->find(2); }

  std::unique_ptr<ui::HeadlessDriver> driver_;
  fs::path file_;
};

// A 30-unit span and at most 4 points a trace. Trace A is red with a unit and precision 1; trace B
// starts hidden.
constexpr const char* kTwoTraces =
    R"({"id": 2, "kind": "stripchart", "span": 30, "max_points": 4, "traces": [)"
    R"({"name": "A", "color": "0xFF0000", "unit": "°C", "precision": 1}, {"name": "B", "visible": false}]})";

TEST_F(StripChartTest, PanelFileRefusesAMalformedChartAndSaysWhere) {
  struct Case {
    const char* chart;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"id": 2, "kind": "stripchart"})", "1 to 16 traces"},
      {R"({"id": 2, "kind": "stripchart", "traces": []})", "1 to 16 traces"},
      {R"({"id": 2, "kind": "stripchart", "traces": [{"name": "A", "colour": 1}]})", "trace 1: unknown key \"colour\""},
      {R"({"id": 2, "kind": "stripchart", "traces": [{"precision": 16}]})", "trace 1: key \"precision\" must be 0 to 15"},
      {R"({"id": 2, "kind": "stripchart", "traces": [{}], "span": 0})", "key \"span\" must be more than 0"},
      {R"({"id": 2, "kind": "stripchart", "traces": [{}], "max_points": 0})", "key \"max_points\" must be 1 to"},
      {R"({"id": 2, "kind": "stripchart", "traces": [{}], "items": []})", "unknown key \"items\""},
      {R"({"id": 2, "kind": "stripchart", "traces": [{"name": 3}]})", "trace 1"},
  };
  // Each malformed file must fail as UIE_FILE with a message naming panel 1, control 2 and the
  // reason; traces are numbered from 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart);
    EXPECT_EQ(Load(c.chart), UIE_FILE);
    const std::string reason = GetUILastErrorText();
    EXPECT_NE(reason.find("panel 1, control 2"), std::string::npos) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // A valid file loaded afterwards must still succeed.
  const int panel = Load(kTwoTraces);
  ASSERT_GT(panel, 0) << GetUILastErrorText();
  const ui::Control& chart = Chart(panel);
  ASSERT_EQ(chart.traces.size(), 2u);
  EXPECT_EQ(chart.traces[0].color, 0xFF0000);
  EXPECT_EQ(chart.traces[0].unit, "°C");
  EXPECT_FALSE(chart.traces[1].visible);
  EXPECT_EQ(chart.span, 30.0);
}

TEST_F(StripChartTest, PlotsPointByPointWithGapsStrideAndLimit) {
  const int panel = Load(kTwoTraces);
  ASSERT_GT(panel, 0) << GetUILastErrorText();
  // Two rounds of two traces, every other element from index 1.
  const float values[] = {0, 1.5f, 0, 10, 0, NAN, 0, 11};
  // Count 4, start at element 1 and skip 1 element after each, so the elements used are 1.5, 10,
  // NaN and 11. That is two rounds, at times 100 and 101.
  ASSERT_EQ(PlotStripChartAt(panel, 2, 100.0, values, 4, 1, 1, VAL_FLOAT), UIE_OK);
  const int more[] = {7, 70};
  // Without a time, the point goes one after the newest, at 102. Ints 7 and 70 go to A and B.
  ASSERT_EQ(PlotStripChart(panel, 2, more, 2, 0, 0, VAL_INTEGER), UIE_OK);
  const ui::StripTrace& a = Chart(panel).traces[0];
  ASSERT_EQ(a.values.size(), 3u);
  EXPECT_EQ(a.times, (std::vector<double>{100.0, 101.0, 102.0}));
  EXPECT_EQ(a.values[0], 1.5);
  EXPECT_TRUE(std::isnan(a.values[1]));
  EXPECT_EQ(Chart(panel).traces[1].values, (std::vector<double>{10, 11, 70}));
  // Precision 1 and the unit give "7.0 °C".
  EXPECT_EQ(ui::StripChartEndLabel(a), "7.0 °C");

  // Refused: a count that is no multiple of the traces, a time going back, an unknown type.
  const double one[] = {1, 2, 3};
  // 3 values do not split evenly over 2 traces.
  EXPECT_EQ(PlotStripChart(panel, 2, one, 3, 0, 0, VAL_DOUBLE), UIE_BAD_VALUE);
  // 101.5 is earlier than the newest time, 102.
  EXPECT_EQ(PlotStripChartAt(panel, 2, 101.5, one, 2, 0, 0, VAL_DOUBLE), UIE_BAD_VALUE);
  EXPECT_NE(std::string(GetUILastErrorText()).find("before the newest point"), std::string::npos);
  EXPECT_EQ(PlotStripChart(panel, 2, one, 2, 0, 0, 9), UIE_BAD_VALUE);
  // None of the three refused calls may have added a point.
  EXPECT_EQ(Chart(panel).traces[0].values.size(), 3u) << "a refused plot adds nothing";

  // The limit of 4 points a trace: a long run keeps the newest, never more than a little over.
  for (int i = 0; i < 50; i++) {
    const double pair[] = {static_cast<double>(i), 0};
    ASSERT_EQ(PlotStripChart(panel, 2, pair, 2, 0, 0, VAL_DOUBLE), UIE_OK);
  }
  // In integer arithmetic 4 / 8 is 0, so the bound is 5 points.
  EXPECT_LE(a.values.size(), 4u + 4u / 8u + 1u);
  EXPECT_EQ(a.values.back(), 49.0);
  EXPECT_EQ(ClearStripChart(panel, 2), UIE_OK);
  EXPECT_TRUE(Chart(panel).traces[0].values.empty());
  EXPECT_EQ(ui::StripChartEndLabel(a), "");
}

// Infinity has no place on a value axis: whatever the data type, it is a gap like NaN, and no end
// label is written for it.
TEST_F(StripChartTest, InfiniteValuesAreGaps) {
  const int panel = Load(kTwoTraces);
  ASSERT_GT(panel, 0) << GetUILastErrorText();
  const struct {
    const char* what;
    double value;
  } cases[] = {{"infinity", INFINITY}, {"minus infinity", -INFINITY}, {"NaN", NAN}};
  double t = 100.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double d[] = {c.value, 1.0};
    // t grows after each plot, so no plot goes back in time.
    ASSERT_EQ(PlotStripChartAt(panel, 2, t++, d, 2, 0, 0, VAL_DOUBLE), UIE_OK);
    const float f[] = {static_cast<float>(c.value), 1.0f};
    ASSERT_EQ(PlotStripChartAt(panel, 2, t++, f, 2, 0, 0, VAL_FLOAT), UIE_OK);
    const ui::StripTrace& a = Chart(panel).traces[0];
    // The last two values come from the double plot and the float plot of this case.
    for (std::size_t i = a.values.size() - 2; i < a.values.size(); i++) EXPECT_TRUE(std::isnan(a.values[i])) << a.values[i];
    EXPECT_EQ(ui::StripChartEndLabel(a), "");
    // The finite value on trace B is kept as it is.
    EXPECT_EQ(Chart(panel).traces[1].values.back(), 1.0);
  }
}

TEST_F(StripChartTest, LinesTraceAttributesAndTheWindow) {
  const int panel = Load(kTwoTraces);
  ASSERT_GT(panel, 0) << GetUILastErrorText();
  EXPECT_EQ(SetStripChartLine(panel, 2, 1, 1, 80.5, "AL1"), UIE_OK);
  // The same trace and label as before, so the existing line moves from 80.5 to 81.
  EXPECT_EQ(SetStripChartLine(panel, 2, 1, 1, 81.0, "AL1"), UIE_OK);
  // A different trace, so this is a second line even with the same label.
  EXPECT_EQ(SetStripChartLine(panel, 2, 2, 1, -3.0, "AL1"), UIE_OK);
  ASSERT_EQ(Chart(panel).lines.size(), 2u) << "a line is moved, not added twice";
  EXPECT_EQ(Chart(panel).lines[0].y, 81.0);
  // NaN removes trace 1's line, leaving only trace 2's.
  EXPECT_EQ(SetStripChartLine(panel, 2, 1, 1, NAN, nullptr), UIE_OK);
  ASSERT_EQ(Chart(panel).lines.size(), 1u);
  EXPECT_EQ(Chart(panel).lines[0].trace, 2);
  EXPECT_EQ(SetStripChartLine(panel, 2, 3, 1, 1.0, ""), UIE_BAD_VALUE) << "no trace 3";

  EXPECT_EQ(SetTraceAttribute(panel, 2, 2, ATTR_TRACE_VISIBLE, 1), UIE_OK);
  EXPECT_EQ(SetTraceAttribute(panel, 2, 1, ATTR_TRACE_PRECISION, 3), UIE_OK);
  EXPECT_EQ(SetTraceAttribute(panel, 2, 1, ATTR_TRACE_UNIT, "%"), UIE_OK);
  // Precision 16 is outside 0 to 15.
  EXPECT_EQ(SetTraceAttribute(panel, 2, 1, ATTR_TRACE_PRECISION, 16), UIE_BAD_VALUE);
  EXPECT_EQ(SetTraceAttribute(panel, 2, 1, ATTR_TITLE, 1), UIE_BAD_ATTRIBUTE);
  int visible = 0;
  EXPECT_EQ(GetTraceAttribute(panel, 2, 2, ATTR_TRACE_VISIBLE, &visible), UIE_OK);
  EXPECT_EQ(visible, 1);
  const double v[] = {1.23456, 0};
  PlotStripChartAt(panel, 2, 500.0, v, 2, 0, 0, VAL_DOUBLE);
  // Precision 3 and unit "%" round 1.23456 to "1.235 %".
  EXPECT_EQ(ui::StripChartEndLabel(Chart(panel).traces[0]), "1.235 %");

  double end = 0, span = 0;
  int following = 0;
  // After plotting, the window ends at the newest time, uses the file's span and follows new
  // points.
  ASSERT_EQ(GetStripChartWindow(panel, 2, &end, &span, &following), UIE_OK);
  EXPECT_EQ(end, 500.0);
  EXPECT_EQ(span, 30.0);
  EXPECT_EQ(following, 1);
  // Setting the window explicitly stops it following: the plot at 510 leaves it at 440 to 450.
  EXPECT_EQ(SetStripChartWindow(panel, 2, 450.0, 10.0), UIE_OK);
  PlotStripChartAt(panel, 2, 510.0, v, 2, 0, 0, VAL_DOUBLE);
  double from = 0, to = 0;
  ui::StripChartWindow(Chart(panel), &from, &to);
  EXPECT_EQ(from, 440.0);
  EXPECT_EQ(to, 450.0);
  // A NaN end, a zero span and an infinite end are all refused.
  EXPECT_EQ(SetStripChartWindow(panel, 2, NAN, 0.0), UIE_BAD_VALUE);
  EXPECT_EQ(SetStripChartWindow(panel, 2, INFINITY, 10.0), UIE_BAD_VALUE);
  // Not a strip chart: a clear refusal, not a crash.
  const int buttons = Load(R"({"id": 2, "kind": "button"})");
  ASSERT_GT(buttons, 0) << GetUILastErrorText();
  EXPECT_EQ(ClearStripChart(buttons, 2), UIE_BAD_CONTROL);
  EXPECT_NE(std::string(GetUILastErrorText()).find("is not a strip chart"), std::string::npos);
}

}  // namespace
