// The setting controls of the three parameter pages and the RSP inputs, one row per register.
#pragma once

struct Para_setting {
  int index;    // logical index of the control
  int address;  // the register a commit writes
  int kind;     // Para_value_kind
};

// Rows in page order (page 0, page 1, the RSP inputs, page 2); i from 0 to the count less one.
int Para_settings_count(void);
Para_setting Para_setting_at(int i);
