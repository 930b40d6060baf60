// Menu bars of the Qt view: menus and items mirrored from the model, picks sent to the run-time.
#include <map>
#include <set>

#include "qt_driver.h"

namespace ui::qtview {
namespace {

// Separators carry no ID of their own; they are keyed by menu and position, below zero so they
// never meet a real item ID.
int ItemKey(const Menu& menu, const MenuItem& item, int position) {
  return item.separator && item.id == 0 ? -(menu.id * 1000 + position + 1) : item.id;
}

// The first letter of the name that no other menu of the bar uses yet (none when all are taken).
QChar PickMnemonic(const std::string& name, const std::map<int, QChar>& taken) {
  for (QChar c : FromUtf8(name)) {
    if (c.unicode() > 0x7F || !c.isLetter()) continue;
    bool used = false;
    for (const auto& [id, key] : taken) used = used || key == c.toUpper();
    if (!used) return c.toUpper();
  }
  return {};
}

// The title with its mnemonic: on the letter where the name has it, else as "(&F)" after a name
// in another script, as Chinese programs show it.
QString WithMnemonic(const std::string& name, QChar key) {
  QString title = WithoutMnemonics(name);
  if (key.isNull()) return title;
  const qsizetype at = title.indexOf(key, 0, Qt::CaseInsensitive);
  if (at >= 0) return title.insert(at, QLatin1Char('&'));
  return title + QStringLiteral("(&") + key + QLatin1Char(')');
}

}  // namespace

void QtDriver::syncMenuBar(PanelView& v, const MenuBar& bar) {
  QMenuBar* menuBar = v.menuBar;
  if (!menuBar) return;
  menuBar->setNativeMenuBar(false);  // drawn in the window, as the panel defines it
  std::set<int> liveMenus;
  std::set<int> liveItems;
  for (const Menu& menu : bar.menus) {
    liveMenus.insert(menu.id);
    QPointer<QMenu>& qmenu = v.menus[menu.id];
    if (!qmenu) {
      qmenu = new QMenu(menuBar);
      menuBar->addMenu(qmenu);
    }
    // Menus get their letter from the name they carry first (the panel file's English one), so
    // Alt+F stays File whatever the language.
    if (v.mnemonics.count(menu.id) == 0) {
      const QChar key = PickMnemonic(menu.name, v.mnemonics);
      v.mnemonics[menu.id] = key;
    }
    qmenu->setTitle(WithMnemonic(menu.name, v.mnemonics[menu.id]));
    qmenu->menuAction()->setEnabled(!menu.dimmed);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      const MenuItem& item = menu.items[i];
      const int key = ItemKey(menu, item, static_cast<int>(i));
      liveItems.insert(key);
      QPointer<QAction>& action = v.menuItems[key];
      if (!action) {
        action = item.separator ? qmenu->addSeparator() : qmenu->addAction(QString());
        if (!item.separator) {
          QObject::connect(action, &QAction::triggered, [this, handle = bar.handle, id = item.id] {
            deliver(0, 0, [&] { DispatchMenuPick(handle, id); });
            // A checkable action ticks itself; the callback alone decides the check mark.
            if (const MenuBar* after = FindMenuBar(handle)) menuChanged(after->handle);
          });
        }
      }
      if (item.separator) continue;
      action->setText(WithoutMnemonics(item.name));
      action->setCheckable(item.checkable || item.checked);
      action->setChecked(item.checked);
      action->setEnabled(!item.dimmed);
    }
  }
  // Menus and items the program removed (the role hides a whole menu).
  for (auto it = v.menuItems.begin(); it != v.menuItems.end();) {
    if (liveItems.count(it->first) == 0 || !it->second) {
      if (it->second) {
        it->second->setVisible(false);
        it->second->deleteLater();
      }
      it = v.menuItems.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = v.menus.begin(); it != v.menus.end();) {
    if (liveMenus.count(it->first) == 0 || !it->second) {
      if (it->second) {
        menuBar->removeAction(it->second->menuAction());
        it->second->deleteLater();
      }
      it = v.menus.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace ui::qtview
