// Control values: numbers, states, ring and list selections by value and texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "runtime.h"

using ui::Change;
using ui::Control;
using ui::detail::CtrlRef;
using ui::detail::describe;
using ui::detail::fail;
using ui::detail::findControl;
using ui::detail::notifyChanged;

namespace {

// Rings and list boxes share one path: both select an item by its value rather than holding a
// number of their own.
bool isList(const Control& c)
{
  return c.kind == CTRL_RING || c.kind == CTRL_LIST_BOX;
}

// These kinds keep 0 or 1 in state instead of value, so setNumber turns any nonzero number into 1.
bool hasState(const Control& c)
{
  return c.kind == CTRL_LED || c.kind == CTRL_TOGGLE || c.kind == CTRL_BINARY_SWITCH;
}

// The program's watch on the control, after the change has reached the view.
void changedByProgram(int panel, int control)
{
  // The view is told first, then the program's watch runs; callers reach this only when the stored
  // value really changed, so setting the same value twice fires no watch.
  notifyChanged(panel, control, Change::Value);
  const ui::Panel* p = ui::FindPanel(panel);
  const Control* c = p ? p->find(control) : nullptr;
  if (c != nullptr && c->valueWatch != nullptr) c->valueWatch(panel, control, c->valueWatchData);
}

// Dispatches on the control's kind. A lookup failure passes findControl's status through
// unchanged, and an unchanged value returns UIE_OK without notifying anyone.
int setNumber(const char* call, int panel, int control, double value)
{
  CtrlRef r = findControl(call, panel, control);
  if (r.status != UIE_OK) return r.status;
  Control& c = *r.control;
  if (std::isnan(value)) return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " cannot take NaN");

  // Rounded first, then held between 0 and the maximum: with a maximum of 5, a value of 7.6 rounds
  // to 8 and is kept as 5, and -0.4 rounds to 0.
  if (c.kind == CTRL_PROGRESS) {
    // A bar shows how far along something is: beyond its ends it is simply empty or full.
    const double kept = std::clamp(static_cast<double>(std::lround(value)), 0.0, c.maxValue);
    if (c.value != kept) {
      c.value = kept;
      changedByProgram(panel, control);
    }
    return UIE_OK;
  }
  if (c.kind == CTRL_NUMERIC) {
    // Kept as given: precision changes only how the number is shown, never the number.
    double kept = value;
    // Integer numerics reject magnitudes past the int range (3e9 fails) and round half away from
    // zero, so 2.5 becomes 3 and -2.5 becomes -3.
    if (c.isInteger) {
      if (std::fabs(value) > std::numeric_limits<int>::max()) {
        return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " holds integers; " +
                                       std::to_string(value) + " is out of their range");
      }
      kept = static_cast<double>(std::lround(value));
    }
    if (c.value != kept) {
      c.value = kept;
      changedByProgram(panel, control);
    }
    return UIE_OK;
  }
  if (isList(c)) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      // The match is exact: 2.0 selects an item of value 2, while 2.5 matches none and falls
      // through to the failure below.
      if (static_cast<double>(c.items[i].value) != value) continue;
      if (c.selected != static_cast<int>(i)) {
        c.selected = static_cast<int>(i);
        changedByProgram(panel, control);
      }
      return UIE_OK;
    }
    // The selection stays: a value the list does not offer must not pick some other item.
    return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " has no item with value " +
                                   std::to_string(value));
  }
  if (hasState(c)) {
    // For example, 0.5 and -3 both give state 1.
    const int state = value != 0.0 ? 1 : 0;
    if (c.state != state) {
      c.state = state;
      changedByProgram(panel, control);
    }
    return UIE_OK;
  }
  return fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " does not hold a number");
}

// Gives the number a control holds, or nullopt with *status set; when the failure comes from
// fail(), that call also records the reason text.
std::optional<double> getNumber(const char* call, int panel, int control, int* status)
{
  CtrlRef r = findControl(call, panel, control);
  *status = r.status;
  if (r.status != UIE_OK) return std::nullopt;
  const Control& c = *r.control;
  if (c.kind == CTRL_NUMERIC || c.kind == CTRL_PROGRESS) return c.value;
  if (hasState(c)) return c.state;
  if (isList(c)) {
    // An empty list has no valid selection, so reading it fails instead of inventing a value.
    if (c.selected >= 0 && c.selected < static_cast<int>(c.items.size())) {
      return c.items[static_cast<std::size_t>(c.selected)].value;
    }
    *status = fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " has no items");
    return std::nullopt;
  }
  *status = fail(UIE_BAD_VALUE, std::string(call) + ": " + describe(*r.panel, c) + " does not hold a number");
  return std::nullopt;
}

