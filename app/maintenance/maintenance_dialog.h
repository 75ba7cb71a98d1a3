#pragma once
// The file-maintenance dialog "SELEIMP96": a notice and the buttons 175 "Procesar"
// (rebuilds every balance) and 176 "Cancelar".
#include <QDialog>
#include <functional>

class QVBoxLayout;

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

// The buttons of the maintenance and year-end dialogs under `layout`: 175 "Procesar" runs
// `process`, 176 "Cancelar" closes the dialog.
void addProcessButtons(QDialog* dialog, QVBoxLayout* layout, std::function<void()> process);
// Freezes the dialog with the wait cursor (true) and releases it (false).
std::function<void(bool)> freezeHook(QDialog* dialog, bool beepWhenDone);

// Menu entry "&Mantenimiento de Archivos" and the bar button "mantencion". Answers false
// (the main window stays open).
bool U_MANT();

}  // namespace talmero::app
