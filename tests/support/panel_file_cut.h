// Cutting entries out of a panel file (its JSON), as a damaged or outdated file lacks them: for
// tests of what a program says when a control or menu item it addresses is missing.
#pragma once

#include <nlohmann/json.hpp>

namespace kt9m_test {

// Removes the first entry of `list` with this ID.
inline void EraseById(nlohmann::json& list, int id) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it)["id"] == id) {
      list.erase(it);
      return;
    }
}

// Removes menu item `id` from every menu of the first panel's menu bar.
inline void EraseMenuItem(nlohmann::json& panel_file, int id) {
  for (auto& menu : panel_file["panels"][0]["menubar"]["menus"]) EraseById(menu["items"], id);
}

}  // namespace kt9m_test
