// Channel decimal points: register/shown conversions and the controls that depend on them.
#pragma once

// Scale factor of a decimal point: 10, 100, 1000 for 1, 2, 3; 1 for anything else.
float DP_scale(int dp);
// Display precision of a decimal point: itself for 0 to 3, else 0 (no scaling).
int DP_precision(int dp);
// Register integer (low 16 bits, two's complement) to the value shown at that decimal point.
float Reg_to_shown(int reg, int dp);
// Shown value to the register integer: the nearest integer to value times the scale.
int Shown_to_reg(float shown, int dp);

void change_all_CH_DP_Precision(const int dp[5]);
void change_one_CH_DP_Precision(int dp, int channel);
void Paras_single_W_change_Attribute(int address, int value);
