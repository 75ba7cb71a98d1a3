/*
 * Shows the parties list over the party work table open under alias "pc", with its record dialog
 * and its delete, search and print actions. A_PRO refills the cache, reopens it ordered by "pc1"
 * and gives the list window callbacks that lead to EDITPC, DELPC, SEEKPC and LISTPC. EDITPC places
 * the table on the record, runs PartyDialog modally, then refreshes or resyncs the list.
 * PartyDialog saves through GRABARUC against the values it opened with. TIPOPC stores its choice
 * in partyPrintClass(), and LISTPC reads it right after.
 */
#include "masters/party_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "posting/entry_fields.h"
#include "session/caches.h"
#include "session/dialog_lock.h"
#include "session/listwindow.h"
#include "session/pickers.h"
#include "session/qt_pickers.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero::app {

namespace {

const char* const kAlias = "pc";
// Default page for WSUNAT, used only when the setting TALMERO_SUNAT_URL is not set.
const char* const kDefaultLookUp = "https://e-consultaruc.sunat.gob.pe/cl-ti-itmrconsruc/FrameCriterioBusquedaWeb.jsp";

// The right sits at index 6 of W_DATOS: "NNNNNNS" grants it, while "NNNNNNN" or a string shorter
// than 7 characters refuses it.
bool hasRight7() {
  const std::string& d = S().W_DATOS;
  return d.size() >= 7 && d[6] == 'S';
}

// Puts the label in column col and the combo in col + 1. It selects the item whose text equals
// current and falls back to the first item when findText answers -1.
QComboBox* addCombo(QGridLayout* g, const char* id, const QString& label, int row, int col,
                    const std::vector<std::string>& items, const std::string& current) {
  auto* c = new QComboBox;
  c->setObjectName(id);
  for (const std::string& i : items) c->addItem(qs(i));
  const int at = c->findText(qs(current));
  c->setCurrentIndex(at < 0 ? 0 : at);
  auto* l = new QLabel(label);
  l->setBuddy(c);
  g->addWidget(l, row, col);
  g->addWidget(c, row, col + 1);
  return c;
}

// The record dialog offers the same class labels as the printout, less its last entry, so it
// relies on partyPrintClasses() never being empty.
std::vector<std::string> classLabels() {
  std::vector<std::string> items = partyPrintClasses();
  items.pop_back();  // "Todos" belongs to the printout only
  return items;
}

}  // namespace

// --- record dialog ---

