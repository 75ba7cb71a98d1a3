#pragma once
// The range deletion "DATOSBORRAR" (P_BORRA): an origin and a first and last voucher number
// of the working month. Controls carry their ids.
#include <QDialog>

class QComboBox;
class QSpinBox;

namespace talmero::app {

class RangeDeleteDialog : public QDialog {
 public:
  explicit RangeDeleteDialog(QWidget* parent = nullptr);
  // "Seleccionar": deletes the range (after the confirmation) and closes.
  void select();

 private:
  QComboBox* origin_ = nullptr;
  QSpinBox *first_ = nullptr, *last_ = nullptr;
};

// The menu entry "&Borrar Voucher".
void P_BORRA();

}  // namespace talmero::app
