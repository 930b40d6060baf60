// What the calibration page last read from the instrument, kept for the commissioning report.
#pragma once

#include <string>

constexpr int kCaliAdcCounts = 10;  // channel k AD j at 2(k-1) + j

struct Cali_readings {
  bool adcRead = false;
  int adc[kCaliAdcCounts] = {};
  std::string adcWhen;  // local time of the reading, ISO 8601
  bool trRead = false;
  int trRaw = 0;
  double trTemperature = 0;  // °C
  double trOffset = 0;       // °C
  std::string trWhen;
};
// What was last read from the instrument in use (gvCOM, gvID, gvHW, gvFW); nothing read once
// another instrument is in use, since its readings belong to the one before.
const Cali_readings& Cali_last_readings(void);
void Cali_note_adc(const int adc[kCaliAdcCounts]);
void Cali_note_tr(int raw, double temperature, double offset);
// Another instrument or line: what was read belongs to the one before.
void Cali_readings_forget(void);
