// Every caption and text of every loaded panel and menu bar, to tell what a relabelling changed.
#pragma once

#include <map>
#include <string>

#include "model.h"

// Keys are "panel/control/field" or "menubar/id/field"; values the text.
inline std::map<std::string, std::string> Caption_Snapshot()
{
  std::map<std::string, std::string> shot;
  for (int handle : ui::PanelHandles()) {
    const ui::Panel* panel = ui::FindPanel(handle);
    if (panel == nullptr) continue;
    const std::string p = std::to_string(handle) + "/";
    shot[p + "title"] = panel->title;
    for (const ui::Control& c : panel->controls) {
      const std::string k = p + std::to_string(c.id) + "/";
      shot[k + "label"] = c.label;
      shot[k + "text"] = c.text;
      shot[k + "on"] = c.onText;
      shot[k + "off"] = c.offText;
      for (std::size_t i = 0; i < c.pages.size(); i++) shot[k + "page" + std::to_string(i)] = c.pages[i].label;
    }
    if (const ui::MenuBar* bar = ui::FindMenuBar(panel->menuBar)) {
      const std::string m = "menubar" + std::to_string(bar->handle) + "/";
      for (const ui::Menu& menu : bar->menus) {
        shot[m + std::to_string(menu.id) + "/menu"] = menu.name;
        for (const ui::MenuItem& item : menu.items) shot[m + std::to_string(item.id) + "/item"] = item.name;
      }
    }
  }
  return shot;
}

// The panel or menu-bar part of a snapshot key, with its control or item ID: "12/7" or "menubar3/5".
inline std::string Owner_Of(const std::string& key)
{
  const std::size_t second = key.find('/', key.find('/') + 1);
  return key.substr(0, second);
}
