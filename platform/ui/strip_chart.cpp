// Strip charts: traces plotted point by point against time, set-point lines and the time window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime.h"

using ui::Change;
using ui::Control;
using ui::StripTrace;
using ui::detail::CtrlRef;
using ui::detail::describe;
using ui::detail::fail;
using ui::detail::notifyChanged;

namespace {

// Failures from the lookup itself pass through unchanged. A control of another kind fails with
// UIE_BAD_CONTROL and a message ending "is not a strip chart".
CtrlRef chart(const char* call, int panel, int control)
{
  return ui::detail::findControlOfKind(call, panel, control, {CTRL_STRIP_CHART}, UIE_BAD_CONTROL,
                                       "is not a strip chart");
}

// A chart lookup together with one of its traces. `trace` is set only when `chart.status` is
// UIE_OK, so callers test that one field.
struct TraceRef {
  CtrlRef chart;
  StripTrace* trace = nullptr;
};

// Trace numbers count from 1, so number 1 is `traces[0]`. On a chart with 3 traces, 0 and 4 both
// fail with UIE_BAD_VALUE, and a chart with no traces refuses every number ("1 to 0").
TraceRef trace(const char* call, int panel, int control, int number)
{
  TraceRef r{chart(call, panel, control)};
  if (r.chart.status != UIE_OK) return r;
  auto& traces = r.chart.control->traces;
  if (number < 1 || number > static_cast<int>(traces.size())) {
    r.chart.status = fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.chart.panel, *r.chart.control) +
                                             " has no trace " + std::to_string(number) + " (1 to " +
                                             std::to_string(traces.size()) + ")");
  } else {
    r.trace = &traces[static_cast<std::size_t>(number - 1)];
  }
  return r;
}

// Shared by the int and text overloads. The int ones handle colour, visible and precision; the
// text ones handle legend text and unit.
int badTraceAttribute(const char* call, int attribute)
{
  return fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": traces take colour, visible, legend text, unit and "
                                                     "precision, not attribute " + std::to_string(attribute));
}

// Takes the largest last time over all traces, which works because plot never appends a time
// before the newest. Returns -infinity when every trace is empty, and callers test for that with
// isfinite.
double newestTime(const Control& c)
{
  double newest = -std::numeric_limits<double>::infinity();
  for (const StripTrace& t : c.traces) {
    if (!t.times.empty()) newest = std::max(newest, t.times.back());
  }
  return newest;
}

// Any type other than double or float is read as int; plot lets only VAL_INTEGER reach that
// branch.
double valueAt(const void* array, int index, int dataType)
{
  switch (dataType) {
    case VAL_DOUBLE: return static_cast<const double*>(array)[index];
    case VAL_FLOAT: return static_cast<double>(static_cast<const float*>(array)[index]);
    default: return static_cast<const int*>(array)[index];
  }
}

// Drops the oldest points beyond the limit in one go, so a long run costs no more per point.
void keepLimit(StripTrace& t, int maxPoints)
{
  // Nothing is trimmed until a trace passes the limit by more than an eighth; then it is cut back
  // to exactly the limit. With maxPoints 800, the 901st point drops the 101 oldest, leaving 800.
  // Times and values are cut together so they stay paired by index.
  const std::size_t limit = static_cast<std::size_t>(maxPoints);
  if (t.times.size() <= limit + limit / 8) return;
  const auto excess = static_cast<std::ptrdiff_t>(t.times.size() - limit);
  t.times.erase(t.times.begin(), t.times.begin() + excess);
  t.values.erase(t.values.begin(), t.values.begin() + excess);
}

