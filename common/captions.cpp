// Caption lookups and their placement on controls, the same in both programs.
#include "captions.h"

#include <cstring>

#include "ctrl_access.h"
#include "ui.h"

// Linear search: the first row with the index wins. strcpy needs text to hold the longest caption,
// which Captions_fit can check at compile time.
void Caption_copy(const Caption* table, size_t count, int index, int lang, char* text)
{
  for (size_t i = 0; i < count; i++) {
    if (table[i].index == index) {
      if (lang == 0) std::strcpy(text, table[i].en);
      if (lang == 1) std::strcpy(text, table[i].zh);
      return;
    }
  }
  MessagePopup("language_database() ", "unknown");
}

// A CAPTION_OWN step is left to the program's own relabelling code.
void Caption_apply(int index, Caption_use use, const char* text)
{
  switch (use) {
    case CAPTION_TEXT_VALUE:
      Set_String(index, text);
      break;
    case CAPTION_LABEL:
      Set_Ctrl_Attribute_TEXT(index, ATTR_LABEL_TEXT, text);
      break;
    case CAPTION_MENU_NAME:
      Set_Menubar_Attribute_TEXT(index, ATTR_MENU_NAME, text);
      break;
    case CAPTION_ITEM_NAME:
      Set_Menubar_Attribute_TEXT(index, ATTR_ITEM_NAME, text);
      break;
    case CAPTION_OWN:
      break;
  }
}
