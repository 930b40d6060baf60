// Loads a real panel file under the headless driver with recorders bound to every callback name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callback_names.h"
#include "headless.h"
#include "model.h"
#include "ui.h"

namespace panels_test {

inline std::string UiFile(const char* name)
{
  return std::string(KT9M_UI_DIR) + "/" + name;
}

// A panel or tab page, with where it sits for messages.
struct Place {
  int handle;
  std::string where;
};

class PanelFile : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ui::ResetRuntime();
    ClearCallbackRegistry();
    RegisterRecorders();
    driver_ = std::make_unique<ui::HeadlessDriver>();
  }

  void TearDown() override
  {
    driver_.reset();
    ui::ResetRuntime();
    ClearCallbackRegistry();
  }

  // Loads panel 1 of the file; fails the test with the loader's reason when it cannot.
  int Load(const char* name)
  {
    const std::string file = UiFile(name);
    const int handle = LoadPanel(0, file.c_str(), 1);
    EXPECT_GT(handle, 0) << GetUILastErrorText();
    return handle;
  }

  // The panel and, for every tab control on it, each page in order.
  static std::vector<Place> Places(int panel)
  {
    std::vector<Place> places{{panel, "panel"}};
    const ui::Panel* p = ui::FindPanel(panel);
    if (p == nullptr) return places;
    for (const auto& c : p->controls) {
      if (c.kind != CTRL_TAB) continue;
      for (std::size_t i = 0; i < c.pages.size(); ++i) {
        places.push_back({c.pages[i].panel, "tab " + std::to_string(c.id) + " page " + std::to_string(i)});
      }
    }
    return places;
  }

  // Calls `visit` for every control of the panel and its tab pages.
  static void ForEachControl(int panel, const std::function<void(const Place&, const ui::Control&)>& visit)
  {
    for (const auto& place : Places(panel)) {
      const ui::Panel* p = ui::FindPanel(place.handle);
      ASSERT_NE(p, nullptr) << place.where;
      for (const auto& c : p->controls) visit(place, c);
    }
  }

  static int Page(int panel, int tab, int index)
  {
    int page = -1;
    EXPECT_EQ(GetPanelHandleFromTabPage(panel, tab, index, &page), 0) << GetUILastErrorText();
    return page;
  }

  static const ui::Control* Ctrl(int panel, int id)
  {
    const ui::Panel* p = ui::FindPanel(panel);
    return p == nullptr ? nullptr : p->find(id);
  }

  // The commits recorded so far (a toggle also reports its value change first).
  static std::vector<Call> Commits()
  {
    std::vector<Call> result;
    for (const auto& call : Calls()) {
      if (call.event == EVENT_COMMIT) result.push_back(call);
    }
    return result;
  }

  std::unique_ptr<ui::HeadlessDriver> driver_;
};

}  // namespace panels_test
