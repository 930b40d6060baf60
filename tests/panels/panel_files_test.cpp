// Both panel files: callback names the programs define, timers at load, and a layout without overlaps.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "callback_names.h"
#include "panel_fixture.h"

namespace panels_test {
namespace {

// A timer expected in a file. Its where string must equal the Place text that Places builds, such
// as "panel" or "tab 5 page 3".
struct TimerAt {
  std::string where;
  int id;
};

struct FileCase {
  const char* file;
  Program program;
  std::vector<TimerAt> timers;
};

// KT9M expects six timers: two on the panel and four on page 3 of tab 5. UART expects one timer on
// its panel.
std::vector<FileCase> Files()
{
  return {
      {"KT9M.uir",
       Program::Configurator,
       {{"panel", 23}, {"panel", 26}, {"tab 5 page 3", 3}, {"tab 5 page 3", 9}, {"tab 5 page 3", 96}, {"tab 5 page 3", 99}}},
      {"UART.uir", Program::Scanner, {{"panel", 11}}},
  };
}

// Lets gtest print a parameter as its file name in failure output.
void PrintTo(const FileCase& fc, std::ostream* os)
{
  *os << fc.file;
}

class PanelsFiles : public PanelFile, public ::testing::WithParamInterface<FileCase> {};

// A name marked Both counts for either program.
bool BelongsTo(const CallbackName& name, Program program)
{
  return name.program == program || name.program == Program::Both;
}

TEST_P(PanelsFiles, EveryCallbackNameIsOneTheProgramDefinesAndEachIsBound)
{
  const FileCase& fc = GetParam();
  const int panel = Load(fc.file);
  ASSERT_GT(panel, 0);
  std::set<std::string> used;
  // Empty names are unbound and skipped. The ASSERT returns only from this lambda, so an unknown
  // name is reported, is not added to used, and the walk goes on.
  auto check = [&](const std::string& name, Role role, const std::string& where) {
    if (name.empty()) return;
    const CallbackName* known = FindCallbackName(name);
    ASSERT_NE(known, nullptr) << where << ": unknown callback \"" << name << "\"";
    EXPECT_TRUE(BelongsTo(*known, fc.program)) << where << ": \"" << name << "\" belongs to the other program";
    EXPECT_EQ(known->role, role) << where << ": \"" << name << "\" is bound to the wrong kind of thing";
    used.insert(name);
  };

  const ui::Panel* p = ui::FindPanel(panel);
  ASSERT_NE(p, nullptr);
  check(p->callbackName, Role::Panel, "panel callback");
  ForEachControl(panel, [&](const Place& place, const ui::Control& c) {
    check(c.callbackName, Role::Control, place.where + ", control " + std::to_string(c.id));
  });
  const ui::MenuBar* bar = ui::FindMenuBar(GetPanelMenuBar(panel));
  ASSERT_NE(bar, nullptr);
  for (const auto& menu : bar->menus) {
    for (const auto& item : menu.items) check(item.callbackName, Role::Menu, "menu item " + std::to_string(item.id));
  }

  // A name the program defines but the file never binds is a control that would stay dead.
  for (const auto& name : kCallbackNames) {
    if (BelongsTo(name, fc.program)) {
      // used is a set, so a count of 1 means the name is bound at least once somewhere in the
      // file.
      EXPECT_EQ(used.count(name.name), 1u) << "never bound: " << name.name;
    }
  }
}

TEST_P(PanelsFiles, TimersAreDisabledAtLoadWithRoomForTheirWork)
{
  const FileCase& fc = GetParam();
  const int panel = Load(fc.file);
  ASSERT_GT(panel, 0);
  std::vector<std::pair<std::string, int>> found;
  ForEachControl(panel, [&](const Place& place, const ui::Control& c) {
    if (c.kind != CTRL_TIMER) return;
    found.emplace_back(place.where, c.id);
    SCOPED_TRACE(place.where + ", timer " + std::to_string(c.id));
    EXPECT_FALSE(c.enabled);
    int enabled = -1;
    // Checks the run-time's attribute as well as the loaded model's enabled field.
    EXPECT_EQ(GetCtrlAttribute(place.handle, c.id, ATTR_ENABLED, &enabled), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_GT(c.interval, 0.0);
    EXPECT_FALSE(c.callbackName.empty());
  });
  std::vector<std::pair<std::string, int>> expected;
  for (const auto& t : fc.timers) expected.emplace_back(t.where, t.id);
  // Both lists are sorted by where, then id, so the order in which controls are visited does not
  // matter.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // Nothing ticks on its own, however long the panel sits there.
  driver_->advance(120.0);
  for (const auto& call : Calls()) EXPECT_NE(call.event, EVENT_TIMER_TICK) << call.name;
}

// A control's box, with the 18 px band above it where its caption is drawn.
struct Box {
  int left, top, right, bottom;
};

// For example, a labelled numeric at top 40 with height 20 gives a box from 22 to 60. The same
// label on a command button leaves the box from 40 to 60.
Box BoxOf(const ui::Control& c)
{
  const auto& g = c.geometry;
  const bool captionAbove = !c.label.empty() && c.kind != CTRL_COMMAND_BUTTON && c.kind != CTRL_DECORATION &&
                            c.kind != CTRL_TAB;
  return {g.left, g.top - (captionAbove ? 18 : 0), g.left + g.width, g.top + g.height};
}

bool Overlap(const Box& a, const Box& b)
{
  // Edges are exclusive: two boxes that only touch, with a.right equal to b.left, do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const Box& a, const Box& outer)
{
  // Shared edges count as inside.
  return a.left >= outer.left && a.top >= outer.top && a.right <= outer.right && a.bottom <= outer.bottom;
}

TEST_P(PanelsFiles, ControlsFitTheirPanelWithoutOverlapping)
{
  const FileCase& fc = GetParam();
  const int panel = Load(fc.file);
  ASSERT_GT(panel, 0);
  // A tab page's usable area is the tab control's size less this header. For example, a 400 by 300
  // tab leaves 400 by 274.
  constexpr int kTabHeader = 26;
  // Pairs that share a place on purpose: the Tr mode switch shows one of each pair at a time.
  const std::set<std::pair<int, int>> alternates = {{94, 97}, {95, 98}};

  for (const auto& place : Places(panel)) {
    SCOPED_TRACE(place.where);
    const ui::Panel* p = ui::FindPanel(place.handle);
    ASSERT_NE(p, nullptr);
    Box bounds{0, 0, p->geometry.width, p->geometry.height};
    // A nonzero parent marks a tab page. Its bounds come from the tab control on the parent panel,
    // not from the page's own geometry.
    if (p->parent != 0) {
      const ui::Control* tab = Ctrl(p->parent, p->tabControl);
      ASSERT_NE(tab, nullptr);
      bounds = {0, 0, tab->geometry.width, tab->geometry.height - kTabHeader};
    }
    ASSERT_GT(bounds.right, 0);
    ASSERT_GT(bounds.bottom, 0);
    std::vector<const ui::Control*> bodies;
    std::vector<const ui::Control*> frames;
    std::set<int> dockOrder;
    for (const auto& c : p->controls) {
      // Timers take no room on the panel and are left out of every layout check.
      if (c.kind == CTRL_TIMER) continue;
      // Docked controls skip the bounds and overlap checks. They only need a height and a top of
      // their own.
      if (c.docked) {
        // The bottom strip stacks its texts by "top": two at one place would have no order.
        EXPECT_GT(c.geometry.height, 0) << "control " << c.id;
        // insert reports false when another docked control already has this top.
        EXPECT_TRUE(dockOrder.insert(c.geometry.top).second) << "docked control " << c.id << " shares its place";
        continue;
      }
      EXPECT_GT(c.geometry.width, 0) << "control " << c.id;
      EXPECT_GT(c.geometry.height, 0) << "control " << c.id;
      const Box b = BoxOf(c);
      EXPECT_TRUE(Inside(b, bounds)) << "control " << c.id << " lies outside its panel";
      (c.kind == CTRL_DECORATION ? frames : bodies).push_back(&c);
    }
    // Each unordered pair of bodies is checked once. Frames are not checked against each other.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      for (std::size_t k = i + 1; k < bodies.size(); ++k) {
        // minmax orders the ids, so an alternates pair matches whichever of the two comes first in
        // the panel.
        const auto pair = std::minmax(bodies[i]->id, bodies[k]->id);
        if (alternates.count({pair.first, pair.second}) != 0) continue;
        EXPECT_FALSE(Overlap(BoxOf(*bodies[i]), BoxOf(*bodies[k])))
            << "controls " << bodies[i]->id << " and " << bodies[k]->id << " overlap";
      }
    }
    // A control straddling a group frame's border looks as if it belonged to two groups.
    for (const auto* f : frames) {
      for (const auto* c : bodies) {
        const Box b = BoxOf(*c);
        const Box fb = BoxOf(*f);
        // A body either misses the frame entirely or lies wholly inside it, caption band included.
        EXPECT_TRUE(!Overlap(b, fb) || Inside(b, fb)) << "control " << c->id << " straddles frame " << f->id;
      }
    }
  }
}

// Names the two instances KT9M and UART after the program, not the file path.
INSTANTIATE_TEST_SUITE_P(BothFiles, PanelsFiles, ::testing::ValuesIn(Files()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return info.param.program == Program::Configurator ? std::string("KT9M")
                                                                              : std::string("UART");
                         });

using PanelsMonitorTimer = PanelFile;

TEST_F(PanelsMonitorTimer, IntervalOutlastsOneMonitorTick)
{
  const int panel = Load("KT9M.uir");
  ASSERT_GT(panel, 0);
  double interval = 0;
  // Control 23 is the KT9M panel's monitor timer.
  ASSERT_EQ(GetCtrlAttribute(panel, 23, ATTR_INTERVAL, &interval), 0);
  // One tick issues five or six requests with a 0.1 s reply delay each.
  EXPECT_GT(interval, 0.5);
}

}  // namespace
}  // namespace panels_test
