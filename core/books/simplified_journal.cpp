#include "books/simplified_journal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <tuple>

#include "books/bookquery.h"
#include "books/journal.h"
#include "books/worktable.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmpldsFields() {
  static const std::vector<DbfField> f = [] {
    std::vector<DbfField> v = {{"T", 'C', 2, 0}, {"VOU", 'N', 5, 0}, {"CUENTA", 'C', 10, 0},
                               {"GLOSA", 'C', 60, 0}, {"FECHA", 'D', 8, 0}};
    for (const char* c : {"C10", "C12", "C16", "C20", "C21", "C33", "C34", "C38", "C39", "C4011D",
                          "C4011C", "C4017D", "C4017C", "C402", "C42", "C46", "C50", "C58", "C59",
                          "C60", "C61", "C62", "C63", "C64", "C65", "C66", "C67", "C68", "C69",
                          "C96", "C97", "C70", "C75", "C76", "C77", "C79"})
      v.push_back({c, 'N', 17, 2});
    return v;
  }();
  return f;
}

const std::vector<DbfField>& tmplugarFields() {
  static const std::vector<DbfField> f = {{"CUENTA", 'C', 10, 0}, {"LUGAR", 'C', 5, 0}};
  return f;
}

namespace {

const WorkTableRegistrar regLds({"tmplds", tmpldsFields(), {}, "TMPLDs"});

bool blankStart(const std::string& s, size_t n) { return trim(leftChars(s, n)).empty(); }

}  // namespace

std::string COLUMNA2(int n) { return columnLetters(n); }

std::vector<SimplifiedRow> simplifiedJournalRows() {
  const std::string& mm = S().W_MMES;
  std::string where;
  SqlParams params;
  if (mm == "01") {
    where = "mesv <= ?";
    params = {std::string("01")};
  } else if (mm == "13") {
    where = "mesv IN ('12', '13')";
  } else {
    where = "mesv = ?";
    params = {mm};
  }
  const std::string sql =
      "SELECT vou, t, cuenta, moneda, debe, haber, tc, glosa, fecha, mesv FROM vkt_vou WHERE " +
      where + " ORDER BY t, vou, mesv, cuenta";

  // Rows in the order they first appear, found again by their key.
  std::vector<SimplifiedRow> rows;
  std::map<std::tuple<std::string, int64_t, std::string, std::string>, size_t> byKey;
  forEachBookRow(sql, params, [&](SQLite::Statement& st) {
    const std::string t = colText(st, 1), cuenta = colText(st, 2), moneda = colText(st, 3),
                      glosa = colText(st, 7), mesv = colText(st, 9);
    const int64_t vou = colInt(st, 0);
    const Rate tc = colRate(st, 6);
    const Money debe = lineAmountIn(kLocal, colMoney(st, 4), moneda, tc);
    const Money haber = lineAmountIn(kLocal, colMoney(st, 5), moneda, tc);
    auto [it, fresh] = byKey.try_emplace({t, vou, mesv, cuenta}, rows.size());
    if (fresh) rows.push_back({mesv, t, vou, cuenta, "", Date(), Money()});
    SimplifiedRow& r = rows[it->second];
    if (!blankStart(glosa, 10)) r.glosa = glosa;
    r.fecha = colDate(st, 8);
    r.c10 += debe - haber;
  });
  return rows;
}

std::vector<XlsxSheetCell> simplifiedJournalCells(const std::vector<SimplifiedRow>& rows) {
  const Session& s = S();
  std::vector<XlsxSheetCell> cells = {
      {0, 0, s.NOMCIA30 + std::string(10, ' ') + "LIBRO DIARIO SIMPLIFICADO"},
      {1, 0, s.NOMCIA31},
      {2, 0, s.NOMCIA32},
      {3, 0, s.NOMCIA33},
      {5, 0, std::string("C.U.O.")},
      {5, 1, std::string("Fecha")},
      {5, 2, std::string("Operacion")}};

  // One column per account in account order, from column D (number 4).
  std::map<std::string, int> column;
  for (const SimplifiedRow& r : rows) column.emplace(r.cuenta, 0);
  int next = 4;
  for (auto& [cuenta, col] : column) {
    col = next++;
    cells.push_back({5, col - 1, cuenta});
  }

  int sheetRow = 5;
  for (size_t i = 0; i < rows.size();) {
    const SimplifiedRow& first = rows[i];
    ++sheetRow;
    cells.push_back({sheetRow, 0, first.t + padLeft(std::to_string(first.vou), 5)});
    cells.push_back({sheetRow, 1, first.fecha});
    bool described = false;
    for (; i < rows.size() && rows[i].t == first.t && rows[i].vou == first.vou &&
           rows[i].mesv == first.mesv;
         ++i) {
      if (!described && !blankStart(rows[i].glosa, 5)) {
        cells.push_back({sheetRow, 2, rows[i].glosa});
        described = true;
      }
      cells.push_back({sheetRow, column[rows[i].cuenta] - 1, rows[i].c10});
    }
  }
  return cells;
}

bool writeSimplifiedJournal(const std::filesystem::path& file, std::string* error) {
  try {
    const std::vector<SimplifiedRow> rows = simplifiedJournalRows();
    {
      WorkTableWriter w(workFile("tmplds.dbf"), tmpldsFields());
      const int fT = w.field("T"), fVou = w.field("VOU"), fCuenta = w.field("CUENTA"),
                fGlosa = w.field("GLOSA"), fFecha = w.field("FECHA"), fC10 = w.field("C10");
      for (const SimplifiedRow& r : rows) {
        w.begin();
        w.setText(fT, r.t);
        w.setInt(fVou, r.vou);
        w.setText(fCuenta, r.cuenta);
        w.setText(fGlosa, r.glosa);
        w.setDate(fFecha, r.fecha);
        w.setMoney(fC10, r.c10);
      }
      w.finish();
    }
    const std::vector<XlsxSheetCell> cells = simplifiedJournalCells(rows);
    {
      WorkTableWriter w(workFile("tmplugar.dbf"), tmplugarFields());
      for (const XlsxSheetCell& c : cells) {
        if (c.row != 5 || c.col < 3) continue;
        w.begin();
        w.setText(0, std::get<std::string>(c.value));
        w.setText(1, COLUMNA2(c.col + 1));
      }
      w.finish();
    }
    return writeXlsxCells(file, "Hoja1", cells, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace talmero
