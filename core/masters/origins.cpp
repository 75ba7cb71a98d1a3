/*
 * Saves an origin's row in vkt_to with its fourteen per-month last-voucher counters, guarding them
 * against concurrent changes and against numbers below vouchers already stored. saveOrigin opens a
 * transaction and rereads the stored row. It refuses a duplicate add or a vanished row. It then
 * asks counterRefusal to compare each counter with the screen's reading, the stored value and the
 * highest voucher in vkt_vou. Finally it inserts the row or writes only the changed columns, and
 * rereads the row to return it for the screen.
 */
#include "masters/origins.h"

#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

// Month 7 gives "numero07" and month 13 gives "numero13".
std::string counterColumn(int month) { return std::string("numero") + (month < 10 ? "0" : "") + std::to_string(month); }

const char* counterCaption(int month) {
  static const char* const kCaptions[14] = {"Apertura", "Enero",     "Febrero", "Marzo",     "Abril",
                                            "Mayo",     "Junio",     "Julio",   "Agosto",    "Setiembre",
                                            "Octubre",  "Noviembre", "Diciembre", "Cierre"};
  // A month outside 0..13 gives an empty caption rather than an invalid pointer.
  return month >= 0 && month < 14 ? kCaptions[month] : "";
}

namespace {

// Dropping the six letters of "numero" leaves the two-digit code that vkt_vou.mesv is compared
// with: 0 gives "00".
std::string monthCode(int month) { return counterColumn(month).substr(6); }

// The columns of the screen, the code first when adding.
RowValues originValues(const Origin& o, bool withCode) {
  RowValues v;
  // The code is written only on insert; on a change it is the WHERE key.
  if (withCode) v.push_back({"tov", o.tov});
  v.push_back({"origen", o.origen});
  // All fourteen counters are listed; on a change updateChangedColumns drops the ones the person
  // left as shown.
  for (int m = 0; m < 14; ++m) v.push_back({counterColumn(m), o.numero[m]});
  return v;
}

// The origin's row as stored, read by its code.
std::optional<Origin> storedOrigin(Database& db, const std::string& tov) {
  auto r = db.query("SELECT * FROM vkt_to WHERE tov = ?", {tov});
  if (r->eof()) return std::nullopt;
  Origin o{r->str("tov"), r->str("origen"), {}};
  for (int m = 0; m < 14; ++m) o.numero[m] = r->integer(counterColumn(m));
  return o;
}

// The highest voucher number stored for the origin in a month code (0 when none).
int64_t highestVoucher(Database& db, const std::string& tov, int month) {
  // COALESCE makes a month with no voucher for the origin answer 0.
  return db.query("SELECT COALESCE(MAX(vou), 0) AS n FROM vkt_vou WHERE mesv = ? AND t = ?", {monthCode(month), tov})
      ->integer("n");
}

// Why the counters of `o` cannot be stored, one line per counter ("" when they can): the
// counters changed here (all of them when adding) that another station moved since the screen
// read them, and those under a voucher number already stored.
std::string counterRefusal(Database& db, const std::optional<Origin>& stored, const Origin& shown, const Origin& o,
                           bool adding) {
  std::string why;
  for (int m = 0; m < 14; ++m) {
    // A counter left as shown is neither checked nor written, so numbers other stations take
    // meanwhile stand.
    if (!adding && o.numero[m] == shown.numero[m]) continue;
    const std::string month = counterCaption(m);
    // This is a conflict only when the stored value moved away from the shown one and also differs
    // from the typed one. Shown 5, stored 8 and typed 6 is refused; typed 8 passes on to the
    // voucher check. When adding, stored is always empty here.
    if (!adding && stored && stored->numero[m] != shown.numero[m] && stored->numero[m] != o.numero[m]) {
      why += "\n" + month + ": pasó de " + std::to_string(shown.numero[m]) + " a " + std::to_string(stored->numero[m]) +
             " desde que se leyó (otra estación o un proceso tomó números); aquí se ingresó " +
             std::to_string(o.numero[m]) + ".";
      continue;
    }
    const int64_t used = highestVoucher(db, o.tov, m);
    // A counter equal to the highest voucher stored is allowed. With highest 12, a counter of 11
    // is refused and 12 passes.
    if (o.numero[m] < used)
      why += "\n" + month + ": no puede quedar en " + std::to_string(o.numero[m]) + ", el voucher " +
             std::to_string(used) + " de este origen ya está grabado en ese mes.";
  }
  return why;
}

}  // namespace

OriginSave saveOrigin(const Origin& shown, const Origin& o, bool adding) {
  if (!S().OCON) {
    ui().info(kNoCompanyOpen);
    // The default result is Failed with no row to show.
    return {};
  }
  Database& db = *S().OCON;
  const std::string title = "No se grabó el origen " + trim(o.tov) + ":";
  try {
    Database::Transaction txn(db);
    const std::optional<Origin> stored = storedOrigin(db, o.tov);
    if (adding && stored) {
      ui().stop(title + "\nOtra estación ya lo agregó. La lista muestra ahora lo que está grabado.");
      // The row another station added is returned as Refused, so the screen can show it.
      return {RowChange::Refused, stored};
    }
    if (!adding && !stored) {
      ui().stop(rowGoneMessage("el origen " + trim(o.tov)));
      return {RowChange::Gone, std::nullopt};
    }
    if (const std::string why = counterRefusal(db, stored, shown, o, adding); !why.empty()) {
      ui().stop(title + why + (adding ? "" : "\n\nLa lista muestra ahora lo que está grabado."));
      // Adding has no stored row to show, so it fails; a change is Refused and returns the stored
      // row.
      return {adding ? RowChange::Failed : RowChange::Refused, stored};
    }
    // Any outcome other than a written row returns Failed without committing, including Gone or
    // Refused from updateChangedColumns.
    if (adding ? !insertMasterRow("vkt_to", originValues(o, true))
               : updateChangedColumns("vkt_to", originValues(shown, false), originValues(o, false), "tov", o.tov,
                                      "el origen " + trim(o.tov)) != RowChange::Written)
      return {};
    // The row is reread before the commit, so the returned row is what this transaction stored.
    std::optional<Origin> now = storedOrigin(db, o.tov);
    txn.commit();
    return {RowChange::Written, now};
  } catch (const std::exception& e) {
    // A database exception is shown to the person and ends as Failed.
    ui().info(e.what());
    return {};
  }
}

void writeOriginCache(DbfTable& t, const Origin& o) {
  t.set("tov", o.tov);
  t.set("origen", o.origen);
  for (int m = 0; m < 14; ++m) t.set(counterColumn(m), o.numero[m]);
}

bool deleteOriginRow(const std::string& tov) { return deleteMasterRow("vkt_to", "tov", tov); }

}  // namespace talmero
