// The strip chart in the Qt view: the trend window's chart draws each unbroken run of a trace as
// its own line (a gap is never bridged), set points as dashed lines, the newest value at the end.
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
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

  QChart* Chart() {
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<QChartView*>(ui::qtview::ControlWidget(panel, kChart));
    return view != nullptr ? view->chart() : nullptr;
  }
  // The text written for a series ("end 1", "line 1.1"), null when there is none.
  QGraphicsSimpleTextItem* Label(const QString& name) {
    QChart* chart = Chart();
    if (chart == nullptr) return nullptr;
    for (QGraphicsItem* item : chart->childItems()) {
      if (item->data(0).toString() == name) return dynamic_cast<QGraphicsSimpleTextItem*>(item);
    }
    return nullptr;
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
  ASSERT_NE(Label("line 1.1"), nullptr);
  EXPECT_EQ(Label("line 1.1")->text(), QString("AL1 25.0")) << "named, in the trace's precision";
  EXPECT_EQ(Label("line 1.1")->brush().color(), level->pen().color());
  ASSERT_EQ(level->count(), 3);
  EXPECT_FALSE(level->pointLabelsVisible()) << "named once, by its own label";
  EXPECT_EQ(level->at(2).y(), 25.0);

  const auto end = Series("end 1");
  ASSERT_EQ(end.size(), 1);
  ASSERT_NE(Label("end 1"), nullptr);
  EXPECT_EQ(Label("end 1")->text(), QString::fromUtf8("21.5 °C"));
  EXPECT_TRUE(Label("end 1")->isVisible());

  EXPECT_TRUE(Series("trace 4").isEmpty()) << "a switched-off channel is not drawn";
  EXPECT_TRUE(Series("line 4.1").isEmpty()) << "nor its set points";
  EXPECT_TRUE(Series("end 3").isEmpty()) << "a trace ending in a gap has no end label";
  EXPECT_EQ(Label("end 3"), nullptr);
  EXPECT_EQ(Label("line 4.1"), nullptr);
}

// A set point far from the values (AL2 at 1000.0 while the PVs read about 20) flattens every trace
// to a line: fitted to the traces, the Y axis spans the values alone and leaves such a line out,
// while a set point among the values still shows.
TEST_F(QtStripChart, YAxisFitsTheTracesAloneWhenAsked) {
  QCoreApplication::processEvents();
  const double t0 = 1.7e9;
  for (int i = 0; i < 10; i++) {
    const double pv[5] = {20.0 + 0.1 * i, 22.0, NAN, NAN, NAN};
    ASSERT_EQ(PlotStripChartAt(panel, kChart, t0 + i, pv, 5, 0, 0, VAL_DOUBLE), UIE_OK);
  }
  SetStripChartLine(panel, kChart, 1, 1, 21.0, "AL1");
  SetStripChartLine(panel, kChart, 1, 2, 1000.0, "AL2");
  SetStripChartWindow(panel, kChart, NAN, 60.0);
  auto axis = [&]() -> QValueAxis* {
    const auto axes = Chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : dynamic_cast<QValueAxis*>(axes.front());
  };
  ASSERT_NE(axis(), nullptr);
  EXPECT_GE(axis()->max(), 1000.0) << "by default the lines are taken in";
  EXPECT_EQ(Series("line 1.2").size(), 1);

  ASSERT_EQ(SetCtrlAttribute(panel, kChart, ATTR_YAXIS_FIT_TRACES, 1), UIE_OK);
  ASSERT_NE(axis(), nullptr);
  EXPECT_LE(axis()->min(), 20.0);
  EXPECT_GE(axis()->max(), 22.0);
  EXPECT_LT(axis()->max() - axis()->min(), 10.0) << axis()->min() << " to " << axis()->max();
  EXPECT_TRUE(Series("line 1.2").isEmpty()) << "a line beyond the values is left out";
  EXPECT_EQ(Label("line 1.2"), nullptr);
  EXPECT_EQ(Series("line 1.1").size(), 1) << "a line among them stays";
  int fit = 0;
  GetCtrlAttribute(panel, kChart, ATTR_YAXIS_FIT_TRACES, &fit);
  EXPECT_EQ(fit, 1);
}

