// Identifying the instrument through register 0x1F00.
#pragma once

#define MCODE_INFO_FILE "R_PV_KT9M_Mcode_info.txt"
#define KT9M_HW_CODE 0x61

// 1: a KT9M answered (gvHW, gvFW, FW menu text, BAUD ring, N.Hi/N.Lo option, info file updated);
// 0: the read failed, nothing changed; -1: another instrument answered (gvHW and the file say so).
int Read_KT9M_HW_FW(void);
// 1 when the last identification was answered; 0 before any and after a failed one, when gvHW and
// gvFW still hold what the link settings file said.
int Identification_answered(void);
