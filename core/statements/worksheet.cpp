/*
 * Builds the ten-column worksheet into tmpbt and, from it, the print table tmpbt2. worksheetRows
 * reads every chart account of the requested level and takes the working month's debit and credit.
 * Unless period is 1, it adds what CALCULO or CALCULOD leaves in A_DEBE and A_HABER. It then
 * splits the net into pairs of columns chosen by the account's type and sums every column, and
 * four closing rows follow the accounts. buildWorksheetBalanceTable reads tmpbt back, so
 * buildWorksheet must have written it first.
 */
#include "statements/worksheet.h"

#include "books/journal.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"
#include "statements/trialbalance.h"

namespace talmero {

const std::vector<DbfField>& tmpbtFields() {
  static const std::vector<DbfField> f = {
      {"CUENTA", 'C', 10, 0},   {"NOMBRE", 'C', 30, 0},   {"DEBITO", 'N', 17, 2},
      {"CREDITO", 'N', 17, 2},  {"DEUDOR", 'N', 17, 2},   {"ACREEDOR", 'N', 17, 2},
      {"ACTIVO", 'N', 17, 2},   {"PASIVO", 'N', 17, 2},   {"PERDIDA", 'N', 17, 2},
      {"GANANCIA", 'N', 17, 2}, {"PERFUN", 'N', 17, 2},   {"GANFUN", 'N', 17, 2},
      {"ORIGEN", 'C', 2, 0},    {"RNF", 'C', 1, 0}};
  return f;
}

namespace {

const WorkTableRegistrar regBt({"tmpbt", tmpbtFields(), {}, "TMPBT"});

// Splits debit and credit into the pair of columns: the excess goes to one side.
void split(Money debito, Money credito, Money& left, Money& right) {
  // Only one side is set, and equal amounts set neither, so callers pass zeroed columns. For
  // example, 500 against 200 puts 300 on the left.
  if (debito > credito) left = debito - credito;
  else if (debito < credito) right = credito - debito;
}

}  // namespace

std::vector<WorksheetRow> worksheetRows(int currency, int period, const std::string& levelCode) {
  const std::string d = currency == kDollars ? "debed" : "debe";
  const std::string h = currency == kDollars ? "haberd" : "haber";
  const std::string sql = chartMonthsSelect(currency) + " FROM vkt_plan ORDER BY cuenta";

  std::vector<WorksheetRow> rows;
  std::array<Money, kWorksheetColumns> tot{};
  // A failed query still yields the four closing rows, with zero totals.
  if (CSQL(sql)) {
    const std::string colD = d + S().W_MMES, colH = h + S().W_MMES;
    for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next()) {
      // The level is an exact text match on bd, so "1" and "3" never select each other's accounts.
      if (rs.str("bd") != levelCode) continue;
      const Money D = rs.hasColumn(colD) ? rs.money(colD) : Money();
      const Money C = rs.hasColumn(colH) ? rs.money(colH) : Money();
      Money AD, AC;
      // Period 1 takes the month alone; any other value adds the carried amounts.
      if (period != 1) {
        S().A_DEBE = Money();
        S().A_HABER = Money();
        if (currency == kDollars) CALCULOD();
        else CALCULO();
        AD = S().A_DEBE;
        AC = S().A_HABER;
      }
      if (D.isZero() && C.isZero() && AD.isZero() && AC.isZero()) continue;
      WorksheetRow r;
      r.cuenta = rs.str("cuenta");
      r.nombre = rs.str("nombre");
      r.rnf = rs.str("rnf");
      r.m[kDebito] = D + AD;
      r.m[kCredito] = C + AC;
      split(r.m[kDebito], r.m[kCredito], r.m[kDeudor], r.m[kAcreedor]);
      // Type A or P fills the balance-sheet pair, R or N the nature pair, and R or F the function
      // pair, so R fills two pairs. For R with debit 800 and credit 300, deudor, perdida and
      // perfun each get 500. Other types fill only deudor or acreedor.
      if (r.rnf == "A" || r.rnf == "P") split(r.m[kDebito], r.m[kCredito], r.m[kActivo], r.m[kPasivo]);
      if (r.rnf == "R" || r.rnf == "N") split(r.m[kDebito], r.m[kCredito], r.m[kPerdida], r.m[kGanancia]);
      if (r.rnf == "R" || r.rnf == "F") split(r.m[kDebito], r.m[kCredito], r.m[kPerfun], r.m[kGanfun]);
      for (int i = 0; i < kWorksheetColumns; ++i) tot[i] += r.m[i];
      rows.push_back(std::move(r));
    }
  }

