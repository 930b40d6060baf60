// The strip chart of the Qt view: traces, gaps, set-point lines and end labels drawn by Qt Charts.
#include "qt_strip_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qt_widgets.h"

namespace ui::qtview {
namespace {

class StripChartView : public QChartView {
 public:
  explicit StripChartView(QWidget* parent) : QChartView(new QChart, parent)
  {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignTop);
    // Room on the right for the newest values written at the ends of the lines.
    chart()->setMargins(QMargins(4, 4, 72, 4));
    chart()->addAxis(timeAxis_, Qt::AlignBottom);
    chart()->addAxis(valueAxis_, Qt::AlignLeft);
    timeAxis_->setFormat("HH:mm:ss");
    timeAxis_->setTickCount(7);
    valueAxis_->setTickCount(6);
    // Labels sit at pixel places worked out from the values: they move when the plot does.
    connect(chart(), &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    connect(valueAxis_, &QValueAxis::rangeChanged, this, [this] { placeLabels(); });
  }

  // Many points may arrive in one go (a window opening on an hour of them): the series are built
  // once, when the event loop next runs, from the model as it stands then.
  void schedule(const Control& c)
  {
    source_ = &c;
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (const Control* c = stillThere(source_)) rebuild(*c);
    });
  }

  void rebuild(const Control& c);

 private:
  // The control may have gone with its panel since: only a control the model still has is read.
  static const Control* stillThere(const Control* wanted)
  {
    for (int handle : PanelHandles()) {
      const ui::Panel* p = FindPanel(handle);
      if (p == nullptr) continue;
      for (const Control& c : p->controls) {
        if (&c == wanted) return &c;
      }
    }
    return nullptr;
  }

  // A value written next to the chart: a trace's newest value at the line's end, or a set point's
  // name over its dashes near the left edge.
  struct Label {
    QGraphicsSimpleTextItem* item;
    QAbstractSeries* series;  // maps the anchor's value to pixels
    QPointF anchor;           // time (ms) and value the label belongs to
    bool atEnd;               // right of the anchor, centred on it; else above the line
  };

  const Control* source_ = nullptr;
  bool pending_ = false;
  std::vector<Label> labels_;
  QLineSeries* addLine(const QString& name, QColor color, Qt::PenStyle style);
  void addLabel(const QString& name, const QString& text, QColor color, QAbstractSeries* series, QPointF anchor,
                bool atEnd);
  void placeLabels();

  QDateTimeAxis* timeAxis_ = new QDateTimeAxis;
  QValueAxis* valueAxis_ = new QValueAxis;
};

