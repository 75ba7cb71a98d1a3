/*
 * Builds the account-parameter and month-end-rate dialogs and the two menu entries that show them.
 * Each entry reads the stored values and returns when there are none. Otherwise it runs the dialog
 * and, on acceptance, hands both the values read and the dialog's values() to the writer. Each
 * dialog keeps a copy of what was read and the text first shown in each rate field. values()
 * starts from that copy and passes the stored number, the shown text and the current text to
 * keptOrTyped with a parser. Account and origin fields are checked on exit by the HELP pickers,
 * sharing the dialog's slots sl_.
 */
#include "masters/parameters_dialogs.h"

#include <QApplication>
#include <QGroupBox>

#include "posting/entry_fields.h"
#include "session/qt_pickers.h"

namespace talmero::app {

namespace {

QLabel* nameLabel(QGridLayout* g, const char* id, const std::string& text, int row, int col, int span = 1) {
  auto* l = new QLabel(qs(text));
  l->setObjectName(id);
  // A minimum of about 30 average characters keeps a blank name label from collapsing the column.
  l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 30);
  g->addWidget(l, row, col, 1, span);
  return l;
}

// A rate or percentage field with its picture: two integer digits and `decimals` decimals.
void pictureField(QLineEdit* e, int decimals, const QString& text) {
  // Two integer digits and the given decimals: 2 for the percentages, 3 for the month rates.
  rateField(e, 2, decimals);
  e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10);
  e->setText(text);
}

// An account field: blank, or accepted by HELPPLAN in `mode` (the label shows its name).
void accountCheck(QLineEdit* e, QLabel* label, const std::string& mode, const std::string& slot,
                  PickerSlots& sl) {
  installExitCheck(e, [e, label, mode, slot, &sl] {
    if (fieldText(e).empty()) {
      // A blank account passes and also clears the name left by an earlier code.
      label->clear();
      return true;
    }
    return HELPPLAN(e, label, mode, slot, sl);
  });
}

// The accept bar: "Grabar" closes accepted once the checks of the edited fields pass.
void acceptBar(QDialog* d, QGridLayout* g) {
  layOutWithSaveBar(d, g, [d] {
    if (editedChecksPass(d)) d->accept();
  });
}

// A modal dialog with its template's name and a blank caption.
void initDialog(QDialog* d, const char* name) {
  d->setObjectName(name);
  d->setWindowTitle(" ");
  d->setModal(true);
}

void centre(QDialog* d) {
  d->adjustSize();
  // Centres over the parent only when there is one. With no parent, the dialog keeps its default
  // position.
  if (QWidget* p = d->parentWidget()) d->move(p->geometry().center() - d->rect().center());
}

}  // namespace

// --- account parameters ---

