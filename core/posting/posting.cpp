#include "posting/posting.h"

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/workfolder.h"

namespace talmero {

namespace {

constexpr int64_t kFirstSequence = 200001;
constexpr int64_t kLastSequence = 999999;

// A failure that ends the posting: the error's description and what was being run.
struct PostingFailure {
  std::string description;
  std::string statement;
};

// BEGIN IMMEDIATE ... COMMIT, or a savepoint when the caller already holds a transaction.
// Rolls back when left without commit().
class PostingTransaction {
 public:
  explicit PostingTransaction(Database& db) : db_(db) {
    nested_ = sqlite3_get_autocommit(db_.raw().getHandle()) == 0;
    db_.execute(nested_ ? "SAVEPOINT posting" : "BEGIN IMMEDIATE");
    open_ = true;
  }
  ~PostingTransaction() { rollback(); }
  void commit() {
    db_.execute(nested_ ? "RELEASE posting" : "COMMIT");
    open_ = false;
  }
  void rollback() {
    if (!open_) return;
    open_ = false;
    try {
      if (nested_) {
        db_.execute("ROLLBACK TO posting");
        db_.execute("RELEASE posting");
      } else {
        db_.execute("ROLLBACK");
      }
    } catch (const DbError&) {
      // The connection already ended the transaction (SQLite does on some I/O errors).
    }
  }

