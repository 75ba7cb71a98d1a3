#pragma once
// Display pictures of numeric columns: "999,999,999.99", "@Z 999,999,999.99", "99.999",
// "9999", "99/99/9999". Shared by the report renderer, list windows and workbooks.
#include <cstdint>
#include <string>
#include <string_view>

namespace talmero {

struct Picture {
  bool blankZero = false;  // "@Z": zero shows as blanks
  bool grouping = false;   // "," in the picture: thousands separators
  bool numeric = false;    // digits in the picture
  bool date = false;       // "99/99/9999"
  int decimals = 0;        // digits after "."
  int width = 0;           // characters of the picture without the "@Z " function
};

Picture parsePicture(std::string_view picture);

// A fixed-point number (value / 10^scale) shown by the picture: rounded half away from
// zero to the picture's decimals, grouped when it asks so, "" for zero under "@Z".
// Not padded: the caller aligns it.
std::string formatFixed(int64_t value, int scale, const Picture& pic);

// Number format of a spreadsheet cell for the picture ("#,##0.00", "0.000", "dd/mm/yyyy").
std::string spreadsheetFormat(const Picture& pic);

}  // namespace talmero
