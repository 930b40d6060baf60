// The Help menu that follows the documented menus: About, with version, instrument and folders.
#pragma once

#include <string>

// Menu bar IDs of the Help menu, above every documented ID of the main panel's menu bar.
enum Help_menu_ids { MENU_HELP = 40, MENU_ABOUT = 41 };

// The text About shows in the current language.
std::string About_text(void);
void About_F(int menuBar, int menuItem, void* callbackData, int panel);
