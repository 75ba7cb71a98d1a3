// Daily exchange rates: list window, record dialog DATOSTC, delete, search and printout.

#include "masters/master_window.h"
#include "masters/masters.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "posting/entry_fields.h"
#include "session/caches.h"
#include "session/listwindow.h"
#include "session/session.h"

namespace talmero::app {

namespace {

DailyRate fromRecord(const Record& r) {
  // A date that will not parse becomes a default Date, and a rate that will not parse becomes 0.
  return {Date::parse(recordField(r, "fecha")).value_or(Date()), Rate::parseOr0(recordField(r, "tc")),
          Rate::parseOr0(recordField(r, "tv"))};
}

void toRecord(const DailyRate& r, Record& rec) {
  rec["fecha"] = r.fecha.toString();
  rec["tc"] = r.tc.toString();
  rec["tv"] = r.tv.toString();
}

// A rate typed through the picture "99.999": two integer digits, three decimals. The field
// keeps the stored value while its text is left as shown.
QLineEdit* dailyRateField(QGridLayout* g, const char* id, const QString& label, int row, Rate value) {
  // Two integer digits and three decimals, so 3.745 fits and 123.5 does not.
  QLineEdit* e = rateField(addField(g, id, label, row, 0), 2, 3);
  showRate(e, value);
  return e;
}

}  // namespace

// The values are written back into r only when the dialog is accepted. r is captured by reference,
// so it must outlive the dialog, which the caller receives on the heap under parent.
QDialog* makeDailyRateDialog(DailyRate& r, bool adding, QWidget* parent) {
  auto* d = new QDialog(parent);
  d->setObjectName("DATOSTC");
  d->setWindowTitle(" ");
  auto* g = new QGridLayout;
  QLineEdit* date = addField(g, "179", "Fecha", 0, 0, 10);
  date->setText(dateText(r.fecha));
  QLineEdit* buy = dailyRateField(g, "177", "Compra", 1, r.tc);
  QLineEdit* sell = dailyRateField(g, "178", "Venta", 2, r.tv);
  if (adding) installDateCheck(date);
  // Turns typed text into the stored date key for lookups on "tc1". Text that does not parse as a
  // date gives no key.
  installKeyField(date, adding, "tc", "tc1", [](const std::string& t) -> std::optional<std::string> {
    auto parsed = Date::parse(t);
    if (!parsed) return std::nullopt;
    return parsed->toDbf();
  });
  layOutRecordDialog(d, g);
  QObject::connect(d, &QDialog::accepted, d, [=, &r] {
    r.fecha = dateOf(date);
    r.tc = rateOf(buy);
    r.tv = rateOf(sell);
  });
  return d;
}

ListWindow* A_TC() {
  LLENAXTC();
  openMasterCache("vkt_tc");
  ListWindowConfig c = masterConfig("TIPO DE CAMBIO", "TIPO DE CAMBIO", " Tipo de Cambio ", "tc", "Fecha", 10,
                   {LISTTC, [](ListWindow& w, bool adding) { EDITTC(w, adding); }, DELTC, SEEKTC}, "A_TC");
  // Both rates use the digit format S().CDIGITO7. The last column always shows a single blank.
  c.columns = {textColumn("Fecha", "fecha"),
               {"Compra", "tc", {}, S().CDIGITO7, true, 0},
               {"Venta", "tv", {}, S().CDIGITO7, true, 0},
               {" ", "", [](const DbfTable&) { return std::string(" "); }, "", false, 0}};
  return ListWindow::open(c);
}

void EDITTC(ListWindow& w, bool adding) {
  // Built once. It needs rights position 7 and uses "fecha" as the key field.
  static const MasterBinding<DailyRate> binding{
      7, "fecha", "Debe ingresar una Código para que el registro se valide", fromRecord, toRecord,
      makeDailyRateDialog, saveDailyRateRow, writeDailyRateCache};
  editRecord(w, adding, binding);
}

void DELTC(ListWindow& w) {
  DeleteSpec spec;
  spec.rightsPos = 7;
  spec.keyField = "fecha";
  spec.question = "¿ Está seguro de querer borrar esta fecha ?";
  // Always answers an empty text once the row is deleted.
  spec.deleteDatabase = [](const Record& r) {
    deleteDailyRateRow(fromRecord(r).fecha);
    return std::string();
  };
  masterDelete(w, spec);
}

void SEEKTC(ListWindow& w) {
  S().softSeek = true;
  auto v = ui().getValue("Fecha", "Buscar por", Date::today().toString());
  if (!v) return;
  auto d = Date::parse(*v);
  // Text that does not parse, or an empty date, is refused with a warning and nothing is searched.
  if (!d || d->isEmpty()) {
    ui().warning(typedDateRefusal(*v), "Alert");
    return;
  }
  // Seeks the stored form of the date, which is the same key form installKeyField builds.
  w.seekValue(d->toDbf());
}

void LISTTC(ListWindow&) { printMasterCache("tatca", "vkt_tc"); }

}  // namespace talmero::app
