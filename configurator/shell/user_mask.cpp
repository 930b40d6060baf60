// What each role sees of the configurator: pages, page 2's two groups and the ADC menu.
#include <cstddef>

#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "main_panel.h"
#include "startup.h"
#include "ui.h"

namespace {

constexpr int kSpecialPage = 2, kCaliPage = 3;
constexpr int kAdcMenu = 7;
constexpr int kGroupFrame1 = 2, kGroupFrame2 = 5;  // page-2 frames around the two groups

// Logical indices of page 2's groups: heading, then the settings inside.
constexpr int kInsideGroup[] = {138, 95, 91, 92};
constexpr int kI2cGroup[] = {139, 96, 97, 98, 99};

void Show_group(const int* indices, size_t n, int frame, int visible) {
  for (size_t i = 0; i < n; i++) Set_Ctrl_Attribute(indices[i], ATTR_VISIBLE, visible);
  SetCtrlAttribute(gvPage3, frame, ATTR_VISIBLE, visible);
}

}  // namespace

void User_Mask(int role) {
  if (role < 0 || role > 2) return;
  SetTabPageAttribute(gvPanel, kMainTabCtrl, kSpecialPage, ATTR_VISIBLE, role >= 1);
  SetTabPageAttribute(gvPanel, kMainTabCtrl, kCaliPage, ATTR_VISIBLE, role >= 2);
  Show_group(kInsideGroup, std::size(kInsideGroup), kGroupFrame1, role >= 1);
  Show_group(kI2cGroup, std::size(kI2cGroup), kGroupFrame2, role >= 2);
  if (role == 0) DiscardMenu(gvMenu, kAdcMenu);
}
