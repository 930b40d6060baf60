// Control and tab-page attributes: which kinds take which attribute, and setting and reading them.
#include <array>
#include <cmath>

#include "runtime.h"

using ui::Change;
using ui::Control;
using ui::detail::CtrlRef;
using ui::detail::describe;
using ui::detail::fail;
using ui::detail::notifyChanged;

namespace {

// The value type of an attribute decides the path a call takes: a Real row goes through setReal
// even from the int overload, and a Text row is reachable only through the char* overloads.
enum class Type { Int, Real, Text };

// One bit per control kind, so a row's kinds mask is tested with a single AND; a kind number must
// be below the bit width of unsigned, or the shift is undefined.
constexpr unsigned bit(UIControlKind kind)
{
  return 1u << kind;
}
// Every bit set, so a row with kAll applies to any kind; kShown is the same mask with only
// CTRL_TIMER removed.
constexpr unsigned kAll = ~0u;
constexpr unsigned kShown = kAll & ~bit(CTRL_TIMER);
constexpr unsigned kFramed = bit(CTRL_NUMERIC) | bit(CTRL_STRING) | bit(CTRL_TEXT_MSG) | bit(CTRL_RING) |
                             bit(CTRL_LIST_BOX) | bit(CTRL_TABLE) | bit(CTRL_LED) | bit(CTRL_DECORATION);
constexpr unsigned kButtons = bit(CTRL_COMMAND_BUTTON) | bit(CTRL_TOGGLE);
constexpr unsigned kTwoState = bit(CTRL_TOGGLE) | bit(CTRL_BINARY_SWITCH) | bit(CTRL_LED);
constexpr unsigned kTexts = bit(CTRL_STRING) | bit(CTRL_TEXT_MSG);

// One row per attribute: target uses kinds and readOnly to refuse a call, the setters pick their
// case by attribute, notifyChanged receives change after a successful set, and name ends up in
// every error text.
struct AttributeInfo {
  int attribute;
  Type type;
  unsigned kinds;  // bit per UIControlKind that takes it
  Change change;
  bool readOnly;
  const char* name;
};

// Attributes absent from this table are reported as unknown by every Set and Get. Adding one takes
// a row here plus a case in setInt or setReal, readNumber, or textField for text.
constexpr std::array<AttributeInfo, 20> kAttributes{{
    {ATTR_DIMMED, Type::Int, kAll, Change::Attribute, false, "dimmed"},
    {ATTR_VISIBLE, Type::Int, kAll, Change::Attribute, false, "visible"},
    {ATTR_TEXT_COLOR, Type::Int, kShown, Change::Attribute, false, "text colour"},
    {ATTR_FRAME_COLOR, Type::Int, kFramed, Change::Attribute, false, "frame colour"},
    {ATTR_CMD_BUTTON_COLOR, Type::Int, kButtons, Change::Attribute, false, "button colour"},
    {ATTR_LABEL_TEXT, Type::Text, kShown, Change::Attribute, false, "label text"},
    {ATTR_ON_TEXT, Type::Text, kTwoState, Change::Attribute, false, "on text"},
    {ATTR_OFF_TEXT, Type::Text, kTwoState, Change::Attribute, false, "off text"},
    {ATTR_PRECISION, Type::Int, bit(CTRL_NUMERIC), Change::Attribute, false, "precision"},
    {ATTR_MIN_VALUE, Type::Real, bit(CTRL_NUMERIC), Change::Attribute, false, "minimum"},
    {ATTR_MAX_VALUE, Type::Real, bit(CTRL_NUMERIC) | bit(CTRL_PROGRESS), Change::Attribute, false, "maximum"},
    {ATTR_ENABLED, Type::Int, bit(CTRL_TIMER), Change::Timer, false, "timer enabled"},
    {ATTR_INTERVAL, Type::Real, bit(CTRL_TIMER), Change::Timer, false, "timer interval"},
    {ATTR_ACTIVE_TAB_PAGE, Type::Int, bit(CTRL_TAB), Change::Value, false, "active tab page"},
    {ATTR_MAX_ENTRY_LENGTH, Type::Int, kTexts, Change::Attribute, false, "max entry length"},
    {ATTR_CTRL_KIND, Type::Int, kAll, Change::Attribute, true, "control kind"},
    {ATTR_NUM_PAGES, Type::Int, bit(CTRL_TAB), Change::Attribute, true, "number of pages"},
    {ATTR_TOOLTIP_TEXT, Type::Text, kShown, Change::Attribute, false, "tooltip text"},
    {ATTR_TEXT_BGCOLOR, Type::Int, bit(CTRL_TEXT_MSG), Change::Attribute, false, "background colour"},
    {ATTR_YAXIS_FIT_TRACES, Type::Int, bit(CTRL_STRIP_CHART), Change::Attribute, false, "Y axis fit"},
}};

// Linear search; the first matching row wins, and nullptr means the attribute is unknown.
const AttributeInfo* info(int attribute)
{
  for (const auto& entry : kAttributes) {
    if (entry.attribute == attribute) return &entry;
  }
  return nullptr;
}

// Finds the control and checks that the attribute applies to its kind.
CtrlRef target(const char* call, int panel, int control, int attribute, bool writing, const AttributeInfo** found)
{
  // A failed control look-up is passed back as it is, with *found not touched.
  CtrlRef r = ui::detail::findControl(call, panel, control);
  if (r.status != UIE_OK) return r;
  *found = info(attribute);
  // Checks run in a fixed order: unknown attribute, then wrong kind, then read-only. Reads skip
  // the last check, so the control kind and page count can be read but never set.
  if (*found == nullptr) {
    r.status = fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": unknown control attribute " + std::to_string(attribute));
  } else if (((*found)->kinds & bit(r.control->kind)) == 0) {
    r.status = fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": " + describe(*r.panel, *r.control) + " has no " +
                                           (*found)->name);
  } else if (writing && (*found)->readOnly) {
    r.status = fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": the " + (*found)->name + " cannot be set");
  }
  return r;
}

