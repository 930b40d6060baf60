// For the views: the stop signals (SIGTERM, SIGINT, SIGHUP) delivered into the loop.
#pragma once

namespace ui {
// Catches the stop signals (once) and returns a descriptor that becomes readable when one came,
// -1 when they cannot be caught. The view watches it in its loop and then calls TakeStopSignal,
// which ends the loop with 128 + the signal and returns the signal (0 when none came).
int CatchStopSignals();
int TakeStopSignal();
// For a fresh start of the run-time in the same process (tests): the signals get their default
// actions back and no stop is remembered.
void ForgetStopSignals();
}  // namespace ui
