/*
 * Builds the INSERT and DELETE statements of the master screens, passing every table and column
 * name through checkedIdentifier and binding every value. A guarded deletion asks its refusal and
 * deletes inside one transaction, so the check and the delete see the same data.
 */
#include "masters/master_rows.h"

#include "platform/db.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

bool insertMasterRow(const std::string& table, const RowValues& values) {
  std::string cols, marks;
  SqlParams params;
  for (const ColumnValue& v : values) {
    cols += (cols.empty() ? "" : ", ") + checkedIdentifier(v.column);
    // Adds one placeholder per column, in the order the values are pushed into params.
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(v.value);
  }
  return CSQL("INSERT INTO " + checkedIdentifier(table) + " (" + cols + ") VALUES (" + marks + ")", params);
}

bool deleteMasterRow(const std::string& table, const std::string& keyColumn, const SqlValue& key) {
  return CSQL("DELETE FROM " + checkedIdentifier(table) + " WHERE " + checkedIdentifier(keyColumn) + " = ?", {key});
}

std::string deleteMasterRowUnlessRefused(const std::string& table, const std::string& keyColumn,
                                         const SqlValue& key, const std::function<std::string()>& refusal) {
  if (!S().OCON) {
    // The DELETE still runs so that CSQL reports the missing company.
    deleteMasterRow(table, keyColumn, key);  // CSQL says that no company is open
    return "";
  }
  Database::Transaction txn(*S().OCON);  // BEGIN IMMEDIATE: no posting lands between check and delete
  // A refusal returns before the DELETE is issued.
  const std::string why = refusal();
  if (!why.empty()) return why;
  // The DELETE's result is not checked. The transaction is committed either way, and "" is
  // answered whether or not the row went.
  deleteMasterRow(table, keyColumn, key);
  txn.commit();
  return "";
}

}  // namespace talmero
