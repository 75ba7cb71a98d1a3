#pragma once
// The classified balance sheet and the income statements by function and by nature, laid out
// by one of the two statement formats: each posting account's balance lands on the line it is
// linked to, lines ending in 99 / 999 carry subtotals and totals, and the year's result is
// written on the result account's line.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpbgFields();
const std::vector<DbfField>& tmpbg2Fields();

// One line of the format with the sum of its accounts (tmpbg).
struct FormatLineSum {
  std::string cuenta, nombre, sbs;
  Money monto;
};

// A posting account's movement in the report currency: the working month's debit and credit
// and the accumulated ones of the months before.
struct StatementAccount {
  std::string cuenta, cta, bg, bg2;
  Money D, C, AD, AC;
};

// One row of the laid-out statement (tmpbg2): an asset or income-statement line on the left,
// a liability or equity line on the right.
struct StatementRow {
  std::string cuenta, nombre, sbs;
  Money monto;
  std::string cuenta2, nombre2, sbs2;
  Money monto2;
};

struct StatementLayout {
  std::vector<FormatLineSum> lines;  // tmpbg
  std::vector<StatementRow> rows;    // tmpbg2
  std::vector<std::string> unplaced; // accounts that landed on an "A000" line, in order
  bool resultWithoutLine = false;    // the result account's link names no liability line
};

// The whole computation on given lines (in tmpbg order) and accounts. format 1 reads bg,
// otherwise bg2; period 1 the working month, anything else the year to date; resultLink is
// the link of the result account in the format.
StatementLayout layoutStatements(std::vector<FormatLineSum> lines, const std::vector<StatementAccount>& accounts,
                                 int format, int period, const std::string& resultLink);

// Reads the format's lines, the accounts and the result account's link from the company
// database, lays them out, shows "Cuenta sin destino en el Balance " for each account that
// lands on A000, and writes tmpbg, tmpbg2 and the index files aa, bb, cc.
// currency "S" or "D"; format 1 or 2; period 1 month, otherwise year to date.
StatementLayout CALBG(const std::string& currency, int format, int period);

// "BALANCE GENERAL " + CMONEDAD, or "BALANCE GENERAL DOLARES".
std::string balanceTitle(int currency);
// " DEL MES DE " + MES for period 1, else "DEL 1 DE ENERO AL dd DE " + MES.
std::string balancePeriodTitle(int period);
// Last day of the working month in the working year, two digits ("31" for 00, 12 and 13).
std::string lastDayOfWorkingMonth();

std::filesystem::path balanceLinesPath();   // tmpbg
std::filesystem::path balanceTablePath();   // tmpbg2
// The index file of one statement ("aa" assets, "bb" nature, "cc" function) in the
// program's current folder: the rows of tmpbg2 whose left code begins with the statement's
// letter, in code order.
std::filesystem::path balanceIndexPath(const std::string& index);
// Opens tmpbg2 through one of those index files (report runner's opener); nullptr for
// any other table or index.
std::unique_ptr<DbfTable> openBalanceIndex(const std::filesystem::path& table, const std::string& index,
                                           const std::string& order);

}  // namespace talmero
