#pragma once
// The ledgers: analytic ledger (tmplma) with each account's opening balance and running
// balance, general ledger summary (tmplmg, one row per month, account and origin) and the
// cash-and-banks book (tmplcb, every line on a "10" account with one running balance).
// Each row's amounts are converted on their own into the chosen currency.
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"

namespace talmero {

enum class LedgerKind { Analytic, Summary, CashBook };

// Work-table layouts. tmplma is shared with the petty cash book and the bank reconciliation.
const std::vector<DbfField>& tmplmaFields();
const std::vector<DbfField>& tmplmgFields();
const std::vector<DbfField>& tmplcbFields();

std::filesystem::path ledgerTablePath(LedgerKind kind);
std::string ledgerAlias(LedgerKind kind);
// Window title: "LIBRO MAYOR ...", "LIBRO MAYOR GENERAL ...", "LIBRO CAJA BANCO ...".
std::string ledgerTitle(LedgerKind kind, int currency, int period);

// Builders (currency 1 local / 2 dollars, period 1 month / 2 accumulated). They append to
// the table being written in the order the window lists it.
// Lines of the accounts from..to with, in a monthly ledger, each account's opening row.
void CALLMA(WorkTableWriter& w, const std::string& from, const std::string& to, int currency,
            int period);
// One row per month, account and origin, listed by two-digit account, month and origin.
void CALLMG(WorkTableWriter& w, const std::string& from, const std::string& to, int currency,
            int period);
// Cash and bank lines in date order; sets W_TD and W_TH (listed amounts + opening row).
void CALLCB(WorkTableWriter& w, int currency, int period);

// Set MA to the period, close the book's alias, make its work table anew and fill it.
// Answer the window title.
std::string buildAnalyticLedger(const std::string& from, const std::string& to, int currency,
                                int period);
std::string buildLedgerSummary(const std::string& from, const std::string& to, int currency,
                               int period);
std::string buildCashBook(int currency, int period);

}  // namespace talmero
