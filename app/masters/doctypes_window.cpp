// Document types: list window, record dialog DATOSTD, delete, search and printout.
#include "masters/master_window.h"
#include "masters/masters.h"
#include "platform/dbf.h"
#include "posting/entry_fields.h"
#include "session/caches.h"
#include "session/listwindow.h"

namespace talmero::app {

namespace {

// A record without td or doc yields blanks for them.
DocType fromRecord(const Record& r) { return {recordField(r, "td"), recordField(r, "doc")}; }

void toRecord(const DocType& d, Record& r) {
  r["td"] = d.td;
  r["doc"] = d.doc;
}

}  // namespace

QDialog* makeDocTypeDialog(DocType& dt, bool adding, QWidget* parent) {
  auto* d = new QDialog(parent);
  d->setObjectName("DATOSTD");
  d->setWindowTitle(" ");
  auto* g = new QGridLayout;
  QLineEdit* code = addField(g, "173", "Código", 0, 0, 2);
  code->setText(qs(dt.td));
  // Codes are upper-cased while typed. The key check below also upper-cases and pads before
  // seeking, so "f" is sought in "td1" as "F ".
  upperAsTyped(code);
  auto* name = new QLineEdit(qs(dt.doc));
  name->setObjectName("177");
  name->setMaxLength(20);
  cp1252AsTyped(name);
  g->addWidget(name, 0, 2);
  installKeyField(code, adding, "td", "td1",
                  [](const std::string& t) -> std::optional<std::string> { return padRight(upperEs(t), 2); });
  installNotBlank(name);
  // The description stays disabled until a code is typed.
  enableWhileKey(code, {name});
  layOutRecordDialog(d, g);
  QObject::connect(d, &QDialog::accepted, d, [=, &dt] {
    // Upper-casing again on accept covers text that reached the field without passing through the
    // typing filter.
    dt.td = upperEs(fieldText(code));
    dt.doc = fieldText(name);
  });
  return d;
}

ListWindow* A_TD() {
  // LLENAXTD runs before the vkt_td cache is opened and shown.
  LLENAXTD();
  openMasterCache("vkt_td");
  ListWindowConfig c =
      masterConfig("TIPO DE DOCUMENTO", "TIPO DE DOCUMENTOS", " Tipo de Docuemntos ", "td", "Código", 2,
                   {LISTTD, [](ListWindow& w, bool adding) { EDITTD(w, adding); }, DELTD, SEEKTD}, "A_TD");
  c.columns = {textColumn("Código", "td"), textColumn("Documento", "doc")};
  return ListWindow::open(c);
}

void EDITTD(ListWindow& w, bool adding) {
  static const MasterBinding<DocType> binding{
      7, "td", "Debe ingresar una Código para que el registro se valide", fromRecord, toRecord,
      makeDocTypeDialog, saveDocTypeRow, writeDocTypeCache};
  editRecord(w, adding, binding);
}

void DELTD(ListWindow& w) {
  DeleteSpec spec;
  spec.rightsPos = 7;
  spec.keyField = "td";
  spec.descField = "doc";
  // Answers an empty string after deleteDocTypeRow, whatever that call did.
  spec.deleteDatabase = [](const Record& r) {
    deleteDocTypeRow(recordField(r, "td"));
    return std::string();
  };
  masterDelete(w, spec);
}

// Search is the list window's own soft search on its current order.
void SEEKTD(ListWindow& w) { w.searchSoft(); }

void LISTTD(ListWindow&) { printMasterCache("tatid", "vkt_td"); }

}  // namespace talmero::app
