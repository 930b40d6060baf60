// The configurator's two-language captions: table lookups and the relabelling of panel and menus.
#pragma once

// Every text of the tables fits a buffer of this size with its terminator.
constexpr int kLangTextSize = 64;

// Puts the captions of language 0 (English) or 1 (Traditional Chinese) on the main panel, its
// pages and menu bar. Any other language changes nothing.
void language_Trans(int lang);

// Copies the caption of a logical index in the language into text. An index without a caption
// raises "language_database() " / "unknown"; an unknown language copies nothing.
void language_database(int index, int lang, char* text);

// Copies the name of a page of the main tab control (ID 5, pages 0 to 3); anything else copies
// nothing.
void Main_TAB_database(int tabCtrl, int page, int lang, char* text);
