// Captions this program adds beside the documented caption table: both languages, same moment.
#pragma once

// Puts the captions, ring items and tooltips that the documented table does not cover into
// language gvLang: the Help menu, the alarm outputs, the page rings' items, the calibration page.
void Own_captions_relabel(void);