// Points are interleaved across all traces: point i goes to trace i % traces, and the time steps
// by 1.0 after each full round. With 2 traces, 6 points and a start at time 10, each trace gets
// times 10, 11 and 12. Every check runs before the first append, so a failed call leaves the chart
// as it was.
int plot(const char* call, int panel, int control, const double* time, const void* yArray, int numberOfPoints,
         int startingIndex, int skipCount, int dataType)
{
  CtrlRef r = chart(call, panel, control);
  if (r.status != UIE_OK) return r.status;
  Control& c = *r.control;
  const std::string where = std::string(call) + ": " + describe(*r.panel, c) + ": ";
  const int traces = static_cast<int>(c.traces.size());
  if (yArray == nullptr) return fail(UIE_BAD_VALUE, where + "no values given");
  if (dataType != VAL_DOUBLE && dataType != VAL_FLOAT && dataType != VAL_INTEGER) {
    return fail(UIE_BAD_VALUE, where + "unknown data type " + std::to_string(dataType));
  }
  if (traces == 0 || numberOfPoints <= 0 || numberOfPoints % traces != 0) {
    return fail(UIE_BAD_VALUE, where + "the number of points must be a positive multiple of its " +
                                   std::to_string(traces) + " traces, not " + std::to_string(numberOfPoints));
  }
  if (startingIndex < 0 || skipCount < 0) return fail(UIE_BAD_VALUE, where + "negative start or skip count");
  const double newest = newestTime(c);
  // With no time given, the first point comes one second after the newest, or at 0 on an empty
  // chart.
  double at = time != nullptr ? *time : (std::isfinite(newest) ? newest + 1.0 : 0.0);
  if (!std::isfinite(at)) return fail(UIE_BAD_VALUE, where + "the time must be a finite number");
  // An explicit time may equal the newest time but may not come before it; this keeps every
  // trace's times in order for newestTime.
  if (at < newest) return fail(UIE_BAD_VALUE, where + "a time before the newest point");
  // skipCount elements are passed over between reads: a skip of 1 reads elements 0, 2, 4 and so
  // on, counted from startingIndex.
  const int stride = skipCount + 1;
  for (int i = 0; i < numberOfPoints; ++i) {
    StripTrace& t = c.traces[static_cast<std::size_t>(i % traces)];
    t.times.push_back(at);
    // Infinity has no place on a value axis: like NaN, it is a reading that is not there.
    const double y = valueAt(yArray, startingIndex + i * stride, dataType);
    // NaN is stored in place of any non-finite reading, so StripChartEndLabel shows no label for
    // it.
    t.values.push_back(std::isfinite(y) ? y : std::numeric_limits<double>::quiet_NaN());
    if (i % traces == traces - 1) at += 1.0;
  }
  // Trimming waits until every point is in, so the traces are cut against the same limit after one
  // whole batch.
  for (StripTrace& t : c.traces) keepLimit(t, c.maxPoints);
  notifyChanged(panel, control, Change::Value);
  return UIE_OK;
}

}  // namespace

namespace ui {

// When following, the window ends at the newest point, or at 0 on an empty chart; otherwise it
// ends at the stored windowEnd. In both cases it starts one span earlier: following, with the
// newest point at 120 and a span of 60, the window is 60 to 120.
void StripChartWindow(const Control& chart, double* from, double* to)
{
  double end = chart.windowEnd;
  if (chart.following) {
    const double newest = newestTime(chart);
    end = std::isfinite(newest) ? newest : 0.0;
  }
  *to = end;
  *from = end - chart.span;
}

// The label is the last value printed with the trace's precision (0 to 15, as SetTraceAttribute
// enforces), then a space and the unit if there is one. It is empty when there are no points or
// the last reading is NaN.
std::string StripChartEndLabel(const StripTrace& trace)
{
  if (trace.values.empty() || !std::isfinite(trace.values.back())) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", trace.precision, trace.values.back());
  std::string label = text;
  if (!trace.unit.empty()) label += " " + trace.unit;
  return label;
}

}  // namespace ui

// The strip charts' own clock, so a caller can take times for PlotStripChartAt on the same scale.
double Timer(void)
{
  return ui::detail::clockNow();
}

int PlotStripChart(int panel, int control, const void* yArray, int numberOfPoints, int startingIndex, int skipCount,
                   int dataType)
{
  return plot("PlotStripChart", panel, control, nullptr, yArray, numberOfPoints, startingIndex, skipCount, dataType);
}

int PlotStripChartAt(int panel, int control, double time, const void* yArray, int numberOfPoints, int startingIndex,
                     int skipCount, int dataType)
{
  return plot("PlotStripChartAt", panel, control, &time, yArray, numberOfPoints, startingIndex, skipCount, dataType);
}

// Only the points go. Traces, their attributes, set-point lines and the window stay, and a
// following window then ends at 0.
int ClearStripChart(int panel, int control)
{
  CtrlRef r = chart("ClearStripChart", panel, control);
  if (r.status != UIE_OK) return r.status;
  for (StripTrace& t : r.control->traces) {
    t.times.clear();
    t.values.clear();
  }
  notifyChanged(panel, control, Change::Value);
  return UIE_OK;
}

