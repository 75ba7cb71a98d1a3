#pragma once
// The petty cash book: the account dialog "SELEIMP22", the book window "CAJA CHICA" and the
// disbursement dialog "CAJADET". Controls carry their numeric ids as objectName.
#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "processes/pettycash.h"
#include "session/pickers.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace talmero::app {

class ListWindow;

// Menu entry "Caja Egreso".
void P_CAJAE();
// Opens the book window of the cash account (an open book window is closed first). Answers
// the window (nullptr when the book could not be made).
ListWindow* PCAJA(const std::string& account);
// CAJADET on the window's current row: adds (change false) or changes its disbursement.
void CAJADET(ListWindow& w, bool change);
// The delete command of the window.
void CAJABORRA(ListWindow& w);
// "Reporte ": the printout "gfcaj" from the last replenishment or of the whole month.
void IMPCAJA(ListWindow& w);

class DisbursementDialog : public QDialog {
 public:
  // Shows `doc`; `changeVou` is the voucher being changed (none when adding).
  DisbursementDialog(const CashDocument& doc, std::optional<int64_t> changeVou, QWidget* parent = nullptr);
  // "Grabar": stores the disbursement and closes; stays open when it was refused, unless the
  // stored document changed meanwhile (the book was read again: the person decides anew).
  void save();
  const CashDocument& document() const { return doc_; }

 private:
  void showValues();
  void readValues();
  void kindChanged();
  void amountLeft(int index);
  void updateEnabled();

  CashDocument doc_;
  std::optional<int64_t> changeVou_;
  bool saving_ = false;  // "Grabar" runs the field checks
  PickerSlots sl_;
  QRadioButton* kinds_[3] = {};
  QLineEdit *fecha_ = nullptr, *doc_type_ = nullptr, *numero_ = nullptr, *rut_ = nullptr, *fechad_ = nullptr,
            *moneda_ = nullptr, *rate_ = nullptr, *glosa_ = nullptr;
  QLabel *docName_ = nullptr, *partyName_ = nullptr;
  QLineEdit* amounts_[3] = {};
  QLineEdit* accounts_[3] = {};
  QLabel* accountNames_[3] = {};
  // Base, tax, W_MONTO4, W_MONTO5, W_MONTO6 and their captions 203, 208, 205, 206, 207.
  QLineEdit* tax_[5] = {};
  QLabel* taxCaption_[5] = {};
};

}  // namespace talmero::app
