// The reason behind the last failed read or write, shown after its documented status text.
#include "fail_reason.h"

#include <cstdio>

#include "globals.h"
#include "modbus.h"
#include "modbus_reason.h"

namespace {

constexpr int kReasonSize = 800;

// Both languages are kept: the user may switch before reading it, and the link may have moved on.
char gvReason[2][kReasonSize];

}  // namespace

void Fail_reason_from_link(void) {
  const MB_Outcome outcome = Mobus_last_outcome();
  for (int lang = 0; lang < 2; lang++) Mobus_reason(outcome, lang, gvReason[lang], kReasonSize);
}

void Fail_reason_set(const char* english, const char* chinese) {
  std::snprintf(gvReason[0], kReasonSize, "%s", english);
  std::snprintf(gvReason[1], kReasonSize, "%s", chinese);
}

const char* Fail_reason_text(void) { return gvReason[gvLang == 1 ? 1 : 0]; }

const char* Fail_reason_in(int lang) { return gvReason[lang == 1 ? 1 : 0]; }

void Text_with_reason(const char* text, const char* reason, char* out, int size) {
  if (reason == nullptr || reason[0] == '\0') {
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), gvLang == 1 ? "%s：%s" : "%s: %s", text, reason);
}
