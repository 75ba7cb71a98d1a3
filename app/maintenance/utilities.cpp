/*
 * Runs the backup behind a modal progress dialog that has no cancel button. Also repairs the data
 * through REPAIRUM and runs B_DATO with "1".
 */
#include "maintenance/utilities.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWidget>

#include "maintenance/backup.h"

namespace talmero::app {

bool U_BACKUP(QWidget* mainWindow) {
  QProgressDialog dialog(mainWindow);
  dialog.setObjectName("backupProgress");
  dialog.setWindowTitle(QStringLiteral("Espere comprimiendo archivos..."));
  // There is no cancel button, and autoClose and autoReset are off below, so the dialog stays open
  // at 100 until it is closed explicitly.
  dialog.setCancelButton(nullptr);
  dialog.setRange(0, 100);
  dialog.setMinimumDuration(0);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumWidth(420);
  dialog.show();
  QApplication::processEvents();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Each progress report sets the label and the value and processes events, so the dialog repaints
  // while BACKUP runs.
  const BackupResult result = BACKUP([&dialog](int percent, const std::string& text) {
    dialog.setLabelText(QString::fromStdString(text));
    dialog.setValue(percent);
    QApplication::processEvents();
  });
  QGuiApplication::restoreOverrideCursor();
  dialog.close();
  // When the backup asks to end the program, the main window is closed, provided one was passed
  // in.
  if (result.endProgram && mainWindow) mainWindow->close();
  return result.written;
}

bool U_REPARAR() { return REPAIRUM(); }

void U_CARACTER() { B_DATO("1"); }

}  // namespace talmero::app