 private:
  Database& db_;
  bool nested_ = false;
  bool open_ = false;
};

// Runs one statement of the posting; a failure ends the posting with its text.
int run(Database& db, const std::string& sql, const SqlParams& params) {
  try {
    return db.execute(sql, params);
  } catch (const DbError& e) {
    throw PostingFailure{e.what(), sql};
  }
}

std::shared_ptr<Recordset> select(Database& db, const std::string& sql, const SqlParams& params) {
  try {
    return db.query(sql, params);
  } catch (const DbError& e) {
    throw PostingFailure{e.what(), sql};
  }
}

bool validMonth(const std::string& mm) {
  return mm.size() == 2 && mm[0] >= '0' && mm[0] <= '1' && mm[1] >= '0' && mm[1] <= '9' &&
         (mm[0] - '0') * 10 + (mm[1] - '0') <= 13;
}

// The month columns are named after the working month; only a valid code reaches SQL.
std::string monthOrFail() {
  const std::string& mm = S().W_MMES;
  if (!validMonth(mm)) throw PostingFailure{"Mes de trabajo no válido: " + mm, ""};
  return mm;
}

bool isDollar(const std::string& moneda) { return equalsPrefix(moneda, "D"); }
bool keptByDocument(const std::string& cta) { return equalsPrefix(cta, "S"); }

// Adds (sign +1) or subtracts (-1) a line's amounts in the working month's columns of the
// account and of its two-character parent.
void rollUp(Database& db, const std::string& mm, const std::string& cuenta, const LineAmounts& v,
            int sign) {
  const std::string sql = "UPDATE vkt_plan SET debe" + mm + " = debe" + mm + " + ?, haber" + mm +
                          " = haber" + mm + " + ?, debed" + mm + " = debed" + mm + " + ?, haberd" +
                          mm + " = haberd" + mm + " + ? WHERE cuenta = ?";
  auto s = [sign](Money m) { return sign > 0 ? m : -m; };
  run(db, sql, {s(v.debe), s(v.haber), s(v.debed), s(v.haberd), cuenta});
  run(db, sql, {s(v.debe), s(v.haber), s(v.debed), s(v.haberd), leftChars(cuenta, 2)});
}

void moveParty(Database& db, const std::string& rut, const std::string& moneda, Money amount) {
  const char* sql = isDollar(moneda) ? "UPDATE vkt_pc SET saldod = saldod + ? WHERE rut = ?"
                                     : "UPDATE vkt_pc SET saldos = saldos + ? WHERE rut = ?";
  run(db, sql, {amount, rut});
}

// The document's lines grouped into one row: party, account, type, number, the highest
// month (mesc) and the sum of debit minus credit (wtotal).
std::shared_ptr<Recordset> documentTotal(Database& db, const std::string& cuenta,
                                         const std::string& rut, const std::string& doc,
                                         const std::string& numero, bool onlyWithRate) {
  std::string sql =
      "SELECT rut, cuenta, doc, numero, MAX(mesv) AS mesc, SUM(debe - haber) AS wtotal "
      "FROM vkt_vou WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ?";
  if (onlyWithRate) sql += " AND tc <> 0";
  sql += " GROUP BY rut, cuenta, doc, numero";
  return select(db, sql, {cuenta, rut, doc, numero});
}

// Reads a result to its end. A statement left on a row keeps its read snapshot open, and
// once another workstation commits, this connection's next write fails at once.
void release(Recordset& r) {
  while (!r.eof()) r.next();
}

void setSettlement(Database& db, const std::string& mesc, const std::string& cuenta,
                   const std::string& rut, const std::string& doc, const std::string& numero) {
  run(db, "UPDATE vkt_vou SET mesc = ? WHERE rut = ? AND cuenta = ? AND doc = ? AND numero = ?",
      {mesc, rut, cuenta, doc, numero});
}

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
  auto r = select(db, "SELECT MAX(mtv) AS m FROM vkt_vou WHERE mtv >= ? AND mtv <= ?",
                  {prefix + "000000", prefix + "999999"});
  int64_t stored = r->eof() ? 0 : sequenceOf(r->str("m"));
  int64_t seq = std::max({sequenceOf(S().VKT_MTV) + 1, stored + 1, kFirstSequence});
  if (seq > kLastSequence)
    throw PostingFailure{"No quedan claves de línea libres en el mes " + mm + " para el usuario " +
                             trimRight(S().W_USER) + ".",
                         ""};
  return prefix + std::to_string(seq);
}

std::string nowHms() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

Date orEmpty(const Date& d) { return d.isEmpty() ? Date::sqlEmpty() : d; }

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

std::unique_ptr<DbfTable> g_nopaso;

// Appends the values of a line that was not stored to the failure log.
void logNopaso(const std::string& dato) {
  try {
    g_nopaso.reset();  // open afresh: the work folder may have been rebuilt meanwhile
    auto file = workFile("nopaso.dbf");
    if (!std::filesystem::exists(file)) {
      std::filesystem::create_directories(file.parent_path());
      DbfTable::create(file, nopasoFields());
    }
    g_nopaso = DbfTable::open(file, DbfMode::Shared, "nopaso");
    bool added = g_nopaso->append();
    for (int i = 0; !added && i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      added = g_nopaso->append();
    }
    if (!added) throw DbfError("nopaso.dbf está bloqueado");
    g_nopaso->set("tabla", "voucher");
    g_nopaso->set("dato", leftChars(dato, 250));
    g_nopaso->unlockAll();
    g_nopaso->flush();
  } catch (const DbfError& e) {
    ui().stop(std::string("No se pudo anotar la línea en nopaso.dbf: ") + e.what());
  }
}

// What the person sees when a line was not stored, and its row in the log.
void reportNotStored(const PostingFailure& f, const std::string& values) {
  ui().info(f.description);
  ui().alert(values);
  logNopaso(values);
}

}  // namespace

LineAmounts convertLine(Money debe, Money haber, Rate tc, const std::string& moneda) {
  if (isDollar(moneda)) return {mulRate(debe, tc), mulRate(haber, tc), debe, haber};
  return {debe, haber, divRate(debe, tc), divRate(haber, tc)};
}

std::string packSerie(const std::string& tbien, const std::string& cdi, const std::string& trenta,
                      const std::string& tmoda) {
  return tbien + " " + cdi + " " + trenta + " " + tmoda;
}

void closeNopaso() { g_nopaso.reset(); }

