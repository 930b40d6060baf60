// The strip chart in the Qt view: the trend window's chart draws each unbroken run of a trace as
// its own line (a gap is never bridged), set points as dashed lines, the newest value at the end.
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLineSeries>
#include <QScatterSeries>
#include <cmath>

#include "qt_fixture.h"

namespace qttest {
namespace {

class QtStripChart : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
    ClearCallbackRegistry();
    panel = LoadPanel(0, (std::string(KT9M_UI_DIR) + "/Trend.uir").c_str(), 1);
    ASSERT_GT(panel, 0) << GetUILastErrorText();
    ASSERT_EQ(DisplayPanel(panel), UIE_OK);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qtview::PanelWidget(panel)));
  }
  void TearDown() override {
    if (ui::FindPanel(panel)) DiscardPanel(panel);
    ui::ResetRuntime();
  }
  // The series as the chart has them once the view has caught up with the model.
  QList<QAbstractSeries*> Series(const QString& name) {
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<QChartView*>(ui::qtview::ControlWidget(panel, kChart));
    EXPECT_NE(view, nullptr);
    QList<QAbstractSeries*> found;
    if (view == nullptr) return found;
    for (QAbstractSeries* s : view->chart()->series())
      if (s->objectName() == name) found.push_back(s);
    return found;
  }

  static constexpr int kChart = 2;
  int panel = 0;
};

TEST_F(QtStripChart, GapSplitsTheLineAndSetPointsAreDashed) {
  const double t0 = 1.7e9;
  const double rounds[][5] = {{20.0, 1, NAN, 5, 0}, {20.5, 2, NAN, 5, 0}, {NAN, 3, NAN, 5, 0},
                              {21.0, 4, NAN, 5, 0}, {21.5, 5, NAN, 5, 0}};
  for (int i = 0; i < 5; i++) ASSERT_EQ(PlotStripChartAt(panel, kChart, t0 + i, rounds[i], 5, 0, 0, VAL_DOUBLE), UIE_OK);
  SetTraceAttribute(panel, kChart, 1, ATTR_TRACE_PRECISION, 1);
  SetTraceAttribute(panel, kChart, 1, ATTR_TRACE_UNIT, "°C");
  SetTraceAttribute(panel, kChart, 4, ATTR_TRACE_VISIBLE, 0);
  SetStripChartLine(panel, kChart, 1, 1, 25.0, "AL1");
  SetStripChartLine(panel, kChart, 4, 1, 9.0, "AL1");
  SetStripChartWindow(panel, kChart, NAN, 60.0);

  const auto pv1 = Series("trace 1");
  ASSERT_EQ(pv1.size(), 2) << "two runs either side of the gap";
  EXPECT_EQ(static_cast<QLineSeries*>(pv1[0])->count(), 2);
  EXPECT_EQ(static_cast<QLineSeries*>(pv1[1])->count(), 2);
  EXPECT_EQ(static_cast<QLineSeries*>(pv1[1])->at(0).y(), 21.0);
  EXPECT_EQ(Series("trace 2").size(), 1) << "no gap, one line";
  EXPECT_EQ(static_cast<QLineSeries*>(Series("trace 3")[0])->count(), 0) << "only gaps: nothing drawn";

  const auto al1 = Series("line 1.1");
  ASSERT_EQ(al1.size(), 1);
  const auto* level = static_cast<QLineSeries*>(al1[0]);
  EXPECT_EQ(level->pen().style(), Qt::DashLine);
  EXPECT_EQ(level->at(0).y(), 25.0);
  EXPECT_EQ(level->pen().color(), static_cast<QLineSeries*>(pv1[0])->pen().color());
  EXPECT_EQ(level->pointLabelsFormat(), QString("AL1 25.0")) << "named, in the trace's precision";
  ASSERT_EQ(level->count(), 3);
  for (int i : {0, 2}) {
    EXPECT_FALSE(level->pointConfiguration(i).value(QXYSeries::PointConfiguration::LabelVisibility, true).toBool())
        << "named once, not at point " << i;
  }
  EXPECT_EQ(level->at(2).y(), 25.0);

  const auto end = Series("end 1");
  ASSERT_EQ(end.size(), 1);
  EXPECT_EQ(static_cast<QScatterSeries*>(end[0])->pointLabelsFormat(), QString::fromUtf8("21.5 °C"));
  EXPECT_TRUE(static_cast<QScatterSeries*>(end[0])->pointLabelsVisible());

  EXPECT_TRUE(Series("trace 4").isEmpty()) << "a switched-off channel is not drawn";
  EXPECT_TRUE(Series("line 4.1").isEmpty()) << "nor its set points";
  EXPECT_TRUE(Series("end 3").isEmpty()) << "a trace ending in a gap has no end label";
}

}  // namespace
}  // namespace qttest