// The message reads like "SetCtrlAttribute: <control>: precision must be 0 to 15, not 16".
int badValue(const char* call, const CtrlRef& r, const AttributeInfo& a, const std::string& why)
{
  return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, *r.control) + ": " + a.name + " " + why);
}

// Each case either rejects the value, leaving the control untouched and sending no notice, or
// stores it; a store is followed by one notifyChanged carrying the row's change kind.
int setInt(const CtrlRef& r, const AttributeInfo& a, int value)
{
  const char* call = "SetCtrlAttribute";
  Control& c = *r.control;
  switch (a.attribute) {
    case ATTR_DIMMED: c.dimmed = value != 0; break;
    case ATTR_VISIBLE: c.visible = value != 0; break;
    case ATTR_TEXT_COLOR: c.textColor = value; break;
    case ATTR_FRAME_COLOR: c.frameColor = value; break;
    case ATTR_CMD_BUTTON_COLOR: c.buttonColor = value; break;
    case ATTR_YAXIS_FIT_TRACES: c.fitTraces = value != 0; break;
    case ATTR_TEXT_BGCOLOR:
      // UI_TRANSPARENT is let through before the range check, so it need not lie in 0 to 0xFFFFFF.
      // Any other value outside that range, such as 0x1000000 or -5, is refused.
      if (value != UI_TRANSPARENT && (value < 0 || value > 0xFFFFFF)) {
        return badValue(call, r, a, "must be 0xRRGGBB or UI_TRANSPARENT, not " + std::to_string(value));
      }
      c.backgroundColor = value;
      break;
    case ATTR_PRECISION:
      if (value < 0 || value > 15) return badValue(call, r, a, "must be 0 to 15, not " + std::to_string(value));
      c.precision = value;  // the value itself stays as it was given
      break;
    case ATTR_ENABLED:
      // Only a real change acts: enabling a timer that already runs does not restart its interval,
      // though the change notice is still sent.
      if ((value != 0) != c.enabled) {
        c.enabled = value != 0;
        // Enabling starts a fresh interval; disabling also forgets a tick held back by a popup.
        if (c.enabled) ui::detail::scheduleTimer(c);
        else ui::detail::rt().deferredTicks.erase({r.panel->handle, c.id});
      }
      break;
    case ATTR_ACTIVE_TAB_PAGE:
      // The value must index an existing page, so a tab with no pages refuses every value. Whether
      // the page is visible is not checked here.
      if (value < 0 || value >= static_cast<int>(c.pages.size())) {
        return badValue(call, r, a, "must name one of its " + std::to_string(c.pages.size()) + " pages");
      }
      c.activePage = value;
      break;
    case ATTR_MAX_ENTRY_LENGTH:
      if (value < 0) return badValue(call, r, a, "must not be negative");
      c.maxEntryLength = value;
      break;
    // Reached only by an integer row that has no case above.
    default: return badValue(call, r, a, "is not an integer");
  }
  notifyChanged(r.panel->handle, c.id, a.change);
  return UIE_OK;
}

