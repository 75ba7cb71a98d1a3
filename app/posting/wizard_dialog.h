#pragma once
// The document wizard "ASISTENTE": one purchase invoice, sales invoice or fees receipt typed
// once and posted as the voucher's lines. Controls carry their numeric ids as objectName.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talmero::app {

class WizardDialog : public QDialog {
 public:
  // Opens over the wizard values of WZ() (openWizard has set them).
  explicit WizardDialog(QWidget* parent = nullptr);

  // "Grabar": posts the document and closes; stays open when the posting is refused.
  void save();

 private:
  void showValues();
  void readValues();
  void amountLeft(int index);
  void baseLeft();
  void priceWithIgv();
  void dateLeft();
  void updateAccountFields();
  // True while every amount field holds a text it takes: nothing is worked out before.
  bool amountsAccepted() const;

  QLineEdit *fechad_ = nullptr, *fechav_ = nullptr, *moneda_ = nullptr, *rate_ = nullptr;
  QLineEdit *doc_ = nullptr, *numero_ = nullptr, *rut_ = nullptr, *glosa_ = nullptr, *retencion_ = nullptr;
  QLabel* partyName_ = nullptr;
  QLineEdit* amounts_[3] = {};
  QLineEdit* accounts_[3] = {};
  QLabel* accountNames_[3] = {};
  QLineEdit *rtdoc_ = nullptr, *rnumero_ = nullptr, *rfecha_ = nullptr, *snumero_ = nullptr,
            *sfecha_ = nullptr;
  // Register amounts: W_AFECTO, W_MONTO4, W_MONTO7, W_MONTO8, W_MONTO10, W_IGV, W_MONTO5,
  // W_MONTO6, W_MONTO9.
  QLineEdit* register_[9] = {};
};

// ASISTENTE from the entry window: opens the wizard when allowed, with the window disabled.
// Answers whether the wizard was shown.
bool ASISTENTE(QWidget* entryWindow);

}  // namespace talmero::app
