/*
 * Builds the petty-cash book window, its disbursement dialog and the entry that asks for the cash
 * account. P_CAJAE reads the settings, asks for an account and opens the book through PCAJA, whose
 * list window edits, deletes and prints through CAJADET, CAJABORRA and IMPCAJA. CAJADET fills a
 * CashDocument, for a change from the current record, and DisbursementDialog edits that copy:
 * leaving an amount reads every field back and redraws the five tax amounts from the document.
 * Saving runs every field check and writes through saveDisbursement; the dialog closes on success
 * or when the book had to be read again.
 */
#include "processes/pettycash_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include "books/book_window.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text_fields.h"
#include "posting/entry_fields.h"
#include "posting/rates.h"
#include "processes/account_choice.h"
#include "session/dialog_buttons.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/qt_pickers.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {

const char* const kAmountPicture = "@Z 999,999,999.99";

QString rateText(Rate r) { return qs(r.toString(3)); }

// A date column shown with the picture "99/99/99" (dd/mm/yy).
ListColumn shortDateColumn(const QString& caption, const std::string& field) {
  ListColumn c = textColumn(caption, field);
  c.value = [field](const DbfTable& t) {
    // A 10-character text keeps its first six characters and its last two, so "dd/mm/yyyy" shows
    // as "dd/mm/yy"; text of any other length, such as an empty date, shows unchanged.
    const std::string d = t.date(field).toString();
    return d.size() == 10 ? d.substr(0, 6) + d.substr(8, 2) : d;
  };
  c.width = 75;
  return c;
}

}  // namespace

// --- the disbursement dialog ---

