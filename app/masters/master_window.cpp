/*
 * Shared pieces of the master-table windows: record field access, opening a work-folder cache as
 * the window's data area, the list configuration, and the parts of record dialogs. editMaster
 * wraps masterEdit with a database write and a cache write. The database write records its
 * RowChange in state shared by both lambdas, and the cache write reads it to copy the row, delete
 * the cache record, or leave it alone. Printing sends the cache's file to REPORTE.
 */
#include "masters/master_window.h"

#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <memory>

#include "platform/dbf.h"
#include "platform/text.h"
#include "posting/entry_fields.h"
#include "session/caches.h"
#include "session/lookups.h"
#include "session/qt_pickers.h"
#include "session/reporte.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero::app {

std::string recordField(const Record& r, const std::string& name) {
  auto it = r.find(name);
  // find rather than operator[] keeps the record const and answers "" for a missing field.
  return it == r.end() ? std::string() : it->second;
}

DbfTable& openMasterCache(const std::string& cache) {
  const std::string alias = workTableDef(cache).alias;
  // Closing the alias first means useWorkTable opens the cache afresh, not reusing whatever was
  // open under that name.
  CERRAR(alias);
  DbfTable& t = useWorkTable(cache);
  t.goTop();
  return t;
}

ListWindowConfig masterConfig(const QString& title, const QString& simpleTitle, const QString& message,
                              const std::string& alias, const QString& searchLabel, int searchWidth,
                              const MasterFunctions& fns, const QString& objectName) {
  ListWindowConfig c;
  c.title = title;
  c.simpleTitle = simpleTitle;
  c.message = message;
  c.alias = alias;
  c.variant = ListVariant::Master;
  c.searchLabel = searchLabel;
  c.searchWidth = searchWidth;
  c.printer = fns.printer;
  c.edit = fns.edit;
  c.remove = fns.remove;
  c.search = fns.search;
  c.objectName = objectName;
  return c;
}

void editMaster(ListWindow& w, bool adding, MasterSpec spec,
                std::function<RowChange(const Record& rec, bool adding)> writeDatabase,
                std::function<void(DbfTable& cache, const Record& rec)> writeCache) {
  // The state starts as Failed, so a cache write that runs with no database write leaves existing
  // rows alone and deletes only a new one.
  auto change = std::make_shared<RowChange>(RowChange::Failed);
  spec.writeDatabase = [writeDatabase, change](const Record& rec, bool add) { *change = writeDatabase(rec, add); };
  spec.writeCache = [writeCache, change, adding](DbfTable& cache, const Record& rec) {
    // Written or Refused copies the row into the cache. Gone, or any outcome other than those two
    // when adding, deletes the cache record. For example, Failed on an edit keeps the cache record
    // untouched.
    if (*change == RowChange::Written || *change == RowChange::Refused) writeCache(cache, rec);
    else if (adding || *change == RowChange::Gone) cache.deleteRecord();
  };
  masterEdit(w, spec, adding);
}

void installKeyField(QLineEdit* key, bool adding, const std::string& alias, const std::string& tag,
                     std::function<std::optional<std::string>(const std::string& text)> seekKey) {
  key->setEnabled(adding);
  // When editing, the key is disabled and gets no check, since its value cannot change.
  if (!adding) return;
  installExitCheck(key, [key, alias, tag, seekKey] {
    const std::string text = fieldText(key);
    if (trim(text).empty()) return true;
    auto sought = seekKey(text);
    // A nullopt from seekKey refuses the field. Otherwise F_BUSCACTA decides, on order `tag` of
    // `alias`.
    return sought && F_BUSCACTA(alias, tag, *sought);
  });
  key->setFocus();
}

void enableWhileKey(QLineEdit* key, const std::vector<QWidget*>& controls) {
  auto update = [key, controls] {
    const bool on = !trim(fieldText(key)).empty();
    for (QWidget* c : controls) c->setEnabled(on);
  };
  QObject::connect(key, &QLineEdit::textChanged, key, update);
  // The initial call matters when editing, where the key arrives filled and no textChanged fires.
  update();
}

void installNotBlank(QLineEdit* field) {
  installExitCheck(field, [field] { return !trim(fieldText(field)).empty(); }, true);
}

void layOutRecordDialog(QDialog* d, QGridLayout* grid) {
  layOutWithSaveBar(d, grid, [d] {
    // The dialog closes as accepted only when every edited field's check passes. Otherwise it
    // stays open.
    if (editedChecksPass(d)) d->accept();
  });
}

void wholeNumberField(QLineEdit* e, int digits) {
  // The pattern allows blanks around up to `digits` digits. With digits 5, "  123" is valid, and
  // the maximum length counts the blanks too.
  e->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QString("\\s*\\d{0,%1}\\s*").arg(digits)), e));
  e->setMaxLength(digits);
  e->setAlignment(Qt::AlignRight);
}

void printMasterCache(const std::string& templ, const std::string& cache) {
  const auto file = workFile(cache + ".dbf");
  // The template runs over the cache's .dbf in the work folder, with the cache's path passed as a
  // further argument.
  REPORTE(templ, file, " ", " ", " ", workFile(cache).string(), "1");
}

}  // namespace talmero::app
