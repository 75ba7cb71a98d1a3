#pragma once
// The ten-column worksheet: every account of one level with its debit and credit, its
// balance, and the balance split into balance-sheet, nature and function columns by the
// account's type; four closing rows (separator, totals, the period's result, equal sums).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpbtFields();

// The amount columns in order: debito, credito, deudor, acreedor, activo, pasivo, perdida,
// ganancia, perfun, ganfun.
enum WorksheetColumn { kDebito, kCredito, kDeudor, kAcreedor, kActivo, kPasivo, kPerdida,
                       kGanancia, kPerfun, kGanfun, kWorksheetColumns };

struct WorksheetRow {
  std::string cuenta, nombre, rnf;
  std::array<Money, kWorksheetColumns> m{};
};

// The rows for currency (1 local, 2 dollars), period (1 month, 2 accumulated) and the level
// code ("1" balance accounts, "3" posting accounts), with the four closing rows last.
// Reads the monthly columns of vkt_plan only.
std::vector<WorksheetRow> worksheetRows(int currency, int period, const std::string& levelCode);

// Appends the rows to the work table being written.
void CALBA(WorkTableWriter& w, int currency, int period, const std::string& levelCode);

std::string worksheetTitle(int currency);
std::filesystem::path worksheetTablePath();        // tmpbt in the work folder
std::filesystem::path worksheetPrintTablePath();   // tmpbt2 in the current folder

// Makes tmpbt anew (closing its alias) for level 1 "Balance" or 2 "Registro" and fills it.
// Answers the title.
std::string buildWorksheet(int currency, int period, int level);

// "Inv. y Balance": tmpbt2 made anew from tmpbt: the rows of classes 1 to 5, then the
// closing rows, then a row of two blanks.
void buildWorksheetBalanceTable();

}  // namespace talmero
