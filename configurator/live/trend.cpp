// The last hour of PVs that the trend shows, kept in memory from every monitor tick, and record
// files turned into the same points.
#include "trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "monitor.h"
#include "ui.h"

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

std::deque<Trend_point> gPoints;
void (*gListener)(const Trend_point&) = nullptr;
bool gAnchored = false;
double gAnchor = 0.0;  // the local clock minus the timer clock

Trend_point Empty_point(double time) {
  Trend_point p{};
  p.time = time;
  for (int k = 0; k < kTrendChannels; k++) {
    p.pv[k] = kNoValue;
    p.dp[k] = -1;
  }
  return p;
}

// Points come a tick apart. A stretch of more than three of the last steps (and ten seconds)
// without one had no reading at all (the monitor stopped, the recording paused, another hour):
// the time between gets a gap point, so no line is drawn across what nobody saw.
template <typename Points>
void Gap_if_unseen(Points* points, double time) {
  if (points->empty()) return;
  const Trend_point& last = points->back();
  const double step = points->size() >= 2 ? last.time - (*points)[points->size() - 2].time : 0.0;
  if (time - last.time > std::max(10.0, 3.0 * step)) points->push_back(Empty_point((last.time + time) / 2.0));
}

void Add(const Trend_point& point) {
  // A clock that went back (a new run-time clock) would fold the line over itself.
  if (!gPoints.empty() && point.time < gPoints.back().time) gPoints.clear();
  const size_t before = gPoints.size();
  Gap_if_unseen(&gPoints, point.time);
  const bool gap = gPoints.size() > before;
  const Trend_point unseen = gap ? gPoints.back() : point;
  gPoints.push_back(point);
  while (!gPoints.empty() && (gPoints.front().time < point.time - kTrendHour || gPoints.size() > kTrendMaxPoints))
    gPoints.pop_front();
  if (gListener == nullptr) return;
  if (gap) gListener(unseen);
  gListener(point);
}

// "2024-03-05T14:07:09" as seconds since the epoch in local time; false when it is not one.
bool Parse_local_time(const std::string& text, double* seconds) {
  std::tm tm{};
  int end = -1;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &end) != 6 ||
      end != static_cast<int>(text.size()))
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  *seconds = static_cast<double>(t);
  return true;
}

// Digits after the point of a value as the record file wrote it.
int Digits_of(const std::string& cell) {
  const size_t point = cell.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(cell.size() - point - 1);
}

}  // namespace

double Trend_now(void) {
  if (!gAnchored) {
    gAnchor = static_cast<double>(std::time(nullptr)) - Timer();
    gAnchored = true;
  }
  return gAnchor + Timer();
}

void Trend_monitor_values(int channelCount, const int* dp, const int32_t* raw) {
  Trend_point p = Empty_point(Trend_now());
  for (int k = 0; k < kTrendChannels && k < channelCount; k++) {
    char text[32];
    float value = 0.0f;
    // The monitor's own conversion: red is "OPEN" or "ADER", which is no value at all.
    if (Format_pv(raw[k], dp[k], text, sizeof text, &value) == UI_RED) continue;
    p.pv[k] = static_cast<double>(value);
    p.dp[k] = dp[k] >= 1 && dp[k] <= 3 ? dp[k] : 0;
  }
  Add(p);
}

void Trend_monitor_failed(void) { Add(Empty_point(Trend_now())); }

const std::deque<Trend_point>& Trend_points(void) { return gPoints; }

void Trend_clear(void) {
  gPoints.clear();
  gAnchored = false;
}

void Trend_set_listener(void (*listener)(const Trend_point& point)) { gListener = listener; }

namespace {

const char kNotPv[] = "not a PV record file: the trend plots PV records";

bool Is_pv_header(const std::vector<std::string>& header) {
  return header.size() == kTrendChannels + 2 && header[1] == "PV 1";
}

// One row of a PV record file as a point in time order; rows without a time, or back in time,
// have no place on the line.
void Add_row_point(const std::vector<std::string>& row, std::vector<Trend_point>* points) {
  double time = 0.0;
  if (!Parse_local_time(row.front(), &time)) return;
  Trend_point p = Empty_point(time);
  for (int k = 0; k < kTrendChannels; k++) {
    const std::string& cell = row[static_cast<size_t>(k) + 1];
    if (cell.empty()) continue;
    const double value = std::strtod(cell.c_str(), nullptr);
    // The reader leaves no such cell; a chart never gets a point it cannot place.
    if (!std::isfinite(value)) continue;
    p.pv[k] = value;
    p.dp[k] = Digits_of(cell);
  }
  if (!points->empty() && time < points->back().time) return;  // a clock set back: keep the line in order
  Gap_if_unseen(points, time);
  points->push_back(p);
}

}  // namespace

bool Trend_record_points(std::vector<Record_file_text> files, std::vector<Trend_point>* points,
                         std::string* reason) {
  points->clear();
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  if (!Records_to_rows(std::move(files), &header, &rows, reason)) return false;
  if (!Is_pv_header(header)) {
    *reason = kNotPv;
    return false;
  }
  for (const auto& row : rows) Add_row_point(row, points);
  return true;
}

bool Trend_read_record_file(const std::string& path, std::vector<Trend_point>* points, std::string* reason) {
  points->clear();
  std::vector<std::string> header;
  // The header comes from the name, before the first line is read.
  const Record_row_sink sink = [&](std::vector<std::string>&& row) {
    if (Is_pv_header(header)) Add_row_point(row, points);
  };
  if (!Read_record_rows({path}, &header, sink, reason)) {
    points->clear();
    return false;
  }
  if (!Is_pv_header(header)) {
    points->clear();
    *reason = kNotPv;
    return false;
  }
  return true;
}
