// Read all and write all take seconds: their start dims what starts instrument operations, their end drops stale input.
#include "long_operation.h"

#include "ctrl_access.h"
#include "handles_kt9m.h"
#include "ui.h"

namespace {

// Logical indices of the main panel's controls that start an instrument operation: read all,
// write all, the monitor toggle. Every setting, RSP input, the initialize button and the
// calibration page sit on the tab control's pages, which go with it.
constexpr int kOperationCtrls[] = {23, 24, 19};
constexpr int kCount = sizeof kOperationCtrls / sizeof kOperationCtrls[0];

// What each control was before, so a toggle dimmed on the calibration page stays dimmed.
int gvWas_Dimmed[kCount + 1];
int gvLong_Depth = 0;
int gvPages_Ctrl = 0;  // the tab control, 0 before the shell names it

}  // namespace

void Long_operation_pages(int control) { gvPages_Ctrl = control; }

void Long_operation_begin(void) {
  if (gvLong_Depth++ > 0) return;
  for (int i = 0; i < kCount; i++) {
    gvWas_Dimmed[i] = Get_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED);
    Set_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED, 1);
  }
  if (gvPages_Ctrl > 0) {
    GetCtrlAttribute(gvPanel, gvPages_Ctrl, ATTR_DIMMED, &gvWas_Dimmed[kCount]);
    SetCtrlAttribute(gvPanel, gvPages_Ctrl, ATTR_DIMMED, 1);
  }
  // A click on "Read all" during a write all would otherwise run after it and hide its result.
  SetWaitCursor(1);
}

void Long_operation_end(void) {
  if (gvLong_Depth == 0 || --gvLong_Depth > 0) return;
  for (int i = 0; i < kCount; i++) Set_Ctrl_Attribute(kOperationCtrls[i], ATTR_DIMMED, gvWas_Dimmed[i]);
  if (gvPages_Ctrl > 0) SetCtrlAttribute(gvPanel, gvPages_Ctrl, ATTR_DIMMED, gvWas_Dimmed[kCount]);
  SetWaitCursor(0);
}
