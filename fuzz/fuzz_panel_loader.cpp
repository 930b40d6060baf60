// Fuzz target: the panel-file loader, for panel 1 of any file; a loaded panel is discarded again.
#include <cstdint>

#include "fuzz_support.h"
#include "model.h"
#include "ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  kt9m_fuzz::WriteInput("panel.uir", data, size);
  const int handle = LoadPanel(0, "panel.uir", 1);
  if (handle < 0) {
    if (GetUILastErrorText()[0] == '\0') Broken("refused without a reason");
    if (!ui::PanelHandles().empty()) Broken("a refused file left panels behind");
  } else if (DiscardPanel(handle) != 0) {
    Broken("a loaded panel cannot be discarded");
  }
  ui::ResetRuntime();
  return 0;
}
