// The configurator headless against the simulator, with the File menu's parameter-file commands
// driven as a user drives them: the menu item, then the file the dialog is given.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "param_compare.h"
#include "param_file_menu.h"
#include "param_fixture.h"
#include "ui.h"
#include "write_all.h"

namespace param_files_test {

using namespace param_test;

// Settings an installed instrument might carry, none of them factory values; the link stays at
// ID 1, 9600 8N1 so that the same line reaches the replacement after its write all.
inline const std::map<int, int> kSiteSettings = {
    {0x001C, 3},      {0x0021, 1},      {0x002C, 2},      {0x0006, 0xFFFB}, {0x000C, 250},
    {0x0015, 2},      {0x0024, 5},      {0x0029, 2},      {0x0035, 0xFF9C}, {0x0036, 500},
    {0x003D, 1},      {0x0040, 1},      {0x1702, 20},     {0x1703, 4},
};

class ParamFiles : public ParamPages {
 protected:
  void SetUp() override {
    ParamPages::SetUp();
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "Compare.uir", session().folder() / "ui" / "Compare.uir");
  }

  void PokeSiteSettings() {
    for (const auto& [address, value] : kSiteSettings) instrument().Poke(static_cast<uint16_t>(address), static_cast<uint16_t>(value));
  }

  // Every write-all register as the simulator holds it.
  std::vector<int> InstrumentRegisters() {
    std::vector<int> out;
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) out.push_back(instrument().Read(static_cast<uint16_t>(Write_all_setting_at(i).address)));
    return out;
  }

  // What write all would send from the pages now.
  static std::vector<int> PageValues() {
    int values[WRITE_ALL_ENTRIES];
    Write_all_collect(values);
    return std::vector<int>(values, values + WRITE_ALL_ENTRIES);
  }

  // Picks a File menu item and answers its file dialog with path (cancel for an empty path).
  static void Pick(ui::HeadlessDriver& d, int item, const std::string& path) {
    d.onFileSelect([path](const ui::FileRequest&) {
      return path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path};
    });
    d.pickMenu(gvMenu, item);
    d.onFileSelect(nullptr);
  }

  std::string FilePath(const std::string& name) { return (session().folder() / name).string(); }

  static std::string LastPopup(ui::HeadlessDriver& d) { return d.popups().empty() ? "" : d.popups().back().message; }
};

// The compare window's table as the user reads it: one list of cell texts per row.
inline std::vector<std::vector<std::string>> CompareTable() {
  std::vector<std::vector<std::string>> rows;
  const ui::Panel* panel = ui::FindPanel(Compare_panel());
  if (panel == nullptr) return rows;
  const int count = panel->find(COMPARE_ROWS)->rows;
  for (int row = 1; row <= count; ++row) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 1; column <= COMPARE_COLUMNS; ++column) {
      char text[256] = "";
      if (GetTableCellVal(Compare_panel(), COMPARE_ROWS, MakePoint(column, row), text) != UIE_OK) {
        std::snprintf(text, sizeof text, "(no text: %s)", GetUILastErrorText());
      }
      cells.emplace_back(text);
    }
  }
  return rows;
}

}  // namespace param_files_test
