// A text of the configurator's own windows in English and Traditional Chinese.
#pragma once

struct Lang_text {
  const char* text[2];
  // Any language but Chinese (1) reads English.
  const char* in(int lang) const { return text[lang == 1 ? 1 : 0]; }
};
