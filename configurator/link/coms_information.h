// The configurator's serial link: reading the link settings file, opening and reopening the port.
#pragma once

#define COMS_DAT_FILE "KT9M_COMs.dat"
#define COMS_STATE_FILE "KT9M_COMs_state.txt"

// Reads "KT9M_COMs.dat" into gvCOM, gvID, gvHW, gvFW and opens the port with a 0.5 s time-out.
// Returns 1, -1 when the file cannot be opened, -2 when the port cannot be opened (also for a
// file whose first six fields are not all numbers or name no baud rate or frame format of the
// system). Rewrites "KT9M_COMs_state.txt" with the outcome.
int Get_COMs_information(void);
// Why the last Get_COMs_information failed, as the state file's text followed by the serial
// layer's reason: "-2: Can`t open Product COM5: held by another process (minicom, pid 812)".
const char* Get_COMs_failure_text(void);
// Why the last Get_COMs_information or change_COM_Setting failed (the file's problem or the
// port's).
const char* Get_COMs_error(void);

// Closes and reopens gvCOM with baud index 0..4 and frame-format index 0..3 and a 0.5 s
// time-out. Returns 1, or the negative status of the open (the port then stays closed).
int change_COM_Setting(int baudIndex, int frameIndex);
