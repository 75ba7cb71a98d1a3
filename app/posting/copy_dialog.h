#pragma once
// The voucher copy REPLIVOU: the dialog "REPLI" (description, document number, voucher,
// document and due dates) and the copy of the voucher on screen. Controls carry their ids.
#include <QDialog>

#include "posting/vouchercopy.h"

class QLineEdit;

namespace talmero::app {

class CopyDialog : public QDialog {
 public:
  explicit CopyDialog(QWidget* parent = nullptr);
  // "Aceptar": makes the copy and closes; a refused field keeps the dialog open.
  void acceptCopy();
  // The number of the copy made (0 when none).
  int64_t copied() const { return copied_; }

 private:
  QLineEdit *glosa_ = nullptr, *numero_ = nullptr, *fecha_ = nullptr, *fechad_ = nullptr,
            *fechav_ = nullptr;
  int64_t copied_ = 0;
};

// The copy button of the entry window: nothing in months "00" and "13"; otherwise the dialog.
// Answers whether a copy was made.
bool REPLIVOU(QWidget* parent);

}  // namespace talmero::app
