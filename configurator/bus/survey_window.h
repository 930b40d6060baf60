// Tools > "Instruments on this line...": the survey of the device IDs that answer on the line in
// use, and picking one of the KT9M instruments found to work with.
//
// The bus room (bus/): several instruments on one line. It may use commissioning, calibration,
// live, settings, link and base.
#pragma once

#include <string>

// The Tools menu item.
void Survey_F(int menuBar, int menuItem, void* callbackData, int panel);
// Switches the configurator to the KT9M at `id` on the line in use: its identification is read
// there first; only when it answers are gvID, the link settings file, the title and the link
// status moved to it and a read all staged. 1 done (*done says so in the language shown); 0 with
// the reason in *why, gvID and the file as they were.
int Survey_pick_id(int id, std::string* done, std::string* why);
