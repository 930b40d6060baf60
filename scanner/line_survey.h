// Tools > "Instruments on this line...": the survey of the device IDs on the port set in the
// window (its baud rate and frame format as the page shows them), and the hand-over to the
// configurator of a KT9M found there.
#pragma once

void Scan_Survey_F(int menuBar, int menuItem, void* callbackData, int panel);
// The Tools menu's captions and the open survey window in language 0 or 1.
void Line_survey_captions(int lang);
