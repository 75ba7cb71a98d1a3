#pragma once
// Workbooks (.xlsx) of one sheet: a header row of captions, then the rows. Numbers are
// written as numbers with a format taken from the column's display picture.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

using XlsxCell = std::variant<std::monostate, std::string, Money, Rate, Date, int64_t>;

struct XlsxColumn {
  std::string caption;
  // Display picture of the column: "" text, "999,999,999.99" amounts, "99.999" rates,
  // "@Z 999,999,999.99" amounts shown blank when zero, "99/99/9999" dates.
  std::string picture;
  int width = 0;  // characters; 0 = from the caption and the picture
};

// Writes the workbook (replacing the file). On failure answers false and, when `error` is
// given, puts a Spanish description there.
bool writeXlsx(const std::filesystem::path& file, const std::string& sheet,
               const std::vector<XlsxColumn>& cols, const std::vector<std::vector<XlsxCell>>& rows,
               std::string* error = nullptr);

// One cell of a free-form sheet: zero-based row and column and its value. Numbers keep the
// spreadsheet's default format; dates are shown dd/mm/yyyy.
struct XlsxSheetCell {
  int row = 0, col = 0;
  XlsxCell value;
};

// Writes a workbook of one sheet cell by cell (replacing the file); failures as writeXlsx.
bool writeXlsxCells(const std::filesystem::path& file, const std::string& sheet,
                    const std::vector<XlsxSheetCell>& cells, std::string* error = nullptr);

// The column letters of a column number in the A1 naming: 1 "A", 26 "Z", 27 "AA", 703 "AAA".
std::string columnLetters(int n);

}  // namespace talmero
