/*
 * Runs the year-end processes of the Utilitarios menu inside the modal PROCESANDO dialog. Each
 * entry checks its own permission first and returns without a dialog when it is refused. The run
 * button calls process, which installs the status and busy hooks and then runs the stored process.
 * A thrown exception becomes a stop message, and the dialog closes either way.
 */
#include "maintenance/yearend_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "maintenance/maintenance_dialog.h"
#include "platform/prompts.h"

namespace talmero::app {

ProcessDialog::ProcessDialog(const QString& status, Run run, QWidget* parent)
    : QDialog(parent), run_(std::move(run)) {
  setObjectName("PROCESO");
  setWindowTitle(QStringLiteral("PROCESANDO"));
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(status, this);
  status_->setObjectName("120");
  status_->setAlignment(Qt::AlignCenter);
  status_->setMinimumWidth(320);
  layout->addWidget(status_);
  addProcessButtons(this, layout, [this] { process(); });
}

void ProcessDialog::process() {
  ProcessHooks hooks;
  hooks.status = [this](const std::string& text) {
    status_->setText(QString::fromStdString(text));
    // Processing events here lets the new status text paint while the process still holds the
    // thread.
    QApplication::processEvents();
  };
  hooks.busy = freezeHook(this, false);
  try {
    // done_ stays false when the process throws, because the assignment never happens.
    done_ = run_(hooks);
  } catch (const std::exception& e) {
    ui().stop(std::string("El proceso no se completó: ") + e.what());
  }
  accept();
}

namespace {

void showProcess(const QString& status, ProcessDialog::Run run) {
  ProcessDialog d(status, std::move(run), QApplication::activeWindow());
  d.exec();
}

}  // namespace

void U_CIERRE() {
  if (!closingAllowed()) return;
  showProcess(QStringLiteral("Procesar Cierre de cuentas"), [](const ProcessHooks& h) { return CIERRE13(h); });
}

void U_CIERRE2() {
  if (!handOffAllowed()) return;
  showProcess(QString(), [](const ProcessHooks& h) { return CIERRE2(h); });
}

void U_APER() {
  // The opening date is read before the permission check and is captured by value into the
  // process.
  const Date opening = openingDate();
  if (!openingAllowed()) return;
  showProcess(QString(), [opening](const ProcessHooks& h) { return APER2(h, opening); });
}

}  // namespace talmero::app
