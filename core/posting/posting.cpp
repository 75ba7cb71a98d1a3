#include "posting/posting.h"

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

namespace {

constexpr int64_t kFirstSequence = 200001;

// A posting stopped by a statement whose failure CSQL has already shown.
struct Stopped {};

// A line the company cannot take as it stands (its account or party is not stored).
struct Refused {
  std::string why;
};

// A statement of the roll-up and party steps, through CSQL (its two boxes on failure).
void csql(const std::string& sql, const SqlParams& params) {
  if (!CSQL(sql, params)) throw Stopped{};
}

bool validMonth(const std::string& mm) {
  return mm.size() == 2 && mm[0] >= '0' && mm[0] <= '1' && mm[1] >= '0' && mm[1] <= '9' &&
         (mm[0] - '0') * 10 + (mm[1] - '0') <= 13;
}

// Opens the posting's transaction on the company database. The month columns are named
// after the working month, so only a valid month code gets this far.
Database& beginPosting(std::optional<Database::Transaction>& txn) {
  if (!S().OCON) throw DbError("No hay una empresa abierta.");
  if (!validMonth(S().W_MMES)) throw std::runtime_error("Mes de trabajo no válido: " + S().W_MMES);
  txn.emplace(*S().OCON);
  return *S().OCON;
}

bool isDollar(const std::string& moneda) { return equalsPrefix(moneda, "D"); }
bool keptByDocument(const std::string& cta) { return equalsPrefix(cta, "S"); }

// The balances of one row after adding `adds` to its columns must stay in range: SQLite
// would turn an integer sum that leaves int64 into a real, which is what the check asks
// (one kept statement per posted line). Throws MoneyOverflow.
void checkBalancesFit(const std::string& table, const std::string& keyCol, const std::string& key,
                      const std::vector<std::pair<std::string, Money>>& adds) {
  std::string sql = "SELECT 1 FROM " + table + " WHERE " + keyCol + " = ? AND (";
  SqlParams params{key};
  for (const auto& [col, amount] : adds) {
    sql += (params.size() > 1 ? " OR typeof(" : "typeof(") + col + " + ?) = 'real'";
    params.emplace_back(amount);
  }
  if (S().OCON->queryValue(sql + ")", params)) detail::throwMoneyOverflow();
}

// Rows the last statement on the company changed.
int rowsChanged() { return sqlite3_changes(S().OCON->raw().getHandle()); }

// Adds (sign +1) or subtracts (-1) a line's amounts in the working month's columns of the
// account and of its two-character parent (a missing parent moves nothing). Answers whether
// the account's own row is stored.
bool rollUp(const std::string& mm, const std::string& cuenta, const LineAmounts& v,
            int sign) {
  auto s = [sign](Money m) { return sign > 0 ? m : -m; };
  for (const std::string& key : {cuenta, leftChars(cuenta, 2)})
    checkBalancesFit("vkt_plan", "cuenta", key,
                     {{"debe" + mm, s(v.debe)}, {"haber" + mm, s(v.haber)}, {"debed" + mm, s(v.debed)},
                      {"haberd" + mm, s(v.haberd)}});
  const std::string sql = "UPDATE vkt_plan SET debe" + mm + " = debe" + mm + " + ?, haber" + mm +
                          " = haber" + mm + " + ?, debed" + mm + " = debed" + mm + " + ?, haberd" +
                          mm + " = haberd" + mm + " + ? WHERE cuenta = ?";
  csql(sql, {s(v.debe), s(v.haber), s(v.debed), s(v.haberd), cuenta});
  const bool stored = rowsChanged() > 0;
  csql(sql, {s(v.debe), s(v.haber), s(v.debed), s(v.haberd), leftChars(cuenta, 2)});
  return stored;
}

// Moves the party's balance of the line's currency; answers whether the party is stored.
bool moveParty(const std::string& rut, const std::string& moneda, Money amount) {
  checkBalancesFit("vkt_pc", "rut", rut, {{isDollar(moneda) ? "saldod" : "saldos", amount}});
  const char* sql = isDollar(moneda) ? "UPDATE vkt_pc SET saldod = saldod + ? WHERE rut = ?"
                                     : "UPDATE vkt_pc SET saldos = saldos + ? WHERE rut = ?";
  csql(sql, {amount, rut});
  return rowsChanged() > 0;
}

// The document's lines grouped into one row: party, account, type, number, the highest
// month (mesc) and the sum of debit minus credit (wtotal).
std::string documentTotalSql(bool onlyWithRate) {
  return std::string(
             "SELECT rut, cuenta, doc, numero, MAX(mesv) AS mesc, SUM(debe - haber) AS wtotal "
             "FROM vkt_vou WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ?") +
         (onlyWithRate ? " AND tc <> 0" : "") + " GROUP BY rut, cuenta, doc, numero";
}

const char* kSetSettlement =
    "UPDATE vkt_vou SET mesc = ? WHERE rut = ? AND cuenta = ? AND doc = ? AND numero = ?";

// VAL() of the last six characters of a key: the leading digits, 0 when there are none.
int64_t sequenceOf(const std::string& key) {
  std::string six = key.size() > 6 ? key.substr(key.size() - 6) : key;
  six = trimLeft(six);
  int64_t n = 0;
  for (char c : six) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool asksNewKey(const std::string& key) {
  std::string six = key.size() > 6 ? key.substr(key.size() - 6) : key;
  return six < "200000";
}

// The next key of this user and month: past the seed and past every key stored by any
// workstation (the caller holds the write lock, so nobody else takes it meanwhile).
std::string newKey(Database& db, const std::string& mm) {
  const std::string prefix = padRight(S().W_USER, 5) + mm;
  const int64_t stored = highestStoredSequence(db, mm);
  const int64_t last = std::max({sequenceOf(S().VKT_MTV), stored, kFirstSequence - 1});
  std::string key = nextLineKey(prefix + std::to_string(last));
  if (key.empty()) throw std::runtime_error(kLineKeysExhausted);
  return key;
}

std::string nowHms() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

const char* kInsert =
    "INSERT INTO vkt_vou (auser, afecha, ahora, moneda, t, mtv, vou, cuenta, debe, haber, tc, "
    "ecar, numero, mesv, doc, fecha, fechad, neto, neto2, neto3, neto4, neto5, neto6, neto7, "
    "neto8, igv, tl, rut, fechav, glosa, pre, fe, cc, rnumero, rtdoc, rfecha, rmonto, rigv, rdoc, "
    "rcoddes, rnumdes, rcodtasa, rindret, mpago, snumero, sfecha, serie, mesc) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The line's values in the insert's column order, for the failure messages and the log.
std::string valuesText(const SqlParams& values) {
  std::string out;
  for (const SqlValue& v : values) {
    if (!out.empty()) out += ",";
    std::visit(
        [&out](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          auto quoted = [&out](std::string_view s) {
            out += '\'';
            for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
            out += '\'';
          };
          if constexpr (std::is_same_v<T, std::string>) quoted(x);
          else if constexpr (std::is_same_v<T, const char*>) quoted(x);
          else if constexpr (std::is_same_v<T, Date>) quoted(x.toStringRaw());
          else if constexpr (std::is_same_v<T, Money>) out += x.toString();
          else if constexpr (std::is_same_v<T, Rate>) out += x.toString(7);
          else if constexpr (std::is_same_v<T, SqlNull>) out += "NULL";
          else if constexpr (std::is_same_v<T, bool>) out += x ? "1" : "0";
          else out += std::to_string(x);
        },
        v);
  }
  return out;
}

// Appends the values of a line that was not stored to the failure log, opened afresh
// (the work folder may have been rebuilt meanwhile); the current work area stays current.
void logNopaso(const std::string& dato) {
  const std::string current = currentAlias();
  try {
    if (!std::filesystem::exists(workFile("nopaso.dbf"))) {
      std::filesystem::create_directories(workFile(""));
      createWorkTable("NoPaso");
    }
    DbfTable& log = useWorkTable("NoPaso", DbfMode::Shared, "nopaso");
    if (!ADD_REC(10)) throw DbfError("nopaso.dbf está bloqueado");
    log.set("tabla", "voucher");
    log.set("dato", leftChars(dato, 250));
    log.unlockAll();
    log.flush();
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo anotar la línea en nopaso.dbf: ") + e.what());
  }
  if (!current.empty()) SELECT(current);
}

// What the person sees when a line was not stored (after the error's description), and
// its row in the log.
void reportNotStored(const std::string& values) {
  ui().alert(values);
  logNopaso(values);
}

// The largest value the N field `f` shows ("99999.9999999").
std::string numberMax(const DbfField& f) {
  std::string m(static_cast<size_t>(f.len - (f.dec > 0 ? f.dec + 1 : 0)), '9');
  if (f.dec > 0) m += "." + std::string(static_cast<size_t>(f.dec), '9');
  return m;
}

}  // namespace

std::string lineFitRefusal(const IvArgs& a) {
  // Widths as the voucher work copy has them; the line's columns are as wide.
  const std::string head = "La línea de la cuenta " + trim(a.cuenta) + " no se grabó: ";
  auto number = [&](const char* name, int64_t units, int unitDec, const std::string& shown) -> std::string {
    const DbfField& f = voucherLineField(name);
    if (fitsNumericField(f, units, unitDec)) return "";
    return head + "el valor " + shown + " no cabe en el campo " + name + ", que admite hasta " + numberMax(f) + ".";
  };
  const Rate tc = a.tc.rounded(7);
  std::string refusal = number("vou", a.vou, 0, std::to_string(a.vou));
  if (refusal.empty()) refusal = number("tc", tc.units(), 7, tc.toString(7));
  const std::pair<const char*, const Money*> amounts[] = {
      {"debe", &a.debe},   {"haber", &a.haber}, {"neto", &a.neto},   {"neto2", &a.neto2}, {"neto3", &a.neto3},
      {"neto4", &a.neto4}, {"neto5", &a.neto5}, {"neto6", &a.neto6}, {"neto7", &a.neto7}, {"neto8", &a.neto8},
      {"igv", &a.igv},     {"rmonto", &a.rmonto}, {"rigv", &a.rigv}};
  for (const auto& [name, m] : amounts)
    if (refusal.empty()) refusal = number(name, m->cents(), 2, m->toString());
  // Texts are kept without trailing blanks; the origin and the description are cut by design.
  const std::pair<const char*, const std::string*> texts[] = {
      {"moneda", &a.moneda},   {"cuenta", &a.cuenta},   {"ecar", &a.ecar},         {"numero", &a.numero},
      {"doc", &a.doc},         {"tl", &a.tl},           {"rut", &a.rut},           {"pre", &a.pre},
      {"fe", &a.fe},           {"cc", &a.cc},           {"rtdoc", &a.rtdoc},       {"rnumero", &a.rnumero},
      {"rdoc", &a.rdoc},       {"rcoddes", &a.rcoddes}, {"rnumdes", &a.rnumdes},   {"rcodtasa", &a.rcodtasa},
      {"rindret", &a.rindret}, {"mpago", &a.mpago},     {"snumero", &a.snumero},   {"mesc", &a.mesc}};
  for (const auto& [name, text] : texts) {
    const std::string kept = trimRight(*text);
    const size_t width = static_cast<size_t>(voucherLineField(name).len);
    if (refusal.empty() && charCount(kept) > width)
      refusal = head + "el texto \"" + kept + "\" no cabe en el campo " + name + ", que admite hasta " +
                std::to_string(width) + (width == 1 ? " carácter." : " caracteres.");
  }
  return refusal;
}

LineAmounts convertLine(Money debe, Money haber, Rate tc, const std::string& moneda) {
  if (isDollar(moneda)) return {mulRate(debe, tc), mulRate(haber, tc), debe, haber};
  return {debe, haber, divRate(debe, tc), divRate(haber, tc)};
}

std::string postingKindOf(const std::string& cuenta) {
  if (!S().OCON) return " ";
  auto r = S().OCON->query("SELECT cta FROM vkt_plan WHERE cuenta = ?", {cuenta});
  return r->eof() ? " " : padRight(leftChars(r->str("cta"), 1), 1);
}

std::string packSerie(const std::string& tbien, const std::string& cdi, const std::string& trenta,
                      const std::string& tmoda) {
  // Each code at its width, so that a blank or short code moves none after it.
  return padRight(tbien, 1) + " " + padRight(cdi, 2) + " " + padRight(trenta, 2) + " " +
         padRight(tmoda, 1);
}

bool postLine(const IvArgs& a, const LineKeyFn& nextKey) {
  // A value that its column or the work copy's field cannot hold refuses the line whole.
  if (const std::string refusal = lineFitRefusal(a); !refusal.empty()) {
    ui().warning(refusal, "Alert");
    return false;
  }
  Session& s = S();
  const std::string origin = leftChars(a.t, 2);
  const std::string glosa = leftChars(a.glosa, 60);
  const std::string serie = packSerie(a.tbien, a.cdi, a.trenta, a.tmoda);
  std::string key;

  auto values = [&]() -> SqlParams {
    return {s.W_USER, Date::today(), nowHms(), a.moneda, origin, key, a.vou, a.cuenta, a.debe,
            a.haber, a.tc.rounded(7), a.ecar, a.numero, s.W_MMES, a.doc, FECHASQL(s.WCFECHA),
            FECHASQL(a.fechad), a.neto, a.neto2, a.neto3, a.neto4, a.neto5, a.neto6, a.neto7,
            a.neto8, a.igv, a.tl, a.rut, FECHASQL(a.fechav), glosa, a.pre, a.fe, a.cc, a.rnumero,
            a.rtdoc, FECHASQL(a.rfecha), a.rmonto, a.rigv, a.rdoc, a.rcoddes, a.rnumdes,
            a.rcodtasa, a.rindret, a.mpago, a.snumero, FECHASQL(a.sfecha), serie, a.mesc};
  };

  std::optional<Database::Transaction> txn;
  try {
    Database& db = beginPosting(txn);
    const std::string mm = S().W_MMES;
    key = nextKey(db, mm);

    db.execute(kInsert, values());

    // Checked inside the transaction: another station may have removed the account or the
    // party since this one read them.
    if (!rollUp(mm, a.cuenta, convertLine(a.debe, a.haber, a.tc, a.moneda), +1))
      throw Refused{"La cuenta " + trim(a.cuenta) +
                    " no está en el plan de cuentas de la base de datos (otra estación pudo borrarla): "
                    "la línea no se grabó."};

    if (keptByDocument(a.cta) && !a.tc.isZero()) {
      if (!moveParty(a.rut, a.moneda, a.debe - a.haber) && !trim(a.rut).empty())
        throw Refused{"El código " + trim(a.rut) +
                      " no está entre los proveedores y clientes de la base de datos (otra estación pudo "
                      "borrarlo): la línea no se grabó."};
      csql(documentTotalSql(true), {a.cuenta, a.rut, a.doc, a.numero});
      const Recordset& r = *s.ODBF;
      if (!r.eof() && !trim(leftChars(r.str("rut"), 15)).empty() && r.money("wtotal").isZero())
        csql(kSetSettlement, {r.str("mesc"), a.rut, a.cuenta, a.doc, a.numero});
    }
    txn->commit();
    return true;
  } catch (const Stopped&) {
    txn.reset();
    reportNotStored(valuesText(values()));
  } catch (const Refused& r) {
    txn.reset();
    ui().stop(r.why, "Stop");
  } catch (const DbBusyError& e) {
    // Another station held the company: nothing was written, and the person may try again.
    txn.reset();
    ui().info(e.what());
  } catch (const std::exception& e) {
    txn.reset();
    ui().info(e.what());
    reportNotStored(valuesText(values()));
  }
  return false;
}

int64_t highestStoredSequence(Database& db, const std::string& mm) {
  const std::string prefix = padRight(S().W_USER, 5) + mm;
  // One step down the key index; asked once per posted line, so the statement is kept.
  const std::optional<std::string> m =
      db.queryValue("SELECT MAX(mtv) FROM vkt_vou WHERE mtv >= ? AND mtv <= ?", {prefix + "000000", prefix + "999999"});
  return m ? sequenceOf(*m) : 0;
}

bool IV(const IvArgs& a) {
  Session& s = S();
  const bool askNew = asksNewKey(s.WMTV);
  return postLine(a, [&s, askNew](Database& db, const std::string& mm) {
    std::string key = s.WMTV;
    if (askNew) {
      key = newKey(db, mm);
      s.VKT_MTV = key;
    }
    s.WWWMTV = key;
    return key;
  });
}

namespace {

// The line under a key as it is stored: what its removal reverses.
struct StoredLine {
  std::string mesv, cuenta, rut, doc, numero, moneda;
  Money debe, haber;
  Rate tc;
};

StoredLine storedLine(Database& db, const std::string& mtv) {
  auto r = db.query("SELECT mesv, cuenta, rut, doc, numero, moneda, debe, haber, tc FROM vkt_vou WHERE mtv = ?",
                    {mtv});
  if (r->eof()) throw DbError("La línea " + mtv + " ya no está en la base de datos.");
  return StoredLine{r->str("mesv"),   r->str("cuenta"), r->str("rut"),     r->str("doc"), r->str("numero"),
                    r->str("moneda"), r->money("debe"), r->money("haber"), r->rate("tc")};
}

// Whether the line under a key is stored as the caller knows it (its party and document only
// where they count, on an account kept by document): "2" so and in the working month, "1" so
// in another month, "0" otherwise; nothing when no line has the key. Asked for every removed
// line, so the statement is kept.
const char* const kStoredAsKnown =
    "SELECT CASE WHEN cuenta = ? AND debe = ? AND haber = ? AND tc = ? AND moneda = ? "
    "AND (? OR (rut = ? AND doc = ? AND numero = ?)) THEN (CASE WHEN mesv = ? THEN 2 ELSE 1 END) ELSE 0 END "
    "FROM vkt_vou WHERE mtv = ?";

}  // namespace

Unposted BV(const std::string& mtv, const std::string& cuenta, const std::string& rut,
            const std::string& doc, const std::string& numero, Money debe, Money haber, Rate tc,
            const std::string& moneda, const std::string& /*mesc*/, const std::string& cta) {
  Session& s = S();
  std::optional<Database::Transaction> txn;
  try {
    Database& db = beginPosting(txn);
    // What is stored is what goes: another station may have changed or removed the line
    // since the caller read it.
    const std::optional<std::string> known = db.queryValue(
        kStoredAsKnown, {cuenta, debe, haber, tc, moneda, !keptByDocument(cta), rut, doc, numero, s.W_MMES, mtv});
    if (!known) {
      txn->commit();
      return Unposted::Gone;
    }
    // The common case reads nothing more: the line is stored as the caller knows it.
    const StoredLine line = *known == "2" ? StoredLine{s.W_MMES, cuenta, rut, doc, numero, moneda, debe, haber, tc}
                                          : storedLine(db, mtv);
    const std::string mm = validMonth(line.mesv) ? line.mesv : s.W_MMES;
    csql("DELETE FROM vkt_vou WHERE mtv = ?", {mtv});
    const std::string kind = trimRight(line.cuenta) == trimRight(cuenta) ? cta : postingKindOf(line.cuenta);
    rollUp(mm, line.cuenta, convertLine(line.debe, line.haber, line.tc, line.moneda), -1);

    if (keptByDocument(kind) && !line.tc.isZero() && !trim(line.rut).empty()) {
      moveParty(line.rut, line.moneda, line.haber - line.debe);
      CSQL3(documentTotalSql(false), {line.cuenta, line.rut, line.doc, line.numero});
      const Recordset& r = *s.ODBF3;
      if (!r.eof()) {
        const bool settled = r.money("wtotal").isZero() && !trim(r.str("rut")).empty();
        csql(kSetSettlement, {settled ? r.str("mesc") : "", line.rut, line.cuenta, line.doc, line.numero});
      }
    }
    txn->commit();
    return *known == "0" ? Unposted::Changed : Unposted::Removed;
  } catch (const Stopped&) {
    // CSQL has shown what failed; the removal is rolled back whole.
  } catch (const std::exception& e) {
    txn.reset();
    ui().info(e.what());
  }
  return Unposted::Failed;
}

namespace {

int accumulate(const char* debit, const char* credit) {
  Session& s = S();
  const std::string& mm = s.W_MMES;
  int last;  // last month summed; -1 none
  if (mm == "00") last = -1;
  else if (mm == "13") last = 12;
  else if (validMonth(mm)) last = (mm[0] - '0') * 10 + (mm[1] - '0') - 1;
  else return 0;
  Money d, h;
  if (last >= 0 && s.ODBF && !s.ODBF->eof()) {
    char col[16];
    for (int m = 0; m <= last; ++m) {
      std::snprintf(col, sizeof col, "%s%02d", debit, m);
      d += s.ODBF->money(col);
      std::snprintf(col, sizeof col, "%s%02d", credit, m);
      h += s.ODBF->money(col);
    }
  }
  s.A_DEBE = d;
  s.A_HABER = h;
  return 0;
}

}  // namespace

int CALCULO() { return accumulate("debe", "haber"); }
int CALCULOD() { return accumulate("debed", "haberd"); }

}  // namespace talmero
