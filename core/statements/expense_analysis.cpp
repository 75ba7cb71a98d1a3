/*
 * Builds the tmpag table of the nature-versus-function analysis. expenseRows adds each class 6
 * voucher line of the period into one of ten function columns, on its account's row and every
 * prefix row of the chart. It then rounds to cents and appends a separator and a totals row. Sums
 * stay exact, in 128-bit billionths of a cent, until that rounding. CALAG writes the rows, and
 * buildExpenseAnalysis drives it.
 */
#include "statements/expense_analysis.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <unordered_map>

#include "books/bookquery.h"
#include "books/journal.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmpagFields() {
  static const std::vector<DbfField> f = [] {
    std::vector<DbfField> v = {{"CUENTA", 'C', 10, 0}, {"CODIGO", 'C', 15, 0},
                               {"NOMBRE", 'C', 30, 0}, {"BD", 'C', 1, 0}};
    // Ten adjacent columns M90..M99; CALAG reaches them as M90's field index plus 0..9, so their
    // order matters.
    for (int c = 90; c <= 99; ++c) v.push_back({"M" + std::to_string(c), 'N', 17, 2});
    v.push_back({"MONTO", 'N', 17, 2});
    v.push_back({"FECHA", 'D', 8, 0});
    v.push_back({"PERIODO", 'C', 30, 0});
    v.push_back({"TOTAL", 'N', 17, 2});
    return v;
  }();
  return f;
}

namespace {

const WorkTableRegistrar regAg({"tmpag", tmpagFields(), {{"tmpag", "cuenta"}}, "TMPAG"});

// Amounts are summed unrounded, in billionths of a cent, and rounded to the cent at the end.
using Exact = __int128;
constexpr int64_t kPerCent = 1000000000;

Money roundExact(Exact v) { return Money::fromCents(divRoundHalfAway(v, kPerCent)); }

// debe − haber of a line in the analysis' currency, unrounded.
Exact lineAmount(const std::string& currency, Money net, const std::string& moneda, Rate tc) {
  const Exact cents = net.cents();
  // A dollar line in a soles analysis is multiplied by the rate; kPerCent / Rate::kScale rescales
  // the product to billionths of a cent.
  if (currency == "S" && moneda == "D") return cents * tc.units() * (kPerCent / Rate::kScale);
  if (currency == "D" && moneda == "S") {
    if (tc.isZero()) return 0;
    // A soles line in a dollar analysis is divided by the rate, rounding half away from zero; a
    // zero rate yields 0 instead of a division.
    return divRoundHalfAway(cents * Rate::kScale * kPerCent, tc.units());
  }
  return cents * kPerCent;
}

}  // namespace