int setReal(const CtrlRef& r, const AttributeInfo& a, double value)
{
  const char* call = "SetCtrlAttribute";
  Control& c = *r.control;
  // NaN is refused for every real attribute; infinities pass through to the minimum and maximum.
  if (std::isnan(value)) return badValue(call, r, a, "cannot be NaN");
  switch (a.attribute) {
    // Limits bound what a user may type; a value already set programmatically is kept.
    case ATTR_MIN_VALUE: c.minValue = value; break;
    case ATTR_MAX_VALUE: c.maxValue = value; break;
    case ATTR_INTERVAL:
      // Written as !(value > 0.0) so that zero and negative intervals are both refused.
      if (!(value > 0.0)) return badValue(call, r, a, "must be more than 0 seconds");
      if (value > ui::kMaxTimerInterval) return badValue(call, r, a, "must be at most 86400 seconds (a day)");
      c.interval = value;
      // A running timer is rescheduled so the new interval counts from now; a disabled one just
      // keeps the value until it is enabled.
      if (c.enabled) ui::detail::scheduleTimer(c);
      break;
    default: return badValue(call, r, a, "is not a number");
  }
  notifyChanged(r.panel->handle, c.id, a.change);
  return UIE_OK;
}

// Returns the control's string for a text attribute and null for anything else; callers turn null
// into "is not text".
std::string* textField(Control& c, int attribute)
{
  switch (attribute) {
    case ATTR_LABEL_TEXT: return &c.label;
    case ATTR_ON_TEXT: return &c.onText;
    case ATTR_OFF_TEXT: return &c.offText;
    case ATTR_TOOLTIP_TEXT: return &c.tooltip;
    default: return nullptr;
  }
}

// Booleans read as 1 or 0. Text rows fall to the default 0, but the callers refuse them before
// they get here.
double readNumber(const Control& c, int attribute)
{
  switch (attribute) {
    case ATTR_DIMMED: return c.dimmed ? 1 : 0;
    case ATTR_VISIBLE: return c.visible ? 1 : 0;
    case ATTR_TEXT_COLOR: return c.textColor;
    case ATTR_FRAME_COLOR: return c.frameColor;
    case ATTR_TEXT_BGCOLOR: return c.backgroundColor;
    case ATTR_YAXIS_FIT_TRACES: return c.fitTraces ? 1 : 0;
    case ATTR_CMD_BUTTON_COLOR: return c.buttonColor;
    case ATTR_PRECISION: return c.precision;
    case ATTR_MIN_VALUE: return c.minValue;
    case ATTR_MAX_VALUE: return c.maxValue;
    case ATTR_ENABLED: return c.enabled ? 1 : 0;
    case ATTR_INTERVAL: return c.interval;
    case ATTR_ACTIVE_TAB_PAGE: return c.activePage;
    case ATTR_MAX_ENTRY_LENGTH: return c.maxEntryLength;
    case ATTR_CTRL_KIND: return c.kind;
    case ATTR_NUM_PAGES: return static_cast<double>(c.pages.size());
    default: return 0;
  }
}

