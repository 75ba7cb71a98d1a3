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

}  // namespace talmero