std::vector<ExpenseRow> expenseRows(const std::string& currency, int period) {
  struct Acc {
    std::string cuenta, nombre, bd;
    std::array<Exact, 10> m{};
  };
  std::vector<Acc> accounts;
  forEachBookRow(
      "SELECT cuenta, nombre, bd FROM vkt_plan WHERE cuenta >= '6' AND cuenta < '7'"
      " AND substr(cuenta, 1, 2) NOT IN ('61', '69') ORDER BY cuenta",
      {}, [&](SQLite::Statement& st) { accounts.push_back({colText(st, 0), colText(st, 1), colText(st, 2), {}}); });
  std::unordered_map<std::string, size_t> byCode;
  for (size_t i = 0; i < accounts.size(); ++i) byCode.emplace(accounts[i].cuenta, i);

  // Period 1 takes the lines whose mesv equals the working month code; any other period takes
  // every code up to it, compared as text.
  const std::string sql =
      "SELECT v.cc, (SELECT c.tdebe FROM vkt_cc c WHERE c.codigo = v.cc LIMIT 1), p.tdebe,"
      " v.cuenta, v.moneda, v.debe, v.haber, v.tc FROM vkt_vou v"
      " LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
      " WHERE v.cuenta >= '6' AND v.cuenta < '7' AND substr(v.cuenta, 1, 2) NOT IN ('60', '61', '69')"
      " AND v.mesv " + std::string(period == 1 ? "= ?" : "<= ?");
  forEachBookRow(sql, {S().W_MMES}, [&](SQLite::Statement& st) {
    const std::string cuenta = colText(st, 3);
    const Exact amount = lineAmount(currency, colMoney(st, 5) - colMoney(st, 6), colText(st, 4), colRate(st, 7));
    // A line that rounds to zero cents is dropped before its destination is checked, so it raises
    // no note.
    if (roundExact(amount).isZero()) return;
    // The cost centre's transfer account is used only when the line names a cost centre; if that
    // gives blank, the account's own transfer account is used.
    std::string dest = trim(colView(st, 0)).empty() ? std::string() : trim(colView(st, 1));
    if (dest.empty()) dest = trim(colView(st, 2));
    if (dest.empty()) return;  // no destination: left out
    int column = 99;
    const std::string two = leftChars(dest, 2);
    // "942" gives column 94, slot 4; a destination not starting with 9 and a digit goes to 99 with
    // a four-second note.
    if (two.size() == 2 && two[0] == '9' && two[1] >= '0' && two[1] <= '9') column = 90 + (two[1] - '0');
    else ui().timedNote("Verificar destinos", 4);
    const size_t slot = static_cast<size_t>(column - 90);
    // The account's own row and every prefix row down to one character.
    const std::string code = trim(cuenta);
    // Code "6211" adds the amount to rows 6211, 621, 62 and 6 wherever the chart has them; n stops
    // at 1, so the unsigned count never wraps.
    for (size_t n = charCount(code); n >= 1; --n) {
      auto it = byCode.find(leftChars(code, n));
      if (it != byCode.end()) accounts[it->second].m[slot] += amount;
    }
  });

  std::vector<ExpenseRow> rows;
  for (const Acc& a : accounts) {
    ExpenseRow r{a.cuenta, a.nombre, a.bd, {}, Money()};
    bool any = false;
    for (size_t c = 0; c < 10; ++c) {
      r.m[c] = roundExact(a.m[c]);
      r.total += r.m[c];
      any = any || !r.m[c].isZero();
    }
    // Rows whose ten rounded columns are all zero are dropped, including rows that received no
    // line.
    if (any) rows.push_back(std::move(r));
  }
  // Totals: the shown rows that have no shown parent hold every amount once.
  std::unordered_map<std::string, bool> shown;
  for (const ExpenseRow& r : rows) shown[r.cuenta] = true;
  ExpenseRow totals{"9", "TOTALES", "", {}, Money()};
  for (const ExpenseRow& r : rows) {
    bool top = true;
    // With 6, 62 and 621 shown, only 6 is added: the others find a shown prefix, whose sum already
    // holds their amounts.
    for (size_t n = charCount(r.cuenta) - 1; n >= 1 && top; --n) top = !shown.count(leftChars(r.cuenta, n));
    if (!top) continue;
    for (size_t c = 0; c < 10; ++c) totals.m[c] += r.m[c];
    totals.total += r.total;
  }
  // Codes "8" and "9" keep the separator and totals after the class 6 codes.
  rows.push_back({"8", "================", "", {}, Money()});
  rows.push_back(totals);
  return rows;
}

void CALAG(WorkTableWriter& w, const std::string& currency, int period) {
  const int fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"), fBd = w.field("BD"),
            f90 = w.field("M90"), fTotal = w.field("TOTAL");
  for (const ExpenseRow& r : expenseRows(currency, period)) {
    w.begin();
    w.setText(fCuenta, r.cuenta);
    w.setText(fNombre, r.nombre);
    w.setText(fBd, r.bd);
    for (int c = 0; c < 10; ++c) w.setMoney(f90 + c, r.m[static_cast<size_t>(c)]);
    w.setMoney(fTotal, r.total);
  }
}

std::string expenseTitle(int currency, int period) {
  const std::string head = std::string("ANALISIS NATURALEZA  vs FUNCION ") +
                           (period == 1 ? "MENSUAL " : "ACUMULADO ");
  return currency == kDollars ? head + "DOLARES" : head + trim(S().CMONEDAD);
}

std::filesystem::path expenseTablePath() { return workFile("tmpag.dbf"); }

std::string buildExpenseAnalysis(int currency, int period) {
  S().MA = period;
  // Closes the alias so that no table stays open on the file the writer recreates.
  CERRAR("TMPAG");
  WorkTableWriter w(expenseTablePath(), tmpagFields());
  CALAG(w, currency == kDollars ? "D" : "S", period);
  w.finish();
  return expenseTitle(currency, period);
}

}  // namespace talmero
