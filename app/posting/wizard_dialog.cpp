/*
 * Builds the modal wizard over the shared values returned by WZ(). The constructor lays out the
 * fields, fills them with showValues and wires the exit checks and recalculations. Leaving an
 * amount or pressing the price button first copies every field back into WZ() with readValues,
 * lets a calculation change the amounts in w.m, and redraws the affected fields from them; the
 * base field updates only W_AFECTO before its calculation. The document kind held in WZ() is read
 * once, at construction, to choose the register captions and which register fields can be typed
 * into. save posts through GASISTENTE and closes only when the posting succeeds.
 */
#include "posting/wizard_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>

#include "posting/entry_fields.h"
#include "posting/rates.h"
#include "posting/voucher.h"
#include "posting/wizard.h"
#include "session/qt_pickers.h"

namespace talmero::app {

namespace {

// One register amount: its field id, its caption label id, the caption and editability for each
// document kind (indexed by kindIndex), and the WizardAmounts member it shows and stores.
struct RegisterField {
  const char* field;
  const char* label;
  const char* caption[3];  // purchases, sales, fees; "" = blanks
  bool usable[3];
  Money WizardAmounts::*member;
};

// Entry i feeds register_[i], so the order here fixes both the layout and which member each field
// reads and writes.
const RegisterField kRegister[9] = {
    {"198", "210", {"Base Imp. Ope. Grav y Exp", "Base Imp. Adq. Gravadas", "Imponible"}, {true, true, true},
     &WizardAmounts::W_AFECTO},
    {"190", "208", {"Base Imp.Adq.Grav. de Exp. o no Grav.", "Valor de Exportación", ""}, {true, true, false},
     &WizardAmounts::W_MONTO4},
    {"165", "205", {"Adq.Grav.sin Derecho", "", ""}, {true, false, false}, &WizardAmounts::W_MONTO7},
    {"182", "206", {"Adquisiciones no Gravadas", "Exonerado", ""}, {true, true, false}, &WizardAmounts::W_MONTO8},
    {"183", "207", {"I.S.C.", "I.S.C.", ""}, {true, true, false}, &WizardAmounts::W_MONTO10},
    {"192", "211", {"I.G.V.", "I.G.V.", "Ret. "}, {true, true, true}, &WizardAmounts::W_IGV},
    {"193", "199", {"I.G.V.", "", "Aporte"}, {true, false, true}, &WizardAmounts::W_MONTO5},
    {"196", "200", {"I.G.V.", "Inafecto", "Comision"}, {true, true, true}, &WizardAmounts::W_MONTO6},
    {"197", "201", {"Otros Tributos", "Otros Tributos", "Seguro"}, {true, true, true}, &WizardAmounts::W_MONTO9},
};

// The members behind "Monto 1" to "Monto 3", in the order of amounts_.
Money WizardAmounts::*const kAmounts[3] = {&WizardAmounts::W_MONTO1, &WizardAmounts::W_MONTO2,
                                           &WizardAmounts::W_MONTO3};

// Maps the kind to the column of caption and usable: Sales gives 1, Fees gives 2, and Purchases or
// any other kind gives 0.
int kindIndex() {
  const DocKind k = WZ().kind;
  return k == DocKind::Sales ? 1 : k == DocKind::Fees ? 2 : 0;
}

}  // namespace

WizardDialog::WizardDialog(QWidget* parent) : QDialog(parent) {
  WizardVars& w = WZ();
  setObjectName("ASISTENTE");
  setWindowTitle("ASISTENTE");
  setModal(true);
  auto* g = new QGridLayout;

  fechad_ = addField(g, "187", "Fecha Doc.:", 0, 0, 10);
  fechav_ = addField(g, "188", "Fecha Vcto.:", 0, 2, 10);
  moneda_ = addField(g, "177", "Moneda", 1, 0, 1);
  upperAsTyped(moneda_);
  rate_ = rateField(addField(g, "195", "T/C:", 1, 2), 2, 3);
  auto* helpTc = addButton("166", " Help TC");
  g->addWidget(helpTc, 1, 4);
  doc_ = addField(g, "189", "Doc/Número:", 2, 0, 2);
  upperAsTyped(doc_);
  numero_ = new QLineEdit;
  numero_->setObjectName("181");
  numero_->setMaxLength(40);
  cp1252AsTyped(numero_);
  g->addWidget(numero_, 2, 2, 1, 3);
  rut_ = addField(g, "174", "Código :", 3, 0, 15);
  partyName_ = new QLabel;
  partyName_->setObjectName("161");
  g->addWidget(partyName_, 3, 2, 1, 3);
  g->addWidget(new QLabel("*  Para agregar un nuevo proveedor o cliente"), 4, 1, 1, 4);
  glosa_ = addField(g, "194", "Glosa :", 5, 0, 60, 4);
  retencion_ = addField(g, "135", "Retención 0/1", 6, 0, 1);

  g->addWidget(new QLabel("CTA CONTABLE"), 7, 2);
  g->addWidget(new QLabel("NOMBRE"), 7, 3);
  const char* amountIds[3] = {"179", "178", "180"};
  const char* accountIds[3] = {"184", "185", "191"};
  const char* nameIds[3] = {"162", "163", "164"};
  for (int i = 0; i < 3; ++i) {
    amounts_[i] = moneyField(addField(g, amountIds[i], QString("Monto %1:").arg(i + 1), 8 + i, 0), true);
    accounts_[i] = cp1252AsTyped(new QLineEdit);
    accounts_[i]->setObjectName(accountIds[i]);
    accounts_[i]->setMaxLength(10);
    g->addWidget(accounts_[i], 8 + i, 2);
    accountNames_[i] = new QLabel;
    accountNames_[i]->setObjectName(nameIds[i]);
    g->addWidget(accountNames_[i], 8 + i, 3, 1, 2);
  }

  auto* ref = new QGroupBox("Doc. Ref / SPOT");
  auto* rg = new QGridLayout(ref);
  rtdoc_ = addField(rg, "119", "TDoc:", 0, 0, 2);
  rnumero_ = addField(rg, "121", "Número:", 0, 2, 40);
  rfecha_ = addField(rg, "133", "Fecha:", 0, 4, 10);
  snumero_ = addField(rg, "132", "D.Numero:", 1, 0, 40);
  sfecha_ = addField(rg, "122", "D.Fecha:", 1, 2, 10);
  g->addWidget(ref, 11, 0, 1, 5);

  auto* price = addButton("123", "Precio con IGV");
  g->addWidget(price, 12, 4);
  const int k = kindIndex();
  for (int i = 0; i < 9; ++i) {
    const RegisterField& f = kRegister[i];
    register_[i] = moneyField(cp1252AsTyped(new QLineEdit), true);
    register_[i]->setObjectName(f.field);
    // An empty caption becomes a label of 20 spaces, so the row keeps its width while showing
    // nothing.
    auto* label = new QLabel(f.caption[k][0] ? QString::fromUtf8(f.caption[k]) : QString(20, ' '));
    label->setObjectName(f.label);
    // Two columns of register amounts keep the dialog within a small screen.
    if (i < 5) {
      // The first five entries take rows 13 to 17 on the left; the other four take rows 13 to 16
      // on the right, for example i = 7 lands on row 15, columns 3 and 4.
      g->addWidget(label, 13 + i, 0, 1, 2);
      g->addWidget(register_[i], 13 + i, 2);
    } else {
      g->addWidget(label, 13 + i - 5, 3);
      g->addWidget(register_[i], 13 + i - 5, 4);
    }
    register_[i]->setEnabled(f.usable[k]);
  }
  // The SPOT number and date can be typed only for purchases.
  const bool purchases = w.kind == DocKind::Purchases;
  snumero_->setEnabled(purchases);
  sfecha_->setEnabled(purchases);

  layOutWithSaveBar(this, g, [this] { save(); });

  for (QLineEdit* d : {fechad_, fechav_, rfecha_, sfecha_}) installDateCheck(d);
  // A date that does not parse passes only when the field is blank; a valid date also replaces the
  // rate through dateLeft.
  installExitCheck(fechad_, [this] {
    auto d = Date::parse(ss(fechad_->text()));
    if (!d) return fechad_->text().trimmed().isEmpty();
    dateLeft();
    return true;
  });
  installExitCheck(moneda_, [this] {
    const std::string m = fieldText(moneda_);
    return m == "S" || m == "D";
  });
  installDocCheck(doc_, w.sl);
  installExitCheck(rut_, [this] {
    if (fieldText(rut_).empty()) {
      partyName_->clear();
      return true;
    }
    // The party lookup receives sl with the dialog's current document and due dates, written there
    // before the call.
    WizardVars& wz = WZ();
    wz.sl.WFECHAD = dateOf(fechad_);
    wz.sl.WFECHAV = dateOf(fechav_);
    return HELPRUCM(rut_, partyName_, fechav_, wz.sl);
  });
  installExitCheck(retencion_, [this] {
    const std::string r = fieldText(retencion_);
    return r.empty() || r == "0" || r == "1";
  });
  const char* slotIds[3] = {"0", "1", "2"};
  for (int i = 0; i < 3; ++i) {
    QLineEdit* acc = accounts_[i];
    QLabel* name = accountNames_[i];
    const char* slot = slotIds[i];
    // A disabled account, one whose amount is zero, passes without a lookup; otherwise the account
    // is looked up in slot "0", "1" or "2" of sl.
    installExitCheck(acc, [acc, name, slot] {
      if (!acc->isEnabled()) return true;
      return HELPPLAN(acc, name, "2", slot, WZ().sl);
    });
    // An amount a field refuses (and says why when it is left) feeds nothing, whichever
    // field is left: the figures wait until every amount is one its field takes.
    connect(amounts_[i], &QLineEdit::editingFinished, this, [this, i] {
      if (amountsAccepted()) guarded("calcular el documento", [this, i] { amountLeft(i); });
    });
  }
  // Only the first register field, the base, recalculates on leaving; the other register fields
  // are stored as typed.
  connect(register_[0], &QLineEdit::editingFinished, this, [this] {
    if (amountsAccepted()) guarded("calcular el impuesto", [this] { baseLeft(); });
  });
  connect(price, &QPushButton::clicked, this, [this] {
    if (amountsAccepted()) guarded("calcular el precio con IGV", [this] { priceWithIgv(); });
  });
  // The rate help starts from the rate now shown, and its answer becomes both NTC and the field's
  // text.
  connect(helpTc, &QPushButton::clicked, this, [this] {
    WZ().NTC = HELPTC(rateOf(rate_));
    showRate(rate_, WZ().NTC);
  });

  showValues();
  resize(720, sizeHint().height());
}

// Copies WZ() into every field; the account fields' enabled state then follows the amounts shown.
void WizardDialog::showValues() {
  const WizardVars& w = WZ();
  fechad_->setText(dateText(w.sl.WFECHAD));
  fechav_->setText(dateText(w.sl.WFECHAV));
  moneda_->setText(qs(w.WMONEDA));
  showRate(rate_, w.NTC);
  doc_->setText(qs(w.sl.W_DOC));
  numero_->setText(qs(trimRight(w.WNUMERO)));
  rut_->setText(qs(w.sl.W_RUT));
  partyName_->setText(qs(w.sl.R_TEXTO));
  glosa_->setText(qs(trimRight(w.W_GLOSA)));
  retencion_->setText(qs(trimRight(w.WRDOC)));
  const std::string* plans[3] = {&w.sl.W_PLAN, &w.sl.W_PLAN1, &w.sl.W_PLAN2};
  const std::string* names[3] = {&w.sl.P_TEXTO, &w.sl.P_TEXTO1, &w.sl.P_TEXTO2};
  for (int i = 0; i < 3; ++i) {
    amounts_[i]->setText(amountText(w.m.*kAmounts[i]));
    accounts_[i]->setText(qs(*plans[i]));
    accountNames_[i]->setText(qs(*names[i]));
  }
  rtdoc_->setText(qs(w.WRTDOC));
  rnumero_->setText(qs(w.WRNUMERO));
  rfecha_->setText(dateText(w.WRFECHA));
  snumero_->setText(qs(trimRight(w.W_SNUMERO)));
  sfecha_->setText(dateText(w.W_SFECHA));
  for (int i = 0; i < 9; ++i) register_[i]->setText(amountText(w.m.*kRegister[i].member));
  updateAccountFields();
}

// Reverse of showValues for the editable fields; the party and account names are labels and are
// not read back.
void WizardDialog::readValues() {
  WizardVars& w = WZ();
  w.sl.WFECHAD = dateOf(fechad_);
  w.sl.WFECHAV = dateOf(fechav_);
  w.WMONEDA = fieldText(moneda_);
  // The rate keeps its decimals unless the person changed what the field shows.
  w.NTC = rateOf(rate_);
  w.sl.W_DOC = fieldText(doc_);
  w.WNUMERO = fieldText(numero_);
  w.sl.W_RUT = fieldText(rut_);
  w.W_GLOSA = fieldText(glosa_);
  w.WRDOC = fieldText(retencion_);
  std::string* plans[3] = {&w.sl.W_PLAN, &w.sl.W_PLAN1, &w.sl.W_PLAN2};
  for (int i = 0; i < 3; ++i) {
    w.m.*kAmounts[i] = amountOf(amounts_[i]);
    *plans[i] = w.m.*kAmounts[i] == Money() ? "" : fieldText(accounts_[i]);
  }
  w.WRTDOC = fieldText(rtdoc_);
  w.WRNUMERO = fieldText(rnumero_);
  w.WRFECHA = dateOf(rfecha_);
  w.W_SNUMERO = fieldText(snumero_);
  w.W_SFECHA = dateOf(sfecha_);
  for (int i = 0; i < 9; ++i) w.m.*kRegister[i].member = amountOf(register_[i]);
}

// Checks the three amounts and then the nine register fields, stopping at the first one its field
// refuses.
bool WizardDialog::amountsAccepted() const {
  for (const QLineEdit* e : amounts_)
    if (!acceptedAmount(e, true)) return false;
  for (const QLineEdit* e : register_)
    if (!acceptedAmount(e, true)) return false;
  return true;
}

void WizardDialog::updateAccountFields() {
  // An account can be typed only while its amount is nonzero.
  for (int i = 0; i < 3; ++i) accounts_[i]->setEnabled(!amountOf(amounts_[i]).isZero());
}

// Reads every field into WZ(), lets AFECTO work out the register amounts in w.m from the amounts,
// kind, currency and rate, and redraws all nine register fields from w.m.
void WizardDialog::amountLeft(int index) {
  readValues();
  WizardVars& w = WZ();
  AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
  for (int i = 0; i < 9; ++i) register_[i]->setText(amountText(w.m.*kRegister[i].member));
  updateAccountFields();
  // Left by Tab or a click, the focus passed the account while it was still disabled: it
  // comes back. Enter leaves the amount after this, and the next field is the account.
  if (accounts_[index]->isEnabled() && !amounts_[index]->hasFocus()) accounts_[index]->setFocus();
}

// For fees nothing is recalculated. Otherwise only W_AFECTO is taken from the base field before
// AFECTO3, and only the tax field (register_[5]) is redrawn; the other fields are not read back
// here.
void WizardDialog::baseLeft() {
  WizardVars& w = WZ();
  if (w.kind == DocKind::Fees) return;
  w.m.W_AFECTO = amountOf(register_[0]);
  AFECTO3(w.m, wizardRates());
  register_[5]->setText(amountText(w.m.W_IGV));
}

// After INAFECTO, only "Monto 1", the base and the tax are redrawn; the other register fields keep
// their text.
void WizardDialog::priceWithIgv() {
  readValues();
  WizardVars& w = WZ();
  INAFECTO(w.m, wizardRates());
  amounts_[0]->setText(amountText(w.m.W_MONTO1));
  register_[0]->setText(amountText(w.m.W_AFECTO));
  register_[5]->setText(amountText(w.m.W_IGV));
  updateAccountFields();
}

void WizardDialog::dateLeft() {
  auto d = Date::parse(ss(fechad_->text()));
  // An unparseable date leaves the rate as it is.
  if (!d) return;
  WZ().NTC = TCAMBIO(*d);
  showRate(rate_, WZ().NTC);
}

void WizardDialog::save() {
  // A failing field check keeps the dialog open without posting.
  if (!exitChecksPass(this)) return;
  readValues();
  // The dialog is disabled, with the wait cursor, for the duration of the posting, and re-enabled
  // before accept.
  setEnabled(false);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool posted = false;
  // posted stays false unless GASISTENTE runs and answers true, and only then does the dialog
  // close.
  guarded("grabar el documento", [&posted] { posted = GASISTENTE(); });
  QGuiApplication::restoreOverrideCursor();
  setEnabled(true);
  if (posted) accept();
}

bool ASISTENTE(QWidget* entryWindow) {
  // When openWizard refuses, the entry window is left untouched and the answer is false.
  if (!openWizard()) return false;
  if (entryWindow) entryWindow->setEnabled(false);
  {
    WizardDialog d(entryWindow);
    d.exec();
  }
  if (entryWindow) entryWindow->setEnabled(true);
  return true;
}

}  // namespace talmero::app