AccountParamsDialog::AccountParamsDialog(const AccountParams& p, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), stored_(p) {
  initDialog(this, "DATOSCUENTA");
  auto* g = new QGridLayout;

  toa_ = addField(g, "178", "Origen Automáticos", 0, 0, 2);
  upperAsTyped(toa_);
  QLabel* toaName = nameLabel(g, "195", originCacheName(p.toa), 0, 2, 3);
  var23_ = addField(g, "177", "Cta.Imp.Hon.", 1, 0, 10);
  QLabel* n23 = nameLabel(g, "191", accountCacheName(p.var23), 1, 2, 3);
  var21_ = addField(g, "179", "Cta.Imp.Com.", 2, 0, 10);
  QLabel* n21 = nameLabel(g, "192", accountCacheName(p.var21), 2, 2, 3);
  var22_ = addField(g, "181", "Cta.Imp.Vta.", 3, 0, 10);
  QLabel* n22 = nameLabel(g, "193", accountCacheName(p.var22), 3, 2, 3);
  var28_ = addField(g, "182", "Resul. del Ejercicio", 4, 0, 10);
  QLabel* n28 = nameLabel(g, "194", accountCacheName(p.var28), 4, 2, 3);

  // The first-shown texts are kept so values() can compare them with what is in the fields on
  // accept.
  shownPigv_ = qs(percentText(p.pigv));
  shownPimp4_ = qs(percentText(p.pimp4));
  shownPimp42_ = qs(percentText(p.pimp42));
  pigv_ = addField(g, "208", "Impuesto:", 5, 0);
  pictureField(pigv_, 2, shownPigv_);
  g->addWidget(new QLabel("%"), 5, 2);
  pimp4_ = addField(g, "209", "Imp.Hon.:", 6, 0);
  pictureField(pimp4_, 2, shownPimp4_);
  pimp42_ = cp1252AsTyped(new QLineEdit);
  pimp42_->setObjectName("210");
  pictureField(pimp42_, 2, shownPimp42_);
  g->addWidget(new QLabel("%"), 6, 2);
  // The second fee percentage sits beside the first on row 6, each with its own "%" label.
  g->addWidget(pimp42_, 6, 3);
  g->addWidget(new QLabel("%"), 6, 4);

  auto* wizard = new QGroupBox("CUENTAS PARA LOS  ASISTENTES (MAGO)");
  auto* wg = new QGridLayout(wizard);
  wg->addWidget(new QLabel("Soles"), 0, 1);
  wg->addWidget(new QLabel("Dólares"), 0, 2);
  wg->addWidget(new QLabel("Origen"), 0, 3);
  // One wizard row: its captions, the ids of the soles, dollar and origin fields, the members that
  // receive those fields, and the picker slot for each.
  struct Row {
    const char* lead;
    const char* tail;
    const char *idS, *idD, *idO;
    QLineEdit **s, **d, **o;
    const char *slotS, *slotD, *slotO;
  };
  const Row rows[] = {
      {"Por Pagar:", "Compras", "183", "186", "204", &cta11_, &cta12_, &origen1_, "1", "2", "1"},
      {"Por Cobrar:", "Ventas", "185", "196", "205", &cta13_, &cta14_, &origen2_, "3", "4", "2"},
      {"Por Pagar:", "Honorarios", "197", "201", "206", &cta16_, &cta17_, &origen3_, "6", "7", "3"}};
  int r = 1;
  for (const Row& row : rows) {
    wg->addWidget(new QLabel(row.lead), r, 0);
    // Each tuple gives the id, the member to fill, the maximum length (10 for accounts, 2 for the
    // origin) and the column.
    for (auto [id, target, len, col] : {std::tuple{row.idS, row.s, 10, 1}, std::tuple{row.idD, row.d, 10, 2},
                                        std::tuple{row.idO, row.o, 2, 3}}) {
      auto* e = cp1252AsTyped(new QLineEdit);
      e->setObjectName(id);
      e->setMaxLength(len);
      wg->addWidget(e, r, col);
      *target = e;
    }
    wg->addWidget(new QLabel(row.tail), r, 4);
    QLineEdit *s = *row.s, *d = *row.d, *o = *row.o;
    const std::string slotS = row.slotS, slotD = row.slotD, slotO = row.slotO;
    // Account fields go to HELPPLAN2 and the origin field to HELPTO2. In all three a blank field
    // passes.
    installExitCheck(s, [this, s, slotS] { return fieldText(s).empty() || HELPPLAN2(s, slotS, sl_); });
    installExitCheck(d, [this, d, slotD] { return fieldText(d).empty() || HELPPLAN2(d, slotD, sl_); });
    installExitCheck(o, [this, o, slotO] { return fieldText(o).empty() || HELPTO2(o, slotO, sl_); });
    ++r;
  }
  g->addWidget(wizard, 7, 0, 1, 5);
  cta19_ = addField(g, "203", "Prefijo Ctas Caja-Banco:", 8, 0, 10);

  auto* noteBox = new QGroupBox;
  auto* nl = new QVBoxLayout(noteBox);
  auto* note = new QLabel("PARA QUE LOS CAMBIOS TENGAN EFECTO SE DEBE SALIR Y RETORNAR NUEVAMENTE A LA EMPRESA");
  note->setObjectName("note");
  note->setWordWrap(true);
  nl->addWidget(note);
  g->addWidget(noteBox, 9, 0, 1, 5);
  acceptBar(this, g);

  toa_->setText(qs(p.toa));
  var23_->setText(qs(p.var23));
  var21_->setText(qs(p.var21));
  var22_->setText(qs(p.var22));
  var28_->setText(qs(p.var28));
  cta11_->setText(qs(p.cta11));
  cta12_->setText(qs(p.cta12));
  origen1_->setText(qs(p.origen1));
  cta13_->setText(qs(p.cta13));
  cta14_->setText(qs(p.cta14));
  origen2_->setText(qs(p.origen2));
  cta16_->setText(qs(p.cta16));
  cta17_->setText(qs(p.cta17));
  origen3_->setText(qs(p.origen3));
  cta19_->setText(qs(p.cta19));

  // The automatic origin has no blank pass: HELPTO judges even an empty field.
  installExitCheck(toa_, [this, toaName] { return HELPTO(toa_, toaName, sl_); });
  // The accounts are checked in these modes and slots: fees "2"/"0", purchases "5"/"1", sales
  // "5"/"2", and year result "2"/"3".
  accountCheck(var23_, n23, "2", "0", sl_);
  accountCheck(var21_, n21, "5", "1", sl_);
  accountCheck(var22_, n22, "5", "2", sl_);
  accountCheck(var28_, n28, "2", "3", sl_);
  centre(this);
}

AccountParams AccountParamsDialog::values() const {
  // Starting from the stored copy keeps every parameter this dialog does not show.
  AccountParams p = stored_;
  p.toa = fieldText(toa_);
  p.var23 = fieldText(var23_);
  p.var21 = fieldText(var21_);
  p.var22 = fieldText(var22_);
  p.var28 = fieldText(var28_);
  p.cta11 = fieldText(cta11_);
  p.cta12 = fieldText(cta12_);
  p.origen1 = fieldText(origen1_);
  p.cta13 = fieldText(cta13_);
  p.cta14 = fieldText(cta14_);
  p.origen2 = fieldText(origen2_);
  p.cta16 = fieldText(cta16_);
  p.cta17 = fieldText(cta17_);
  p.origen3 = fieldText(origen3_);
  p.cta19 = fieldText(cta19_);
  // Percentages go through fractionOfPercent when keptOrTyped parses the typed text.
  p.pigv = keptOrTyped(stored_.pigv, ss(shownPigv_), ss(pigv_->text()), fractionOfPercent);
  p.pimp4 = keptOrTyped(stored_.pimp4, ss(shownPimp4_), ss(pimp4_->text()), fractionOfPercent);
  p.pimp42 = keptOrTyped(stored_.pimp42, ss(shownPimp42_), ss(pimp42_->text()), fractionOfPercent);
  return p;
}

