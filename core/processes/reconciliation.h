#pragma once
// Bank reconciliation (P_CONCI) without its windows: the lines of one bank account that the
// working month reconciles, the reconciliation month of a line (its `mesc`), and the
// statement: book balance, unreconciled receipts and payments, reconciled balance.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

extern const char* const kReconciliationTitle;  // "CONCILIACION DE BANCOS"
extern const char* const kReconciliationAlias;  // alias of the list's table
extern const char* const kBadReconciliationMonth;

// The reconciliation runs only when the working month's lock flag is "N".
bool reconciliationAllowed();

// Path of the list's table (the ledger line layout) and of the statement table tmpcb.
std::filesystem::path reconciliationListPath();
std::filesystem::path statementTablePath();
const std::vector<DbfField>& tmpcbFields();

// FILTRO: fills the list with the account's lines of the working month and the earlier lines
// still open or reconciled in it (document type set, rate not 0), and opens it under
// kReconciliationAlias in the order (1 date, 2 document, 3 party) on its first row.
// Throws DbfError.
DbfTable& FILTRO(const std::string& account, int order);

// The reconciliation month typed for a line of month `mesv`: blank, or a month 00 to 13 not
// earlier than the line's month.
bool reconciliationMonthValid(const std::string& month, const std::string& mesv);
// MODCO's "Grabar": stores the month on the database line of the list's current row and on
// the row. False (with a message) when the month is refused or the update failed. The line is
// read by its key in the write's transaction: one that another station deleted, or changed
// since the list was read (its account, amounts, currency, or a reconciliation month other
// than the one shown), is refused; the list is then read again (FILTRO, the same order, on the
// same line where it is still listed) and `listReread` set: `list` is no longer open.
bool setReconciliationMonth(DbfTable& list, const std::string& month, bool* listReread = nullptr);

// The statement's figures.
struct ReconciliationTotals {
  Money book, receipts, payments, reconciled;
};
// CALCON: empties and fills tmpcb for the account (the summary rows and the unreconciled
// lines). Throws DbfError when the table cannot be written.
ReconciliationTotals CALCON(const std::string& account);

}  // namespace talmero