  WorksheetRow sep;
  sep.nombre = std::string(30, '=');
  rows.push_back(sep);
  WorksheetRow totals;
  totals.nombre = "T O T A L E S ";
  totals.m = tot;
  rows.push_back(totals);
  // The result balances each pair: it goes to the smaller side.
  WorksheetRow result;
  // The result goes on the smaller side so each pair sums equal. With activo 1000 and pasivo 900,
  // pasivo gets 100; equal totals put 0 on the left.
  auto balance = [&](int left, int right) {
    if (tot[left] > tot[right]) result.m[right] = tot[left] - tot[right];
    else result.m[left] = tot[right] - tot[left];
  };
  balance(kActivo, kPasivo);
  balance(kPerdida, kGanancia);
  balance(kPerfun, kGanfun);
  // The name follows the balance-sheet pair only: pasivo above activo means a loss, and equal
  // totals read as a gain.
  result.nombre = tot[kActivo] < tot[kPasivo] ? "PERDIDA  DEL  EJERCICIO" : "GANANCIA  DEL  EJERCICIO";
  rows.push_back(result);
  WorksheetRow sums;
  sums.nombre = "S U M A S   I G U A L E S";
  // Only activo through ganfun are summed; the first four columns of this row stay zero.
  for (int i = kActivo; i <= kGanfun; ++i) sums.m[i] = tot[i] + result.m[i];
  rows.push_back(sums);
  return rows;
}

void CALBA(WorkTableWriter& w, int currency, int period, const std::string& levelCode) {
  const int fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"), fRnf = w.field("RNF"),
            fFirst = w.field("DEBITO");
  for (const WorksheetRow& r : worksheetRows(currency, period, levelCode)) {
    w.begin();
    w.setText(fCuenta, r.cuenta);
    w.setText(fNombre, r.nombre);
    // fFirst + i relies on the ten amount fields following DEBITO in tmpbtFields' order.
    for (int i = 0; i < kWorksheetColumns; ++i) w.setMoney(fFirst + i, r.m[i]);
    w.setText(fRnf, r.rnf);
  }
}

std::string worksheetTitle(int currency) {
  const std::string head = "HOJA DE TRABAJO 10 COLUMNAS ";
  return currency == kDollars ? head + "DOLARES" : head + trim(S().CMONEDAD);
}

std::filesystem::path worksheetTablePath() { return workFile("tmpbt.dbf"); }

std::filesystem::path worksheetPrintTablePath() {
  // Unlike tmpbt, this table lives in the current folder rather than the work folder.
  return std::filesystem::current_path() / "tmpbt2.dbf";
}

std::string buildWorksheet(int currency, int period, int level) {
  CERRAR("TMPBT");
  WorkTableWriter w(worksheetTablePath(), tmpbtFields());
  // Level 1 reads balance accounts; any other level reads posting accounts.
  CALBA(w, currency, period, level == 1 ? "1" : "3");
  w.finish();
  return worksheetTitle(currency);
}

void buildWorksheetBalanceTable() {
  CERRAR("TMPBT2");
  auto src = DbfTable::open(worksheetTablePath());
  WorkTableWriter w(worksheetPrintTablePath(), tmpbtFields());
  const int fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"), fRnf = w.field("RNF"),
            fFirst = w.field("DEBITO");
  // Each call scans tmpbt from the top, so the two calls decide the order: account rows first,
  // then closing rows.
  auto copyWhere = [&](auto keep) {
    for (src->goTop(); !src->eof(); src->skip()) {
      const std::string code = src->str("CUENTA");
      // An empty code reads as a blank, which is how the closing rows are picked out. Codes
      // starting outside 1 to 5 and not blank are left out.
      if (!keep(code.empty() ? ' ' : code[0])) continue;
      w.begin();
      w.setText(fCuenta, code);
      w.setText(fNombre, src->str("NOMBRE"));
      for (int i = 0; i < kWorksheetColumns; ++i)
        w.setMoney(fFirst + i, src->money(tmpbtFields()[2 + i].name));
      w.setText(fRnf, src->str("RNF"));
    }
  };
  copyWhere([](char c) { return c >= '1' && c <= '5'; });
  copyWhere([](char c) { return c == ' '; });
  // The last row holds two blanks in CUENTA and NOMBRE, with no amounts set.
  w.begin();
  w.setText(fCuenta, "  ");
  w.setText(fNombre, "  ");
  w.finish();
}

}  // namespace talmero
