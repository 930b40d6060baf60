// Compares a loaded control with the kind a program expects of it.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "expected_panels.h"
#include "model.h"

namespace panels_test {

// Each Expect value maps to a test on kind, isInteger and indicator. Numeric controls are split
// into real or integer, and into input or indicator. Real and Integer reject indicators.
// NumericInd takes either numeric form, and IntInd also needs isInteger.
inline bool KindMatches(const ui::Control& c, Expect e)
{
  const bool numeric = c.kind == CTRL_NUMERIC;
  switch (e) {
    case Expect::Real: return numeric && !c.isInteger && !c.indicator;
    case Expect::Integer: return numeric && c.isInteger && !c.indicator;
    case Expect::IntValued:
      // IntValued accepts any control whose value reads as an int: an integer numeric input, a
      // binary switch, a toggle or a ring.
      return (numeric && c.isInteger && !c.indicator) || c.kind == CTRL_BINARY_SWITCH || c.kind == CTRL_TOGGLE ||
             c.kind == CTRL_RING;
    case Expect::Ring: return c.kind == CTRL_RING;
    case Expect::StringInd: return c.kind == CTRL_STRING && c.indicator;
    case Expect::NumericInd: return numeric && c.indicator;
    case Expect::IntInd: return numeric && c.indicator && c.isInteger;
    case Expect::Text: return c.kind == CTRL_TEXT_MSG;
    case Expect::Led: return c.kind == CTRL_LED;
    case Expect::Toggle: return c.kind == CTRL_TOGGLE;
    case Expect::Switch: return c.kind == CTRL_BINARY_SWITCH;
    case Expect::Button: return c.kind == CTRL_COMMAND_BUTTON;
    case Expect::Timer: return c.kind == CTRL_TIMER;
    case Expect::Tab: return c.kind == CTRL_TAB;
    case Expect::Frame: return c.kind == CTRL_DECORATION;
    case Expect::ListBox: return c.kind == CTRL_LIST_BOX;
  }
  // Reached only for an Expect value the switch does not list, so such a value never matches.
  return false;
}

// Builds the failure text. For example, an integer numeric indicator with callback "X" gives "kind
// <its number> int indicator, callback "X"". The real/int word appears only for numeric controls.
inline std::string Describe(const ui::Control& c)
{
  return "kind " + std::to_string(c.kind) + (c.kind == CTRL_NUMERIC ? (c.isInteger ? " int" : " real") : "") +
         (c.indicator ? " indicator" : "") + ", callback \"" + c.callbackName + "\"";
}

// Each expected control exists at its place with its kind and exactly its callback.
inline void ExpectControls(const ExpectedControl* begin, const ExpectedControl* end, const std::function<int(Where)>& placeOf)
{
  for (const ExpectedControl* e = begin; e != end; ++e) {
    SCOPED_TRACE("logical index " + std::to_string(e->index) + ", page " + std::to_string(e->where) +
                 ", control " + std::to_string(e->id));
    const ui::Panel* panel = ui::FindPanel(placeOf(e->where));
    // ASSERT_* returns from this void function, so a missing panel or control also stops checking
    // the entries after it.
    ASSERT_NE(panel, nullptr);
    const ui::Control* c = panel->find(e->id);
    ASSERT_NE(c, nullptr) << "missing";
    EXPECT_TRUE(KindMatches(*c, e->kind)) << Describe(*c);
    // The callback name must match exactly, so an empty expected name requires an unbound control.
    EXPECT_EQ(c->callbackName, e->callback);
  }
}

}  // namespace panels_test
