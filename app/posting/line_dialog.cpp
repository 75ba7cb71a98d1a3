#include "posting/line_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/dbf.h"
#include "posting/entry_fields.h"
#include "posting/rates.h"
#include "posting/register_dialog.h"
#include "posting/voucher.h"
#include "posting/voucherline.h"
#include "session/dbfmodel.h"
#include "session/dialog_buttons.h"
#include "session/qt_pickers.h"
#include "session/workareas.h"

namespace talmero::app {

LineDialog::LineDialog(bool newLine, QWidget* parent) : QDialog(parent), newLine_(newLine) {
  setObjectName("DATOSVOU2");
  setWindowTitle("DATOS VOUCHER");
  setModal(true);
  auto* g = new QGridLayout;

  account_ = addField(g, "178", "Cuenta", 0, 0, 10);
  accountName_ = new QLabel;
  accountName_->setObjectName("201");
  g->addWidget(accountName_, 0, 2, 1, 3);

  debe_ = moneyField(addField(g, "177", "Debe", 1, 0));
  haber_ = moneyField(addField(g, "179", "Haber", 1, 2));

  auto* currency = new QGroupBox("Moneda");
  auto* cl = new QHBoxLayout(currency);
  local_ = new QRadioButton("Local");
  local_->setObjectName("181");
  dollars_ = new QRadioButton("Dólares");
  dollars_->setObjectName("182");
  cl->addWidget(local_);
  cl->addWidget(dollars_);
  radioKeys({local_, dollars_});  // Tab stops at the line's currency
  g->addWidget(currency, 2, 0, 1, 2);

  rate_ = rateField(addField(g, "183", "Tipo de Cambio", 2, 2), 2, 7);
  auto* helpTc = addButton("187", " Help TC");
  auto* balance = addButton("500", "T.C. Cuadre");
  auto* rb = new QHBoxLayout;
  rb->addWidget(helpTc);
  rb->addWidget(balance);
  g->addLayout(rb, 2, 4);

  glosa_ = addField(g, "186", "Glosa:", 3, 0, 60, 4);

  rut_ = addField(g, "116", "Código", 4, 0, 15);
  partyName_ = new QLabel;
  partyName_->setObjectName("202");
  g->addWidget(partyName_, 4, 2, 1, 3);
  g->addWidget(new QLabel("*  Para agregar un nuevo proveedor o cliente"), 5, 1, 1, 4);

  doc_ = addField(g, "4036", "Documento", 6, 0, 2);
  upperAsTyped(doc_);
  numero_ = addField(g, "4038", "Serie-Número", 6, 2, 40);
  fechad_ = addField(g, "4040", "Fecha Doc.:", 7, 0, 10);
  fechav_ = addField(g, "4042", "Fecha Vcto.:", 7, 2, 10);
  rtdoc_ = addField(g, "119", "TDoc R.:", 8, 0, 2);
  rnumero_ = addField(g, "121", "Número R.:", 8, 2, 40);
  rfecha_ = addField(g, "133", "Fecha R.:", 9, 0, 10);

  auto* pendingBox = new QGroupBox("Doc.Pendientes");
  auto* pl = new QHBoxLayout(pendingBox);
  auto* pending = addButton("118", "F3");
  pl->addWidget(pending);
  g->addWidget(pendingBox, 9, 2, 1, 2);

  layOutWithSaveBar(this, g, [this] { save(); });

  installExitCheck(account_, [this] { return HELPPLAN(account_, accountName_, "2", "0", slots_); });
  installPartyCheck(rut_, partyName_, slots_);
  installDocCheck(doc_, slots_);
  for (QLineEdit* e : {fechad_, fechav_, rfecha_}) installDateCheck(e);

  connect(debe_, &QLineEdit::textChanged, this, [this] { amountsChanged(); });
  connect(haber_, &QLineEdit::textChanged, this, [this] { amountsChanged(); });
  connect(helpTc, &QPushButton::clicked, this, [this] {
    showRate(rate_, HELPTC(rateOf(rate_)));
    focusSelected(rate_);
  });
  connect(balance, &QPushButton::clicked, this, [this] {
    showRate(rate_, FFTC());
    focusSelected(rate_);
  });
  connect(pending, &QPushButton::clicked, this, [this] { pendingDocuments(); });

  toScreen();
}

void LineDialog::toScreen() {
  const LineVars& l = VV().L;
  account_->setText(qs(l.W_PLAN));
  accountName_->setText(qs(l.P_TEXTO));
  debe_->setText(amountText(l.NDEBE));
  haber_->setText(amountText(l.NHABER));
  (l.CMONEDA == 2 ? dollars_ : local_)->setChecked(true);
  showRate(rate_, l.NTC);
  glosa_->setText(qs(trimRight(l.CGLOSA)));
  rut_->setText(qs(l.W_RUT));
  partyName_->setText(qs(trim(l.R_TEXTO)));
  doc_->setText(qs(l.W_DOC));
  numero_->setText(qs(l.CNUMERO));
  fechad_->setText(dateText(l.CFECHAD));
  fechav_->setText(dateText(l.CFECHAV));
  rtdoc_->setText(qs(l.CRTDOC));
  rnumero_->setText(qs(l.CRNUMERO));
  rfecha_->setText(dateText(l.CRFECHA));
  amountsChanged();
}

void LineDialog::fromScreen() {
  LineVars& l = VV().L;
  l.W_PLAN = fieldText(account_);
  l.P_TEXTO = ss(accountName_->text());
  l.NDEBE = amountOf(debe_);
  l.NHABER = amountOf(haber_);
  l.CMONEDA = dollars_->isChecked() ? 2 : 1;
  l.NTC = rateOf(rate_);
  l.CGLOSA = fieldText(glosa_);
  l.W_RUT = fieldText(rut_);
  l.R_TEXTO = ss(partyName_->text());
  l.W_DOC = fieldText(doc_);
  l.CNUMERO = fieldText(numero_);
  l.CFECHAD = dateOf(fechad_);
  l.CFECHAV = dateOf(fechav_);
  l.CRTDOC = fieldText(rtdoc_);
  l.CRNUMERO = fieldText(rnumero_);
  l.CRFECHA = dateOf(rfecha_);
}

void LineDialog::amountsChanged() {
  // Debit and credit exclude each other.
  debe_->setEnabled(amountOf(haber_).isZero());
  haber_->setEnabled(amountOf(debe_).isZero());
}

void LineDialog::save() {
  if (!exitChecksPass(this)) return;
  fromScreen();
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool stored = false, reloaded = false;
  guarded("grabar la línea", [this, &stored, &reloaded] {
    stored = INGDATA(
        newLine_,
        [this](LineVars& line, bool isNew) {
          QApplication::restoreOverrideCursor();
          const bool ok = PDL(line, isNew, this);
          QApplication::setOverrideCursor(Qt::WaitCursor);
          return ok;
        },
        &reloaded);
  });
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  // The line changed or went elsewhere: the window shows the voucher as stored, to decide again.
  if (reloaded) {
    reject();
    return;
  }
  // A line the company refused stays on screen as typed, to be mended or cancelled.
  if (!stored && !trim(VV().L.W_PLAN).empty()) {
    account_->setFocus();
    return;
  }
  accept();
}

void LineDialog::pendingDocuments() {
  fromScreen();
  VV().L.W_RUT.clear();
  VV().L.R_TEXTO.clear();
  PickerSlots sl;
  const std::string rut = askParty(this, sl);
  if (rut.empty()) {
    toScreen();
    focusSelected(rate_);
    return;
  }
  fillPendingDocuments(VV().L.W_PLAN, rut);
  VV().L.R_TEXTO = sl.R_TEXTO;
  if (choosePending(this, sl.R_TEXTO)) {
    if (DbfTable* t = area("tmpldg")) takePendingDocument(*t);
  }
  CERRAR("tmpldg");
  toScreen();
  focusSelected(rate_);
}

bool LineDialog::eventFilter(QObject* o, QEvent* e) { return QDialog::eventFilter(o, e); }

void LineDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F3) {
    pendingDocuments();
    return;
  }
  QDialog::keyPressEvent(e);
}