PartyDialog::PartyDialog(bool adding, const PartyValues& v, std::string alias, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      adding_(adding),
      alias_(std::move(alias)),
      shown_(v),
      di_(v.di) {
  setObjectName("DATOSPC");
  setWindowTitle(" ");
  setModal(true);
  auto* g = new QGridLayout;
  code_ = addField(g, "173", "Código", 0, 0, 15);
  codigo_ = addField(g, "178", "Cod.Trib.", 1, 0, 15);
  auto* sunat = addButton("4005", "SUNAT");
  g->addWidget(sunat, 1, 2);
  rs_ = addField(g, "177", "Razón S.:", 2, 0, 60, 3);
  nom1_ = addField(g, "189", "Nombre", 3, 0, 20);
  nom2_ = addField(g, "190", "", 3, 2, 20);
  ape1_ = addField(g, "191", "Apellido", 4, 0, 20);
  ape2_ = addField(g, "192", "", 4, 2, 20);
  doc_ = addCombo(g, "193", "Tipo", 5, 0, partyDocTexts(), v.docText);
  tipo_ = addCombo(g, "180", "Tipo", 5, 2, classLabels(), v.tipoLabel);
  fono_ = addField(g, "182", "Teléfono", 6, 0, 15);
  layOutWithSaveBar(this, g, [this] { save(); });

  code_->setText(qs(v.rut));
  codigo_->setText(qs(v.codigo));
  rs_->setText(qs(v.rs));
  nom1_->setText(qs(v.nom1));
  nom2_->setText(qs(v.nom2));
  ape1_->setText(qs(v.ape1));
  ape2_->setText(qs(v.ape2));
  fono_->setText(qs(v.fono));

  // The code is the record's key, so it can be typed only when adding. A new code must pass
  // codeIsNew before the field can be left.
  code_->setReadOnly(!adding_);
  if (adding_) installExitCheck(code_, [this] { return codeIsNew(); });
  connect(code_, &QLineEdit::textChanged, this, [this] { codeChanged(); });
  connect(sunat, &QPushButton::clicked, this, [this] { WSUNAT(this, codigo_->text()); });
  // Run once by hand so that the other fields start enabled or disabled to match the code the
  // dialog opened with.
  codeChanged();
  if (adding_) code_->setFocus();
}

PartyValues PartyDialog::values() const {
  PartyValues v;
  v.rut = fieldText(code_);
  v.codigo = fieldText(codigo_);
  v.rs = fieldText(rs_);
  v.nom1 = fieldText(nom1_);
  v.nom2 = fieldText(nom2_);
  v.ape1 = fieldText(ape1_);
  v.ape2 = fieldText(ape2_);
  v.tipoLabel = ss(tipo_->currentText());
  v.docText = ss(doc_->currentText());
  // No control edits the address, so di_ carries the opened value through to the save unchanged.
  v.di = di_;
  v.fono = fieldText(fono_);
  return v;
}

void PartyDialog::codeChanged() {
  // A code that is blank or only spaces disables the text fields. The two combos stay enabled.
  const bool on = !trim(fieldText(code_)).empty();
  for (QLineEdit* e : {codigo_, rs_, nom1_, nom2_, ape1_, ape2_, fono_}) e->setEnabled(on);
}

// Copies the typed code to the clipboard, then asks partyCodeIsNew, which locks the dialog through
// the callback while it works. A DbError unlocks the dialog, shows the message and answers false,
// so the exit check fails and the code field keeps the focus.
bool PartyDialog::codeIsNew() {
  QApplication::clipboard()->setText(code_->text());
  try {
    return partyCodeIsNew(fieldText(code_), [this](bool hold) {
      if (hold) BLOQUEA(this);
      else DESBLOQUEA(this);
    });
  } catch (const DbError& e) {
    DESBLOQUEA(this);
    ui().info(e.what());
    return false;
  }
}

void PartyDialog::save() {
  // The exit checks run again here, because "Grabar" can be pressed without the code field ever
  // being left.
  if (!exitChecksPass(this)) return;
  // A party another station deleted meanwhile has left the list: the dialog is done too.
  if (const RowChange c = GRABARUC(alias_, adding_, values(), shown_); c == RowChange::Written || c == RowChange::Gone) {
    saved_ = true;
    accept();
    return;
  }
  code_->setFocus();
}

// --- window functions ---

ListWindow* A_PRO() {
  // Resets the print class to the first item each time the window opens.
  partyPrintClass() = 1;
  LLENAXPC();
  // Closes whatever is open under "pc" before vkt_pc is reopened shared under that alias.
  CERRAR(kAlias);
  DbfTable& pc = useWorkTable("vkt_pc", DbfMode::Shared, kAlias);
  pc.setOrder("pc1");
  pc.goTop();

  ListWindowConfig c;
  c.title = " Proveedores / Clientes ";
  c.message = " Proveedores / Clientes ";
  c.simpleTitle = "PROVEEDORES Y CLIENTES";
  c.alias = kAlias;
  c.objectName = "A_PRO";
  c.variant = ListVariant::Master;
  c.columns = {{"Código", "rut"},
               {"Cod.Tributario", "codigo"},
               {"Razón Social", "rs"},
               {"Nombre", "", [](const DbfTable& t) { return partyNames(t); }, "", false, 260},
               {"Tipo", "", [](const DbfTable& t) { return partyClassLabel(t.str("tipo")); }, "", false, 120},
               {"Dirección", "di"},
               {"Teléfono", "fono"}};
  c.printer = [](ListWindow& w) { LISTPC(w); };
  c.edit = [](ListWindow& w, bool adding) {
    // Moves the table to the row the browse shows, so that EDITPC reads the record the person
    // sees.
    w.syncTableToBrowse();
    EDITPC(&w, adding);
  };
  c.remove = [](ListWindow& w) { DELPC(w); };
  c.search = [](ListWindow& w) { SEEKPC(w); };
  return ListWindow::open(c);
}

void EDITPC(QWidget* control, bool adding, const std::string& alias) {
  if (!hasRight7()) return;
  if (!SELECT(alias)) return;
  DbfTable& pc = *currentArea();
  if (adding) {
    // Going past the last record leaves the table on the blank record, so the dialog starts empty.
    pc.goBottom();
    pc.skip(1);
  }
  PartyDialog d(adding, partyFromRecord(pc), alias, control);
  d.exec();
  // Makes alias the current area again before the list is refreshed or resynced.
  SELECT(alias);
  // control is the list window, another widget, or null when installPartyEditor called it. A null
  // control gets no refresh and no focus after a save.
  auto* w = qobject_cast<ListWindow*>(control);
  if (d.saved()) {
    if (w) w->refresh();
    else if (control) control->setFocus();
  } else if (w) {
    w->syncTableToBrowse();
  }
}

void DELPC(ListWindow& w) {
  DeleteSpec spec;
  spec.rightsPos = 7;
  spec.keyField = "rut";
  spec.descField = "rs";
  spec.refuseTitle = "Atención";
  // A failed movement check becomes a refusal text that carries the error, rather than an empty
  // answer.
  spec.refuse = [](const Record& rec) -> std::string {
    try {
      return partyDeleteRefusal(rec.at("rut"));
    } catch (const DbError& e) {
      return std::string("No se pudo comprobar el movimiento de este código:\n") + e.what();
    }
  };
  spec.deleteDatabase = [](const Record& rec) { return deletePartyRow(rec.at("rut")); };
  masterDelete(w, spec);
}

void SEEKPC(ListWindow& w) {
  S().softSeek = true;
  // "Sí" searches by code with order pc1, "No" by business name with order pc2. The order stays
  // changed even if the value prompt is then cancelled.
  const bool byCode = ui().yesNo("Por Código", "Orden de Busqueda");
  DbfTable* pc = w.table();
  if (!pc) return;
  w.syncTableToBrowse();
  pc->setOrder(byCode ? "pc1" : "pc2");
  w.refresh();
  auto v = ui().getValue(byCode ? "Código" : "R.Social", "Buscar por", "");
  if (!v) return;
  // Cuts the value to the key's width, 11 characters for a code or 30 for a name. A name is also
  // passed through upperEs before the seek.
  const std::string value = leftChars(*v, byCode ? 11 : 30);
  w.seekValue(byCode ? value : upperEs(value));
}

void TIPOPC(QWidget* parent) {
  QDialog d(parent ? parent : QApplication::activeWindow());
  d.setObjectName("TIPOPC");
  d.setWindowTitle("SELECCION DE IMPRESION");
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(new QLabel("Tipo de Codigo"));
  auto* list = new QListWidget;
  list->setObjectName("174");
  for (const std::string& i : partyPrintClasses()) list->addItem(qs(i));
  list->setCurrentRow(0);
  lay->addWidget(list);
  auto* ok = addButton("175", "&Aceptar");
  ok->setDefault(true);
  lay->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &d, [&] {
    // Rows start at 0 and classes at 1, so the first row stores 1. Closing the dialog without
    // "Aceptar" leaves the previous class in place.
    partyPrintClass() = list->currentRow() + 1;
    d.accept();
  });
  // A double-click acts as a press of "Aceptar".
  QObject::connect(list, &QListWidget::itemDoubleClicked, ok, &QPushButton::click);
  d.exec();
}

void LISTPC(ListWindow& w) {
  DbfTable* pc = w.table();
  if (!pc) return;
  TIPOPC(&w);
  fillPartyPrintTable(*pc, partyPrintClass());
  // Prints the report "tapro" over the work file tmpctac.dbf.
  REPORTE("tapro", workFile("tmpctac.dbf"), " ", " ", " ");
}

void WSUNAT(QWidget* /*dialog*/, const QString& identifier) {
  // Puts the identifier on the clipboard so the person can paste it into the page. The dialog
  // argument is not used.
  QApplication::clipboard()->setText(identifier);
  openAddress(setting("TALMERO_SUNAT_URL", kDefaultLookUp));
}

void installPartyEditor() {
  setPartyAdder([](const std::string& alias) { EDITPC(nullptr, true, alias); });
}

}  // namespace talmero::app
