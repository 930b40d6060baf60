// The scanner's role mask on the real scanner panel, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handles_scan.h"
#include "headless.h"
#include "scan_panel.h"
#include "ui.h"

namespace fs = std::filesystem;

TEST(ScannerShell, OnlyADesignerSeesTheScanTypeTab) {
  for (int role = 0; role <= 2; role++) {
    SCOPED_TRACE(role);
    ui::ResetRuntime();
    ui::HeadlessDriver driver;
    std::string file = std::string(KT9M_SOURCE_UI_DIR) + "/UART.uir";
    gvCommu = LoadPanel(0, file.c_str(), 1);
    ASSERT_GT(gvCommu, 0) << GetUILastErrorText();
    // A saved scan type of "Auto" must not survive for users and agents.
    SetCtrlAttribute(gvCommu, 9, ATTR_ACTIVE_TAB_PAGE, 1);
    User_Mask(role);
    int visible = -1, page = -1;
    GetCtrlAttribute(gvCommu, 9, ATTR_VISIBLE, &visible);
    GetCtrlAttribute(gvCommu, 9, ATTR_ACTIVE_TAB_PAGE, &page);
    EXPECT_EQ(visible, role == 2);
    EXPECT_EQ(page, role == 2 ? 1 : 0);
    DiscardPanel(gvCommu);
  }
}
