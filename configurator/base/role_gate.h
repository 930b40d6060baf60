// What each role may do, checked by the callbacks themselves: hiding a page, a control or a menu
// keeps it out of sight, but a callback can still be reached another way (a panel file, a
// stray event), and those behind a role must not act for a lower one.
#pragma once

enum Role_need {
  NEED_NONE = -1,
  NEED_INITIALIZE = 0,   // the initialize command
  NEED_SPECIAL_SETTING,  // the settings of the "Special Setting" page
  NEED_INTERNAL_LINK,    // the instrument's internal link settings on that page
  NEED_CALIBRATION,      // the calibration page: ADC reading, calibration points, Tr offset
  NEED_ADC_RECORD,       // the "ADC" menu: ADC count records and their folder
  NEED_COUNT
};

// The lowest role (0 user, 1 agent, 2 designer) that may do it.
int Role_needed(int need);
// What the setting of a parameter control (logical index) needs; NEED_NONE for everyday ones.
int Role_need_of_control(int index);
// 1 when gvUser may do it. Otherwise nothing is done: the parameter status text says which role
// it needs and where that role comes from, a timer that ticked is switched off, and 0 is returned.
// panel and control are the caller's (0 for a menu item), event its event.
int Role_permits(int need, int panel, int control, int event);
