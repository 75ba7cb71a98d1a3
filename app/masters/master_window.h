#pragma once
// What the master-table windows (chart of accounts, daily rates, document types, origins)
// share around the list window's record and delete functions.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The record function: masterEdit, with the database written before the cache and the
// cache record written only when the database took the row (a new blank record is dropped
// otherwise), so that the cache never shows a row the company does not have.
void editMaster(ListWindow& w, bool adding, MasterSpec spec,
                std::function<bool(const Record& rec, bool adding)> writeDatabase,
                std::function<void(DbfTable& cache, const Record& rec)> writeCache);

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