std::string askParty(QWidget* parent, PickerSlots& sl) {
  QDialog d(parent);
  d.setObjectName("DATORUT");
  d.setWindowTitle("Código");
  auto* g = new QGridLayout(&d);
  QLineEdit* code = addField(g, "116", "Código", 0, 0, 15);
  auto* name = new QLabel;
  name->setObjectName("202");
  g->addWidget(name, 1, 0, 1, 2);
  auto* ok = addButton("111", "&Aceptar");
  ok->setDefault(true);  // Enter accepts
  g->addWidget(ok, 2, 1);
  installExitCheck(code, [&] { return !fieldText(code).empty() && HELPRUCN(code, name, sl); });
  QObject::connect(ok, &QPushButton::clicked, &d, [&] {
    if (exitChecksPass(&d)) d.accept();
  });
  if (d.exec() != QDialog::Accepted) return "";
  return sl.W_RUT;
}

bool choosePending(QWidget* parent, const std::string& partyName) {
  DbfTable* t = area("tmpldg");
  if (!t) return false;
  QDialog d(parent);
  d.setObjectName("CANCELA");
  d.setWindowTitle("Documentos Pendientes");
  auto* lay = new QVBoxLayout(&d);
  auto* name = new QLabel(qs(partyName));
  name->setObjectName("202");
  lay->addWidget(name);
  auto text = [](const char* f) { return [f](const DbfTable& r) { return qs(r.str(f)); }; };
  std::vector<ModelColumn> cols = {
      {"Mes", text("mesv"), false, 40},
      {"Venc.", [](const DbfTable& r) { return dateText(r.date("fechav")); }, false, 80},
      {"Doc", text("doc"), false, 40},
      {"Número", text("numero"), false, 120},
      {"Monto", [](const DbfTable& r) { return amountText(r.money("debe") - r.money("haber")); }, true, 100},
      {"M", text("moneda"), false, 25},
      {"F.Doc", [](const DbfTable& r) { return dateText(r.date("fechad")); }, false, 80},
  };
  auto* model = new DbfTableModel([] { return area("tmpldg"); }, cols, &d);
  auto* view = new QTableView;
  view->setObjectName("181");
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  for (size_t i = 0; i < cols.size(); ++i) view->setColumnWidth(static_cast<int>(i), cols[i].width);
  lay->addWidget(view);
  if (model->rowCount() > 0) view->setCurrentIndex(model->index(0, 0));
  bool chosen = false;
  auto choose = [&] {
    const QModelIndex cur = view->currentIndex();
    if (!cur.isValid()) return;
    model->position(cur.row());
    chosen = true;
    d.accept();
  };
  QObject::connect(view, &QTableView::doubleClicked, &d, [&](const QModelIndex&) { choose(); });
  QObject::connect(view, &QTableView::activated, &d, [&](const QModelIndex&) { choose(); });
  d.resize(560, 320);
  d.exec();
  return chosen;
}

}  // namespace talmero::app
