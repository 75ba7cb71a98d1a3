#include "masters/master_rows.h"

#include "session/sql.h"

namespace talmero {

bool insertMasterRow(const std::string& table, const RowValues& values) {
  std::string cols, marks;
  SqlParams params;
  for (const ColumnValue& v : values) {
    cols += (cols.empty() ? "" : ", ") + checkedIdentifier(v.column);
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(v.value);
  }
  return CSQL("INSERT INTO " + checkedIdentifier(table) + " (" + cols + ") VALUES (" + marks + ")", params);
}

bool deleteMasterRow(const std::string& table, const std::string& keyColumn, const SqlValue& key) {
  return CSQL("DELETE FROM " + checkedIdentifier(table) + " WHERE " + checkedIdentifier(keyColumn) + " = ?", {key});
}

}  // namespace talmero
