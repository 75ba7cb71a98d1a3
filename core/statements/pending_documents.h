#pragma once
// The analysis of documents: the lines of accounts kept by document, grouped by account and
// party and ordered by document, with running balances in soles and dollars, in five modes
// chosen through the documents' settlement month.
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dates.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpadpFields();

enum class PendingMode { Pending = 1, Monthly = 2, History = 3, Settled = 4, Summary = 5 };

// The dialog's state: the working month's closing rates (buying W_TC, selling W_TV), read when
// the dialog opens, and the mode's name of the last run (W_GD).
struct PendingState {
  Rate W_TC, W_TV;
  std::string W_GD;
};
PendingState& pendingState();

// Reads tccMM and tcvMM of the working month into W_TC and W_TV (0 when missing).
void readClosingRates();

// The mode's name for the title: "PENDIENTE", " MENSUAL", "HISTORICO", "CANCELADOS", "RESUMEN".
std::string pendingModeName(PendingMode mode);

// CALADP: appends the rows for the account and party (blank: all), the mode and the date
// range; sets T_NETO1 (soles), T_NETO3 (dollars), T_IVA1 (dollars at the closing rate) and
// W_GD. Answers the number of rows.
long CALADP(WorkTableWriter& w, const std::string& account, const std::string& party,
            PendingMode mode, const Date& from, const Date& to);

std::filesystem::path pendingTablePath();
// Makes tmpadp anew (closing its alias) and fills it; answers the title.
std::string buildPendingDocuments(const std::string& account, const std::string& party,
                                  PendingMode mode, const Date& from, const Date& to);

}  // namespace talmero
