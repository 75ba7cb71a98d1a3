/*
 * Reads and writes the company settings row of vkt_var whose var0 is "VAR". It holds the account
 * parameters and the thirteen months' buying and selling rates with the two exchange-difference
 * accounts. Reading goes through CSQL into the session recordset S().ODBF. Writing goes through
 * updateChangedColumns with only the columns that differ from what the dialog read. Helpers
 * convert typed percentages and month-end rates to Rate values and back, and look up names in the
 * caches for the dialog labels.
 */
#include "masters/parameters.h"

#include "masters/master_rows.h"
#include "platform/db.h"
#include "platform/text.h"
#include "session/lookups.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

namespace {

const char* const kSettingsRow = "VAR";

// Gives two digits for 0 to 99: 7 gives "07" and 12 gives "12".
std::string two(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// The position counts from 1. The right at position 7 needs W_DATOS to be at least 7 long with 'S'
// at index 6.
bool hasRight(int pos) {
  const std::string& d = S().W_DATOS;
  return static_cast<size_t>(pos) <= d.size() && d[pos - 1] == 'S';
}

// The settings row through CSQL: its columns, or nullptr when the query failed or found no row.
std::shared_ptr<Recordset> settingsRow(const std::string& columns) {
  // The result arrives in the session's S().ODBF and is picked up right after the call.
  if (!CSQL("SELECT " + columns + " FROM vkt_var WHERE var0 = ?", {std::string(kSettingsRow)})) return nullptr;
  auto rs = S().ODBF;
  if (!rs || rs->eof()) return nullptr;
  return rs;
}

// The settings row's columns of `after` that differ from `before`, in one transaction.
bool updateSettings(const RowValues& before, const RowValues& after) {
  return updateChangedColumns("vkt_var", before, after, "var0", std::string(kSettingsRow),
                              "la fila de parámetros de la empresa") == RowChange::Written;
}

}  // namespace

std::optional<AccountParams> readAccountParams() {
  // The selected columns are exactly the ones read below; a column missing from this list could
  // not be read from the recordset.
  auto rs = settingsRow(
      "toa, var21, var22, var23, var28, cta11, cta12, cta13, cta14, cta16, cta17, cta19, origen1, origen2, "
      "origen3, pigv, pimp4, pimp42");
  if (!rs) return std::nullopt;
  AccountParams p;
  p.toa = rs->str("toa");
  p.var21 = rs->str("var21");
  p.var22 = rs->str("var22");
  p.var23 = rs->str("var23");
  p.var28 = rs->str("var28");
  p.cta11 = rs->str("cta11");
  p.cta12 = rs->str("cta12");
  p.cta13 = rs->str("cta13");
  p.cta14 = rs->str("cta14");
  p.cta16 = rs->str("cta16");
  p.cta17 = rs->str("cta17");
  p.cta19 = rs->str("cta19");
  p.origen1 = rs->str("origen1");
  p.origen2 = rs->str("origen2");
  p.origen3 = rs->str("origen3");
  p.pigv = rs->rate("pigv");
  p.pimp4 = rs->rate("pimp4");
  p.pimp42 = rs->rate("pimp42");
  return p;
}

bool writeAccountParams(const AccountParams& read, const AccountParams& p) {
  // Without the right, the function answers false without writing and without a message of its
  // own.
  if (!hasRight(7)) return false;
  // The same lambda builds the read and the new values, so the columns pair up in the same order.
  auto columns = [](const AccountParams& a) -> RowValues {
    return {{"toa", a.toa},         {"var21", a.var21},     {"var22", a.var22},     {"var23", a.var23},
            {"var28", a.var28},     {"cta11", a.cta11},     {"cta12", a.cta12},     {"cta13", a.cta13},
            {"cta14", a.cta14},     {"cta16", a.cta16},     {"cta17", a.cta17},     {"cta19", a.cta19},
            {"origen1", a.origen1}, {"origen2", a.origen2}, {"origen3", a.origen3}, {"pigv", a.pigv},
            {"pimp4", a.pimp4},     {"pimp42", a.pimp42}};
  };
  return updateSettings(columns(read), columns(p));
}

std::optional<MonthEndRates> readMonthEndRates() {
  std::string cols = "var81, var82";
  // Yields var81, var82, then tcc00, tcv00 through tcc12, tcv12: 26 rate columns.
  for (int m = 0; m <= 12; ++m) cols += ", tcc" + two(m) + ", tcv" + two(m);
  auto rs = settingsRow(cols);
  if (!rs) return std::nullopt;
  MonthEndRates r;
  // Each account is cut to 10 characters, as the dialog keeps it.
  r.var81 = leftChars(rs->str("var81"), 10);
  r.var82 = leftChars(rs->str("var82"), 10);
  for (int m = 0; m <= 12; ++m) {
    r.tcc[m] = rs->rate("tcc" + two(m));
    r.tcv[m] = rs->rate("tcv" + two(m));
  }
  return r;
}

bool writeMonthEndRates(const MonthEndRates& read, const MonthEndRates& r) {
  // Only the new values are rounded to four decimals; what the dialog read is compared as read.
  auto columns = [](const MonthEndRates& x, bool rounded) {
    RowValues v;
    for (int m = 0; m <= 12; ++m) {
      v.push_back({"tcc" + two(m), rounded ? x.tcc[m].rounded(4) : x.tcc[m]});
      v.push_back({"tcv" + two(m), rounded ? x.tcv[m].rounded(4) : x.tcv[m]});
    }
    v.push_back({"var81", x.var81});
    v.push_back({"var82", x.var82});
    return v;
  };
  return updateSettings(columns(read, false), columns(r, true));
}

// Scales the fraction's units by 100 to show it as a percentage: 0.18 shows as "18.00".
std::string percentText(Rate fraction) { return Rate::fromUnits(fraction.units() * 100).toString(2); }

std::optional<Rate> fractionOfPercent(const std::string& typed) {
  // A text typedRate rejects gives nullopt, and nothing is scaled.
  auto pct = typedRate(typed, 2, 2);
  if (!pct) return std::nullopt;
  return Rate::fromUnits(pct->units() / 100);  // exact: two decimals of a percentage
}

// Shown with three decimals, rounded: 3.5125 shows as "3.513".
std::string monthRateText(Rate rate) { return rate.toString(3); }

std::optional<Rate> typedMonthRate(const std::string& typed) { return typedRate(typed, 2, 3); }

std::string accountCacheName(const std::string& cuenta) {
  if (trim(cuenta).empty()) return "";
  // The code is passed as given, without the padding to 10 that cachedAccountName in accounts.cpp
  // applies.
  return trim(F_BUSCAD("vkt_plan", "cuenta", cuenta, "nombre"));
}

// Unlike accountCacheName, a blank origin code is still looked up.
std::string originCacheName(const std::string& tov) { return trim(F_BUSCAD("vkt_to", "tov", tov, "origen")); }

}  // namespace talmero