DisbursementDialog::DisbursementDialog(const CashDocument& doc, std::optional<int64_t> changeVou, QWidget* parent)
    : QDialog(parent), doc_(doc), changeVou_(changeVou) {
  setObjectName("CAJADET");
  setWindowTitle(kPettyCashTitle);
  setModal(true);
  auto* g = new QGridLayout;

  auto* kindBox = new QGroupBox;
  auto* kl = new QHBoxLayout(kindBox);
  const char* kindIds[3] = {"166", "170", "171"};
  const char* kindCaptions[3] = {"Fac/Ticket", "Rec. x Honorario", "Otros Recibos"};
  for (int i = 0; i < 3; ++i) {
    kinds_[i] = new QRadioButton(kindCaptions[i]);
    kinds_[i]->setObjectName(kindIds[i]);
    kl->addWidget(kinds_[i]);
    // toggled fires for the button turning off as well; only the one turning on recalculates.
    connect(kinds_[i], &QRadioButton::toggled, this, [this](bool on) {
      if (on) kindChanged();
    });
  }
  g->addWidget(kindBox, 0, 0, 1, 5);

  fecha_ = addField(g, "188", "Fecha del Vou.:", 1, 0, 10);
  doc_type_ = addField(g, "189", "Doc.:", 2, 0, 2);
  upperAsTyped(doc_type_);
  docName_ = new QLabel;
  docName_->setObjectName("204");
  g->addWidget(docName_, 2, 2);
  numero_ = addField(g, "181", "Número", 2, 3, 40);
  rut_ = addField(g, "174", "Código :", 3, 0, 15);
  partyName_ = new QLabel;
  partyName_->setObjectName("161");
  g->addWidget(partyName_, 3, 2, 1, 3);
  g->addWidget(new QLabel("*  Para agregar un nuevo proveedor"), 4, 1, 1, 4);
  fechad_ = addField(g, "187", "Fecha del Doc.:", 5, 0, 10);
  moneda_ = addField(g, "177", "Moneda", 5, 2, 1);
  upperAsTyped(moneda_);
  rate_ = rateField(addField(g, "195", "T/C:", 6, 0), 2, 3);
  glosa_ = addField(g, "194", "Glosa :", 7, 0, 60, 4);

  g->addWidget(new QLabel("CONCEPTO"), 8, 2);
  const char* amountIds[3] = {"179", "178", "180"};
  const char* accountIds[3] = {"184", "185", "191"};
  const char* nameIds[3] = {"162", "163", "164"};
  for (int i = 0; i < 3; ++i) {
    // The amount fields take the money rules too, as do the five tax fields below.
    amounts_[i] = amountField(addField(g, amountIds[i], QString("Monto %1:").arg(i + 1), 9 + i, 0));
    moneyField(amounts_[i]);
    accounts_[i] = cp1252AsTyped(new QLineEdit);
    accounts_[i]->setObjectName(accountIds[i]);
    accounts_[i]->setMaxLength(10);
    g->addWidget(accounts_[i], 9 + i, 2);
    accountNames_[i] = new QLabel;
    accountNames_[i]->setObjectName(nameIds[i]);
    g->addWidget(accountNames_[i], 9 + i, 3, 1, 2);
  }
  // The tax fields show, in order, W_AFECTO, W_IGV, W_MONTO4, W_MONTO5 and W_MONTO6 (see
  // showValues and readValues).
  const char* taxIds[5] = {"198", "190", "165", "182", "183"};
  const char* captionIds[5] = {"203", "208", "205", "206", "207"};
  for (int i = 0; i < 5; ++i) {
    taxCaption_[i] = new QLabel;
    taxCaption_[i]->setObjectName(captionIds[i]);
    tax_[i] = amountField(cp1252AsTyped(new QLineEdit));
    tax_[i]->setObjectName(taxIds[i]);
    moneyField(tax_[i]);
    g->addWidget(taxCaption_[i], 12 + i, 0, 1, 2);
    g->addWidget(tax_[i], 12 + i, 2);
  }

  layOutWithSaveBar(this, g, [this] { save(); });

  installDateCheck(fecha_);
  installDateCheck(fechad_);
  // The voucher date must parse and pass voucherDateFits; the warning names the year held in the
  // settings.
  installExitCheck(fecha_, [this] {
    auto d = Date::parse(ss(fecha_->text()));
    if (d && voucherDateFits(*d)) return true;
    ui().warning("La fecha del voucher debe estar en el mes de trabajo y en el año " + trim(PC().set.W_VAR5) + ".",
                 "Alert");
    return false;
  });
  installExitCheck(fechad_, [this] {
    auto d = Date::parse(ss(fechad_->text()));
    if (!d) return fechad_->text().trimmed().isEmpty();
    // Leaving the field puts the date's rate in the rate field (TCAMBIOD); "Grabar" only checks.
    if (!saving_) {
      doc_.ntc = TCAMBIO(*d);
      rate_->setText(rateText(doc_.ntc));
    }
    return true;
  });
  // A blank document type clears its name and passes; any other goes through HELPTD.
  installExitCheck(doc_type_, [this] {
    if (fieldText(doc_type_).empty()) {
      docName_->clear();
      return true;
    }
    return HELPTD(doc_type_, docName_, sl_);
  });
  installPartyCheck(rut_, partyName_, sl_);
  installExitCheck(moneda_, [this] {
    const std::string m = fieldText(moneda_);
    return m == "S" || m == "D";
  });
  // The rate must parse and be nonzero.
  installExitCheck(rate_, [this] {
    auto r = Rate::parse(ss(rate_->text()));
    return r && !r->isZero();
  });
  const char* slotIds[3] = {"0", "1", "2"};
  for (int i = 0; i < 3; ++i) {
    QLineEdit* acc = accounts_[i];
    QLabel* name = accountNames_[i];
    const char* slot = slotIds[i];
    installExitCheck(acc, [this, acc, name, slot] {
      if (!acc->isEnabled()) return true;
      return HELPPLAN(acc, name, "2", slot, sl_);
    });
    // An amount its field refuses (and says why) feeds nothing.
    connect(amounts_[i], &QLineEdit::editingFinished, this, [this, i] {
      if (acceptedAmount(amounts_[i])) amountLeft(i);
    });
    // Accounts follow the amount as it is typed, while the tax figures wait for the amount to be
    // left.
    connect(amounts_[i], &QLineEdit::textChanged, this, [this] { updateEnabled(); });
  }

  showValues();
  resize(640, 600);
}

void DisbursementDialog::showValues() {
  const CashDocument& d = doc_;
  // A kind out of range still checks a button: 0 or less picks the first, 4 or more the third.
  kinds_[std::clamp(d.kind, 1, 3) - 1]->setChecked(true);
  fecha_->setText(dateText(d.fecha));
  doc_type_->setText(qs(d.doc));
  docName_->setText(qs(d.docName));
  numero_->setText(qs(trimRight(d.numero)));
  rut_->setText(qs(d.rut));
  partyName_->setText(qs(d.rs));
  fechad_->setText(dateText(d.fechad));
  moneda_->setText(qs(d.moneda));
  rate_->setText(rateText(d.ntc));
  glosa_->setText(qs(trimRight(d.glosa)));
  for (int i = 0; i < 3; ++i) {
    amounts_[i]->setText(amountText(d.monto[i]));
    accounts_[i]->setText(qs(d.cuenta[i]));
    accountNames_[i]->setText(qs(d.nombre[i]));
  }
  const Money* values[5] = {&d.W_AFECTO, &d.W_IGV, &d.W_MONTO4, &d.W_MONTO5, &d.W_MONTO6};
  for (int i = 0; i < 5; ++i) tax_[i]->setText(amountText(*values[i]));
  // Sets the captions and the tax fields' enabled state for the checked kind.
  kindChanged();
}

