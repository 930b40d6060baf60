// Hourly PV and ADC-count record files in the record folders beside bin.
#pragma once

struct tm;

void PV_Record(int channelCount, const int dp[5], const float pv[5], int ok);
void ADC_Cnt_Record(const int values[10], int ok);
int Make_Record_print_title(const char* fileName);
int Make_ADC_Record_print_title(const char* fileName);
int Make_TIME_string(char* text);

// The writers with the clock already read (PV_Record and ADC_Cnt_Record read it once and call
// these): the file's hour and the line's time stamp both come from `now`. Each line is written
// whole or not at all, and the working folder is never changed.
void PV_Record_at(const struct tm* now, int channelCount, const int dp[5], const float pv[5], int ok);
void ADC_Cnt_Record_at(const struct tm* now, const int values[10], int ok);

// Who hears of a record line that could not be written (adc 0 for the PV records, 1 for the ADC
// counts; reason names the file and the cause): the program's shell, which stops that recording
// and says why. Nobody until one is set.
void Records_on_failure(void (*listener)(int adc, const char* reason));
