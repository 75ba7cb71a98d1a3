#pragma once
// The account parameters (DATOSCUENTA) and the month-end exchange rates (DATOSI) of the
// settings row. Controls carry their ids as objectName.
#include <QDialog>
#include <array>
#include <string>

#include "masters/parameters.h"
#include "session/pickers.h"

class QLabel;
class QLineEdit;

namespace talmero::app {

class AccountParamsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AccountParamsDialog(const AccountParams& p, QWidget* parent = nullptr);
  // The values to save (rates as fractions; a rate left as shown keeps its stored value).
  AccountParams values() const;

 private:
  AccountParams stored_;
  PickerSlots sl_;
  QLineEdit *toa_, *var23_, *var21_, *var22_, *var28_, *pigv_, *pimp4_, *pimp42_;
  QLineEdit *cta11_, *cta12_, *origen1_, *cta13_, *cta14_, *origen2_, *cta16_, *cta17_, *origen3_, *cta19_;
  QString shownPigv_, shownPimp4_, shownPimp42_;
};

class MonthRatesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MonthRatesDialog(const MonthEndRates& r, QWidget* parent = nullptr);
  MonthEndRates values() const;

 private:
  MonthEndRates stored_;
  PickerSlots sl_;
  std::array<QLineEdit*, 13> tcc_{}, tcv_{};
  std::array<QString, 13> shownTcc_, shownTcv_;
  QLineEdit *gain_, *loss_;
};

// U_PARA: reads the row, runs DATOSCUENTA, and on "Grabar" (with position 7 of W_DATOS)
// writes it.
void U_PARA();
// A_MTC: reads the row, runs DATOSI, and on "Grabar" writes the rates and accounts.
void A_MTC();

}  // namespace talmero::app
