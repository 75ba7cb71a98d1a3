#pragma once
// The chart of accounts screen's engine: the values of its record dialog, the row it writes
// to `vkt_plan`, the cache record it writes, and the movement test of a deletion.
#include <string>

#include "masters/master_rows.h"
#include "platform/money.h"

namespace talmero {

class DbfTable;

// The columns the chart screen shows or carries through an edit.
struct Account {
  std::string cuenta, cuenta2, nombre;
  std::string bd;       // level: "1" balance, "2" sub-account, "3" posting
  std::string rnf;      // type: "A", "P", "R", "N", "F", "O", or " " (Mayor)
  std::string cta;      // analysis: " ", "D", "B", "S"
  std::string tdebe, thaber;
  std::string sd;       // adjustment flag: "S", "D" or " "
  std::string bmoneda;  // carried unchanged
};

// The choices the record dialog shows for stored values: a level other than "2" and "3" is
// "1"; a type outside the six letters is " "; an analysis other than " ", "D", "B" is "S".
std::string accountLevel(const std::string& bd);
std::string accountType(const std::string& rnf);
std::string accountAnalysis(const std::string& cta);
// The flag of the two check boxes: "S" (dollar adjustment), else "D" (conversion), else " ".
std::string adjustmentFlag(bool dollars, bool soles);
// An account as the dialog loads it: level, type and analysis normalised as above.
Account accountShown(Account a);

// INSERT of a new account (blank second code and bank fields), or the change of the row with
// that code from what the screen showed (`shown`): only the descriptive columns the person
// changed are written (updateChangedColumns).
RowChange saveAccountRow(const Account& shown, const Account& a, bool adding);
// Writes the account into the current (locked) record of the chart cache.
void writeAccountCache(DbfTable& cache, const Account& a);
// Deletes the row of the account unless the database shows movement on it, read inside the
// delete's transaction: answers that refusal, "" when the row went.
std::string deleteAccountRow(const std::string& cuenta);

// Name of an account in the chart cache ("" when the code is not there).
std::string cachedAccountName(const std::string& cuenta);

// The refusal of a deletion: "Esta cuenta tiene movimiento" when the cached movement total
// is above 0 or the account's soles movement of months 01 to 12 in the database is (it may
// have been posted since the cache was loaded); "" when the account may go.
std::string accountDeleteRefusal(const std::string& cuenta, Money cachedTotal);

}  // namespace talmero
