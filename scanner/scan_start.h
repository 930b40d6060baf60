// The scanner's start-up: main's order, the panel preparation and the language menu.
#pragma once

#define LANG_TYPE_FILE "Lang_type.txt"

// The number at the start of a one-number file ("Scan_type_Used.txt", "Lang_type.txt"), or
// `fallback` when the file is missing, is not a regular file or holds no number that fits an int.
int Read_number_file(const char* name, int fallback);

// Loads the panel, applies the role, prepares the panel, shows it and runs the event loop.
// Returns 0 when the loop ends, 1 when the panel cannot be loaded (the reason shown).
int Scan_main(void);

// Discovery, the last used port (or a USB-serial one), scan type, language and device ID.
void Commu_initial(void);

// Language menu items "English" and "Traditional chinese".
void lang_F(int menuBar, int menuItem, void* callbackData, int panel);
