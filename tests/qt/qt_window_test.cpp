// The panel window as a user sizes it: scroll bars on a small screen, nothing moved at normal size,
// menu mnemonics, and tooltips on the widgets.
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <filesystem>
#include <vector>

#include "qt_fixture.h"

namespace qttest {
namespace {

TEST_F(QtView, TooltipShowsOnTheWidgetAndStaysWhenDimmed) {
  ASSERT_EQ(SetCtrlAttribute(panel, PV1, ATTR_TOOLTIP_TEXT, "CH 1 PV offset\nRegister 0x0006"), UIE_OK);
  EXPECT_EQ(widget(PV1)->toolTip(), QString("CH 1 PV offset\nRegister 0x0006"));
  SetCtrlAttribute(panel, PV1, ATTR_DIMMED, 1);
  EXPECT_FALSE(widget(PV1)->isEnabled());
  EXPECT_EQ(widget(PV1)->toolTip(), QString("CH 1 PV offset\nRegister 0x0006"));
  char back[256] = "";
  ASSERT_EQ(GetCtrlAttribute(panel, PV1, ATTR_TOOLTIP_TEXT, back), UIE_OK);
  EXPECT_STREQ(back, "CH 1 PV offset\nRegister 0x0006");
  // A timer shows nothing, so it takes no tooltip.
  EXPECT_EQ(SetCtrlAttribute(panel, TIMER, ATTR_TOOLTIP_TEXT, "x"), UIE_BAD_ATTRIBUTE);
}

TEST_F(QtView, MenusKeepTheirAltLetterInEitherLanguage) {
  QMenuBar* bar = ui::qtview::MenuBarWidget(panel);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0]->text(), "&File");
  EXPECT_EQ(bar->actions()[1]->text(), "&PV");
  EXPECT_EQ(bar->actions()[2]->text(), "&Language");
  const int menuBar = GetPanelMenuBar(panel);
  SetMenuBarAttribute(menuBar, 2, ATTR_MENU_NAME, "檔案");
  SetMenuBarAttribute(menuBar, 7, ATTR_MENU_NAME, "語言");
  EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("檔案(&F)"));
  EXPECT_EQ(bar->actions()[2]->text(), QString::fromUtf8("語言(&L)"));
  // A "&" of the name itself is shown, never taken as a mnemonic.
  SetMenuBarAttribute(menuBar, 4, ATTR_MENU_NAME, "A & B");
  EXPECT_EQ(bar->actions()[1]->text(), "A && B(&P)");
}

// Every control of a panel and its tab pages, with the widget that shows it.
struct Placed {
  int panel;
  const ui::Control* control;
  QWidget* body;
};
std::vector<Placed> Controls(int top) {
  std::vector<Placed> out;
  for (int handle : ui::PanelHandles()) {
    const ui::Panel* p = ui::FindPanel(handle);
    if (handle != top && p->parent != top) continue;
    for (const ui::Control& c : p->controls) {
      if (QWidget* body = ui::qtview::ControlWidget(handle, c.id)) out.push_back({handle, &c, body});
    }
  }
  return out;
}

