// Panel and menu-bar handles of the scanner: set once by main, read by the control registry.
#pragma once

extern int gvCommu;  // scanner panel
extern int gvMenu;   // its menu bar
