// What the calibration page last read from the instrument.
#include "cali_readings.h"

#include <cstdio>
#include <ctime>

#include "globals.h"

namespace {

Cali_readings gvReadings;
// The instrument the readings came from: port, device ID and identification. Readings of one
// instrument must never stand in a report of another met later in the same run.
std::string gvOwner;

std::string Instrument_now(void) {
  char key[64];
  std::snprintf(key, sizeof key, "COM%d|ID%d|HW%02X|FW%02X", gvCOM, gvID, gvHW, gvFW);
  return key;
}

// Readings of another instrument are dropped before new ones are noted or old ones are asked for.
void Keep_only_this_instruments(void) {
  const std::string now = Instrument_now();
  if (gvOwner != now) gvReadings = Cali_readings{};
  gvOwner = now;
}

std::string Now_text(void) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  char text[32] = "";
  if (localtime_r(&t, &now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now);
  return text;
}

}  // namespace

const Cali_readings& Cali_last_readings(void) {
  Keep_only_this_instruments();
  return gvReadings;
}

void Cali_note_adc(const int adc[kCaliAdcCounts]) {
  Keep_only_this_instruments();
  for (int i = 0; i < kCaliAdcCounts; i++) gvReadings.adc[i] = adc[i];
  gvReadings.adcRead = true;
  gvReadings.adcWhen = Now_text();
}

void Cali_note_tr(int raw, double temperature, double offset) {
  Keep_only_this_instruments();
  gvReadings.trRaw = raw;
  gvReadings.trTemperature = temperature;
  gvReadings.trOffset = offset;
  gvReadings.trRead = true;
  gvReadings.trWhen = Now_text();
}

void Cali_readings_forget(void) {
  gvReadings = Cali_readings{};
  gvOwner.clear();
}
