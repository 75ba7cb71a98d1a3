#include "masters/daily_rates.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"
#include "session/sql.h"

namespace talmero {

Rate storedDailyRate(Rate typed) { return typed.rounded(4); }

bool saveDailyRateRow(const DailyRate& r, bool adding) {
  const Rate tc = storedDailyRate(r.tc), tv = storedDailyRate(r.tv);
  if (adding) return insertMasterRow("vkt_tc", {{"fecha", FECHASQL(r.fecha)}, {"tc", tc}, {"tv", tv}});
  return updateMasterRow("vkt_tc", {{"tc", tc}, {"tv", tv}}, "fecha", FECHASQL2(r.fecha));
}

void writeDailyRateCache(DbfTable& t, const DailyRate& r) {
  t.set("fecha", r.fecha);
  t.set("tc", r.tc);
  t.set("tv", r.tv);
}

bool deleteDailyRateRow(const Date& fecha) { return deleteMasterRow("vkt_tc", "fecha", FECHASQL2(fecha)); }

}  // namespace talmero
