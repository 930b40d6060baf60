// The Qt Widgets view of the panel run-time: start-up, screenshots, and widget look-ups for tests.
#pragma once

class QWidget;
class QLabel;
class QMenuBar;

// Creates the QApplication if none exists yet and installs the Qt view as the run-time's driver.
// Safe to call again (it then only reinstalls the view). 0 on success, else a negative UIStatus.
int InitUserInterface(int argc, char** argv);

// Renders the panel's window (menu bar and the active tab page included) into a PNG file.
// A tab page handle renders just that page. 0 on success, else a negative UIStatus.
int SavePanelImage(int panel, const char* pngPath);

namespace ui::qtview {

// The widgets behind a panel, for tests. nullptr when the view has no such panel or control.
// PanelWidget: the window of a top-level panel, the page widget of a tab page.
QWidget* PanelWidget(int panel);
// ControlWidget: the widget that shows the control's value (button, spin box, combo box, lamp...).
QWidget* ControlWidget(int panel, int control);
// CaptionWidget: the label drawn above an input or indicator (nullptr for kinds without one).
QLabel* CaptionWidget(int panel, int control);
QMenuBar* MenuBarWidget(int panel);

}  // namespace ui::qtview
