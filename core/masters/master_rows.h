#pragma once
// Writes of the master-table screens: one row inserted, changed or deleted by key, every
// value bound. An insert and a deletion answer whether the statement ran (CSQL has already
// shown the error when it did not); a change is updateChangedColumns.
#include <string>

#include "platform/db.h"
#include "session/row_change.h"

namespace talmero {

// INSERT INTO table (c1, c2 ...) VALUES (?, ? ...)
bool insertMasterRow(const std::string& table, const RowValues& values);
// DELETE FROM table WHERE keyColumn = ?
bool deleteMasterRow(const std::string& table, const std::string& keyColumn, const SqlValue& key);

}  // namespace talmero
