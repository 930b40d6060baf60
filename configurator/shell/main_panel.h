// The configurator's main panel: loading it with its menu bar and tab pages, and its callback.
#pragma once

constexpr const char* kMainPanelFile = "../ui/KT9M.uir";
constexpr int kMainPanelId = 1;
constexpr int kMainTabCtrl = 5;  // the tab control holding the four pages

// Binds the callback names of the panel file to the configurator's functions.
void Register_KT9M_Callbacks(void);

// Loads panel 1 of "../ui/KT9M.uir" into gvPanel, its menu bar into gvMenu and tab pages 0 to
// 3 into gvPage1, gvPage2, gvPage3 and gvCali, and checks that it holds every control the
// program addresses. Returns 1, or a negative status with the panel discarded again;
// Load_Main_Panel_error() then gives the reason (the file and the place or the missing control).
int Load_Main_Panel(void);
const char* Load_Main_Panel_error(void);

int KT9M_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
