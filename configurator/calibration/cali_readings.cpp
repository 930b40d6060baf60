// What the calibration page last read from the instrument.
#include "cali_readings.h"

#include <ctime>

namespace {

Cali_readings gvReadings;

std::string Now_text(void) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  char text[32] = "";
  if (localtime_r(&t, &now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now);
  return text;
}

}  // namespace

const Cali_readings& Cali_last_readings(void) { return gvReadings; }

void Cali_note_adc(const int adc[kCaliAdcCounts]) {
  for (int i = 0; i < kCaliAdcCounts; i++) gvReadings.adc[i] = adc[i];
  gvReadings.adcRead = true;
  gvReadings.adcWhen = Now_text();
}

void Cali_note_tr(int raw, double temperature, double offset) {
  gvReadings.trRaw = raw;
  gvReadings.trTemperature = temperature;
  gvReadings.trOffset = offset;
  gvReadings.trRead = true;
  gvReadings.trWhen = Now_text();
}

void Cali_readings_forget(void) { gvReadings = Cali_readings{}; }
