#pragma once
// The register-detail dialog "DATOS LIBRO" (DATOSLIBRO): register kind, document, party, the
// nine register amounts with their captions per kind, referenced document, deposit and the
// register codes. Controls carry their numeric ids as objectName.
#include <QDialog>

#include "posting/voucher_state.h"
#include "session/pickers.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace talmero::app {

class RegisterDialog : public QDialog {
 public:
  RegisterDialog(LineVars& line, bool newLine, QWidget* parent = nullptr);
  // "Grabar": writes the dialog's values into the line and closes (accepted).
  void save();

 private:
  void setCaptions(int item);

  LineVars& line_;
  PickerSlots slots_;
  QComboBox* kind_ = nullptr;
  QLabel* captions_[9] = {};
  QLineEdit* amounts_[9] = {};
  QLineEdit *doc_ = nullptr, *numero_ = nullptr, *fechad_ = nullptr, *fechav_ = nullptr, *rut_ = nullptr,
            *rtdoc_ = nullptr, *rnumero_ = nullptr, *rfecha_ = nullptr, *snumero_ = nullptr,
            *sfecha_ = nullptr, *rdoc_ = nullptr, *cdi_ = nullptr, *trenta_ = nullptr, *tmoda_ = nullptr;
  QLabel* partyName_ = nullptr;
};

// PDL: the register-detail dialog over the line; true when accepted.
bool PDL(LineVars& line, bool newLine, QWidget* parent);

}  // namespace talmero::app
