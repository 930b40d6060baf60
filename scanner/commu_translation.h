// The scanner's two-language captions: table lookups and the relabelling of its panel and menu.
#pragma once

// Every text of the table fits a buffer of this size with its terminator.
constexpr int kCommuTextSize = 64;

// Puts the captions of language 0 (English) or 1 (Traditional Chinese) on the scanner panel and
// its menu bar. Any other language changes nothing.
void language_Commu_Trans(int lang);

// Copies the caption of a scanner logical index in the language into text. An index without a
// caption raises "language_database() " / "unknown"; an unknown language copies nothing.
void language_Commu_database(int index, int lang, char* text);
