// The trend window: the five PVs of the last hour, their alarm set points, zoom and pan, and
// PV record files plotted the same way.
#include "trend_window.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ctrl_access.h"
#include "globals.h"
#include "lang_text.h"
#include "record_folders.h"
#include "register_map.h"
#include "trend.h"
#include "ui.h"

namespace {

int gTrendPanel = 0;
bool gShowingFile = false;  // a record file is on the chart; live ticks wait in the ring
std::string gFileName;

// Logical indices of the values the parameter pages hold from the last read all.
constexpr int kChannelCount = 33;
constexpr int kAl1SetPoint = 39;  // to 43, channel 1 to 5
constexpr int kAl2SetPoint = 48;  // to 52
constexpr int kUnit = 61;         // to 65, unit rings
constexpr int kDp = 66;           // to 70

// The spans zoom steps through, in seconds.
constexpr double kSpans[] = {60, 120, 300, 600, 1200, 1800, 3600, 7200, 21600, 43200, 86400};

constexpr Lang_text kTitle{{"Trend", "趨勢圖"}};
constexpr Lang_text kZoomIn{{"Zoom in", "放大"}};
constexpr Lang_text kZoomOut{{"Zoom out", "縮小"}};
constexpr Lang_text kEarlier{{"<< Earlier", "<< 較早"}};
constexpr Lang_text kLater{{"Later >>", "較晚 >>"}};
constexpr Lang_text kLatest{{"Latest", "最新"}};
constexpr Lang_text kOpen{{"Open record file...", "開啟紀錄檔..."}};
constexpr Lang_text kLive{{"Live", "即時"}};
constexpr Lang_text kFitY{{"Y autoscale", "Y 軸自動縮放"}};
constexpr Lang_text kLiveSource{{"Live: the last hour, %s shown", "即時：最近一小時，顯示 %s"}};
constexpr Lang_text kFileSource{{"Record file: %s, %s shown", "紀錄檔：%s，顯示 %s"}};
constexpr Lang_text kPickRecord{{"PV record file to plot", "選擇要繪製的 PV 紀錄檔"}};
constexpr Lang_text kOpenFailed{{"The record file cannot be plotted", "紀錄檔無法繪製"}};
constexpr Lang_text kAl1{{"AL1", "AL1"}};
constexpr Lang_text kAl2{{"AL2", "AL2"}};

std::string Span_text(double seconds) {
  char text[32];
  if (seconds >= 3600.0 && std::fmod(seconds, 3600.0) == 0.0)
    std::snprintf(text, sizeof text, gvLang == 1 ? "%.0f 小時" : "%.0f h", seconds / 3600.0);
  else
    std::snprintf(text, sizeof text, gvLang == 1 ? "%.0f 分鐘" : "%.0f min", seconds / 60.0);
  return text;
}

void Show_source(void) {
  double end = 0.0, span = 0.0;
  int following = 0;
  GetStripChartWindow(gTrendPanel, TREND_CHART, &end, &span, &following);
  char text[512];
  if (gShowingFile)
    std::snprintf(text, sizeof text, kFileSource.in(gvLang), gFileName.c_str(), Span_text(span).c_str());
  else
    std::snprintf(text, sizeof text, kLiveSource.in(gvLang), Span_text(span).c_str());
  SetCtrlVal(gTrendPanel, TREND_SOURCE, text);
}

bool Plot(const Trend_point& point) {
  return PlotStripChartAt(gTrendPanel, TREND_CHART, point.time, point.pv, kTrendChannels, 0, 0, VAL_DOUBLE) >= 0;
}

// The newest value is written in the decimal point it was read with.
void Show_precision(const Trend_point& newest) {
  for (int k = 0; k < kTrendChannels; k++) {
    if (newest.dp[k] >= 0) SetTraceAttribute(gTrendPanel, TREND_CHART, k + 1, ATTR_TRACE_PRECISION, newest.dp[k]);
  }
}

void Plot_all(const std::vector<Trend_point>& points) {
  ClearStripChart(gTrendPanel, TREND_CHART);
  for (const Trend_point& p : points) Plot(p);
  if (!points.empty()) Show_precision(points.back());
}

// Names, units and set-point lines from what the parameter pages hold: the trend reads nothing
// from the instrument of its own.
void Show_channels(void) {
  const int used = static_cast<int>(Get_float_Value(kChannelCount));
  for (int k = 0; k < kTrendChannels; k++) {
    const int trace = k + 1;
    const char* unit = Unit_label(Get_int_Value(kUnit + k));
    char name[64];
    std::snprintf(name, sizeof name, unit[0] != '\0' ? "PV %d (%s)" : "PV %d", trace, unit);
    SetTraceAttribute(gTrendPanel, TREND_CHART, trace, ATTR_TRACE_LG_TEXT, name);
    SetTraceAttribute(gTrendPanel, TREND_CHART, trace, ATTR_TRACE_UNIT, unit);
    const int dp = Get_int_Value(kDp + k);
    SetTraceAttribute(gTrendPanel, TREND_CHART, trace, ATTR_TRACE_PRECISION, dp >= 1 && dp <= 3 ? dp : 0);
    // A channel beyond the channel count has no alarm to show.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const bool inUse = trace <= used;
    SetStripChartLine(gTrendPanel, TREND_CHART, trace, 1, inUse ? Get_double_Value(kAl1SetPoint + k) : none,
                      kAl1.in(gvLang));
    SetStripChartLine(gTrendPanel, TREND_CHART, trace, 2, inUse ? Get_double_Value(kAl2SetPoint + k) : none,
                      kAl2.in(gvLang));
  }
}

void Plot_live(void) {
  const auto& ring = Trend_points();
  Plot_all(std::vector<Trend_point>(ring.begin(), ring.end()));
}

void On_point(const Trend_point& point) {
  if (gTrendPanel <= 0 || gShowingFile) return;
  Show_channels();  // a read all since the last tick may have changed them
  // The ring started again (its clock went back): the chart starts again with it.
  if (!Plot(point)) Plot_live();
  Show_precision(point);
}

void Close_trend(void) {
  Trend_set_listener(nullptr);
  DiscardPanel(gTrendPanel);
  gTrendPanel = 0;
  gShowingFile = false;
}

void Set_window(double end, double span) {
  SetStripChartWindow(gTrendPanel, TREND_CHART, end, span);
  Show_source();
}

struct Chart_window {
  double end;  // shown now
  double span;
  bool following;
};

Chart_window Window(void) {
  Chart_window w{};
  int following = 0;
  GetStripChartWindow(gTrendPanel, TREND_CHART, &w.end, &w.span, &following);
  w.following = following != 0;
  return w;
}

// The smallest zoom step that shows every point held, at most the hour: a monitor started a
// minute ago shows its minute across the chart, not squeezed against its right edge.
double Span_for_ring(void) {
  const auto& points = Trend_points();
  const double held = points.empty() ? 0.0 : points.back().time - points.front().time;
  for (double span : kSpans)
    if (span >= held || span >= kTrendHour) return span;
  return kTrendHour;
}

void Translate(int panel) {
  SetPanelAttribute(panel, ATTR_TITLE, kTitle.in(gvLang));
  const struct {
    int id;
    const Lang_text* text;
  } captions[] = {{TREND_ZOOM_IN, &kZoomIn}, {TREND_ZOOM_OUT, &kZoomOut}, {TREND_EARLIER, &kEarlier},
                  {TREND_LATER, &kLater},    {TREND_LATEST, &kLatest},    {TREND_OPEN, &kOpen},
                  {TREND_LIVE, &kLive}};
  for (const auto& c : captions) SetCtrlAttribute(panel, c.id, ATTR_LABEL_TEXT, c.text->in(gvLang));
  SetCtrlAttribute(panel, TREND_FIT_Y, ATTR_ON_TEXT, kFitY.in(gvLang));
  SetCtrlAttribute(panel, TREND_FIT_Y, ATTR_OFF_TEXT, kFitY.in(gvLang));
}

void Set_fit_y(int on) {
  SetCtrlVal(gTrendPanel, TREND_FIT_Y, on);
  SetCtrlAttribute(gTrendPanel, TREND_CHART, ATTR_YAXIS_FIT_TRACES, on);
}

// The smallest zoom step that shows the whole stretch the points cover (a day at most).
double Span_for(const std::vector<Trend_point>& points) {
  const double held = points.empty() ? 0.0 : points.back().time - points.front().time;
  for (double span : kSpans)
    if (span >= held) return span;
  return kSpans[sizeof kSpans / sizeof kSpans[0] - 1];
}

}  // namespace

