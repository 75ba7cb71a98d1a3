#include "session/workmonth_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "session/dialog_buttons.h"
#include "session/mainwindow.h"
#include "session/session.h"
#include "session/workmonth.h"

namespace talmero::app {

WorkMonthDialog::WorkMonthDialog(int month, QWidget* parent) : QDialog(parent) {
  setObjectName("CambioMes");
  setWindowTitle("Cambio de Mes de Trabajo");
  setStyleSheet("QDialog { background: rgb(240, 240, 240); } QLabel { color: black; }");
  auto* label = new QLabel("Mes a Trabajar", this);
  month_ = new QSpinBox(this);
  month_->setObjectName("173");
  month_->setRange(0, 13);  // nothing outside 0..13 can be entered
  month_->setWrapping(false);
  month_->setValue(month);
  month_->setAlignment(Qt::AlignRight);
  month_->setMinimumWidth(70);
  setMinimumWidth(260);
  label->setBuddy(month_);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(month_);
  addAcceptCancel(this, row, "Seleccionar");
  month_->setFocus();
  month_->selectAll();
}

int WorkMonthDialog::month() const { return month_->value(); }

bool U_TRAB(MainWindow* mainWindow) {
  WorkMonthDialog dlg(S().W_MES, mainWindow);
  if (dlg.exec() != QDialog::Accepted) return false;
  if (!changeWorkMonth(dlg.month())) return false;
  if (mainWindow) mainWindow->retitle();
  return true;
}

}  // namespace talmero::app
