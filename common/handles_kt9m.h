// Panel and menu-bar handles of the configurator: set once by main, read by the control registry.
#pragma once

extern int gvPanel;  // main panel
extern int gvMenu;   // its menu bar
extern int gvPage1;  // tab page 0 "Channels & Alarm & COM"
extern int gvPage2;  // tab page 1 "Input Setting"
extern int gvPage3;  // tab page 2 "Special Setting"
extern int gvCali;   // tab page 3 "Calibration"
