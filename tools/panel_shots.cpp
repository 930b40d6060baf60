// Screenshots of a program's panel in English and Chinese, one PNG per tab page, for layout review.
#include <cstdio>
#include <string>

#include "qt_view.h"
#include "ui.h"

#if KT9M_SHOTS_SCANNER
#include "commu_translation.h"
#include "handles_scan.h"
#include "scan_panel.h"
#else
#include "handles_kt9m.h"
#include "main_panel.h"
#include "translation.h"
#endif

namespace {

struct Target {
  const char* name;    // file name prefix
  int tabCtrl;         // tab control whose pages are shot one by one
  int pages;
};

#if KT9M_SHOTS_SCANNER
constexpr Target kTarget = {"KT9M_Scan", 9, 2};
int Load() { Register_Scan_Callbacks(); return Load_Commu_Panel(); }
int Panel() { return gvCommu; }
void Relabel(int lang) { language_Commu_Trans(lang); }
#else
constexpr Target kTarget = {"KT9M", kMainTabCtrl, 4};
int Load() { Register_KT9M_Callbacks(); return Load_Main_Panel(); }
int Panel() { return gvPanel; }
void Relabel(int lang) { language_Trans(lang); }
#endif

constexpr const char* kLangNames[] = {"en", "zh"};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER (run where ../ui/ holds the panel files)\n", argv[0]);
    return 2;
  }
  const std::string outDir = argv[1];
  // Qt would take options of its own from the command line; the folder is ours.
  int qtArgc = 1;
  if (InitUserInterface(qtArgc, argv) < 0) {
    std::fprintf(stderr, "%s: no user interface: %s\n", argv[0], GetUILastErrorText());
    return 1;
  }
  if (Load() < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[0], GetUILastErrorText());
    return 1;
  }
  const int panel = Panel();
  DisplayPanel(panel);
  int failures = 0;
  for (int lang = 0; lang < 2; lang++) {
    SetPanelCharacterSet(panel, lang == 1 ? CHARSET_BIG5 : CHARSET_DEFAULT);
    Relabel(lang);
    for (int page = 0; page < kTarget.pages; page++) {
      SetCtrlAttribute(panel, kTarget.tabCtrl, ATTR_ACTIVE_TAB_PAGE, page);
      ProcessDrawEvents();
      const std::string path = outDir + "/" + kTarget.name + "_" + kLangNames[lang] + "_page" +
                               std::to_string(page) + ".png";
      if (SavePanelImage(panel, path.c_str()) < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.c_str(), GetUILastErrorText());
        failures++;
      } else {
        std::printf("%s\n", path.c_str());
      }
    }
  }
  DiscardPanel(panel);
  return failures == 0 ? 0 : 1;
}
