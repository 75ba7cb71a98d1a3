// Voucher origins: list window, record dialog DATOSORIGEN, delete, search and printout.
#include "masters/master_window.h"
#include "masters/masters.h"
#include "platform/dbf.h"
#include "posting/entry_fields.h"
#include "session/caches.h"
#include "session/listwindow.h"

namespace talmero::app {

namespace {

// Control ids of the counters of month codes 00 to 13.
const char* const kCounterIds[14] = {"189", "174", "179", "178", "180", "181", "182",
                                     "183", "184", "185", "186", "187", "188", "190"};

// strtoll in base 10 reads each counter, so a blank or non-numeric column becomes 0.
Origin fromRecord(const Record& r) {
  Origin o{recordField(r, "tov"), recordField(r, "origen"), {}};
  // Fourteen counters, for month codes 00 to 13, each read from the column named by counterColumn.
  for (int m = 0; m < 14; ++m) o.numero[m] = std::strtoll(recordField(r, counterColumn(m)).c_str(), nullptr, 10);
  return o;
}

void toRecord(const Origin& o, Record& r) {
  r["tov"] = o.tov;
  r["origen"] = o.origen;
  // Counters are written back as plain decimal text.
  for (int m = 0; m < 14; ++m) r[counterColumn(m)] = std::to_string(o.numero[m]);
}

}  // namespace

QDialog* makeOriginDialog(Origin& o, bool adding, QWidget* parent) {
  auto* d = new QDialog(parent);
  d->setObjectName("DATOSORIGEN");
  d->setWindowTitle(" ");
  auto* g = new QGridLayout;
  QLineEdit* code = addField(g, "173", "Código", 0, 0, 2);
  code->setText(qs(o.tov));
  QLineEdit* name = addField(g, "177", "Descripción", 1, 0, 15, 3);
  name->setText(qs(o.origen));
  std::vector<QWidget*> editable = {name};
  std::vector<QLineEdit*> counters;
  for (int m = 0; m < 14; ++m) {
    // Apertura and Cierre on their own rows; the twelve months in two columns.
    const int row = m == 0 ? 2 : m == 13 ? 9 : 3 + (m - 1) % 6;
    const int col = m >= 7 && m <= 12 ? 2 : 0;
    QLineEdit* e = addField(g, kCounterIds[m], counterCaption(m), row, col);
    // Each counter accepts up to five digits, matching the "99999" picture of the list columns.
    wholeNumberField(e, 5);
    e->setText(QString::number(o.numero[m]));
    counters.push_back(e);
    editable.push_back(e);
  }
  // Unlike document types, origin codes are not upper-cased, only padded to two characters before
  // being sought in "to1".
  installKeyField(code, adding, "to", "to1",
                  [](const std::string& t) -> std::optional<std::string> { return padRight(t, 2); });
  // The description and all 14 counters stay disabled until a code is typed.
  enableWhileKey(code, editable);
  layOutRecordDialog(d, g);
  QObject::connect(d, &QDialog::accepted, d, [=, &o] {
    o.tov = fieldText(code);
    o.origen = fieldText(name);
    // A blank or unparsable counter becomes 0, because toLongLong answers 0 when it fails.
    for (int m = 0; m < 14; ++m) o.numero[m] = counters[m]->text().trimmed().toLongLong();
  });
  return d;
}

ListWindow* U_TL() {
  // LLENAXTL runs before the vkt_to cache is opened and shown.
  LLENAXTL();
  openMasterCache("vkt_to");
  ListWindowConfig c = masterConfig("ORIGENES", "ORIGENES", " Origenes ", "to", "Código", 2,
                   {LISTTO, [](ListWindow& w, bool adding) { EDITTO(w, adding); }, DELTO, SEEKTO}, "U_TL");
  c.columns = {{"Código", "tov", {}, "", false, 70}, textColumn("Descripción", "origen")};
  // One right-aligned column per month code follows the two text columns.
  for (int m = 0; m < 14; ++m) c.columns.push_back({counterCaption(m), counterColumn(m), {}, "99999", true, 80});
  return ListWindow::open(c);
}

void EDITTO(ListWindow& w, bool adding) {
  static const MasterBinding<Origin> binding{
      7, "tov", "Debe ingresar una Código para que el registro se valide", fromRecord, toRecord,
      makeOriginDialog,
      [](const Origin& shown, Origin& o, bool adding) {
        OriginSave saved = saveOrigin(shown, o, adding);
        if (saved.stored) o = *saved.stored;  // the list shows the counters as stored
        return saved.change;
      },
      writeOriginCache};
  editRecord(w, adding, binding);
}

void DELTO(ListWindow& w) {
  DeleteSpec spec;
  spec.rightsPos = 7;
  spec.keyField = "tov";
  spec.descField = "origen";
  // Answers an empty string after deleteOriginRow, whatever that call did.
  spec.deleteDatabase = [](const Record& r) {
    deleteOriginRow(recordField(r, "tov"));
    return std::string();
  };
  masterDelete(w, spec);
}

void SEEKTO(ListWindow& w) { w.searchSoft(); }

// Prints template "taori" over the vkt_to cache.
void LISTTO(ListWindow&) { printMasterCache("taori", "vkt_to"); }

}  // namespace talmero::app
