// Rings and list boxes: items with a label and a value, inserted, deleted and selected by position.
#include "runtime.h"

using ui::Change;
using ui::Control;
using ui::detail::CtrlRef;
using ui::detail::describe;
using ui::detail::fail;
using ui::detail::notifyChanged;

namespace {

CtrlRef findList(const char* call, int panel, int control)
{
  return ui::detail::findControlOfKind(call, panel, control, {CTRL_RING, CTRL_LIST_BOX}, UIE_BAD_CONTROL,
                                       "is not a ring or list box");
}

int size(const Control& c)
{
  return static_cast<int>(c.items.size());
}

// Builds the shared out-of-range message with the item count and returns fail's result, so callers
// can return it directly.
int badIndex(const char* call, const CtrlRef& r, int index)
{
  return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, *r.control) + " has no item at position " +
                                 std::to_string(index) + " (it holds " + std::to_string(size(*r.control)) + ")");
}

}  // namespace

int SetCtrlIndex(int panel, int control, int index)
{
  CtrlRef r = findList("SetCtrlIndex", panel, control);
  if (r.status != UIE_OK) return r.status;
  if (index < 0 || index >= size(*r.control)) return badIndex("SetCtrlIndex", r, index);
  // Setting the index already selected changes nothing and sends no Value notice.
  if (r.control->selected != index) {
    r.control->selected = index;
    notifyChanged(panel, control, Change::Value);
  }
  return UIE_OK;
}

int GetCtrlIndex(int panel, int control, int* index)
{
  CtrlRef r = findList("GetCtrlIndex", panel, control);
  if (r.status != UIE_OK) return r.status;
  // After this check an empty list reports index -1, whatever selected holds.
  if (index == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlIndex: no place for the index");
  *index = r.control->items.empty() ? -1 : r.control->selected;
  return UIE_OK;
}

int InsertListItem(int panel, int control, int index, const char* label, int value)
{
  CtrlRef r = findList("InsertListItem", panel, control);
  if (r.status != UIE_OK) return r.status;
  Control& c = *r.control;
  // -1 appends: on a list of 3 items it becomes position 3, and naming position size(c) itself is
  // also an append.
  if (index == -1) index = size(c);
  if (index < 0 || index > size(c)) {
    return fail(UIE_BAD_VALUE, "InsertListItem: " + describe(*r.panel, c) + " cannot take an item at position " +
                                   std::to_string(index) + " (it holds " + std::to_string(size(c)) + ")");
  }
  // A null label is stored as empty text.
  c.items.insert(c.items.begin() + index, ui::ListItem{label != nullptr ? label : "", value});
  // The item that was selected stays selected; the first item of an empty list becomes the selection.
  if (c.selected < 0) {
    c.selected = 0;
  } else if (index <= c.selected) {
    // An insert at or before the selection shifts it: with item 2 selected, inserting at 1 selects
    // 3 so the same item stays selected, while inserting at 3 leaves 2.
    ++c.selected;
  }
  notifyChanged(panel, control, Change::Items);
  return UIE_OK;
}

int DeleteListItem(int panel, int control, int index, int count)
{
  CtrlRef r = findList("DeleteListItem", panel, control);
  if (r.status != UIE_OK) return r.status;
  Control& c = *r.control;
  if (index < 0 || index >= size(c)) return badIndex("DeleteListItem", r, index);
  if (count < -1) return fail(UIE_BAD_VALUE, "DeleteListItem: count " + std::to_string(count) + " (use -1 for all to the end)");
  // count -1, or a count running past the end, deletes to the end; count 0 deletes nothing but
  // still sends the Items notice.
  const int end = (count == -1 || count > size(c) - index) ? size(c) : index + count;
  c.items.erase(c.items.begin() + index, c.items.begin() + end);
  const int removed = end - index;
  if (c.items.empty()) {
    c.selected = -1;
  } else if (c.selected >= end) {
    // A selection after the deleted range moves back by the number removed: 5 items, item 4
    // selected, deleting 2 from index 1 leaves item 2 selected.
    c.selected -= removed;
  } else if (c.selected >= index) {
    // The selected item went: its successor takes its place, or the new last item.
    c.selected = index < size(c) ? index : size(c) - 1;
  }
  notifyChanged(panel, control, Change::Items);
  return UIE_OK;
}

int ClearListCtrl(int panel, int control)
{
  CtrlRef r = findList("ClearListCtrl", panel, control);
  if (r.status != UIE_OK) return r.status;
  // Clearing leaves no selection (-1), the same state DeleteListItem leaves when it removes the
  // last item.
  r.control->items.clear();
  r.control->selected = -1;
  notifyChanged(panel, control, Change::Items);
  return UIE_OK;
}

int GetNumListItems(int panel, int control, int* count)
{
  CtrlRef r = findList("GetNumListItems", panel, control);
  if (r.status != UIE_OK) return r.status;
  if (count == nullptr) return fail(UIE_BAD_VALUE, "GetNumListItems: no place for the count");
  *count = size(*r.control);
  return UIE_OK;
}

int GetLabelFromIndex(int panel, int control, int index, char* label)
{
  CtrlRef r = findList("GetLabelFromIndex", panel, control);
  if (r.status != UIE_OK) return r.status;
  if (index < 0 || index >= size(*r.control)) return badIndex("GetLabelFromIndex", r, index);
  if (label == nullptr) return fail(UIE_BAD_VALUE, "GetLabelFromIndex: no buffer for the label");
  // The label is copied by copyText bounded by kAttributeTextMax, so the caller's buffer is sized
  // against that constant.
  ui::detail::copyText(label, r.control->items[static_cast<std::size_t>(index)].label, ui::detail::kAttributeTextMax);
  return UIE_OK;
}

int GetValueFromIndex(int panel, int control, int index, int* value)
{
  CtrlRef r = findList("GetValueFromIndex", panel, control);
  if (r.status != UIE_OK) return r.status;
  if (index < 0 || index >= size(*r.control)) return badIndex("GetValueFromIndex", r, index);
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetValueFromIndex: no place for the value");
  *value = r.control->items[static_cast<std::size_t>(index)].value;
  return UIE_OK;
}