QDateTime TimeOf(double seconds)
{
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

double Ms(double seconds) { return seconds * 1000.0; }

QLineSeries* StripChartView::addLine(const QString& name, QColor color, Qt::PenStyle style)
{
  auto* series = new QLineSeries;
  series->setObjectName(name);
  QPen pen(color);
  pen.setWidthF(style == Qt::SolidLine ? 1.6 : 1.2);
  pen.setStyle(style);
  series->setPen(pen);
  chart()->addSeries(series);
  series->attachAxis(timeAxis_);
  series->attachAxis(valueAxis_);
  return series;
}

void StripChartView::addLabel(const QString& name, const QString& text, QColor color, QAbstractSeries* series,
                              QPointF anchor, bool atEnd)
{
  auto* item = new QGraphicsSimpleTextItem(text, chart());
  item->setData(0, name);
  item->setBrush(color);
  item->setZValue(10.0);  // over the lines
  labels_.push_back({item, series, anchor, atEnd});
}

void StripChartView::placeLabels()
{
  const QRectF plot = chart()->plotArea();
  // Labels of one kind that would cover each other (two channels reading nearly the same, two
  // set points at one value) are pushed apart vertically, in the order of their values, and
  // kept inside the plot's height.
  for (const bool atEnd : {true, false}) {
    std::vector<std::pair<Label*, QRectF>> group;
    for (Label& label : labels_) {
      if (label.atEnd != atEnd) continue;
      const QPointF at = chart()->mapToPosition(label.anchor, label.series);
      QRectF box = label.item->boundingRect();
      box.moveTo(atEnd ? at.x() + 6.0 : at.x(), atEnd ? at.y() - box.height() / 2.0 : at.y() - box.height() - 1.0);
      group.emplace_back(&label, box);
    }
    // A plot lower than a label (a tiny window, or not laid out yet) keeps the label at its top.
    for (auto& [label, box] : group) box.moveTop(std::max(plot.top(), std::min(box.top(), plot.bottom() - box.height())));
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
    // Down from the top: each label starts where the one above it ends at the latest...
    for (std::size_t i = 1; i < group.size(); ++i) {
      QRectF& box = group[i].second;
      box.moveTop(std::max(box.top(), group[i - 1].second.bottom()));
    }
    // ...then up from the bottom for those pushed out of the plot, as long as there is room.
    for (std::size_t i = group.size(); i-- > 0;) {
      QRectF& box = group[i].second;
      const double limit = i + 1 < group.size() ? group[i + 1].second.top() : plot.bottom();
      box.moveTop(std::max(plot.top(), std::min(box.top(), limit - box.height())));
    }
    for (auto& [label, box] : group) label->item->setPos(box.topLeft());
  }
}

void StripChartView::rebuild(const Control& c)
{
  for (Label& label : labels_) delete label.item;
  labels_.clear();
  chart()->removeAllSeries();
  // A fresh time axis each time: here (Qt Charts 6.4) a date-time axis whose range had been set
  // before stopped drawing its ticks and labels after later range changes.
  chart()->removeAxis(timeAxis_);
  delete timeAxis_;
  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setTickCount(7);
  chart()->addAxis(timeAxis_, Qt::AlignBottom);
  double from = 0.0;
  double to = 0.0;
  StripChartWindow(c, &from, &to);
  timeAxis_->setFormat(c.span > 86400.0 ? "MM-dd HH:mm" : "HH:mm:ss");
  timeAxis_->setRange(TimeOf(from), TimeOf(to));
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  auto reach = [&](double y) {
    low = std::min(low, y);
    high = std::max(high, y);
  };

  // A dashed level across the window in its trace's colour, named once near its left end
  // ("AL1 50.0" says which set point the dashes are; a label is centred on its point, so not on
  // the edge itself).
  const auto addLevel = [&](std::size_t t, const StripLine& line) {
    const StripTrace& trace = c.traces[t];
    const QColor color = FromRgb(trace.color);
    QLineSeries* level = addLine(QStringLiteral("line %1.%2").arg(t + 1).arg(line.number), color, Qt::DashLine);
    level->append(Ms(from), line.y);
    level->append(Ms(from + (to - from) * 0.05), line.y);
    level->append(Ms(to), line.y);
    const QString value = QString::number(line.y, 'f', trace.precision);
    addLabel(level->objectName(), line.label.empty() ? value : FromUtf8(line.label) + " " + value, color, level,
             level->at(1), false);
    chart()->legend()->markers(level).front()->setVisible(false);
    reach(line.y);
  };
  std::vector<std::pair<std::size_t, const StripLine*>> levels;

  for (std::size_t t = 0; t < c.traces.size(); ++t) {
    const StripTrace& trace = c.traces[t];
    if (!trace.visible) continue;
    const QColor color = FromRgb(trace.color);
    const QString name = QStringLiteral("trace %1").arg(t + 1);
    QLineSeries* segment = addLine(name, color, Qt::SolidLine);
    segment->setName(FromUtf8(trace.name));
    bool first = true;
    bool broken = false;
    // One point either side of the window, so lines run to its edges.
    const auto begin = std::lower_bound(trace.times.begin(), trace.times.end(), from);
    const auto end = std::upper_bound(trace.times.begin(), trace.times.end(), to);
    std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, begin - trace.times.begin() - 1));
    const std::size_t last = std::min(trace.times.size(), static_cast<std::size_t>(end - trace.times.begin()) + 1);
    for (; i < last; ++i) {
      const double y = trace.values[i];
      // Infinity, like NaN, is no point: Qt Charts cannot place it on the value axis.
      if (!std::isfinite(y)) {
        broken = !first;
        continue;
      }
      if (broken) {
        // A gap: the next run is a series of its own, so no line bridges the missing stretch.
        segment = addLine(name, color, Qt::SolidLine);
        chart()->legend()->markers(segment).front()->setVisible(false);
        broken = false;
      }
      segment->append(Ms(trace.times[i]), y);
      first = false;
      if (trace.times[i] >= from && trace.times[i] <= to) reach(y);
    }

    for (const StripLine& line : c.lines) {
      if (line.trace != static_cast<int>(t + 1)) continue;
      // Fitted to the traces, a line is drawn once their range is known, and only within it.
      if (c.fitTraces) {
        levels.push_back({t, &line});
        continue;
      }
      addLevel(t, line);
    }

    const std::string label = StripChartEndLabel(trace);
    if (!label.empty() && trace.times.back() >= from && trace.times.back() <= to) {
      auto* mark = new QScatterSeries;
      mark->setObjectName(QStringLiteral("end %1").arg(t + 1));
      mark->setMarkerSize(6.0);
      mark->setColor(color);
      mark->setBorderColor(color);
      mark->append(Ms(trace.times.back()), trace.values.back());
      chart()->addSeries(mark);
      mark->attachAxis(timeAxis_);
      mark->attachAxis(valueAxis_);
      chart()->legend()->markers(mark).front()->setVisible(false);
      addLabel(mark->objectName(), FromUtf8(label), color, mark, mark->at(0), true);
    }
  }

  const bool anyValue = low <= high;
  if (!anyValue) {
    low = 0.0;
    high = 1.0;
  }
  const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::fabs(high) * 0.05);
  for (const auto& [t, line] : levels) {
    if (anyValue && line->y >= low - pad && line->y <= high + pad) addLevel(t, *line);
  }
  valueAxis_->setRange(low - pad, high + pad);
  valueAxis_->applyNiceNumbers();
  placeLabels();
}

}  // namespace

QWidget* MakeStripChart(QWidget* parent) { return new StripChartView(parent); }

void SyncStripChart(QWidget* body, const Control& control)
{
  static_cast<StripChartView*>(body)->schedule(control);
}

}  // namespace ui::qtview
