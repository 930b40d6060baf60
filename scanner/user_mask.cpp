// What each role sees of the scanner: only a designer may choose the automatic search.
#include "handles_scan.h"
#include "scan_panel.h"
#include "ui.h"

namespace {
constexpr int kScanTypeTab = 9;  // pages "MAN" and "Auto"
}

void User_Mask(int role) {
  if (role < 0 || role > 2) return;
  if (role < 2) SetCtrlAttribute(gvCommu, kScanTypeTab, ATTR_ACTIVE_TAB_PAGE, 0);
  SetCtrlAttribute(gvCommu, kScanTypeTab, ATTR_VISIBLE, role == 2);
}
