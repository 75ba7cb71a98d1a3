/*
 * Normalises a chart-of-accounts row's stored codes for its record dialog, writes the row to
 * vkt_plan, copies it into the locked cache record and decides whether the account may be deleted.
 * A new account is inserted with single blanks in its second code and bank fields. A change goes
 * through updateChangedColumns, comparing what the screen showed with the edited values. Deletion
 * runs through deleteMasterRowUnlessRefused, which calls accountDeleteRefusal inside the delete's
 * transaction to sum the account's twelve monthly debit and credit columns.
 */
#include "masters/accounts.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"
#include "platform/text.h"
#include "session/lookups.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

namespace {
// An empty text gives a single blank, so callers can read c[0] and compare without a length check.
std::string first(const std::string& s) { return s.empty() ? " " : s.substr(0, 1); }
}  // namespace

std::string accountLevel(const std::string& bd) {
  std::string c = first(bd);
  // Only "2" and "3" are kept; anything else becomes "1". For example, "3x" gives "3", and an
  // empty level gives " " and then "1".
  return c == "2" || c == "3" ? c : "1";
}

std::string accountType(const std::string& rnf) {
  std::string c = first(rnf);
  // The blank that first() returns for an empty text is not among the six letters, so it yields "
  // ".
  return std::string("APRNFO").find(c[0]) != std::string::npos ? c : " ";
}

std::string accountAnalysis(const std::string& cta) {
  std::string c = first(cta);
  // A blank (including an empty text), "D" and "B" are kept; any other first character becomes
  // "S".
  return c == " " || c == "D" || c == "B" ? c : "S";
}

// The dollar box wins when both boxes are checked: (true, true) gives "S".
std::string adjustmentFlag(bool dollars, bool soles) { return dollars ? "S" : soles ? "D" : " "; }

Account accountShown(Account a) {
  a.bd = accountLevel(a.bd);
  a.rnf = accountType(a.rnf);
  a.cta = accountAnalysis(a.cta);
  if (a.sd != "S" && a.sd != "D") a.sd = " ";
  return a;
}

namespace {
// The columns the screen shows.
RowValues shownColumns(const Account& a) {
  // Both sides of a change are built by this same function, so updateChangedColumns compares the
  // columns pairwise in the same order.
  return {{"nombre", a.nombre}, {"bd", a.bd},         {"rnf", a.rnf}, {"cta", a.cta},
          {"tdebe", a.tdebe},   {"thaber", a.thaber}, {"sd", a.sd}};
}
// What a change writes: the second code and currency it carries, and the columns shown.
RowValues changedColumns(const Account& a) {
  // The key column cuenta is left out because the change addresses the row by it; cuenta2 and
  // bmoneda lead so that a change carries them.
  RowValues row = {{"cuenta2", a.cuenta2}, {"bmoneda", a.bmoneda}};
  const RowValues shown = shownColumns(a);
  row.insert(row.end(), shown.begin(), shown.end());
  return row;
}
}  // namespace

RowChange saveAccountRow(const Account& shown, const Account& a, bool adding) {
  if (!adding)
    return updateChangedColumns("vkt_plan", changedColumns(shown), changedColumns(a), "cuenta", a.cuenta,
                                "la cuenta " + trim(a.cuenta));
  // a new account: blank second code, currency and bank fields
  const std::string blank = " ";
  // The blank is one space, not an empty text, in each of the five blanked columns.
  RowValues row = {{"cuenta", a.cuenta}, {"cuenta2", blank}};
  const RowValues columns = shownColumns(a);
  row.insert(row.end(), columns.begin(), columns.end());
  row.insert(row.end(), {{"bbanco", blank}, {"bmoneda", blank}, {"bctacte", blank}, {"bancoef", blank}});
  return insertMasterRow("vkt_plan", row) ? RowChange::Written : RowChange::Failed;
}

void writeAccountCache(DbfTable& t, const Account& a) {
  t.set("cuenta", a.cuenta);
  t.set("cuenta2", a.cuenta2);
  t.set("nombre", a.nombre);
  t.set("rnf", a.rnf);
  t.set("bd", a.bd);
  t.set("cta", a.cta);
  t.set("tdebe", a.tdebe);
  t.set("thaber", a.thaber);
  t.set("sd", a.sd);
  t.set("bmoneda", a.bmoneda);
}

std::string deleteAccountRow(const std::string& cuenta) {
  // A zero cached total is passed, so only the database sum read inside the transaction decides.
  return deleteMasterRowUnlessRefused("vkt_plan", "cuenta", cuenta,
                                      [&cuenta] { return accountDeleteRefusal(cuenta, Money()); });
}

std::string cachedAccountName(const std::string& cuenta) {
  if (trim(cuenta).empty()) return "";
  // The code is padded to 10 characters to match the cache key, and the name's trailing blanks are
  // removed.
  return trimRight(F_BUSCAD("vkt_plan", "cuenta", padRight(cuenta, 10), "nombre"));
}

std::string accountDeleteRefusal(const std::string& cuenta, Money cachedTotal) {
  static const std::string kRefusal = "Esta cuenta tiene movimiento";
  // A cached total above zero refuses without querying the database.
  if (cachedTotal > Money()) return kRefusal;
  std::string sum;
  // Builds "debe01 + haber01 + debe02 + haber02 ... + debe12 + haber12". For m=2 the loop appends
  // " + debe02 + haber02". Months 00 and 13 are not summed.
  for (int m = 1; m <= 12; ++m) {
    std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
    sum += (m > 1 ? " + " : "") + ("debe" + mm) + " + haber" + mm;
  }
  try {
    CSQL3("SELECT " + sum + " AS total FROM vkt_plan WHERE cuenta = ?", {cuenta});
  } catch (const DbError&) {
    // When the query fails, the answer is "", so only the cached total tested above has counted.
    return "";  // the cached total decides, as it always did
  }
  const auto& rs = S().ODBF3;
  // A missing recordset, or no row for the code, also gives "". Only a total above zero refuses.
  return rs && !rs->eof() && rs->money("total") > Money() ? kRefusal : "";
}

}  // namespace talmero
