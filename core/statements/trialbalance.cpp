/*
 * Builds the trial balance into the tmpbc work table from the monthly debit and credit columns of
 * the chart vkt_plan. trialBalanceRows reads the code range and takes the working month's
 * movements. It also takes whatever CALCULO or CALCULOD leaves in A_DEBE and A_HABER as the amount
 * carried in. It signs each amount by the account's nature, adds every posting account into its
 * prefix accounts and drops empty rows. CALSPLAN asks for the scope and writes the rows, and
 * buildTrialBalance closes the alias around it and finishes the file.
 */
#include "statements/trialbalance.h"

#include <unordered_map>

#include "posting/posting.h"
#include "session/sql.h"
#include "books/journal.h"
#include "books/worktable.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmpbcFields() {
  static const std::vector<DbfField> f = {
      {"CUENTA", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}, {"BD", 'C', 1, 0},
      {"MONTO", 'N', 17, 2},  {"SALDOA", 'N', 17, 2}, {"MOVD", 'N', 17, 2},
      {"MOVH", 'N', 17, 2},   {"ESTADO", 'C', 1, 0}};
  return f;
}

namespace {
const WorkTableRegistrar regBc({"tmpbc", tmpbcFields(), {}, "TMPBC"});
}  // namespace

// For local currency this yields debe00 to debe13, then haber00 to haber13: 28 columns after the
// four fixed ones.
std::string chartMonthsSelect(int currency) {
  std::string sql = "SELECT cuenta, nombre, bd, rnf";
  for (const char* col : {currency == kDollars ? "debed" : "debe", currency == kDollars ? "haberd" : "haber"})
    for (int m = 0; m <= 13; ++m) {
      char mm[3];
      std::snprintf(mm, sizeof mm, "%02d", m);
      sql += std::string(", ") + col + mm;
    }
  return sql;
}

std::vector<TrialBalanceRow> trialBalanceRows(const std::string& from, const std::string& to,
                                              int currency, TrialBalanceScope scope) {
  const std::string d = currency == kDollars ? "debed" : "debe";
  const std::string h = currency == kDollars ? "haberd" : "haber";
  const std::string sql = chartMonthsSelect(currency) +
                          " FROM vkt_plan WHERE cuenta >= ? AND cuenta <= ? ORDER BY cuenta";

  // A failed SELECT leaves no rows (never the rows of an earlier query).
  std::vector<TrialBalanceRow> rows;
  // The bounds are trimmed on the right only, and the comparison is on whole text.
  if (!CSQL(sql, {trimRight(from), trimRight(to)})) return rows;
  for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next()) {
    // The working month's pair (none for a month code outside 00..13).
    const std::string colD = d + S().W_MMES, colH = h + S().W_MMES;
    const Money D = rs.hasColumn(colD) ? rs.money(colD) : Money();
    const Money C = rs.hasColumn(colH) ? rs.money(colH) : Money();
    // CALCULO reports through these session fields, so they are zeroed before each call and read
    // right after it.
    S().A_DEBE = Money();
    S().A_HABER = Money();
    if (currency == kDollars) CALCULOD();
    else CALCULO();
    const Money AD = S().A_DEBE, AC = S().A_HABER;
    const std::string bd = rs.str("bd");
    const bool posting = bd == "3";
    // Posting accounts with nothing moved or carried are skipped. Other levels stay, even when
    // empty, as targets for the roll-up.
    if (posting && D.isZero() && C.isZero() && AD.isZero() && AC.isZero()) continue;
    const std::string rnf = rs.str("rnf");
    TrialBalanceRow r;
    r.cuenta = rs.str("cuenta");
    r.nombre = rs.str("nombre");
    r.bd = bd;
    // Natures A, O and P count debit as positive, and any other nature counts credit as positive.
    // For D 100 and C 40 with nothing carried, rnf "A" gives monto 60 and rnf "N" gives -60.
    if (rnf == "A" || rnf == "O" || rnf == "P") {
      r.monto = (D + AD) - (C + AC);
      r.saldoa = AD - AC;
    } else {
      r.monto = (C + AC) - (D + AD);
      r.saldoa = AC - AD;
    }
    r.movd = D;
    r.movh = C;
    r.estado = posting ? "S" : " ";
    rows.push_back(std::move(r));
  }

  // Roll-up of each posting row into the rows of its prefixes of three characters and more.
  std::unordered_map<std::string, size_t> byCode;
  // With duplicate trimmed codes, emplace keeps the first row's index.
  for (size_t i = 0; i < rows.size(); ++i) byCode.emplace(trimRight(rows[i].cuenta), i);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].bd != "3") continue;
    const std::string code = trimRight(rows[i].cuenta);
    const TrialBalanceRow src = rows[i];
    // With code "10411", n takes the values 4 then 3, so the row adds into "1041" and "104" when
    // they exist, never into "10". Codes of three characters or fewer add nowhere.
    for (size_t n = charCount(code); n-- > 3;) {
      auto it = byCode.find(leftChars(code, n));
      if (it == byCode.end()) continue;
      TrialBalanceRow& dst = rows[it->second];
      dst.monto += src.monto;
      dst.movd += src.movd;
      dst.movh += src.movh;
      dst.saldoa += src.saldoa;
    }
  }

  std::vector<TrialBalanceRow> kept;
  kept.reserve(rows.size());
  for (TrialBalanceRow& r : rows) {
    // monto is not checked, since it derives from these three amounts.
    if (r.saldoa.isZero() && r.movd.isZero() && r.movh.isZero()) continue;
    if (scope == TrialBalanceScope::ThreeDigits) {
      const std::string padded = padRight(r.cuenta, 4);
      // Keeps codes exactly three characters long: "104" passes, while "10" (blank third
      // character) and "1041" (non-blank fourth) are dropped.
      if (padded[2] == ' ' || padded[3] != ' ') continue;
    }
    kept.push_back(std::move(r));
  }
  return kept;
}