int Trend_panel(void) { return gTrendPanel; }

void Trend_F(int, int, void*, int) {
  if (gTrendPanel > 0) {
    DisplayPanel(gTrendPanel);
    return;
  }
  const int panel = LoadPanel(0, kTrendPanelFile, 1);
  if (panel < 0) {
    MessagePopup(kTitle.in(gvLang), GetUILastErrorText());
    return;
  }
  gTrendPanel = panel;
  gShowingFile = false;
  SetPanelAttribute(panel, ATTR_SIZABLE, 1);
  Translate(panel);
  Show_channels();
  Plot_live();
  Set_window(std::numeric_limits<double>::quiet_NaN(), Span_for_ring());
  Trend_set_listener(On_point);
  DisplayPanel(panel);
}

int Trend_Panel_F(int, int event, void*, int, int) {
  if (event == EVENT_CLOSE) Close_trend();
  return 0;
}

int Trend_Channel_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  int on = 0;
  GetCtrlVal(panel, control, &on);
  SetTraceAttribute(panel, TREND_CHART, control - TREND_CHANNEL_1 + 1, ATTR_TRACE_VISIBLE, on);
  return 0;
}

int Trend_Zoom_F(int, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const Chart_window w = Window();
  const double span = w.span;
  const int count = static_cast<int>(sizeof kSpans / sizeof kSpans[0]);
  double next = span;
  if (control == TREND_ZOOM_IN) {
    for (int i = count - 1; i >= 0; i--)
      if (kSpans[i] < span) {
        next = kSpans[i];
        break;
      }
  } else {
    for (int i = 0; i < count; i++)
      if (kSpans[i] > span) {
        next = kSpans[i];
        break;
      }
  }
  // The right edge stays where it is: a followed chart keeps following.
  Set_window(w.following ? std::numeric_limits<double>::quiet_NaN() : w.end, next);
  return 0;
}

