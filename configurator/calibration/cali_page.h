// What both sections of the calibration page share: its status texts, toggles and polling timers.
#pragma once

// Sets a text control of the calibration page and its colour.
void Show_Cali_text(int control, const char* text, int colour);
int Cali_timer_enabled(int timer);
int Cali_toggle_on(int toggle);
// Stops one polling activity of the page if it runs or is switched on: the timer disabled, the
// toggle off (without its callback) and the status text to "---" in black.
void Stop_Cali_polling(int timer, int toggle, int status);