// A value the chart cannot place (infinity either way), plotted or left in the model, breaks the
// line as a gap does; the value axis keeps the finite range, and nothing is drawn at infinity.
TEST_F(QtStripChart, InfiniteValuesBreakTheLineLikeAGap) {
  for (const double bad : {INFINITY, -INFINITY}) {
    SCOPED_TRACE(bad);
    TearDown();
    SetUp();
    const double t0 = 1.7e9;
    const double rounds[][5] = {{20.0, 1, 1, 1, 1}, {bad, 2, 2, 2, 2}, {21.0, 3, 3, 3, bad}};
    for (int i = 0; i < 3; i++) ASSERT_EQ(PlotStripChartAt(panel, kChart, t0 + i, rounds[i], 5, 0, 0, VAL_DOUBLE), UIE_OK);
    // The view is also safe from a model that holds one.
    ui::FindPanel(panel)->find(kChart)->traces[1].values[1] = bad;
    SetStripChartWindow(panel, kChart, NAN, 60.0);
    const auto pv1 = Series("trace 1");
    ASSERT_EQ(pv1.size(), 2) << "two runs either side of the value that is no point";
    const auto pv2 = Series("trace 2");
    ASSERT_EQ(pv2.size(), 2);
    for (QAbstractSeries* s : pv1 + pv2)
      for (const QPointF& p : static_cast<QLineSeries*>(s)->points()) EXPECT_TRUE(std::isfinite(p.y()));
    EXPECT_TRUE(Series("end 5").isEmpty()) << "no end label for a trace ending in infinity";
    auto* axis = static_cast<QValueAxis*>(Chart()->axes(Qt::Vertical).front());
    EXPECT_TRUE(std::isfinite(axis->min()) && std::isfinite(axis->max()));
    EXPECT_LE(axis->max(), 100.0);
  }
}

// Two channels reading nearly the same, or set points at one value, would write their labels on
// top of each other: they are moved apart, each in its channel's colour, and stay in the plot.
TEST_F(QtStripChart, LabelsOfCloseValuesDoNotCoverEachOther) {
  struct Case {
    const char* what;
    double values[5];  // the newest value of each channel; NaN: no label
    double setPoints[5];  // AL1 of each channel; NaN: none
    QStringList labels;   // that must not cover each other
  };
  const Case cases[] = {
      {"two channels 0.2 apart", {25.2, 25.4, NAN, NAN, NAN}, {NAN, NAN, NAN, NAN, NAN}, {"end 1", "end 2"}},
      {"three at one value, at the top of the range", {90.0, 90.0, 90.0, 10.0, NAN}, {NAN, NAN, NAN, NAN, NAN},
       {"end 1", "end 2", "end 3", "end 4"}},
      {"three at one value, at the bottom of the range", {10.0, 10.0, 10.0, 90.0, NAN}, {NAN, NAN, NAN, NAN, NAN},
       {"end 1", "end 2", "end 3", "end 4"}},
      {"set points that coincide", {20.0, 21.0, NAN, NAN, NAN}, {50.0, 50.0, 50.1, NAN, NAN},
       {"line 1.1", "line 2.1", "line 3.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const double t0 = 1.7e9;
    for (int i = 0; i < 3; i++) ASSERT_EQ(PlotStripChartAt(panel, kChart, t0 + i, c.values, 5, 0, 0, VAL_DOUBLE), UIE_OK);
    for (int trace = 1; trace <= 5; trace++) {
      SetTraceAttribute(panel, kChart, trace, ATTR_TRACE_PRECISION, 1);
      SetTraceAttribute(panel, kChart, trace, ATTR_TRACE_UNIT, "°C");
      if (!std::isnan(c.setPoints[trace - 1])) SetStripChartLine(panel, kChart, trace, 1, c.setPoints[trace - 1], "AL1");
    }
    SetStripChartWindow(panel, kChart, NAN, 60.0);

    const QRectF plot = Chart()->plotArea();
    std::vector<QRectF> boxes;
    for (const QString& name : c.labels) {
      SCOPED_TRACE(name.toStdString());
      QGraphicsSimpleTextItem* label = Label(name);
      ASSERT_NE(label, nullptr);
      const QList<QAbstractSeries*> own = Series(name);
      ASSERT_EQ(own.size(), 1);
      const QColor color = name.startsWith("end") ? static_cast<QScatterSeries*>(own[0])->color()
                                                  : static_cast<QLineSeries*>(own[0])->pen().color();
      EXPECT_EQ(label->brush().color(), color) << "in its channel's colour";
      const QRectF box = label->mapRectToItem(Chart(), label->boundingRect());
      EXPECT_GE(box.top(), plot.top() - 0.5);
      EXPECT_LE(box.bottom(), plot.bottom() + 0.5);
      for (std::size_t other = 0; other < boxes.size(); other++) {
        EXPECT_FALSE(box.intersected(boxes[other]).height() > 0.5)
            << "covers " << c.labels[static_cast<int>(other)].toStdString();
      }
      boxes.push_back(box);
    }
  }
}

}  // namespace
}  // namespace qttest
