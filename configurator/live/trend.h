// The last hour of PVs that the trend shows, kept in memory from every monitor tick, and record
// files turned into the same points.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "records_csv.h"

constexpr int kTrendChannels = 5;
constexpr double kTrendHour = 3600.0;
// The ring's bound whatever the monitor's rhythm: ten ticks a second for an hour.
constexpr std::size_t kTrendMaxPoints = 36000;

// One tick: a value per channel in its decimal point, NaN where there is none (an open input, an
// A/D error, a channel beyond the channel count, a failed read).
struct Trend_point {
  double time;  // seconds since the epoch
  double pv[kTrendChannels];
  int dp[kTrendChannels];  // decimal point the value was read with; -1 unknown
};

// The monitor's hooks: a tick that read the PVs (raw registers and the DP codes read with them),
// and a tick whose reading failed. Neither talks to the instrument.
void Trend_monitor_values(int channelCount, const int* dp, const int32_t* raw);
void Trend_monitor_failed(void);

// The points of the last hour, oldest first.
const std::deque<Trend_point>& Trend_points(void);
// Forgets every point (a fresh start, and each test).
void Trend_clear(void);
// Told of each new point while set (the open trend window); nullptr to stop.
void Trend_set_listener(void (*listener)(const Trend_point& point));

// Now on the trend's time line: the local clock, moving with the run-time's timer clock.
double Trend_now(void);

// The points of PV record files, in the order of time: an NG line or an empty cell gives NaN,
// and a stretch with no line at all (between two hours, a pause of the recording) a gap point.
// Fails with the reason for files that are not PV record files.
bool Trend_record_points(std::vector<Record_file_text> files, std::vector<Trend_point>* points,
                         std::string* reason);
// The same from one PV record file on disk, read line by line by the record-file reader (regular
// files within its size bound only); fails with the reason as that reader and the above do.
bool Trend_read_record_file(const std::string& path, std::vector<Trend_point>* points, std::string* reason);
