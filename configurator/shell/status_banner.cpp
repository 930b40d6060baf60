// The failure banner: what the status lines say went wrong, shown where the eye is.
#include "status_banner.h"

#include <cstring>
#include <string>

#include "globals.h"
#include "handles_kt9m.h"
#include "ui.h"

namespace {

// Main panel controls, by ID: the banner and the two status lines it follows.
constexpr int kBanner = 48, kMonitorStatus = 22, kParasStatus = 25;
constexpr int kBannerBackground = 0xC00000;

// A status text that starts with one of these tells of a failed write or of a link that does not
// answer; the texts after it (the reason, the setting) vary and do not matter here.
struct Failure_start {
  int line;
  const char* text;
};
constexpr Failure_start kFailures[] = {
    {kParasStatus, "Write Error"},    {kParasStatus, "寫入錯誤"},
    {kParasStatus, "Write all Error"}, {kParasStatus, "寫入全部錯誤"},
    {kParasStatus, "Read all Error"}, {kParasStatus, "讀取全部錯誤"},
    {kMonitorStatus, "Read Error"},   {kMonitorStatus, "讀取錯誤"},
};

std::string Line_text(int line) {
  std::string text;
  if (GetCtrlVal(gvPanel, line, &text) < 0) return {};
  return text;
}

bool Tells_failure(int line, const std::string& text) {
  for (const Failure_start& f : kFailures) {
    if (f.line == line && text.compare(0, std::strlen(f.text), f.text) == 0) return true;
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
