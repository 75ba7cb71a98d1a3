#pragma once
// The change of one stored row from what a screen read: only the columns the person changed are
// written, in one transaction that finds the row by its key first.
#include <string>
#include <vector>

#include "platform/db.h"

namespace talmero {

struct ColumnValue {
  std::string column;
  SqlValue value;
};
using RowValues = std::vector<ColumnValue>;

// What a screen's save of one row came to.
enum class RowChange {
  Written,  // stored; the screen takes the row
  Refused,  // nothing written, the person was told why; the screen takes the row as stored
  Gone,     // nothing written: the row is no longer stored (another station deleted it)
  Failed,   // nothing written (the database refused it, or a new row was refused)
};

// The change of the row whose `keyColumn` equals `key`, in one transaction: the row is found
// by its key, then only the columns of `after` whose value differs from `before` (what the
// screen read) are written, so that what another station stored since in the others stays.
// A row no longer stored is not made again: the person is told (`what` names it: "la cuenta
// 1041101") and nothing is written. An error of the database is shown as CSQL shows it.
RowChange updateChangedColumns(const std::string& table, const RowValues& before, const RowValues& after,
                               const std::string& keyColumn, const SqlValue& key, const std::string& what);

// The message of a save over a row that another station deleted.
std::string rowGoneMessage(const std::string& what);

}  // namespace talmero
