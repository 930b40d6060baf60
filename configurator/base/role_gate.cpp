// The role table: which role each guarded action needs, and what the user is told without it.
#include "role_gate.h"

#include <cstdio>

#include "ctrl_access.h"
#include "globals.h"
#include "ui.h"

namespace {

struct Role_row {
  int need;
  int role;
  const char* what[2];  // English, Traditional Chinese
};

constexpr Role_row kRoles[] = {
    {NEED_INITIALIZE, 1, {"Initialize", "初始參數"}},
    {NEED_SPECIAL_SETTING, 1, {"Special Setting", "特殊設定"}},
    {NEED_INTERNAL_LINK, 2, {"The internal link setting", "內部通訊設定"}},
    {NEED_CALIBRATION, 2, {"Calibration", "校正"}},
    {NEED_ADC_RECORD, 1, {"ADC count recording", "ADC 計數記錄"}},
};

// Parameter controls (logical indices) that need more than the user role.
struct Control_row {
  int first;
  int last;
  int need;
};

constexpr Control_row kControls[] = {
    {91, 94, NEED_SPECIAL_SETTING},
    {95, 95, NEED_INITIALIZE},
    {96, 99, NEED_INTERNAL_LINK},
};

struct Role_name {
  const char* name[2];
  const char* keyFile;
};
constexpr Role_name kRoleNames[] = {
    {{"user", "使用者"}, "User.lic"},
    {{"agent", "代理商"}, "agents.lic"},
    {{"designer", "設計者"}, "designer.lic"},
};

constexpr int kParasStatus = 26;  // logical index of the parameter status text

const Role_row* Row_of(int need) {
  for (const Role_row& row : kRoles)
    if (row.need == need) return &row;
  return nullptr;
}

int Role_of_user(void) { return gvUser >= 0 && gvUser <= 2 ? gvUser : 0; }

}  // namespace

int Role_needed(int need) {
  const Role_row* row = Row_of(need);
  return row == nullptr ? 0 : row->role;
}

int Role_need_of_control(int index) {
  for (const Control_row& row : kControls)
    if (index >= row.first && index <= row.last) return row.need;
  return NEED_NONE;
}

int Role_permits(int need, int panel, int control, int event) {
  const Role_row* row = Row_of(need);
  if (row == nullptr || Role_of_user() >= row->role) return 1;
  // A timer that got going keeps quiet from now on instead of refusing every second.
  if (event == EVENT_TIMER_TICK && panel > 0) SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
  const int zh = gvLang == 1;
  const Role_name& needed = kRoleNames[row->role];
  // A role beyond the one needed grants it too; the highest key file is named as the remedy's end.
  char text[400];
  if (zh)
    std::snprintf(text, sizeof text, "%s需要%s權限，目前為%s：工作資料夾中有效的 %s%s 可授予", row->what[1], needed.name[1],
                  kRoleNames[Role_of_user()].name[1], needed.keyFile, row->role < 2 ? " 或 designer.lic" : "");
  else
    std::snprintf(text, sizeof text, "%s needs the %s role, not %s: a valid %s%s in the working folder grants it",
                  row->what[0], needed.name[0], kRoleNames[Role_of_user()].name[0], needed.keyFile,
                  row->role < 2 ? " or designer.lic" : "");
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, UI_RED);
  Set_String(kParasStatus, text);
  return 0;
}
