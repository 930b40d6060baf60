// A text of our own in English and Traditional Chinese, and the one the current language shows.
#pragma once

#include "globals.h"

struct Words {
  const char* en;
  const char* zh;  // UTF-8
};

inline const char* Say(const Words& words) { return gvLang == 1 ? words.zh : words.en; }
