// Write all asks first: the port, the device ID and the settings the write would change.
#pragma once

#include <string>

// The question as shown: names the link and lists the settings whose page value differs from
// what the instrument is known to hold (or from the loaded file when nothing is known of it).
std::string Write_all_question(void);

// Asks; 1 when the user confirms (Enter), 0 for Escape or the close box.
int Write_all_confirmed(void);
