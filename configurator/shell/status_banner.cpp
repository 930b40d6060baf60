// The failure banner: what the status lines say went wrong, shown where the eye is.
#include "status_banner.h"

#include <cstring>
#include <string>

#include "globals.h"
#include "handles_kt9m.h"
#include "monitor.h"
#include "param_staging.h"
#include "ui.h"

namespace {

// Main panel controls, by ID: the banner and the two status lines it follows.
constexpr int kBanner = 48, kMonitorStatus = 22, kParasStatus = 25;
constexpr int kBannerBackground = 0xC00000;

// A status text that starts with one of these, in either language, tells of a failed write or
// of a link that does not answer; the texts after it (the reason, the setting) vary and do not
// matter here. The monitor line has one such text, its "Read Error".
constexpr int kParasFailures[] = {PARAS_TXT_WRITE_ERROR, PARAS_TXT_WRITE_ALL_ERROR, PARAS_TXT_READ_ALL_ERROR};

std::string Line_text(int line) {
  std::string text;
  if (GetCtrlVal(gvPanel, line, &text) < 0) return {};
  return text;
}

bool Starts_with(const std::string& text, const char* start) {
  return text.compare(0, std::strlen(start), start) == 0;
}

bool Tells_failure(int line, const std::string& text) {
  for (int lang : {0, 1}) {
    if (line == kMonitorStatus && Starts_with(text, Monitor_read_error_text(lang))) return true;
    if (line != kParasStatus) continue;
    for (int failure : kParasFailures)
      if (Starts_with(text, Paras_status_text_in(failure, lang))) return true;
  }
  return false;
}

void Heard(int /*panel*/, int /*control*/, void* /*data*/) { Status_banner_refresh(); }

}  // namespace

void Status_banner_watch(void) {
  WatchCtrlVal(gvPanel, kParasStatus, Heard, nullptr);
  WatchCtrlVal(gvPanel, kMonitorStatus, Heard, nullptr);
  SetCtrlAttribute(gvPanel, kBanner, ATTR_TEXT_BGCOLOR, kBannerBackground);
  SetCtrlAttribute(gvPanel, kBanner, ATTR_TEXT_COLOR, UI_WHITE);
  Status_banner_refresh();
}

void Status_banner_refresh(void) {
  std::string shown;
  for (int line : {kParasStatus, kMonitorStatus}) {
    const std::string text = Line_text(line);
    if (!Tells_failure(line, text)) continue;
    if (!shown.empty()) shown += "   |   ";
    shown += text;
  }
  // Set before it shows, so it never flashes an old failure.
  if (!shown.empty()) SetCtrlVal(gvPanel, kBanner, shown.c_str());
  SetCtrlAttribute(gvPanel, kBanner, ATTR_VISIBLE, shown.empty() ? 0 : 1);
}