// Whole numbers of a real value drop the fraction toward zero, as a C conversion does.
int toInt(double value)
{
  // For example, -2.7 gives -2, and 3e9 gives the int maximum instead of overflowing.
  const double t = std::trunc(value);
  if (t >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (t <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

// The number a control holds, into the caller's type by `convert`.
template <typename T, typename Convert>
int getNumberAs(const char* call, int panel, int control, T* value, Convert convert)
{
  int status = UIE_OK;
  auto number = getNumber(call, panel, control, &status);
  if (!number) return status;
  // The pointer is checked only after the lookup, so a bad handle reports its own status first.
  if (value == nullptr) return fail(UIE_BAD_VALUE, std::string(call) + ": no place for the value");
  *value = convert(*number);
  return UIE_OK;
}

const Control* textControl(const char* call, int panel, int control, int* status)
{
  // Only string and text-message controls qualify; any other kind fails with UIE_BAD_VALUE and the
  // reason that it does not hold text.
  CtrlRef r = ui::detail::findControlOfKind(call, panel, control, {CTRL_STRING, CTRL_TEXT_MSG}, UIE_BAD_VALUE,
                                            "does not hold text");
  *status = r.status;
  return r.control;
}

}  // namespace

namespace ui {

std::string FormatNumeric(const Control& control)
{
  char text[64];
  // An integer numeric prints its rounded value (2.5 shows as 3); a real one prints precision
  // digits after the point, so 3.14159 at precision 2 shows 3.14.
  if (control.isInteger) {
    std::snprintf(text, sizeof text, "%lld", std::llround(control.value));
  } else {
    std::snprintf(text, sizeof text, "%.*f", control.precision, control.value);
  }
  return text;
}

}  // namespace ui

int SetCtrlVal(int panel, int control, int value)
{
  // The int converts to double without loss and takes the same path as the double overload.
  return setNumber("SetCtrlVal", panel, control, value);
}

int SetCtrlVal(int panel, int control, double value)
{
  return setNumber("SetCtrlVal", panel, control, value);
}

int SetCtrlVal(int panel, int control, const char* text)
{
  int status = UIE_OK;
  const Control* found = textControl("SetCtrlVal", panel, control, &status);
  if (found == nullptr) return status;
  if (text == nullptr) return fail(UIE_BAD_VALUE, "SetCtrlVal: no text given");
  // Looked up again because textControl gives a const pointer; found has already shown the control
  // exists.
  Control& c = *ui::FindPanel(panel)->find(control);
  // A string control holds no more than a user could type into it.
  std::string kept = c.kind == CTRL_STRING ? std::string(ui::detail::utf8Prefix(text, static_cast<std::size_t>(c.maxEntryLength)))
                                           : std::string(text);
  if (c.text != kept) {
    c.text = std::move(kept);
    changedByProgram(panel, control);
  }
  return UIE_OK;
}

int WatchCtrlVal(int panel, int control, CtrlValueWatch watch, void* data)
{
  CtrlRef r = findControl("WatchCtrlVal", panel, control);
  if (r.status != UIE_OK) return r.status;
  r.control->valueWatch = watch;
  // The data is dropped together with the watch, so removing a watch leaves no pointer behind.
  r.control->valueWatchData = watch != nullptr ? data : nullptr;
  return UIE_OK;
}

int GetCtrlVal(int panel, int control, int* value)
{
  // Real values lose their fraction toward zero through toInt.
  return getNumberAs("GetCtrlVal", panel, control, value, toInt);
}

int GetCtrlVal(int panel, int control, double* value)
{
  return getNumberAs("GetCtrlVal", panel, control, value, [](double number) { return number; });
}

int GetCtrlVal(int panel, int control, float* value)
{
  // Narrowed from double, so large or very precise values lose precision.
  return getNumberAs("GetCtrlVal", panel, control, value, [](double number) { return static_cast<float>(number); });
}

int GetCtrlVal(int panel, int control, char* text)
{
  int status = UIE_OK;
  const Control* c = textControl("GetCtrlVal", panel, control, &status);
  if (c == nullptr) return status;
  if (text == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlVal: no buffer for the text");
  // Copies at most maxEntryLength bytes plus the terminating zero, so the caller's buffer must
  // hold that many.
  ui::detail::copyText(text, c->text, static_cast<std::size_t>(c->maxEntryLength));
  return UIE_OK;
}

int GetCtrlVal(int panel, int control, std::string* text)
{
  int status = UIE_OK;
  const Control* c = textControl("GetCtrlVal", panel, control, &status);
  if (c == nullptr) return status;
  if (text == nullptr) return fail(UIE_BAD_VALUE, "GetCtrlVal: no place for the text");
  *text = c->text;
  return UIE_OK;
}

