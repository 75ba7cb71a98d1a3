#pragma once
// The nature-versus-function analysis: class 6 expenses spread over the function accounts
// 90 to 99 by the transfer account of each line's cost centre or, failing that, of its
// account; one row per class 6 account of the chart (every level), a separator and totals.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpagFields();

struct ExpenseRow {
  std::string cuenta, nombre, bd;
  std::array<Money, 10> m{};  // m90 .. m99
  Money total;
};

// The rows shown, in code order, then the separator ("8") and the totals row ("9").
// currency "S" or "D"; period 1 the working month, 2 months 00 up to it. A row goes only
// when all its ten columns are zero; the totals row is the sum of the rows shown, each
// amount counted once (a row whose parent is shown is already in the parent).
std::vector<ExpenseRow> expenseRows(const std::string& currency, int period);

// CALAG: appends the rows to the work table being written.
void CALAG(WorkTableWriter& w, const std::string& currency, int period);

std::string expenseTitle(int currency, int period);
std::filesystem::path expenseTablePath();
// Sets MA to the period, makes tmpag anew (closing its alias) and fills it; answers the title.
std::string buildExpenseAnalysis(int currency, int period);

}  // namespace talmero
