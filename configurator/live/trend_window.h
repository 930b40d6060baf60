// The trend window: the five PVs of the last hour, their alarm set points, zoom and pan, and
// PV record files plotted the same way.
#pragma once

constexpr const char* kTrendPanelFile = "../ui/Trend.uir";
enum Trend_ids {
  TREND_CHART = 2,
  TREND_CHANNEL_1 = 3,  // to TREND_CHANNEL_1 + 4
  TREND_ZOOM_IN = 8,
  TREND_ZOOM_OUT = 9,
  TREND_EARLIER = 10,
  TREND_LATER = 11,
  TREND_LATEST = 12,
  TREND_OPEN = 13,
  TREND_LIVE = 14,
  TREND_SOURCE = 15,
  TREND_FIT_Y = 16,  // the Y axis fits the PVs alone (set points beyond them left out)
};

void Trend_F(int menuBar, int menuItem, void* callbackData, int panel);
int Trend_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Channel_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Zoom_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Pan_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Latest_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Open_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Live_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Trend_Fit_Y_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The open window's panel, 0 while it is closed.
int Trend_panel(void);
