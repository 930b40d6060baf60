// Two-language caption tables shared by both programs' relabelling.
#pragma once

#include <cstddef>

struct Caption {
  int index;       // logical control index
  const char* en;  // language 0
  const char* zh;  // language 1, Traditional Chinese (UTF-8)
};

// Copies the caption of the index in language 0 or 1 into text. An index without a row raises
// "language_database() " / "unknown" and leaves text alone; another language copies nothing.
void Caption_copy(const Caption* table, size_t count, int index, int lang, char* text);

// How a relabelling step puts a caption on its control, through the accessors. A program's own
// kinds of step (tab pages, toggle captions) take values from CAPTION_OWN on.
enum Caption_use { CAPTION_TEXT_VALUE, CAPTION_LABEL, CAPTION_MENU_NAME, CAPTION_ITEM_NAME, CAPTION_OWN };
void Caption_apply(int index, Caption_use use, const char* text);

// One relabelling step: the indices first to last, each filled from the table and applied as
// `use` says (a Caption_use, or one of the program's own kinds).
struct Caption_step {
  int first;
  int last;
  int use;
};

// Whether every text of the table fits a buffer of `size` bytes with its terminator.
constexpr bool Captions_fit(const Caption* table, size_t count, size_t size) {
  for (size_t i = 0; i < count; i++) {
    size_t en = 0, zh = 0;
    while (table[i].en[en] != '\0') en++;
    while (table[i].zh[zh] != '\0') zh++;
    if (en >= size || zh >= size) return false;
  }
  return true;
}
