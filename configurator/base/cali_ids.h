// Control IDs of the calibration page that the configurator addresses directly (ui/KT9M.uir).
#pragma once

enum Cali_ctrl {
  CALI_ADC_TOGGLE = 2,     // ADC-read toggle
  CALI_ADC_TIMER = 3,      // ADC-read timer
  CALI_STATUS = 8,         // calibration status text
  CALI_WRITE_TIMER = 9,    // one-shot calibration write timer
  CALI_ADC_COUNT_1 = 62,   // ADC count displays 62..71: channel k AD j at 62 + 2(k-1) + j
  CALI_BTN_L_1 = 72,       // L button of channel k at 72 + 2(k-1), H button at 73 + 2(k-1)
  CALI_VALUE_T4_L = 82,    // reference values: type 4 low/high 82/83, type 1 84/85, type 5 86/87
  CALI_MSG_1 = 88,         // calibration message of channel k at 87 + k
  CALI_TR_AUTO_SWITCH = 93,
  CALI_TR_AMBIENT = 94,
  CALI_TR_AUTO_TOGGLE = 95,
  CALI_TR_AUTO_TIMER = 96,
  CALI_TR_OFFSET_INPUT = 97,
  CALI_TR_READ_TOGGLE = 98,
  CALI_TR_READ_TIMER = 99,
  CALI_TR_TEMP = 100,
  CALI_TR_OFFSET = 101,
  CALI_TR_RAW = 102,
  CALI_TR_STATUS = 103,    // Tr status text
};