bool IV(const IvArgs& a) {
  Session& s = S();
  const std::string origin = leftChars(a.t, 2);
  const std::string glosa = leftChars(a.glosa, 60);
  const std::string serie = packSerie(a.tbien, a.cdi, a.trenta, a.tmoda);
  const bool askNew = asksNewKey(s.WMTV);
  std::string key = askNew ? "" : s.WMTV;

  auto values = [&]() -> SqlParams {
    return {s.W_USER, Date::today(), nowHms(), a.moneda, origin, key, a.vou, a.cuenta, a.debe,
            a.haber, a.tc.rounded(7), a.ecar, a.numero, s.W_MMES, a.doc, orEmpty(s.WCFECHA),
            orEmpty(a.fechad), a.neto, a.neto2, a.neto3, a.neto4, a.neto5, a.neto6, a.neto7,
            a.neto8, a.igv, a.tl, a.rut, orEmpty(a.fechav), glosa, a.pre, a.fe, a.cc, a.rnumero,
            a.rtdoc, orEmpty(a.rfecha), a.rmonto, a.rigv, a.rdoc, a.rcoddes, a.rnumdes,
            a.rcodtasa, a.rindret, a.mpago, a.snumero, orEmpty(a.sfecha), serie, a.mesc};
  };

  if (!s.OCON) {
    reportNotStored({"No hay una empresa abierta.", ""}, valuesText(values()));
    return false;
  }
  Database& db = *s.OCON;
  std::optional<PostingTransaction> txn;
  try {
    try {
      txn.emplace(db);
    } catch (const DbError& e) {
      throw PostingFailure{e.what(), "BEGIN IMMEDIATE"};
    }
    const std::string mm = monthOrFail();
    if (askNew) {
      key = newKey(db, mm);
      s.VKT_MTV = key;
    }
    s.WWWMTV = key;

    run(db, kInsert, values());

    const LineAmounts v = convertLine(a.debe, a.haber, a.tc, a.moneda);
    rollUp(db, mm, a.cuenta, v, +1);

    if (keptByDocument(a.cta) && !a.tc.isZero()) {
      moveParty(db, a.rut, a.moneda, a.debe - a.haber);
      s.ODBF = documentTotal(db, a.cuenta, a.rut, a.doc, a.numero, true);
      Recordset& r = *s.ODBF;
      const bool settled =
          !r.eof() && !trim(leftChars(r.str("rut"), 15)).empty() && r.money("wtotal").isZero();
      const std::string mesc = r.eof() ? "" : r.str("mesc");
      release(r);
      if (settled) setSettlement(db, mesc, a.cuenta, a.rut, a.doc, a.numero);
    }
    txn->commit();
    return true;
  } catch (const PostingFailure& f) {
    txn.reset();
    reportNotStored(f, valuesText(values()));
    return false;
  } catch (const DbError& e) {
    txn.reset();
    reportNotStored({e.what(), ""}, valuesText(values()));
    return false;
  }
}

void BV(const std::string& mtv, const std::string& cuenta, const std::string& rut,
        const std::string& doc, const std::string& numero, Money debe, Money haber, Rate tc,
        const std::string& moneda, const std::string& /*mesc*/, const std::string& cta) {
  Session& s = S();
  if (!s.OCON) return;
  Database& db = *s.OCON;
  std::optional<PostingTransaction> txn;
  try {
    try {
      txn.emplace(db);
    } catch (const DbError& e) {
      throw PostingFailure{e.what(), "BEGIN IMMEDIATE"};
    }
    const std::string mm = monthOrFail();
    // A key that is not stored has no effects to reverse.
    if (run(db, "DELETE FROM vkt_vou WHERE mtv = ?", {mtv}) == 0) {
      txn->commit();
      return;
    }
    rollUp(db, mm, cuenta, convertLine(debe, haber, tc, moneda), -1);

    if (keptByDocument(cta) && !tc.isZero() && !trim(rut).empty()) {
      moveParty(db, rut, moneda, haber - debe);
      s.ODBF3 = documentTotal(db, cuenta, rut, doc, numero, false);
      Recordset& r = *s.ODBF3;
      if (!r.eof()) {
        bool settled = r.money("wtotal").isZero() && !trim(r.str("rut")).empty();
        const std::string mesc = settled ? r.str("mesc") : "";
        release(r);
        setSettlement(db, mesc, cuenta, rut, doc, numero);
      }
    }
    txn->commit();
  } catch (const PostingFailure& f) {
    txn.reset();
    ui().info(f.description);
    if (!f.statement.empty()) ui().alert(f.statement);
  } catch (const DbError& e) {
    txn.reset();
    ui().info(e.what());
  }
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
