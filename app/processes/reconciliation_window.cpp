#include "processes/reconciliation_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "books/book_window.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "posting/entry_fields.h"
#include "processes/account_choice.h"
#include "processes/reconciliation.h"
#include "session/dialog_buttons.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/qt_pickers.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {

// A text column shown upper-cased in 20 characters.
ListColumn upperColumn(const QString& caption, std::function<std::string(const DbfTable&)> text) {
  ListColumn c = textColumn(caption, "");
  c.value = [text](const DbfTable& t) { return padRight(upperEs(text(t)), 20); };
  c.width = 170;
  return c;
}

// "DATOSCON": the reconciliation month of one line.
class MonthDialog : public QDialog {
 public:
  MonthDialog(DbfTable& list, QWidget* parent) : QDialog(parent), list_(list) {
    setObjectName("DATOSCON");
    setWindowTitle("Conciliación Bancaria");
    setModal(true);
    auto* g = new QGridLayout;
    month_ = addField(g, "174", "Mes de Conciliación", 0, 0, 2);
    upperAsTyped(month_);
    month_->setText(qs(list.str("MESC")));
    const std::string mesv = list.str("MESV");
    installExitCheck(month_, [this, mesv] {
      if (reconciliationMonthValid(fieldText(month_), mesv)) {
        refused_.clear();
        return true;
      }
      refused_ = month_->text();
      ui().warning(kBadReconciliationMonth, "Alert");
      return false;
    });
    layOutWithSaveBar(this, g, [this] {
      // A click on "Grabar" leaves the field first: the month refused there is not warned
      // about twice.
      if (!refused_.isNull() && month_->text() == refused_) {
        month_->setFocus();
        return;
      }
      if (!exitChecksPass(this)) return;
      // A line changed by another station meanwhile: the list was read again, and the person
      // decides anew on what it shows.
      bool reread = false;
      if (setReconciliationMonth(list_, fieldText(month_), &reread)) accept();
      else if (reread) reject();
    });
  }

 private:
  DbfTable& list_;
  QLineEdit* month_ = nullptr;
  QString refused_;  // the month text last refused
};

}  // namespace

ListWindow* PANTCONCI(const std::string& account, int order, const std::string& accountName) {
  if (!prepareListWindow(kReconciliationAlias, [&] { FILTRO(account, order); }, "la conciliación")) return nullptr;
  ListWindowConfig cfg;
  cfg.title = kReconciliationTitle;
  cfg.simpleTitle = kReconciliationTitle;
  cfg.alias = kReconciliationAlias;
  cfg.objectName = kReconciliationAlias;
  cfg.columns = {dateColumn("Fecha", "FECHA"),
                 upperColumn("Documento", [](const DbfTable& t) { return t.str("DOC") + " " + t.str("NUMERO"); }),
                 dateColumn("Fecha D.", "FECHAD"),
                 upperColumn("Doc.Ref.", [](const DbfTable& t) { return t.str("RNUMERO"); }),
                 textColumn("M", "MONEDA"),
                 amountColumn("Debe", "DEBE", "9999,999,999.99"),
                 amountColumn("Haber", "HABER", "9999,999,999.99"),
                 textColumn("Razón Social", "RS", 260),
                 textColumn("M/C", "MESC"),
                 ListColumn{"Voucher", "",
                            [](const DbfTable& t) { return t.str("T") + "/" + padLeft(std::to_string(t.integer("VOU")), 5); },
                            "", false, 90},
                 textColumn("Glosa", "GLOSA", 300)};
  cfg.enterAction = [](ListWindow& w) { MODCO(w); };
  cfg.printer = [account, accountName](ListWindow&) { PANTCON(account, accountName); };
  return ListWindow::open(std::move(cfg));
}

void MODCO(ListWindow& w) {
  DbfTable* list = w.table();
  if (!list || list->eof()) return;
  try {
    MonthDialog d(*list, &w);
    d.exec();
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo grabar el mes de conciliación: ") + e.what());
  }
  w.refresh();
}

void PANTCON(const std::string& account, const std::string& accountName) {
  try {
    CALCON(account);
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo preparar la conciliación: ") + e.what());
    return;
  }
  S().MA = 1;  // the statement of the working month
  REPORTE("iccba", statementTablePath(), trim(account) + " " + trim(accountName), " ", " ", "tmpcb", "tmpcb");
}

void P_CONCI() {
  if (!reconciliationAllowed()) return;
  try {
    // "DATOSCONCI": the bank account and the order of the list.
    AccountChoiceDialog d("DATOSCONCI", "Conciliación Bancaria", "128", "Cuenta:", "129", OWND());
    installExitCheck(d.account, [&d] { return HELPPLAN(d.account, d.accountName, "4", "0", d.sl); });
    auto* box = new QGroupBox("Ordenado por :");
    auto* bl = new QVBoxLayout(box);
    const char* ids[3] = {"176", "177", "178"};
    const char* captions[3] = {"Fecha", "Documento", "Código"};
    auto* group = new QButtonGroup(&d);
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(captions[i]);
      r->setObjectName(ids[i]);
      group->addButton(r, i + 1);
      bl->addWidget(r);
    }
    group->button(1)->setChecked(true);
    d.grid()->addWidget(box, 1, 0, 1, 3);
    d.finish("&Seleccionar", [&d] { return !trim(d.sl.W_PLAN).empty(); });
    if (d.exec() != QDialog::Accepted) return;
    PANTCONCI(trim(d.sl.W_PLAN), group->checkedId(), trim(d.sl.P_TEXTO));
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo abrir la conciliación: ") + e.what());
  }
}

}  // namespace talmero::app
