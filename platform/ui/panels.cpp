// Panel-level calls: display, hide, discard, menu bar and tab-page handles, panel attributes.
#include <vector>

#include "runtime.h"

using ui::Change;
using ui::Panel;
using ui::detail::fail;
using ui::detail::findPanel;
using ui::detail::notifyChanged;
using ui::detail::rt;

namespace {

// The driver is told only when the state actually flips, so hiding an already hidden panel sends
// nothing.
int setDisplayed(const char* call, int panel, bool displayed)
{
  auto p = findPanel(call, panel);
  if (p.status != UIE_OK) return p.status;
  if (p.panel->displayed != displayed) {
    p.panel->displayed = displayed;
    notifyChanged(panel, 0, Change::Panel);
  }
  return UIE_OK;
}

// The character set picks a font with the glyphs; tab pages show the same text as their panel.
void applyCharset(int panel, int charset)
{
  // An unknown handle is ignored here because the public callers have already checked the panel.
  Panel* p = ui::FindPanel(panel);
  if (p == nullptr) return;
  p->charset = charset;
  notifyChanged(panel, 0, Change::Panel);
  std::vector<int> children;
  for (const auto& [handle, child] : rt().panels) {
    // Only tab pages of this panel are collected, and the recursion passes the set on to pages
    // nested in those pages.
    if (child->parent == panel && child->tabControl != 0) children.push_back(handle);
  }
  for (int child : children) applyCharset(child, charset);
}

std::string attributeName(int attribute)
{
  return "attribute " + std::to_string(attribute);
}

}  // namespace

int DisplayPanel(int panel)
{
  // When the panel was hidden, Change::Panel is sent first and Change::Raised follows. Raised is
  // sent even when the panel was already shown.
  const int status = setDisplayed("DisplayPanel", panel, true);
  // Shown again or for the first time, the panel comes to the front.
  if (status == UIE_OK) notifyChanged(panel, 0, Change::Raised);
  return status;
}

int HidePanel(int panel)
{
  return setDisplayed("HidePanel", panel, false);
}

int DiscardPanel(int panel)
{
  auto p = findPanel("DiscardPanel", panel);
  if (p.status != UIE_OK) return p.status;
  // A tab page can only leave the model together with the panel that holds its tab control.
  if (p.panel->tabControl != 0) {
    return fail(UIE_BAD_PANEL, "DiscardPanel: panel " + std::to_string(panel) +
                                   " is a tab page; it goes when the panel holding its tab control goes");
  }
  // The tree erase also removes the panel's nested tab pages, its menu bar and its deferred timer
  // ticks. Change::Discarded follows, so the driver hears of it only after the panel can no longer
  // be found.
  ui::detail::erasePanelTree(panel);
  notifyChanged(panel, 0, Change::Discarded);
  return UIE_OK;
}

int GetPanelMenuBar(int panel)
{
  auto p = findPanel("GetPanelMenuBar", panel);
  if (p.status != UIE_OK) return p.status;
  if (p.panel->menuBar == 0) {
    return fail(UIE_NOT_FOUND, "GetPanelMenuBar: panel " + std::to_string(panel) + " has no menu bar");
  }
  // The same int carries either the menu bar handle or the failure status.
  return p.panel->menuBar;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pageHandle)
{
  auto c = ui::detail::findControlOfKind("GetPanelHandleFromTabPage", panel, tabControl, {CTRL_TAB}, UIE_BAD_CONTROL,
                                         "is not a tab control");
  if (c.status != UIE_OK) return c.status;
  // Page indexes count from 0. With three pages, 0 to 2 are accepted and 3 is refused.
  if (pageIndex < 0 || pageIndex >= static_cast<int>(c.control->pages.size())) {
    return fail(UIE_BAD_VALUE, "GetPanelHandleFromTabPage: " + ui::detail::describe(*c.panel, *c.control) +
                                   " has no page " + std::to_string(pageIndex));
  }
  if (pageHandle == nullptr) return fail(UIE_BAD_VALUE, "GetPanelHandleFromTabPage: no place for the handle");
  *pageHandle = c.control->pages[static_cast<std::size_t>(pageIndex)].panel;
  return UIE_OK;
}

