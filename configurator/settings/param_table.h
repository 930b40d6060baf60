// The setting controls of the three parameter pages and the RSP inputs, one row per register.
#pragma once

#include <string>

struct Para_setting {
  int index;    // logical index of the control
  int address;  // the register a commit writes
  int kind;     // Para_value_kind
};

// Rows in page order (page 0, page 1, the RSP inputs, page 2); i from 0 to the count less one.
int Para_settings_count(void);
Para_setting Para_setting_at(int i);

// A setting as the user reads it, "A1S2 = 60.0 °C": the caption of the page control that writes
// the register (its register name when it has none), then the value the control at `index`
// shows, with its channel's unit for a scaled value and a ring's item text.
std::string Para_setting_text(int address, int index, int kind);

// A single write the instrument did not take: the control shows again what the instrument holds
// when that is known (its last complete read, later writes included); otherwise its frame turns
// red until a write or read of it succeeds. Writes into *shown the value shown again ("" when
// none).
void Para_write_refused(int index, int address, std::string* shown);
// A single write that succeeded: a red mark of an earlier refusal goes.
void Para_write_taken(int index);
// A complete read all or a loaded file: every such red mark goes.
void Para_refusal_marks_clear(void);