// Tab pages: hiding the page on show moves the view to the first page still visible.
void keepVisiblePageActive(int panel, Control& tab)
{
  // Relies on activePage indexing pages, which setInt enforces. When no page is visible,
  // activePage stays on the hidden page and no notice is sent.
  if (tab.pages[static_cast<std::size_t>(tab.activePage)].visible) return;
  for (std::size_t i = 0; i < tab.pages.size(); ++i) {
    if (!tab.pages[i].visible) continue;
    tab.activePage = static_cast<int>(i);
    notifyChanged(panel, tab.id, Change::Value);
    return;
  }
}

// The tab's status travels in tab; page is set only when that status is UIE_OK.
struct PageRef {
  CtrlRef tab;
  ui::TabPage* page = nullptr;
};

PageRef findPage(const char* call, int panel, int tabControl, int pageIndex)
{
  // A control that is not a tab is refused with UIE_BAD_CONTROL before the page index is looked
  // at.
  PageRef r{ui::detail::findControlOfKind(call, panel, tabControl, {CTRL_TAB}, UIE_BAD_CONTROL, "is not a tab control"),
            nullptr};
  if (r.tab.status != UIE_OK) return r;
  Control& c = *r.tab.control;
  // The index is checked against the tab's current page count, e.g. page 3 of a tab with 3 pages
  // is refused.
  if (pageIndex < 0 || pageIndex >= static_cast<int>(c.pages.size())) {
    r.tab.status = fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.tab.panel, c) + " has no page " +
                                           std::to_string(pageIndex));
  } else {
    r.page = &c.pages[static_cast<std::size_t>(pageIndex)];
  }
  return r;
}

int badPageAttribute(const char* call, int attribute)
{
  return fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": tab pages take label text, visible and dimmed, not attribute " +
                                     std::to_string(attribute));
}

}  // namespace

// For a Real attribute the int is widened to double: ATTR_MAX_VALUE given 100 sets 100.0.
int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("SetCtrlAttribute", panel, control, attribute, true, &a);
  if (r.status != UIE_OK) return r.status;
  if (a->type == Type::Real) return setReal(r, *a, value);
  if (a->type == Type::Text) return badValue("SetCtrlAttribute", r, *a, "is text");
  return setInt(r, *a, value);
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("SetCtrlAttribute", panel, control, attribute, true, &a);
  if (r.status != UIE_OK) return r.status;
  if (a->type == Type::Real) return setReal(r, *a, value);
  if (a->type == Type::Text) return badValue("SetCtrlAttribute", r, *a, "is text");
  // The range check keeps lround's result inside int and refuses infinities. Rounding is to
  // nearest, halves away from zero: 2.5 sets 3, and 0.4 sets dimmed to off.
  if (std::isnan(value) || std::fabs(value) > 2147483647.0) return badValue("SetCtrlAttribute", r, *a, "is out of range");
  return setInt(r, *a, static_cast<int>(std::lround(value)));
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* text)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("SetCtrlAttribute", panel, control, attribute, true, &a);
  if (r.status != UIE_OK) return r.status;
  // The text field is checked before the pointer, so a non-text attribute reports "is not text"
  // even when text is null.
  std::string* field = textField(*r.control, attribute);
  if (field == nullptr) return badValue("SetCtrlAttribute", r, *a, "is not text");
  if (text == nullptr) return badValue("SetCtrlAttribute", r, *a, "needs a text");
  *field = text;
  notifyChanged(panel, control, a->change);
  return UIE_OK;
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("GetCtrlAttribute", panel, control, attribute, false, &a);
  if (r.status != UIE_OK) return r.status;
  if (a->type == Type::Text) return badValue("GetCtrlAttribute", r, *a, "is text");
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlAttribute: no place for the value");
  // Truncates toward zero, then clamps to the int range. For example -3.7 reads as -3, and a
  // maximum of 1e12 reads as 2147483647. Real attributes can be read as int this way.
  const double number = std::trunc(readNumber(*r.control, attribute));
  *value = number >= 2147483647.0 ? 2147483647 : number <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(number);
  return UIE_OK;
}

