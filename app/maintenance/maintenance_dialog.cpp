/*
 * Builds the file-maintenance dialog and the pieces it shares with other dialogs.
 * addProcessButtons adds the Procesar and Cancelar row. freezeHook returns a callback that locks a
 * dialog for long work and releases it afterwards. MaintenanceDialog::process gives MANT3 hooks
 * that freeze the dialog while busy and accept it to close it, and it keeps MANT3's result in
 * rebuilt_. U_MANT shows the dialog modally.
 */
#include "maintenance/maintenance_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "maintenance/rebuild.h"
#include "session/dialog_lock.h"

namespace talmero::app {

void addProcessButtons(QDialog* dialog, QVBoxLayout* layout, std::function<void()> process) {
  auto* buttons = new QHBoxLayout;
  auto* run = new QPushButton(QStringLiteral("&Procesar"), dialog);
  run->setObjectName("175");
  run->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), dialog);
  cancel->setObjectName("176");
  buttons->addStretch();
  buttons->addWidget(run);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // With the dialog as the connection's context, Qt drops the connection when the dialog is
  // destroyed.
  QObject::connect(run, &QPushButton::clicked, dialog, std::move(process));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

std::function<void(bool)> freezeHook(QDialog* dialog, bool beepWhenDone) {
  return [dialog, beepWhenDone](bool busy) {
    if (busy) {
      // The lock is taken before the wait cursor is set. Release runs in the reverse order: the
      // cursor first, then DESBLOQUEA.
      BLOQUEA(dialog);
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
      DESBLOQUEA(dialog);
      if (beepWhenDone) QApplication::beep();
    }
    // Events are processed on both busy and idle, so the lock and the cursor change are painted
    // before the work goes on.
    QApplication::processEvents();
  };
}

MaintenanceDialog::MaintenanceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(kMaintenanceDialog);
  setWindowTitle(QStringLiteral("Mantenimiento de Archivos"));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("MANTENIMIENTO DE ARCHIVOS"), this);
  QFont f = heading->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 2);
  heading->setFont(f);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* notice = new QLabel(
      QStringLiteral("Este proceso recalcula los saldos de las cuentas, de los proveedores y clientes y la "
                     "cancelación de los documentos a partir de los asientos grabados.\n\n"
                     "Ejecútelo cuando todos los usuarios hayan salido del programa y de cualquier "
                     "aplicación enlazada a la base de datos."),
      this);
  notice->setWordWrap(true);
  notice->setMinimumWidth(380);
  layout->addWidget(notice);
  addProcessButtons(this, layout, [this] { process(); });
}

void MaintenanceDialog::process() {
  RebuildHooks hooks;
  hooks.busy = freezeHook(this, true);
  // Through accept, MANT3 can close the dialog, which ends exec in U_MANT.
  hooks.close = [this] { accept(); };
  rebuilt_ = MANT3(hooks);
}

bool U_MANT() {
  MaintenanceDialog dialog(QApplication::activeWindow());
  dialog.exec();
  // Answers false whatever the dialog did, including a completed rebuild.
  return false;
}

}  // namespace talmero::app
