// The Tools menu: records as CSV, the traffic window, the trend and the instruments on the line, in both languages.
#pragma once

// Menu bar IDs, after the documented menus.
enum Tools_menu_ids { MENU_TOOLS = 60, MENU_EXPORT_CSV = 61, MENU_TRAFFIC = 62, MENU_TREND = 63, MENU_SURVEY = 64 };

void Export_CSV_F(int menuBar, int menuItem, void* callbackData, int panel);

// Puts the captions (called wherever the documented captions change language) of the Tools menu in the language (0 English, 1 Traditional Chinese).
void Tools_menu_Trans(int lang);
