// File selection popups of the run-time shown as Qt file dialogs.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "qt_driver.h"

namespace ui::qtview {

namespace {

// "*.txt;*.csv" becomes the dialog's "Files (*.txt *.csv)"; no list offers every file.
QString NameFilter(const std::string& types) {
  // Empty pieces are dropped, so "*.txt;" or ";;" adds no empty pattern, and an empty filter gives
  // only "All files (*)".
  QStringList patterns = FromUtf8(types).split(';', Qt::SkipEmptyParts);
  for (QString& p : patterns) p = p.trimmed();
  if (patterns.isEmpty()) return "All files (*)";
  // Example: "*.txt; *.csv" is trimmed and joined to "Files (*.txt *.csv);;All files (*)".
  return "Files (" + patterns.join(' ') + ");;All files (*)";
}

}  // namespace

std::vector<std::string> QtDriver::selectFiles(const FileRequest& request) {
  if (!qApp) return {};
  QWidget* parent = QApplication::activeWindow();
  // Only a panel window becomes the parent; any other active window leaves the dialog unparented.
  if (!dynamic_cast<PanelWindow*>(parent)) parent = nullptr;
  QFileDialog dialog(parent, FromUtf8(request.title), FromUtf8(request.directory), NameFilter(request.filter));
  dialog.setFont(PanelFont());
  dialog.setWindowModality(Qt::ApplicationModal);
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A default name containing '*' is not preselected.
    if (!request.defaultName.empty() && request.defaultName.find('*') == std::string::npos)
      dialog.selectFile(FromUtf8(request.defaultName));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  // The pairing must hold around exec, which runs its own event loop until the dialog closes.
  enterPopup();
  const int accepted = dialog.exec();
  leavePopup();
  std::vector<std::string> chosen;
  // A cancelled dialog, including one rejected when a stop signal arrives, yields an empty list.
  if (accepted != QDialog::Accepted) return chosen;
  // toStdString gives UTF-8, with the platform's native separators.
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(QDir::toNativeSeparators(file).toStdString());
  return chosen;
}

}  // namespace ui::qtview
