// The failure banner at the window's bottom edge, above the status lines.
#pragma once

// Follows the monitor and parameter status lines of the main panel: whenever a write failure or
// a lost link reaches one of them, whichever module wrote it, the banner shows that text in white
// on red; when both report something else again it goes. Called once the main panel is loaded.
void Status_banner_watch(void);

// Brings the banner in line with the status lines as they stand now.
void Status_banner_refresh(void);
