#pragma once
// The simplified journal: the working month's vouchers as a grid, one sheet row per voucher
// and one column per account used, each cell the voucher's net movement (debit − credit in
// local currency) on that account, written to a workbook.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dates.h"
#include "platform/dbf.h"
#include "platform/money.h"
#include "platform/xlsx.h"

namespace talmero {

const std::vector<DbfField>& tmpldsFields();
const std::vector<DbfField>& tmplugarFields();

// One row of tmplds: a voucher's net movement on one account. In working month 01 the
// opening month joins January, in 13 December joins the closing month; a voucher is its
// month, origin and number, so equal numbers of the two months stay apart.
struct SimplifiedRow {
  std::string mesv, t;
  int64_t vou = 0;
  std::string cuenta, glosa;
  Date fecha;
  Money c10;
};

// CALLS2: the rows of the working month by origin, voucher number, month and account.
std::vector<SimplifiedRow> simplifiedJournalRows();

// COLUMNA2: the column letters of column number n (1 "A", 27 "AA", 703 "AAA").
std::string COLUMNA2(int n);

// The cells of the sheet: the header lines, the captions of row 6 with one column per
// account from D on, and one row per voucher from row 7.
std::vector<XlsxSheetCell> simplifiedJournalCells(const std::vector<SimplifiedRow>& rows);

// R_LDS2's work: rebuilds tmplds and tmplugar in the work folder and writes the workbook.
// On failure answers false with a Spanish description in `error`.
bool writeSimplifiedJournal(const std::filesystem::path& file, std::string* error);

}  // namespace talmero
