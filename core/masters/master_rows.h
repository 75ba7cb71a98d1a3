#pragma once
#include <functional>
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
// The same DELETE, with `refusal` asked again inside its transaction, so that a line another
// station posted since the person was asked still refuses it. Answers the refusal ("" when
// the row went, or the DELETE failed and CSQL said why).
std::string deleteMasterRowUnlessRefused(const std::string& table, const std::string& keyColumn,
                                         const SqlValue& key, const std::function<std::string()>& refusal);

}  // namespace talmero
