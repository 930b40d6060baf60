// Recording kept across a hand-over to the scanner: the configurator the scanner starts again
// goes on recording where this one stopped.
#pragma once

// In the working folder; present only between a hand-over and the next start.
#define RECORDING_RESUME_FILE "KT9M_Recording.txt"

// Before the port goes to the scanner: notes which recordings and whether the monitor were on
// (nothing is noted, and an old note goes, when no recording is on).
void Recording_keep_for_restart(void);
// The hand-over did not happen (the scanner could not be started): the note goes.
void Recording_forget(void);
// At start, after the start state is set: takes the note, if any, switches those recordings on
// again with their check marks, and turns the monitor toggle on so the monitor runs once the
// start's read of all settings is done. The note is used once.
void Recording_resume(void);