// A failed call changes nothing and notifies no one. A precision outside 0 to 15 is refused before
// it is stored.
int SetTraceAttribute(int panel, int control, int trace, int attribute, int value)
{
  const char* call = "SetTraceAttribute";
  TraceRef r = ::trace(call, panel, control, trace);
  if (r.chart.status != UIE_OK) return r.chart.status;
  switch (attribute) {
    case ATTR_TRACE_COLOR: r.trace->color = value; break;
    case ATTR_TRACE_VISIBLE: r.trace->visible = value != 0; break;
    case ATTR_TRACE_PRECISION:
      if (value < 0 || value > 15) return fail(UIE_BAD_VALUE, std::string(call) + ": precision must be 0 to 15");
      r.trace->precision = value;
      break;
    default: return badTraceAttribute(call, attribute);
  }
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

// The text is stored whole; the getter later hands out at most kAttributeTextMax bytes of it.
int SetTraceAttribute(int panel, int control, int trace, int attribute, const char* text)
{
  const char* call = "SetTraceAttribute";
  TraceRef r = ::trace(call, panel, control, trace);
  if (r.chart.status != UIE_OK) return r.chart.status;
  if (text == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no text given");
  switch (attribute) {
    case ATTR_TRACE_LG_TEXT: r.trace->name = text; break;
    case ATTR_TRACE_UNIT: r.trace->unit = text; break;
    default: return badTraceAttribute(call, attribute);
  }
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

int GetTraceAttribute(int panel, int control, int trace, int attribute, int* value)
{
  const char* call = "GetTraceAttribute";
  TraceRef r = ::trace(call, panel, control, trace);
  if (r.chart.status != UIE_OK) return r.chart.status;
  // The trace is looked up first, so a bad trace number is reported before a missing pointer.
  if (value == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no place for the value");
  switch (attribute) {
    case ATTR_TRACE_COLOR: *value = r.trace->color; break;
    case ATTR_TRACE_VISIBLE: *value = r.trace->visible ? 1 : 0; break;
    case ATTR_TRACE_PRECISION: *value = r.trace->precision; break;
    default: return badTraceAttribute(call, attribute);
  }
  return UIE_OK;
}

// The buffer must hold kAttributeTextMax + 1 bytes (256).
int GetTraceAttribute(int panel, int control, int trace, int attribute, char* text)
{
  const char* call = "GetTraceAttribute";
  TraceRef r = ::trace(call, panel, control, trace);
  if (r.chart.status != UIE_OK) return r.chart.status;
  if (text == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no buffer for the text");
  switch (attribute) {
    case ATTR_TRACE_LG_TEXT: ui::detail::copyText(text, r.trace->name, ui::detail::kAttributeTextMax); break;
    case ATTR_TRACE_UNIT: ui::detail::copyText(text, r.trace->unit, ui::detail::kAttributeTextMax); break;
    default: return badTraceAttribute(call, attribute);
  }
  return UIE_OK;
}

int SetStripChartLine(int panel, int control, int trace, int number, double y, const char* label)
{
  const char* call = "SetStripChartLine";
  TraceRef r = ::trace(call, panel, control, trace);
  if (r.chart.status != UIE_OK) return r.chart.status;
  if (std::isinf(y)) return fail(UIE_BAD_VALUE, std::string(call) + ": the line must lie at a finite value");
  auto& lines = r.chart.control->lines;
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const ui::StripLine& l) { return l.trace == trace && l.number == number; });
  if (std::isnan(y)) {
    if (it == lines.end()) return UIE_OK;
    lines.erase(it);
  } else {
    if (it == lines.end()) it = lines.insert(lines.end(), ui::StripLine{trace, number, y, {}});
    it->y = y;
    it->label = label != nullptr ? label : "";
  }
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

int SetStripChartWindow(int panel, int control, double end, double span)
{
  const char* call = "SetStripChartWindow";
  CtrlRef r = chart(call, panel, control);
  if (r.status != UIE_OK) return r.status;
  // Written as a negated test so that a NaN span fails too.
  if (!(span > 0.0 && span <= ui::kMaxStripSpan)) {
    return fail(UIE_BAD_VALUE, std::string(call) + ": the span must be more than 0 seconds and at most a year");
  }
  if (std::isinf(end)) return fail(UIE_BAD_VALUE, std::string(call) + ": the end must be a finite time or NaN");
  r.control->span = span;
  // A NaN end switches the window to following and leaves the old windowEnd stored; a finite end
  // fixes the window there.
  r.control->following = std::isnan(end);
  if (!r.control->following) r.control->windowEnd = end;
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

int GetStripChartWindow(int panel, int control, double* end, double* span, int* following)
{
  CtrlRef r = chart("GetStripChartWindow", panel, control);
  if (r.status != UIE_OK) return r.status;
  if (end == nullptr || span == nullptr || following == nullptr) {
    return fail(UIE_BAD_VALUE, "GetStripChartWindow: no place for the values");
  }
  double from = 0.0;
  // The end comes from StripChartWindow, so a following chart reports its current newest time
  // rather than the stored windowEnd. The start is not needed and is dropped.
  ui::StripChartWindow(*r.control, &from, end);
  *span = r.control->span;
  *following = r.control->following ? 1 : 0;
  return UIE_OK;
}
