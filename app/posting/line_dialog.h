#pragma once
// The line dialog "DATOS VOUCHER" (DATOSVOU2), the party question "DATORUT" and the pending
// documents list "CANCELA" of voucher entry. Controls carry their numeric ids as objectName.
#include <QDialog>

#include "session/pickers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace talmero::app {

class LineDialog : public QDialog {
 public:
  // Shows the line variables of VV().L; `newLine` tells a new line from a change.
  LineDialog(bool newLine, QWidget* parent = nullptr);

  // "Grabar": checks the fields, saves the line (INGDATA) and closes; a line the company
  // refused stays open as typed. A change of a line that another station changed or removed
  // meanwhile closes unsaved: the window then shows the voucher as stored.
  void save();
  // F3 / button 118: pending documents of a party on the line's account.
  void pendingDocuments();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void toScreen();
  void fromScreen();
  void amountsChanged();

  bool newLine_;
  PickerSlots slots_;
  QLineEdit *account_ = nullptr, *debe_ = nullptr, *haber_ = nullptr, *rate_ = nullptr, *glosa_ = nullptr,
            *rut_ = nullptr, *doc_ = nullptr, *numero_ = nullptr, *fechad_ = nullptr, *fechav_ = nullptr,
            *rtdoc_ = nullptr, *rnumero_ = nullptr, *rfecha_ = nullptr;
  QLabel *accountName_ = nullptr, *partyName_ = nullptr;
  QRadioButton *local_ = nullptr, *dollars_ = nullptr;
};

// DATORUT: asks a party code (required); answers it, or "" when the question was closed.
std::string askParty(QWidget* parent, PickerSlots& sl);
// CANCELA: the pending documents in tmpldg for the party; true when a row was chosen (the
// table then stands on it).
bool choosePending(QWidget* parent, const std::string& partyName);

}  // namespace talmero::app