int SetPanelAttribute(int panel, int attribute, int value)
{
  auto p = findPanel("SetPanelAttribute", panel);
  if (p.status != UIE_OK) return p.status;
  switch (attribute) {
    // The character set and visibility are delegated to calls that validate, notify and return
    // their own status, so they skip the shared notification below.
    case ATTR_CHARACTER_SET: return SetPanelCharacterSet(panel, value);
    // Any non-zero value counts as true.
    case ATTR_CAN_MINIMIZE: p.panel->canMinimize = value != 0; break;
    case ATTR_SIZABLE: p.panel->sizable = value != 0; break;
    case ATTR_VISIBLE: return setDisplayed("SetPanelAttribute", panel, value != 0);
    default:
      return fail(UIE_BAD_ATTRIBUTE, "SetPanelAttribute: " + attributeName(attribute) +
                                         " is not an integer attribute of panels");
  }
  notifyChanged(panel, 0, Change::Panel);
  return UIE_OK;
}

int SetPanelAttribute(int panel, int attribute, const char* text)
{
  auto p = findPanel("SetPanelAttribute", panel);
  if (p.status != UIE_OK) return p.status;
  if (attribute != ATTR_TITLE) {
    return fail(UIE_BAD_ATTRIBUTE, "SetPanelAttribute: " + attributeName(attribute) + " is not a text attribute of panels");
  }
  if (text == nullptr) return fail(UIE_BAD_VALUE, "SetPanelAttribute: no text given for the title");
  p.panel->title = text;
  notifyChanged(panel, 0, Change::Panel);
  return UIE_OK;
}

int GetPanelAttribute(int panel, int attribute, int* value)
{
  auto p = findPanel("GetPanelAttribute", panel);
  if (p.status != UIE_OK) return p.status;
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetPanelAttribute: no place for the value");
  switch (attribute) {
    case ATTR_CHARACTER_SET: *value = p.panel->charset; break;
    case ATTR_CAN_MINIMIZE: *value = p.panel->canMinimize ? 1 : 0; break;
    case ATTR_SIZABLE: *value = p.panel->sizable ? 1 : 0; break;
    // Visibility is read from the displayed flag, the same flag that HidePanel and DisplayPanel
    // change.
    case ATTR_VISIBLE: *value = p.panel->displayed ? 1 : 0; break;
    default:
      return fail(UIE_BAD_ATTRIBUTE, "GetPanelAttribute: " + attributeName(attribute) +
                                         " is not an integer attribute of panels");
  }
  return UIE_OK;
}

int GetPanelAttribute(int panel, int attribute, char* text)
{
  auto p = findPanel("GetPanelAttribute", panel);
  if (p.status != UIE_OK) return p.status;
  if (attribute != ATTR_TITLE) {
    return fail(UIE_BAD_ATTRIBUTE, "GetPanelAttribute: " + attributeName(attribute) + " is not a text attribute of panels");
  }
  if (text == nullptr) return fail(UIE_BAD_VALUE, "GetPanelAttribute: no buffer for the title");
  ui::detail::copyText(text, p.panel->title, ui::detail::kAttributeTextMax);
  return UIE_OK;
}

int SetPanelCharacterSet(int panel, int charset)
{
  auto p = findPanel("SetPanelCharacterSet", panel);
  if (p.status != UIE_OK) return p.status;
  // Only the default and BIG5 sets are accepted. The new set then goes to the panel and to each of
  // its tab pages.
  if (charset != CHARSET_DEFAULT && charset != CHARSET_BIG5) {
    return fail(UIE_BAD_VALUE, "SetPanelCharacterSet: unknown character set " + std::to_string(charset));
  }
  applyCharset(panel, charset);
  return UIE_OK;
}
