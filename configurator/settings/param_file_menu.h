// The File menu's parameter-file commands: save the pages to a file, load a file into the pages.
#pragma once

#include <string>

#include "param_file.h"

// Menu bar IDs of the File menu's items before "Exit".
enum Param_file_menu_ids { MENU_SAVE_SETTINGS = 50, MENU_LOAD_SETTINGS = 51, MENU_COMPARE = 52 };

void Save_settings_F(int menuBar, int menuItem, void* callbackData, int panel);
void Load_settings_F(int menuBar, int menuItem, void* callbackData, int panel);

// Puts the captions of the three items in the language (0 English, 1 Traditional Chinese).
void File_menu_Trans(int lang);

// Picks a parameter file and reads it; 1 with *file and *path filled, 0 when the user cancelled
// or the file was refused (the refusal, with its line and reason, already shown under title).
int Param_file_pick(const char* title, Param_file* file, std::string* path);

// The parameter file the File menu's save writes: the pages' values with where they came from
// and the time now. 0 with the reason the save shows (*why) when the pages hold nothing to save.
int Param_file_from_pages(Param_file* file, std::string* why);

// The name of the file last loaded into the pages ("" before any).
std::string Param_file_loaded_name(void);

// The file name without its folder.
std::string Param_file_base_name(const std::string& path);
