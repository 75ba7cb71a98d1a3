#pragma once
// What the master-table windows (chart of accounts, daily rates, document types, origins)
// share around the list window's record and delete functions.
#include <QString>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "masters/master_edit.h"
#include "masters/master_rows.h"
#include "session/listwindow.h"

class QDialog;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace talmero::app {

// A left-aligned column showing a field as it is.
inline ListColumn textColumn(const QString& caption, const std::string& field) {
  return {caption, field, {}, "", false, 0};
}

// A field of a record ("" when the record has none).
std::string recordField(const Record& r, const std::string& name);

// Opens a cache of the work folder as a window's data area: a table open under its alias
// is closed first; order 1, first record.
DbfTable& openMasterCache(const std::string& cache);

// How one master table's screen binds its record type to the list window.
template <class T>
struct MasterBinding {
  int rightsPos = 7;
  std::string keyField;
  std::string emptyKeyMessage = "Debe ingresar una Código para que el registro se valide";
  std::function<T(const Record&)> fromRecord;
  std::function<void(const T&, Record&)> toRecord;
  std::function<QDialog*(T&, bool adding, QWidget* parent)> makeDialog;
  // The database row: added, or changed from what the dialog showed (`shown`) to `row`; on
  // return `row` holds what the cache takes.
  std::function<RowChange(const T& shown, T& row, bool adding)> save;
  std::function<void(DbfTable&, const T&)> writeCache;
};

// EDITxx: the record dialog over the current record (blank when adding), then the writes.
template <class T>
void editRecord(ListWindow& w, bool adding, const MasterBinding<T>& b) {
  MasterSpec spec;
  spec.rightsPos = b.rightsPos;
  spec.keyField = b.keyField;
  spec.emptyKeyMessage = b.emptyKeyMessage;
  auto shown = std::make_shared<T>();
  auto row = std::make_shared<T>();  // what the cache takes
  spec.dialog = [&w, &b, shown](Record& rec, bool add) {
    *shown = b.fromRecord(rec);
    T value = *shown;
    std::unique_ptr<QDialog> d(b.makeDialog(value, add, &w));
    if (d->exec() != QDialog::Accepted) return false;
    b.toRecord(value, rec);
    return true;
  };
  editMaster(
      w, adding, spec,
      [&b, shown, row](const Record& r, bool add) {
        *row = b.fromRecord(r);
        return b.save(*shown, *row, add);
      },
      [&b, row](DbfTable& t, const Record&) { b.writeCache(t, *row); });
}

// The module functions of a master window: printer, record, delete and search.
struct MasterFunctions {
  std::function<void(ListWindow&)> printer;
  std::function<void(ListWindow&, bool adding)> edit;
  std::function<void(ListWindow&)> remove, search;
};

// The master window's configuration: titles, alias, search label and width, the module's
// functions and the window's objectName (its entry's name); the caller adds the columns.
ListWindowConfig masterConfig(const QString& title, const QString& simpleTitle, const QString& message,
                              const std::string& alias, const QString& searchLabel, int searchWidth,
                              const MasterFunctions& fns, const QString& objectName);

// The key field of a record dialog: editable only when adding, and then it refuses a key
// the cache open under `alias` already holds ("Cuenta Repetida"). `seekKey` turns the
// field's text into the key of the cache's order `tag` (nullopt: not a valid key, refused
// without a message). A blank field passes.
void installKeyField(QLineEdit* key, bool adding, const std::string& alias, const std::string& tag,
                     std::function<std::optional<std::string>(const std::string& text)> seekKey);
// Keeps `controls` enabled only while `key` is not blank.
void enableWhileKey(QLineEdit* key, const std::vector<QWidget*>& controls);
// A check that refuses to leave a field while it is blank.
void installNotBlank(QLineEdit* field);
// The dialog's body and its bar: "Grabar" (111) accepts once the fields' checks pass,
// "Cancelar" (112) closes it.
void layOutRecordDialog(QDialog* d, QGridLayout* grid);

// A whole number of up to `digits` digits.
void wholeNumberField(QLineEdit* e, int digits);

// The printer of a master window: REPORTE with the template over the cache in code order.
void printMasterCache(const std::string& templ, const std::string& cache);

}  // namespace talmero::app
