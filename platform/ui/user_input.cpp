// What a user's action does to the model before its events go out: typing, picking, clicking, keys.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "runtime.h"

namespace ui {
namespace detail {
namespace {

// The control a user acts on, or null when no user could act on it now.
Control* inputControl(int panel, int control)
{
  if (ModalOpen() || !reachable(panel, control)) return nullptr;
  Control* c = FindPanel(panel)->find(control);
  return c->indicator ? nullptr : c;
}

// Typed decimals round half away from zero; the nudge of a few units in the last place keeps a
// typed 1.005 from landing just under the half because 1.005 has no exact binary form.
double roundTo(double value, int digits)
{
  const double scale = std::pow(10.0, digits);
  const double scaled = value * scale;
  if (std::fabs(scaled) >= 4503599627370496.0) return value;  // 2^52: no fraction left to round
  return std::round(scaled * (1.0 + 4.0 * DBL_EPSILON)) / scale;
}

int commit(int panel, int control, bool changed)
{
  if (changed) DispatchControlEvent(panel, control, EVENT_VAL_CHANGED);
  return DispatchControlEvent(panel, control, EVENT_COMMIT);
}

}  // namespace

int userNumeric(int panel, int control, double typed)
{
  Control* c = inputControl(panel, control);
  if (c == nullptr || c->kind != CTRL_NUMERIC || std::isnan(typed)) return 0;
  double value = roundTo(typed, c->isInteger ? 0 : c->precision);
  if (c->minValue <= c->maxValue) value = std::clamp(value, c->minValue, c->maxValue);
  const bool changed = value != c->value;
  c->value = value;
  if (changed) notifyChanged(panel, control, Change::Value);
  return commit(panel, control, changed);
}

int userText(int panel, int control, const std::string& typed)
{
  Control* c = inputControl(panel, control);
  if (c == nullptr || c->kind != CTRL_STRING) return 0;
  std::string text(utf8Prefix(typed, static_cast<std::size_t>(c->maxEntryLength)));
  const bool changed = text != c->text;
  c->text = std::move(text);
  if (changed) notifyChanged(panel, control, Change::Value);
  return commit(panel, control, changed);
}

int userIndex(int panel, int control, int index)
{
  Control* c = inputControl(panel, control);
  if (c == nullptr || (c->kind != CTRL_RING && c->kind != CTRL_LIST_BOX)) return 0;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return 0;
  const bool changed = index != c->selected;
  c->selected = index;
  if (changed) notifyChanged(panel, control, Change::Value);
  // A click on the item already selected still commits: a list box acts on the click.
  return commit(panel, control, changed);
}

int userState(int panel, int control, int state)
{
  Control* c = inputControl(panel, control);
  if (c == nullptr || (c->kind != CTRL_TOGGLE && c->kind != CTRL_BINARY_SWITCH)) return 0;
  const int normalized = state != 0 ? 1 : 0;
  const bool changed = normalized != c->state;
  c->state = normalized;
  if (changed) notifyChanged(panel, control, Change::Value);
  return commit(panel, control, changed);
}

int userTab(int panel, int tabControl, int page)
{
  Control* c = inputControl(panel, tabControl);
  if (c == nullptr || c->kind != CTRL_TAB) return 0;
  if (page < 0 || page >= static_cast<int>(c->pages.size())) return 0;
  const TabPage& target = c->pages[static_cast<std::size_t>(page)];
  if (!target.visible || target.dimmed || page == c->activePage) return 0;
  const int old = c->activePage;
  c->activePage = page;
  notifyChanged(panel, tabControl, Change::Value);
  return DispatchControlEvent(panel, tabControl, EVENT_ACTIVE_TAB_CHANGE, old, page);
}

int userTableCell(int panel, int control, int row, int column, bool open)
{
  Control* c = inputControl(panel, control);
  if (c == nullptr || c->kind != CTRL_TABLE) return 0;
  if (row < 1 || row > c->rows || column < 1 || column > c->columns) return 0;
  const bool changed = row != c->activeRow || column != c->activeColumn;
  c->activeRow = row;
  c->activeColumn = column;
  if (changed) notifyChanged(panel, control, Change::Value);
  if (!open) return changed ? DispatchControlEvent(panel, control, EVENT_VAL_CHANGED) : 0;
  return commit(panel, control, changed);
}

}  // namespace detail

void UserSelectTableCell(int panel, int control, int row, int column)
{
  detail::userTableCell(panel, control, row, column, false);
}

void UserOpenTableCell(int panel, int control, int row, int column)
{
  detail::userTableCell(panel, control, row, column, true);
}

void UserSetNumeric(int panel, int control, double typed)
{
  detail::userNumeric(panel, control, typed);
}

void UserSetText(int panel, int control, const std::string& typed)
{
  detail::userText(panel, control, typed);
}

void UserSelectIndex(int panel, int control, int index)
{
  detail::userIndex(panel, control, index);
}

void UserSetState(int panel, int control, int state)
{
  detail::userState(panel, control, state);
}

void UserSelectTabPage(int panel, int tabControl, int page)
{
  detail::userTab(panel, tabControl, page);
}

int UserPress(int panel, int control)
{
  Control* c = detail::inputControl(panel, control);
  if (c == nullptr) return 0;
  switch (c->kind) {
    case CTRL_TOGGLE:
    case CTRL_BINARY_SWITCH: return detail::userState(panel, control, c->state != 0 ? 0 : 1);
    case CTRL_TIMER:
    case CTRL_DECORATION:
    case CTRL_STRIP_CHART:
    case CTRL_PROGRESS:
    case CTRL_TEXT_MSG:
    case CTRL_LED: return 0;
    default: return DispatchControlEvent(panel, control, EVENT_COMMIT);
  }
}

namespace {

// The control a function key presses: on the panel itself or on the page its tab controls show.
int shortcutTarget(int panel, int keyCode)
{
  const Panel* p = FindPanel(panel);
  if (p == nullptr || keyCode < KEY_F1 || keyCode > KEY_F1 + 11) return 0;
  for (const auto& c : p->controls) {
    if (c.shortcut.empty() || !detail::reachable(panel, c.id)) continue;
    if (c.shortcut == "F" + std::to_string(keyCode - KEY_F1 + 1)) return c.id;
  }
  return 0;
}

}  // namespace

int UserKey(int panel, int keyCode)
{
  if (ModalOpen() || FindPanel(panel) == nullptr) return 0;
  const int panelResult = DispatchPanelEvent(panel, EVENT_KEYPRESS, keyCode, 0);
  if (panelResult != 0) return panelResult;  // the panel took the key for itself
  // Search the panel, then the pages its reachable tab controls show, nearest first.
  std::vector<int> panels{panel};
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (int control = shortcutTarget(panels[i], keyCode); control != 0) return UserPress(panels[i], control);
    const Panel* p = FindPanel(panels[i]);
    if (p == nullptr) continue;  // the panel callback may have discarded it
    for (const auto& c : p->controls) {
      if (c.kind == CTRL_TAB && detail::reachable(panels[i], c.id) && !c.pages.empty()) {
        panels.push_back(c.pages[static_cast<std::size_t>(c.activePage)].panel);
      }
    }
  }
  return 0;
}

}  // namespace ui