// --- month-end rates ---

MonthRatesDialog::MonthRatesDialog(const MonthEndRates& r, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), stored_(r) {
  initDialog(this, "DATOSI");
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("  Ingresar Tipos de Cambio de Cierre de Mes"), 0, 0, 1, 3);
  g->addWidget(new QLabel("Compra         Venta"), 1, 1, 1, 2);
  static const char* const names[13] = {"Apertura", "Enero",  "Febrero", "Marzo",     "Abril",
                                        "Mayo",     "Junio",  "Julio",   "Agosto",    "Setiembre",
                                        "Octubre",  "Noviembre", "Diciembre"};
  static const char* const buyIds[13] = {"173", "174", "177", "178", "179", "194", "195",
                                         "196", "197", "198", "199", "200", "201"};
  static const char* const sellIds[13] = {"203", "204", "205", "206", "207", "208", "209",
                                          "210", "211", "212", "213", "214", "215"};
  // Index 0 is Apertura on row 2; month m takes row m+2, so Diciembre lands on row 14.
  for (int m = 0; m <= 12; ++m) {
    shownTcc_[m] = qs(monthRateText(r.tcc[m]));
    shownTcv_[m] = qs(monthRateText(r.tcv[m]));
    tcc_[m] = addField(g, buyIds[m], names[m], m + 2, 0);
    pictureField(tcc_[m], 3, shownTcc_[m]);
    tcv_[m] = cp1252AsTyped(new QLineEdit);
    tcv_[m]->setObjectName(sellIds[m]);
    pictureField(tcv_[m], 3, shownTcv_[m]);
    g->addWidget(tcv_[m], m + 2, 2);
  }

  auto* accounts = new QGroupBox("Ingresar Cuentas de Ajuste por Diferencia de Cambio");
  auto* ag = new QGridLayout(accounts);
  // An account under its caption, with its name beside it; checked by HELPPLAN "2" on `slot`.
  auto account = [&](int row, const char* caption, const char* id, const char* nameId, const std::string& code,
                     const std::string& slot) {
    ag->addWidget(new QLabel(caption), row, 0, 1, 2);
    auto* e = cp1252AsTyped(new QLineEdit(qs(code)));
    e->setObjectName(id);
    e->setMaxLength(10);
    ag->addWidget(e, row + 1, 0);
    // Both adjustment accounts are checked with HELPPLAN mode "2": slot "0" for the gain and "2"
    // for the loss.
    accountCheck(e, nameLabel(ag, nameId, accountCacheName(code), row + 1, 1), "2", slot, sl_);
    return e;
  };
  gain_ = account(0, "Cuenta de Ganancia por Diferencia de Cambio", "180", "185", r.var81, "0");
  loss_ = account(2, "Cuenta de Pérdida por Diferencia de Cambio", "181", "186", r.var82, "2");
  // Stretching row 4 keeps the two accounts at the top of their box.
  ag->setRowStretch(4, 1);
  // The box fills column 3 from row 2 across 13 rows, beside the month rates.
  g->addWidget(accounts, 2, 3, 13, 1);
  acceptBar(this, g);
  centre(this);
}

MonthEndRates MonthRatesDialog::values() const {
  MonthEndRates r = stored_;
  for (int m = 0; m <= 12; ++m) {
    // Month rates are parsed by typedMonthRate, with three decimals shown.
    r.tcc[m] = keptOrTyped(stored_.tcc[m], ss(shownTcc_[m]), ss(tcc_[m]->text()), typedMonthRate);
    r.tcv[m] = keptOrTyped(stored_.tcv[m], ss(shownTcv_[m]), ss(tcv_[m]->text()), typedMonthRate);
  }
  r.var81 = fieldText(gain_);
  r.var82 = fieldText(loss_);
  return r;
}

// --- entries ---

void U_PARA() {
  auto p = readAccountParams();
  // When nothing is read, the dialog is never shown.
  if (!p) return;
  AccountParamsDialog d(*p);
  // The writer gets both the values read before the dialog and the edited ones.
  if (d.exec() == QDialog::Accepted) writeAccountParams(*p, d.values());
}

void A_MTC() {
  auto r = readMonthEndRates();
  if (!r) return;
  MonthRatesDialog d(*r);
  // As with the account parameters, the writer receives what was read and what was edited.
  if (d.exec() == QDialog::Accepted) writeMonthEndRates(*r, d.values());
}

}  // namespace talmero::app
