// Menu bars: names, check marks and dimming of menus and items, and removing a whole menu.
#include <algorithm>

#include "runtime.h"

using ui::Menu;
using ui::MenuBar;
using ui::MenuItem;
using ui::detail::fail;
using ui::detail::notifyMenu;

namespace {

// Menus and items share one numbering in a menu bar, so an ID names exactly one of them.
struct Entry {
  MenuBar* bar = nullptr;
  Menu* menu = nullptr;
  MenuItem* item = nullptr;  // null when the ID names a menu
  int status = UIE_OK;
};

// Menus and items share one ID space, so the search checks each menu before its items and stops at
// the first match in bar order. For example, with menu 5 holding items 6 and 7, ID 7 returns menu
// 5 and item 7, and ID 5 returns menu 5 with a null item. A missing bar or ID returns a null menu
// and the failure status, which has already been stored as the last error.
Entry findEntry(const char* call, int menuBar, int id)
{
  MenuBar* bar = ui::FindMenuBar(menuBar);
  if (bar == nullptr) {
    return {nullptr, nullptr, nullptr,
            fail(UIE_BAD_PANEL, std::string(call) + ": no menu bar with handle " + std::to_string(menuBar))};
  }
  for (auto& menu : bar->menus) {
    if (menu.id == id) return {bar, &menu, nullptr, UIE_OK};
    for (auto& item : menu.items) {
      if (item.id == id) return {bar, &menu, &item, UIE_OK};
    }
  }
  return {bar, nullptr, nullptr,
          fail(UIE_BAD_CONTROL, std::string(call) + ": menu bar " + std::to_string(menuBar) + " has no menu or item " +
                                    std::to_string(id))};
}

// Callers pass only entries that were found, so at least the menu pointer is set.
std::string what(const Entry& e)
{
  return e.item != nullptr ? "item " + std::to_string(e.item->id) : "menu " + std::to_string(e.menu->id);
}

int notFor(const char* call, const Entry& e, int attribute)
{
  return fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": attribute " + std::to_string(attribute) + " does not apply to " +
                                     what(e) + " (menus take name and dimmed; items take name, checked and dimmed)");
}

// A menu answers only to ATTR_MENU_NAME and an item only to ATTR_ITEM_NAME. Any other pairing
// gives null, which the callers report through notFor.
std::string* nameOf(const Entry& e, int attribute)
{
  if (attribute == ATTR_MENU_NAME && e.item == nullptr) return &e.menu->name;
  if (attribute == ATTR_ITEM_NAME && e.item != nullptr) return &e.item->name;
  return nullptr;
}

}  // namespace

int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int value)
{
  const char* call = "SetMenuBarAttribute";
  Entry e = findEntry(call, menuBar, menuOrItemId);
  if (e.status != UIE_OK) return e.status;
  // ATTR_DIMMED applies to menus and items alike, and any non-zero value counts as true.
  if (attribute == ATTR_DIMMED) {
    (e.item != nullptr ? e.item->dimmed : e.menu->dimmed) = value != 0;
  } else if (attribute == ATTR_CHECKED && e.item != nullptr) {
    e.item->checked = value != 0;
    // Clearing the mark leaves checkable as it was.
    if (e.item->checked) e.item->checkable = true;  // a mark set by the program must be seen
  } else {
    return notFor(call, e, attribute);
  }
  // The driver is told after every accepted write, even one that stored the value already there.
  notifyMenu(menuBar);
  return UIE_OK;
}

int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, const char* text)
{
  const char* call = "SetMenuBarAttribute";
  Entry e = findEntry(call, menuBar, menuOrItemId);
  if (e.status != UIE_OK) return e.status;
  std::string* name = nameOf(e, attribute);
  // The attribute is checked before the text, so a wrong attribute is reported even when the text
  // is null.
  if (name == nullptr) return notFor(call, e, attribute);
  if (text == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no text given for " + what(e));
  *name = text;
  notifyMenu(menuBar);
  return UIE_OK;
}

int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int* value)
{
  const char* call = "GetMenuBarAttribute";
  Entry e = findEntry(call, menuBar, menuOrItemId);
  if (e.status != UIE_OK) return e.status;
  // The lookup runs first, so a bad handle or ID is reported before a missing output pointer.
  if (value == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no place for the value");
  if (attribute == ATTR_DIMMED) {
    *value = (e.item != nullptr ? e.item->dimmed : e.menu->dimmed) ? 1 : 0;
  } else if (attribute == ATTR_CHECKED && e.item != nullptr) {
    *value = e.item->checked ? 1 : 0;
  } else {
    return notFor(call, e, attribute);
  }
  return UIE_OK;
}

int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, char* text)
{
  const char* call = "GetMenuBarAttribute";
  Entry e = findEntry(call, menuBar, menuOrItemId);
  if (e.status != UIE_OK) return e.status;
  const std::string* name = nameOf(e, attribute);
  if (name == nullptr) return notFor(call, e, attribute);
  if (text == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no buffer for the name");
  // At most kAttributeTextMax bytes are copied, plus a terminator, so the buffer must hold
  // kAttributeTextMax + 1 bytes.
  ui::detail::copyText(text, *name, ui::detail::kAttributeTextMax);
  return UIE_OK;
}

int DiscardMenu(int menuBar, int menuId)
{
  Entry e = findEntry("DiscardMenu", menuBar, menuId);
  if (e.status != UIE_OK) return e.status;
  if (e.item != nullptr) {
    return fail(UIE_BAD_CONTROL, "DiscardMenu: " + std::to_string(menuId) + " is an item of menu " +
                                     std::to_string(e.menu->id) + ", not a menu");
  }
  auto& menus = e.bar->menus;
  // findEntry has just found a menu with this ID in this bar, so find_if lands on a menu. The
  // erase invalidates e.menu and every other pointer into the bar's menus.
  menus.erase(std::find_if(menus.begin(), menus.end(), [menuId](const Menu& m) { return m.id == menuId; }));
  notifyMenu(menuBar);
  return UIE_OK;
}

int DiscardSubMenu(int menuBar, int menuId)
{
  // Submenus are discarded the same way as top-level menus, so both follow the same rules.
  return DiscardMenu(menuBar, menuId);
}
