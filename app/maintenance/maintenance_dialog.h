#pragma once
// The file-maintenance dialog "SELEIMP96": a notice and the buttons 175 "Procesar"
// (rebuilds every balance) and 176 "Cancelar".
#include <QDialog>

namespace talmero::app {

class MaintenanceDialog : public QDialog {
 public:
  explicit MaintenanceDialog(QWidget* parent = nullptr);
  // True once "Procesar" ran a complete rebuild.
  bool rebuilt() const { return rebuilt_; }

 private:
  void process();
  bool rebuilt_ = false;
};

// Menu entry "&Mantenimiento de Archivos" and the bar button "mantencion". Answers false
// (the main window stays open).
bool U_MANT();

}  // namespace talmero::app