TEST(QtViewKt9m, SmallWindowScrollsAndNormalSizeMovesNothing) {
  const std::string file = std::string(KT9M_UI_DIR) + "/KT9M.uir";
  ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
  ClearCallbackRegistry();
  const int main = LoadPanel(0, file.c_str(), 1);
  ASSERT_GT(main, 0) << GetUILastErrorText();
  DisplayPanel(main);
  QWidget* window = ui::qtview::PanelWidget(main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* scroll = window->findChild<QScrollArea*>("panelScroll");
  ASSERT_NE(scroll, nullptr);
  QWidget* canvas = scroll->widget();
  const ui::Panel* model = ui::FindPanel(main);

  // It opens at the panel's size, with room kept in the bottom strip for the banner.
  EXPECT_EQ(scroll->viewport()->width(), model->geometry.width);
  EXPECT_GE(scroll->viewport()->height(), model->geometry.height);
  // Normal size: the whole panel, no scroll bar, every control where the panel file puts it.
  QWidget* dock = window->findChild<QWidget*>("panelDock");
  ASSERT_NE(dock, nullptr);
  window->resize(model->geometry.width,
                 model->geometry.height + ui::qtview::MenuBarWidget(main)->height() + dock->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(canvas->size(), QSize(model->geometry.width, model->geometry.height));
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  const std::vector<Placed> all = Controls(main);
  ASSERT_GT(all.size(), 100u);
  for (const Placed& p : all) {
    if (p.control->docked) continue;  // the bottom strip's layout places these
    SCOPED_TRACE("panel " + std::to_string(p.panel) + " control " + std::to_string(p.control->id));
    EXPECT_EQ(p.body->pos(), QPoint(p.control->geometry.left, p.control->geometry.top));
  }

  // 800 x 600: both scroll bars, and scrolling reaches every control of the main panel whole.
  window->resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->size(), QSize(800, 600));
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_GE(scroll->horizontalScrollBar()->maximum() + scroll->viewport()->width(), canvas->width());
  EXPECT_GE(scroll->verticalScrollBar()->maximum() + scroll->viewport()->height(), canvas->height());
  for (const Placed& p : all) {
    if (p.panel != main || !p.body->isVisible() || p.control->docked) continue;
    SCOPED_TRACE("control " + std::to_string(p.control->id));
    const QSize size = p.body->size();
    if (size.width() > scroll->viewport()->width() || size.height() > scroll->viewport()->height()) continue;
    scroll->ensureWidgetVisible(p.body, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown(p.body->mapTo(scroll->viewport(), QPoint(0, 0)), size);
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.x() << "," << shown.y();
    // Positions stay the panel's own: scrolling moves the canvas, not the controls.
    EXPECT_EQ(p.body->pos(), QPoint(p.control->geometry.left, p.control->geometry.top));
  }
  DiscardPanel(main);
  ui::ResetRuntime();
}

// A 1366 x 768 screen less a 32 px panel bar and a 30 px title bar leaves this much window.
constexpr QSize kLaptopClient(1366, 768 - 32 - 30);

// Whether the widget is shown whole inside the window's own area, not scrolled away.
bool InSight(QWidget* window, QWidget* widget) {
  if (!widget->isVisible()) return false;
  const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
  return window->rect().contains(inWindow);
}

// The status lines are the only place that tells "Write Error" or a lost link: on a laptop
// screen they stay in sight at the window's bottom edge whatever its size, the window opens
// within the screen without scroll bars, and the failure banner shows there too.
TEST(QtViewKt9m, StatusLinesStayInSightOnALaptopScreen) {
  const std::string file = std::string(KT9M_UI_DIR) + "/KT9M.uir";
  ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
  ClearCallbackRegistry();
  const int main = LoadPanel(0, file.c_str(), 1);
  ASSERT_GT(main, 0) << GetUILastErrorText();
  DisplayPanel(main);
  QWidget* window = ui::qtview::PanelWidget(main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* scroll = window->findChild<QScrollArea*>("panelScroll");
  ASSERT_NE(scroll, nullptr);
  constexpr int kStatusLines[] = {47, 22, 25};
  constexpr int kBanner = 48;
  SetCtrlVal(main, 25, "Write Error: no reply from device 1");

  // As it opens: within the laptop's screen, nothing to scroll, with the banner shown or not.
  EXPECT_LE(window->width(), kLaptopClient.width());
  EXPECT_LE(window->height(), kLaptopClient.height());
  for (int shown : {0, 1, 0}) {
    SetCtrlAttribute(main, kBanner, ATTR_VISIBLE, shown);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "banner " << shown;
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "banner " << shown;
  }

  const QSize sizes[] = {window->size(), kLaptopClient, QSize(800, 500), QSize(1920, 1080 - 62)};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window->resize(size);
    for (int shown : {0, 1}) {
      SetCtrlAttribute(main, kBanner, ATTR_VISIBLE, shown);
      QCoreApplication::processEvents();
      for (int id : kStatusLines) {
        QWidget* line = ui::qtview::ControlWidget(main, id);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(InSight(window, line)) << "status line " << id << " banner " << shown;
        // Outside the scrolled area: scrolling the panel never takes it away.
        EXPECT_FALSE(scroll->isAncestorOf(line)) << id;
      }
      QWidget* banner = ui::qtview::ControlWidget(main, kBanner);
      ASSERT_NE(banner, nullptr);
      EXPECT_EQ(InSight(window, banner), shown == 1);
    }
    // The last status line ends at the window's bottom edge, not somewhere above it.
    QWidget* last = ui::qtview::ControlWidget(main, 25);
    EXPECT_GE(last->mapTo(window, QPoint(0, last->height())).y(), window->height() - 8);
  }
  // A long reason does not widen the window.
  const int width = window->width();
  SetCtrlVal(main, 25, std::string(400, 'x').c_str());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->width(), width);
  DiscardPanel(main);
  ui::ResetRuntime();
}

}  // namespace
}  // namespace qttest
