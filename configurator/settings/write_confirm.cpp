// Write all asks first: the port, the device ID and the settings the write would change.
#include "write_confirm.h"

#include <cstdio>

#include "globals.h"
#include "lang_text.h"
#include "modbus_reason.h"
#include "param_diff.h"
#include "ui.h"

namespace {

// A longer list would not fit a screen; the count says how many more there are.
constexpr int kListed = 24;

// The question text, all in one language chosen by gvLang; kAsk takes the entry count, the device
// ID and the port's line text, in that order.
constexpr Lang_text kTitle{{"Write all", "寫入參數"}};
constexpr Lang_text kAsk{{"Write all %d settings to device ID %d on %s?", "將全部 %d 個設定寫入位址 %d 的儀器（%s）？"}};
constexpr Lang_text kFromInstrument{{"Settings that differ from what the instrument holds (%d):",
                                     "與儀器目前的值不同的設定（%d 個）："}};
constexpr Lang_text kFromFile{{"Settings that differ from the loaded file (%d):", "與載入的檔案不同的設定（%d 個）："}};
constexpr Lang_text kSameAsInstrument{{"No setting differs from what the instrument holds.", "沒有設定與儀器目前的值不同。"}};
constexpr Lang_text kSameAsFile{{"No setting differs from the loaded file.", "沒有設定與載入的檔案不同。"}};
constexpr Lang_text kUnknown{{"What the instrument holds now is not known (no complete read since it changed).",
                              "目前不知道儀器的值（變更後尚未完整讀取）。"}};
constexpr Lang_text kMore{{"... and %d more", "……另有 %d 個"}};
constexpr Lang_text kMoves{{"The device ID, baud rate or frame changes: those three are written last, and afterwards the "
                             "instrument answers at %s.",
                             "裝置位址、鮑率或資料格式將變更：這三項最後寫入，之後儀器以 %s 回應。"}};
constexpr Lang_text kKeys{{"Enter: write all    Escape: cancel", "Enter：寫入    Escape：取消"}};

}  // namespace

// Built top to bottom: the ask line, then a link-change line when the pages' device ID, baud rate
// or frame differ from the link in use, then the page values compared against the known baseline,
// then the keys. Write_all_new_link and Write_all_collect each read the pages on their own.
std::string Write_all_question(void) {
  char line[256];
  Mobus_line_text(gvCOM, line, sizeof line);
  char text[512];
  std::snprintf(text, sizeof text, kAsk.in(gvLang), WRITE_ALL_ENTRIES, gvID, line);
  std::string q = text;
  const Write_all_link next = Write_all_new_link();
  if (next.changes) {
    char link[160];
    Write_all_link_text(next.id, next.baud, next.frame, link, sizeof link);
    std::snprintf(text, sizeof text, kMoves.in(gvLang), link);
    q += std::string("\n") + text;
  }
  q += "\n\n";

  int pages[WRITE_ALL_ENTRIES];
  int known[WRITE_ALL_ENTRIES];
  Write_all_collect(pages);
  // The baseline kind decides the wording: a file baseline uses the file texts, any other kind the
  // instrument texts.
  const int kind = Paras_baseline_get(known);
  // Nothing to compare against, so no list is shown at all.
  if (kind == BASELINE_NONE) {
    q += kUnknown.in(gvLang);
  } else {
    const std::vector<Para_difference> diffs = Para_differences(known, pages);
    const bool file = kind == BASELINE_FILE;
    if (diffs.empty()) {
      q += (file ? kSameAsFile : kSameAsInstrument).in(gvLang);
    } else {
      // The header counts every difference, not only the listed ones.
      std::snprintf(text, sizeof text, (file ? kFromFile : kFromInstrument).in(gvLang), static_cast<int>(diffs.size()));
      q += text;
      int shown = 0;
      for (const Para_difference& d : diffs) {
        // The post-increment stops after kListed lines: with 30 differences, 24 are listed, the
        // 25th breaks out, and the line below adds "... and 6 more".
        if (shown++ == kListed) break;
        std::snprintf(text, sizeof text, "\n  %s (0x%04X): %s \xE2\x86\x92 %s", d.name.c_str(), d.address, d.before.c_str(),
                      d.after.c_str());
        q += text;
      }
      if (static_cast<int>(diffs.size()) > kListed) {
        std::snprintf(text, sizeof text, kMore.in(gvLang), static_cast<int>(diffs.size()) - kListed);
        q += std::string("\n  ") + text;
      }
    }
  }
  q += "\n\n";
  q += kKeys.in(gvLang);
  return q;
}

// The question is rebuilt on each call, so it shows the pages and the baseline as they are at that
// moment.
int Write_all_confirmed(void) { return ConfirmPopupYesDefault(kTitle.in(gvLang), Write_all_question().c_str()); }
