// The reason behind the last failed read or write, shown after its documented status text.
#pragma once

// Takes the reason from the last transaction on the link (no reply, CRC error, exception, port
// gone, ...), in both languages at once.
void Fail_reason_from_link(void);
// A reason of the caller's own, in both languages.
void Fail_reason_set(const char* english, const char* chinese);
// The reason in the language of gvLang; empty when none was recorded.
const char* Fail_reason_text(void);
// The same in a given language (0 English, 1 Traditional Chinese).
const char* Fail_reason_in(int lang);
// "documented text" followed by the reason, "Read all Error: no reply from device 1 ...", in the
// language of gvLang (a full-width colon in Chinese). The text alone when there is no reason.
void Text_with_reason(const char* text, const char* reason, char* out, int size);