void DisbursementDialog::readValues() {
  CashDocument& d = doc_;
  for (int i = 0; i < 3; ++i)
    if (kinds_[i]->isChecked()) d.kind = i + 1;
  d.fecha = dateOf(fecha_);
  d.doc = fieldText(doc_type_);
  d.docName = ss(docName_->text());
  d.numero = fieldText(numero_);
  d.rut = fieldText(rut_);
  d.rs = ss(partyName_->text());
  d.fechad = dateOf(fechad_);
  d.moneda = fieldText(moneda_);
  // The rate keeps its decimals unless the person changed what the field shows.
  if (rate_->text() != rateText(d.ntc)) d.ntc = Rate::parseOr0(ss(rate_->text()));
  d.glosa = fieldText(glosa_);
  for (int i = 0; i < 3; ++i) {
    d.monto[i] = amountOf(amounts_[i]);
    d.cuenta[i] = d.monto[i].isZero() ? "" : fieldText(accounts_[i]);
    d.nombre[i] = ss(accountNames_[i]->text());
  }
  Money* values[5] = {&d.W_AFECTO, &d.W_IGV, &d.W_MONTO4, &d.W_MONTO5, &d.W_MONTO6};
  // A disabled tax field is stored as zero whatever it shows.
  for (int i = 0; i < 5; ++i) *values[i] = tax_[i]->isEnabled() ? amountOf(tax_[i]) : Money();
}

void DisbursementDialog::kindChanged() {
  // With no button checked, the captions and fields are those of kind 1.
  int kind = 1;
  for (int i = 0; i < 3; ++i)
    if (kinds_[i]->isChecked()) kind = i + 1;
  const auto captions = taxCaptions(kind);  // TEXTOD
  for (int i = 0; i < 5; ++i) taxCaption_[i]->setText(qs(captions[i]));
  // Base, M4 and M5 for invoices and fees; the tax and M6 for invoices only.
  const bool enabled[5] = {kind != 3, kind == 1, kind != 3, kind != 3, kind == 1};
  for (int i = 0; i < 5; ++i) tax_[i]->setEnabled(enabled[i]);
  updateEnabled();
}

void DisbursementDialog::updateEnabled() {
  for (int i = 0; i < 3; ++i) accounts_[i]->setEnabled(!amountOf(amounts_[i]).isZero());
}

// AFECTO2 works on the document just read; its five tax amounts are then redrawn and the accounts
// re-enabled.
void DisbursementDialog::amountLeft(int index) {
  readValues();
  AFECTO2(doc_);
  const Money* values[5] = {&doc_.W_AFECTO, &doc_.W_IGV, &doc_.W_MONTO4, &doc_.W_MONTO5, &doc_.W_MONTO6};
  for (int i = 0; i < 5; ++i) tax_[i]->setText(amountText(*values[i]));
  updateEnabled();
  // Left by Tab or a click, the focus passed the account while it was still disabled: it
  // comes back. Enter leaves the amount after this, and the next field is the account.
  if (accounts_[index]->isEnabled() && !amounts_[index]->hasFocus()) accounts_[index]->setFocus();
}

void DisbursementDialog::save() {
  // Raised only while the checks run, so the document-date check leaves a hand-typed rate alone;
  // it is lowered before any return.
  saving_ = true;
  const bool checked = exitChecksPass(this);
  saving_ = false;
  if (!checked) return;
  readValues();
  DbfTable* book = area(kPettyCashAlias);
  // Without the open book nothing is saved and the dialog stays as it is.
  if (!book) return;
  setEnabled(false);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool reread = false;  // the document changed in the store: the book was read again
  const auto number = saveDisbursement(*book, doc_, changeVou_, &reread);
  QGuiApplication::restoreOverrideCursor();
  setEnabled(true);
  // On a refused save the dialog stays open, unless the book was read again, which closes it as
  // rejected.
  if (number) accept();
  else if (reread) reject();
}

// --- the book window ---

