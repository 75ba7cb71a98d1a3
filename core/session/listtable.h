#pragma once
// The data areas of list windows: a report's work table rebuilt under its alias, and the
// title most report windows carry.
#include <functional>
#include <string>

namespace talmero {

class DbfTable;

// Opens a report's work table for its window: closes the alias, opens the table of the work
// folder exclusively under it and empties it, runs the builder (which appends the rows and
// sets the footer totals), then reopens it shared under the same alias, on its first order
// and first record. Answers the reopened table (the work area of `alias`).
DbfTable& buildReportTable(const std::string& name, const std::string& alias,
                           const std::function<void(DbfTable&)>& builder);

// "<report> <currency> DEL MES DE <MES>" (period 1) or "... AL MES DE <MES>": the currency is
// the trimmed CMONEDAD for moneda 1, "DOLARES" otherwise.
std::string reportTitle(const std::string& report, int moneda, int periodo);

}  // namespace talmero