void CALSPLAN(WorkTableWriter& w, const std::string& from, const std::string& to, int currency) {
  const std::string f = trimRight(from), l = trimRight(to);
  // An empty or inverted range returns before the question is asked.
  if (f.empty() || l.empty() || l < f) return;
  const int answer = ui().choose("Seleccionar", {"Todas las Ctas", "Solo a 3 digitos"}, " ");
  // Any answer other than 2, including closing the box, gives all accounts.
  const auto scope = answer == 2 ? TrialBalanceScope::ThreeDigits : TrialBalanceScope::AllAccounts;
  const auto rows = trialBalanceRows(f, l, currency, scope);
  const int fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"), fBd = w.field("BD"),
            fMonto = w.field("MONTO"), fSaldoa = w.field("SALDOA"), fMovd = w.field("MOVD"),
            fMovh = w.field("MOVH"), fEstado = w.field("ESTADO");
  for (const TrialBalanceRow& r : rows) {
    w.begin();
    w.setText(fCuenta, r.cuenta);
    w.setText(fNombre, r.nombre);
    w.setText(fBd, r.bd);
    w.setMoney(fMonto, r.monto);
    w.setMoney(fSaldoa, r.saldoa);
    w.setMoney(fMovd, r.movd);
    w.setMoney(fMovh, r.movh);
    w.setText(fEstado, r.estado);
  }
}

std::string trialBalanceTitle(int currency) {
  const std::string head = "BALANCE DE COMPROBACION DE SUMAS Y SALDOS ";
  // The local-currency title ends with the session's CMONEDAD, trimmed.
  return currency == kDollars ? head + "DOLARES" : head + trim(S().CMONEDAD);
}

std::filesystem::path trialBalanceTablePath() { return workFile("tmpbc.dbf"); }

std::string buildTrialBalance(const std::string& from, const std::string& to, int currency) {
  CERRAR("TMPBC");
  WorkTableWriter w(trialBalanceTablePath(), tmpbcFields());
  CALSPLAN(w, from, to, currency);
  w.finish();
  return trialBalanceTitle(currency);
}

}  // namespace talmero
