/*
 * Saves a daily buying and selling rate in vkt_tc keyed by its date and deletes it by that date.
 * Both rates are rounded to four decimals before they reach the database, while the cache record
 * keeps them as typed.
 */
#include "masters/daily_rates.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"
#include "session/sql.h"

namespace talmero {

Rate storedDailyRate(Rate typed) { return typed.rounded(4); }

RowChange saveDailyRateRow(const DailyRate& shown, const DailyRate& r, bool adding) {
  const Rate tc = storedDailyRate(r.tc), tv = storedDailyRate(r.tv);
  if (adding)
    return insertMasterRow("vkt_tc", {{"fecha", FECHASQL(r.fecha)}, {"tc", tc}, {"tv", tv}}) ? RowChange::Written
                                                                                               : RowChange::Failed;
  // The shown rates are rounded too, so a difference beyond the fourth decimal is not taken as a
  // change. For example, shown 3.51249 and typed 3.5125 both become 3.5125, and nothing is
  // written.
  return updateChangedColumns("vkt_tc", {{"tc", storedDailyRate(shown.tc)}, {"tv", storedDailyRate(shown.tv)}},
                              {{"tc", tc}, {"tv", tv}}, "fecha", FECHASQL2(r.fecha),
                              "el tipo de cambio del " + r.fecha.toString());
}

void writeDailyRateCache(DbfTable& t, const DailyRate& r) {
  // The cache receives the unrounded rates exactly as entered.
  t.set("fecha", r.fecha);
  t.set("tc", r.tc);
  t.set("tv", r.tv);
}

bool deleteDailyRateRow(const Date& fecha) { return deleteMasterRow("vkt_tc", "fecha", FECHASQL2(fecha)); }

}  // namespace talmero
