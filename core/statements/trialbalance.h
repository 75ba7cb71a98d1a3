#pragma once
// The trial balance: each account's balance before the working month, the month's debit and
// credit and the balance at its end, rolled up into the prefix accounts of the range.
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpbcFields();

struct TrialBalanceRow {
  std::string cuenta, nombre, bd;
  Money monto, saldoa, movd, movh;
  std::string estado;  // "S" posting account, " " otherwise
};

// "SELECT cuenta, nombre, bd, rnf" and the 28 monthly debit and credit columns of the
// currency (1 local, 2 dollars) of vkt_plan, without its FROM.
std::string chartMonthsSelect(int currency);

// The answer of the "Seleccionar" question.
enum class TrialBalanceScope { AllAccounts = 1, ThreeDigits = 2 };

// The rows for the account range (codes compared as whole texts, both ends included) in the
// currency (1 local, 2 dollars). Reads the monthly columns of vkt_plan only.
std::vector<TrialBalanceRow> trialBalanceRows(const std::string& from, const std::string& to,
                                              int currency, TrialBalanceScope scope);

// Fills the work table being written: an empty or inverted range leaves it empty without asking;
// otherwise asks "Todas las Ctas" / "Solo a 3 digitos" and appends the rows.
void CALSPLAN(WorkTableWriter& w, const std::string& from, const std::string& to, int currency);

std::string trialBalanceTitle(int currency);
std::filesystem::path trialBalanceTablePath();

// Empties (creating it when missing) tmpbc, fills it and closes it; answers the title.
std::string buildTrialBalance(const std::string& from, const std::string& to, int currency);

}  // namespace talmero