int GetCtrlAttribute(int panel, int control, int attribute, double* value)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("GetCtrlAttribute", panel, control, attribute, false, &a);
  if (r.status != UIE_OK) return r.status;
  if (a->type == Type::Text) return badValue("GetCtrlAttribute", r, *a, "is text");
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlAttribute: no place for the value");
  *value = readNumber(*r.control, attribute);
  return UIE_OK;
}

int GetCtrlAttribute(int panel, int control, int attribute, char* text)
{
  const AttributeInfo* a = nullptr;
  CtrlRef r = target("GetCtrlAttribute", panel, control, attribute, false, &a);
  if (r.status != UIE_OK) return r.status;
  const std::string* field = textField(*r.control, attribute);
  if (field == nullptr) return badValue("GetCtrlAttribute", r, *a, "is not text");
  if (text == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlAttribute: no buffer for the text");
  // The field is copied into the caller's buffer with the limit kAttributeTextMax.
  ui::detail::copyText(text, *field, ui::detail::kAttributeTextMax);
  return UIE_OK;
}

// Tab pages take only visible and dimmed as integers. The page list change is announced first,
// then keepVisiblePageActive may move the active page and send its own Value notice. Only hiding
// can move it; dimming never does.
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value)
{
  PageRef r = findPage("SetTabPageAttribute", panel, tabControl, pageIndex);
  if (r.tab.status != UIE_OK) return r.tab.status;
  switch (attribute) {
    case ATTR_VISIBLE: r.page->visible = value != 0; break;
    case ATTR_DIMMED: r.page->dimmed = value != 0; break;
    default: return badPageAttribute("SetTabPageAttribute", attribute);
  }
  notifyChanged(panel, tabControl, Change::Items);
  keepVisiblePageActive(panel, *r.tab.control);
  return UIE_OK;
}

int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, const char* text)
{
  PageRef r = findPage("SetTabPageAttribute", panel, tabControl, pageIndex);
  if (r.tab.status != UIE_OK) return r.tab.status;
  // The label is the only text a tab page takes.
  if (attribute != ATTR_LABEL_TEXT) return badPageAttribute("SetTabPageAttribute", attribute);
  if (text == nullptr) return fail(UIE_BAD_VALUE, "SetTabPageAttribute: no text given for the label");
  r.page->label = text;
  notifyChanged(panel, tabControl, Change::Items);
  return UIE_OK;
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value)
{
  PageRef r = findPage("GetTabPageAttribute", panel, tabControl, pageIndex);
  if (r.tab.status != UIE_OK) return r.tab.status;
  // The pointer is checked before the attribute, so a null pointer is reported even for an
  // attribute tab pages do not have.
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetTabPageAttribute: no place for the value");
  switch (attribute) {
    case ATTR_VISIBLE: *value = r.page->visible ? 1 : 0; break;
    case ATTR_DIMMED: *value = r.page->dimmed ? 1 : 0; break;
    default: return badPageAttribute("GetTabPageAttribute", attribute);
  }
  return UIE_OK;
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, char* text)
{
  PageRef r = findPage("GetTabPageAttribute", panel, tabControl, pageIndex);
  if (r.tab.status != UIE_OK) return r.tab.status;
  if (attribute != ATTR_LABEL_TEXT) return badPageAttribute("GetTabPageAttribute", attribute);
  if (text == nullptr) return fail(UIE_BAD_VALUE, "GetTabPageAttribute: no buffer for the label");
  // The page label comes back through the same bounded copy as control texts.
  ui::detail::copyText(text, r.page->label, ui::detail::kAttributeTextMax);
  return UIE_OK;
}