ListWindow* PCAJA(const std::string& account) {
  // A failure to open the book has already been reported, and no window opens.
  if (!prepareListWindow(kPettyCashAlias, [&] { openPettyCashBook(account); }, "la caja chica")) return nullptr;
  ListWindowConfig cfg;
  cfg.title = kPettyCashTitle;
  cfg.message = kPettyCashTitle;
  cfg.simpleTitle = kPettyCashTitle;
  cfg.alias = kPettyCashAlias;
  cfg.objectName = kPettyCashAlias;
  cfg.variant = ListVariant::Master;
  cfg.columns = {shortDateColumn("Fecha", "FECHA"),
                 textColumn("Concepto", "GLOSA", 300),
                 amountColumn("Ingreso", "DEBE", "@Z 9999,999,999.99"),
                 amountColumn("Egreso", "HABER", "@Z 9999,999,999.99"),
                 amountColumn("Saldo", "SALDO", "@Z 999,999,999.99"),
                 textColumn("Código", "RUT"),
                 textColumn("Razón Social", "RS", 260),
                 textColumn("Doc", "DOC"),
                 textColumn("Número", "NUMERO"),
                 shortDateColumn("F.Emisión", "FECHAD"),
                 textColumn("O.", "T"),
                 vouColumn(),
                 textColumn("M", "MONEDA"),
                 amountColumn("T/C", "TC", S().CDIGITO7)};
  // Adding opens an empty document; editing opens the current record as a change.
  cfg.edit = [](ListWindow& w, bool adding) { CAJADET(w, !adding); };
  cfg.remove = [](ListWindow& w) { CAJABORRA(w); };
  cfg.printer = [](ListWindow& w) { IMPCAJA(w); };
  return ListWindow::open(std::move(cfg));
}

void CAJADET(ListWindow& w, bool change) {
  DbfTable* book = w.table();
  if (!book) return;
  try {
    // When disbursementOpens refuses, nothing opens and the list is not refreshed.
    if (!disbursementOpens(*book, change)) return;
    CashDocument d = newCashDocument();
    std::optional<int64_t> vou;
    if (change) {
      // The voucher number is read from the current record before the document is loaded from it.
      vou = book->integer("VOU");
      if (!loadDisbursementForChange(*book, d)) return;
    }
    DisbursementDialog dlg(d, vou, &w);
    // The list is refreshed after a save, or after a change was cancelled; a cancelled new entry
    // leaves it alone.
    if (dlg.exec() == QDialog::Accepted) w.refresh();
    else if (change) w.refresh();
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo completar la operación: ") + e.what());
    w.refresh();
  }
}

void CAJABORRA(ListWindow& w) {
  DbfTable* book = w.table();
  if (!book) return;
  try {
    // The position before the delete, 0 at end of file, is where the list returns to once a delete
    // succeeds, before moving up one row.
    const long here = book->eof() ? 0 : book->recno();
    if (deleteDisbursement(*book)) {
      book->goTo(here);
      w.moveUp();
    }
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo borrar el documento: ") + e.what());
  }
  // The list is refreshed whether or not the delete happened or failed.
  w.refresh();
}

void IMPCAJA(ListWindow& w) {
  DbfTable* book = w.table();
  if (!book) return;
  const std::vector<std::string> listings = {"Ultima Reposición", "Todo el Mes"};
  // An answer of 1 picks the first listing, the last replenishment; any other answer lists the
  // whole month.
  const int choice = ui().choose("Listar", listings, " ");
  // Kept in an optional so a failure while building it is reported here and stops before the
  // report.
  std::optional<WorkFile> file;  // read whole by REPORTE, removed afterwards
  try {
    file.emplace(pettyCashPrintTable(*book, choice == 1));
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo preparar el reporte: ") + e.what());
    return;
  }
  S().MA = 1;  // the book of the working month
  // The preview and its file name the cash account and the listing.
  REPORTE("gfcaj", file->path(), " ", " ", " ", "", "", {{"listado", listings[choice == 1 ? 0 : 1]}});
}

void P_CAJAE() {
  try {
    // Without the settings nothing opens.
    if (!readPettyCashSettings()) return;
    // The rate of today is set before the account is asked for.
    PC().NTC = TCAMBIO(Date::today());
    std::string account;
    {
      AccountChoiceDialog d("SELEIMP22", "Caja Chica", "174", "Caja:", "178", OWND());
      d.account->setText(qs(trim(PC().set.W_PLAN4)));
      installExitCheck(d.account, [&d] {
        // The account must fit the cash prefix from the settings before it is looked up in slot
        // "4".
        if (!cashAccountFits(fieldText(d.account))) {
          ui().warning("La cuenta de caja debe empezar con " + trim(PC().set.W_PLAN4) + ".", "Alert");
          return false;
        }
        return HELPPLAN(d.account, d.accountName, "2", "4", d.sl);
      });
      // Accepting also needs a non-empty account.
      d.finish("&Aceptar", [&d] { return !fieldText(d.account).empty(); });
      if (d.exec() != QDialog::Accepted) return;
      // The account the lookup left in sl is preferred; when it left none, the typed text is used,
      // trimmed in both cases.
      account = trim(d.sl.W_PLAN4.empty() ? fieldText(d.account) : d.sl.W_PLAN4);
    }
    PCAJA(account);
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo abrir la caja chica: ") + e.what());
  }
}

}  // namespace talmero::app
