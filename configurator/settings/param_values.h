// How a page control's shown value becomes a register integer, and which integers a register holds.
#pragma once

enum Para_value_kind {
  PARA_VALUE = 0,     // the control's integer value (a unit ring gives its item value)
  PARA_POSITION = 1,  // the ring's selected position
  PARA_WHOLE = 2,     // the shown number's integer part, fraction dropped toward zero
  PARA_SCALED = 3,    // the shown number times the scale of a decimal point, nearest integer
};

// The register integer of the control at a logical index. dp is the decimal point of a scaled
// value and is ignored otherwise. A shown number too large for an int (or not a number at all)
// gives INT_MIN or INT_MAX, which no register holds.
int Para_control_value(int index, int kind, int dp);

// 1 when the register holds the value as it is: -32768..32767 for a signed register, 0..65535
// for an unsigned one, and either for a register this table does not know. 0 otherwise: such a
// value must never go out cut to its low 16 bits.
int Para_register_holds(int address, int value);
// The integers the register holds: -32768..32767 or 0..65535; -32768..65535 for one not known.
void Para_register_range(int address, int* low, int* high);
// A value its register cannot hold, which was not sent: the failure's reason names the register
// and its range.
void Fail_reason_out_of_range(int address, int value);
