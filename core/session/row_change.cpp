#include "session/row_change.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

namespace {

// A bound value as the database stores it: a type and its text.
std::pair<int, std::string> storedForm(const SqlValue& v) {
  struct Visit {
    std::pair<int, std::string> operator()(SqlNull) const { return {0, ""}; }
    std::pair<int, std::string> operator()(int64_t x) const { return {1, std::to_string(x)}; }
    std::pair<int, std::string> operator()(int x) const { return {1, std::to_string(x)}; }
    std::pair<int, std::string> operator()(bool x) const { return {1, x ? "1" : "0"}; }
    std::pair<int, std::string> operator()(Money x) const { return {1, std::to_string(x.cents())}; }
    std::pair<int, std::string> operator()(Rate x) const { return {1, std::to_string(x.units())}; }
    std::pair<int, std::string> operator()(const std::string& x) const { return {2, trimRight(x)}; }
    std::pair<int, std::string> operator()(const char* x) const { return {2, trimRight(x ? x : "")}; }
    std::pair<int, std::string> operator()(Date x) const { return {2, x.toIso()}; }
  };
  return std::visit(Visit{}, v);
}

// Two bound values are the same value as the database stores it (texts right-trimmed).
bool sameStoredValue(const SqlValue& a, const SqlValue& b) { return storedForm(a) == storedForm(b); }

}  // namespace

std::string rowGoneMessage(const std::string& what) {
  return "No se grabó el cambio: " + what +
         " ya no está en la base de datos (otra estación borró el registro).";
}

RowChange updateChangedColumns(const std::string& table, const RowValues& before, const RowValues& after,
                               const std::string& keyColumn, const SqlValue& key, const std::string& what) {
  if (!S().OCON) {
    ui().info(kNoCompanyOpen);
    return RowChange::Failed;
  }
  std::string sets;
  SqlParams params;
  for (const ColumnValue& v : after) {
    const ColumnValue* was = nullptr;
    for (const ColumnValue& b : before)
      if (b.column == v.column) was = &b;
    if (was && sameStoredValue(was->value, v.value)) continue;
    sets += (sets.empty() ? "" : ", ") + checkedIdentifier(v.column) + " = ?";
    params.push_back(v.value);
  }
  params.push_back(key);
  const std::string where = " WHERE " + checkedIdentifier(keyColumn) + " = ?";
  Database& db = *S().OCON;
  try {
    Database::Transaction txn(db);
    if (!sets.empty() && !CSQL("UPDATE " + checkedIdentifier(table) + " SET " + sets + where, params))
      return RowChange::Failed;
    if (db.query("SELECT 1 FROM " + checkedIdentifier(table) + where, {key})->eof()) {
      ui().stop(rowGoneMessage(what));
      return RowChange::Gone;  // the transaction rolls back
    }
    txn.commit();
    return RowChange::Written;
  } catch (const std::exception& e) {
    ui().info(e.what());
    return RowChange::Failed;
  }
}

}  // namespace talmero
