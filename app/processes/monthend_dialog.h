#pragma once
// The confirmation dialog "SELEIMP95" of the month-end processes (buttons 111 "Seleccionar"
// and 112 "Cancelar") and the two menu entries that show it: the foreign-currency
// revaluation and the automatic transfer entries.
#include <QDialog>
#include <functional>

namespace talmero::app {

class MonthEndDialog : public QDialog {
 public:
  MonthEndDialog(const QString& title, const QString& notice, QWidget* parent = nullptr);
  // With a process, "Seleccionar" runs it while the dialog stays on the screen, held still
  // with the wait cursor; the process closes the dialog through finish(). Without one,
  // "Seleccionar" closes the dialog.
  void setProcess(std::function<void()> process) { process_ = std::move(process); }
  void accept() override;
  // Releases the dialog and closes it as accepted.
  void finish();

 private:
  std::function<void()> process_;
};

// "Actualización de Moneda Extranjera": after "Seleccionar" the revaluation runs with the
// wait cursor.
void P_ACME();
// "&Amarres Automáticos": "Seleccionar" runs the transfer entries from the dialog.
void P_TRA();

}  // namespace talmero::app
