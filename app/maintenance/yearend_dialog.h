#pragma once
// The year-end entries of the Utilitarios menu and their dialog "PROCESANDO": a status
// text (120), the run button (175, runs the process and closes the dialog) and the cancel
// button (176).
#include <QDialog>
#include <functional>
#include <string>

#include "maintenance/yearend.h"

class QLabel;

namespace talmero::app {

class ProcessDialog : public QDialog {
 public:
  using Run = std::function<bool(const ProcessHooks&)>;
  ProcessDialog(const QString& status, Run run, QWidget* parent = nullptr);
  // True once the run button ran the process to its end.
  bool done() const { return done_; }

 private:
  void process();
  QLabel* status_;
  Run run_;
  bool done_ = false;
};

// "Cier&re de Cuentas" (month 13), "Cierre Datos" (month 12), "Apertura de año" (month 00).
void U_CIERRE();
void U_CIERRE2();
void U_APER();

}  // namespace talmero::app