int Trend_Pan_F(int, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const Chart_window w = Window();
  const double step = w.span / 2.0;
  if (control == TREND_EARLIER) {
    Set_window(w.end - step, w.span);
    return 0;
  }
  // Panning on up to the newest point follows it again, as the live chart did before.
  Set_window(std::numeric_limits<double>::quiet_NaN(), w.span);
  if (w.end + step < Window().end) Set_window(w.end + step, w.span);
  return 0;
}

int Trend_Latest_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  Set_window(std::numeric_limits<double>::quiet_NaN(), Window().span);
  return 0;
}

int Trend_Open_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  char folder[PATH_MAX];
  if (!Record_folder_path(PV_RECORD_FOLDER, folder, sizeof folder)) std::strcpy(folder, ".");
  char path[MAX_PATHNAME_LEN];
  const int picked =
      FileSelectPopup(folder, "*.txt", "*.txt", kPickRecord.in(gvLang), VAL_LOAD_BUTTON, 0, 1, 1, 0, path);
  if (picked < 0) {
    MessagePopup(kTitle.in(gvLang), (std::string(kOpenFailed.in(gvLang)) + ": " + GetUILastErrorText()).c_str());
    return 0;
  }
  if (picked == VAL_NO_FILE_SELECTED) return 0;

  std::vector<Trend_point> points;
  std::string reason;
  if (!Trend_read_record_file(path, &points, &reason)) {
    MessagePopup(kTitle.in(gvLang), (std::string(kOpenFailed.in(gvLang)) + ": " + reason).c_str());
    return 0;
  }
  gShowingFile = true;
  gFileName = std::string(path).substr(std::string(path).find_last_of('/') + 1);
  Plot_all(points);
  // The file's data fills the chart: its stretch across, its values from bottom to top.
  Set_fit_y(1);
  Set_window(std::numeric_limits<double>::quiet_NaN(), Span_for(points));
  return 0;
}

int Trend_Fit_Y_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  int on = 0;
  GetCtrlVal(panel, control, &on);
  Set_fit_y(on);
  return 0;
}

int Trend_Live_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  gShowingFile = false;
  Show_channels();
  Plot_live();
  Set_window(std::numeric_limits<double>::quiet_NaN(), Span_for_ring());
  return 0;
}
