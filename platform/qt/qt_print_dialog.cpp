// The print popup of the run-time shown as Qt's print dialog.
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

#include "qt_driver.h"

namespace ui::qtview {

int QtDriver::choosePrinter(PrintRequest& request) {
  if (!qApp || !request.printer) return 0;
  QWidget* parent = QApplication::activeWindow();
  if (!dynamic_cast<PanelWindow*>(parent)) parent = nullptr;
  QPrintDialog dialog(static_cast<QPrinter*>(request.printer), parent);
  dialog.setWindowTitle(FromUtf8(request.title));
  dialog.setFont(PanelFont());
  dialog.setWindowModality(Qt::ApplicationModal);
  enterPopup();
  const int accepted = dialog.exec();
  leavePopup();
  return accepted == QDialog::Accepted ? 1 : 0;
}

}  // namespace ui::qtview
