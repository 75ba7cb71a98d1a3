#include "platform/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>

#include "platform/picture.h"
#include "platform/text.h"

namespace talmero {

namespace {

// Sheet names: at most 31 characters, none of []:*?/\ .
std::string sheetName(const std::string& wanted) {
  std::string s;
  for (char c : wanted) s += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
  s = trim(s);
  if (s.empty()) s = "Hoja1";
  return leftChars(s, 31);
}

// One value into a cell; blank texts and dates are left out.
void writeCell(lxw_workbook* wb, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const XlsxCell& v,
               lxw_format* f, lxw_format*& dateFmt) {
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string t = trimRight(*s);
    if (!t.empty()) worksheet_write_string(ws, row, col, t.c_str(), nullptr);
  } else if (auto* m = std::get_if<Money>(&v)) {
    worksheet_write_number(ws, row, col, static_cast<double>(m->cents()) / 100.0, f);
  } else if (auto* q = std::get_if<Rate>(&v)) {
    worksheet_write_number(ws, row, col, static_cast<double>(q->units()) / Rate::kScale, f);
  } else if (auto* i = std::get_if<int64_t>(&v)) {
    worksheet_write_number(ws, row, col, static_cast<double>(*i), f);
  } else if (auto* d = std::get_if<Date>(&v)) {
    if (d->isBlank() || !d->isValid()) return;
    if (!dateFmt) {
      dateFmt = workbook_add_format(wb);
      format_set_num_format(dateFmt, "dd/mm/yyyy");
    }
    lxw_datetime dt{d->year(), d->month(), d->day(), 0, 0, 0.0};
    worksheet_write_datetime(ws, row, col, &dt, dateFmt);
  }
}

}  // namespace

bool writeXlsx(const std::filesystem::path& file, const std::string& sheet,
               const std::vector<XlsxColumn>& cols, const std::vector<std::vector<XlsxCell>>& rows,
               std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "No se pudo escribir el libro " + file.string() + ": " + why;
    return false;
  };
  std::error_code ec;
  std::filesystem::remove(file, ec);
  lxw_workbook* wb = workbook_new(file.c_str());
  if (!wb) return fail("no se pudo crear el archivo");
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(sheet).c_str());

  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_bottom(head, LXW_BORDER_THIN);

  // One format per column picture.
  std::vector<lxw_format*> fmt(cols.size(), nullptr);
  std::vector<Picture> pics(cols.size());
  lxw_format* dateFmt = nullptr;
  for (size_t c = 0; c < cols.size(); ++c) {
    pics[c] = parsePicture(cols[c].picture);
    std::string nf = spreadsheetFormat(pics[c]);
    if (!nf.empty()) {
      fmt[c] = workbook_add_format(wb);
      format_set_num_format(fmt[c], nf.c_str());
    }
  }

  for (size_t c = 0; c < cols.size(); ++c) {
    auto col = static_cast<lxw_col_t>(c);
    worksheet_write_string(ws, 0, col, cols[c].caption.c_str(), head);
    int w = cols[c].width > 0 ? cols[c].width
                              : std::max<int>(static_cast<int>(charCount(cols[c].caption)), pics[c].width) + 2;
    worksheet_set_column(ws, col, col, std::max(w, 4), nullptr);
  }

  for (size_t r = 0; r < rows.size(); ++r) {
    auto row = static_cast<lxw_row_t>(r + 1);
    const auto& cells = rows[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      auto col = static_cast<lxw_col_t>(c);
      lxw_format* f = c < fmt.size() ? fmt[c] : nullptr;
      writeCell(wb, ws, row, col, cells[c], f, dateFmt);
    }
  }

  lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) return fail(lxw_strerror(err));
  return true;
}

bool writeXlsxCells(const std::filesystem::path& file, const std::string& sheet,
                    const std::vector<XlsxSheetCell>& cells, std::string* error) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  lxw_workbook* wb = workbook_new(file.c_str());
  if (!wb) {
    if (error) *error = "No se pudo escribir el libro " + file.string() + ": no se pudo crear el archivo";
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(sheet).c_str());
  lxw_format* dateFmt = nullptr;
  for (const XlsxSheetCell& c : cells)
    writeCell(wb, ws, static_cast<lxw_row_t>(c.row), static_cast<lxw_col_t>(c.col), c.value, nullptr, dateFmt);
  lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    if (error) *error = "No se pudo escribir el libro " + file.string() + ": " + lxw_strerror(err);
    return false;
  }
  return true;
}

std::string columnLetters(int n) {
  std::string s;
  for (; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

}  // namespace talmero
