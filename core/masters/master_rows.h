#pragma once
// Writes of the master-table screens: one row inserted, updated or deleted by key through
// CSQL, every value bound. Each answers whether the statement ran (CSQL has already shown
// the error when it did not).
#include <string>
#include <vector>

#include "platform/db.h"

namespace talmero {

struct ColumnValue {
  std::string column;
  SqlValue value;
};
using RowValues = std::vector<ColumnValue>;

// INSERT INTO table (c1, c2 ...) VALUES (?, ? ...)
bool insertMasterRow(const std::string& table, const RowValues& values);
// UPDATE table SET c1 = ?, ... WHERE keyColumn = ?
bool updateMasterRow(const std::string& table, const RowValues& values, const std::string& keyColumn,
                     const SqlValue& key);
// DELETE FROM table WHERE keyColumn = ?
bool deleteMasterRow(const std::string& table, const std::string& keyColumn, const SqlValue& key);

}  // namespace talmero
