#pragma once
// Streaming SELECT for the books and statements: rows are read by column position straight
// from the statement, so large books are not copied into a result set first.
#include <functional>
#include <string>
#include <string_view>

#include "platform/db.h"

namespace SQLite {
class Statement;
}

namespace talmero {

// Runs a SELECT on the open company and calls fn for every row. When the statement fails,
// the person sees the database's message and then the statement, and no (further) rows
// come; the answer is then false. Errors thrown by fn itself pass through.
bool forEachBookRow(const std::string& sql, const SqlParams& params,
                    const std::function<void(SQLite::Statement&)>& fn);

// Column helpers over a stepped statement (NULL reads as "" / 0 / empty date).
std::string colText(SQLite::Statement& st, int i);
// Valid until the next row.
std::string_view colView(SQLite::Statement& st, int i);
Money colMoney(SQLite::Statement& st, int i);
Rate colRate(SQLite::Statement& st, int i);
int64_t colInt(SQLite::Statement& st, int i);
Date colDate(SQLite::Statement& st, int i);
// As colDate, but the stored empty date (1970-01-01) reads as the empty date.
Date colDateBlank(SQLite::Statement& st, int i);

}  // namespace talmero
