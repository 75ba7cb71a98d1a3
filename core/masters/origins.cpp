#include "masters/origins.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"

namespace talmero {

std::string counterColumn(int month) { return std::string("numero") + (month < 10 ? "0" : "") + std::to_string(month); }

namespace {
RowValues originValues(const Origin& o) {
  RowValues v = {{"origen", o.origen}};
  for (int m = 0; m < 14; ++m) v.push_back({counterColumn(m), o.numero[m]});
  return v;
}
}  // namespace

bool saveOriginRow(const Origin& o, bool adding) {
  RowValues v = originValues(o);
  if (!adding) return updateMasterRow("vkt_to", v, "tov", o.tov);
  v.insert(v.begin(), {"tov", o.tov});
  return insertMasterRow("vkt_to", v);
}

void writeOriginCache(DbfTable& t, const Origin& o) {
  t.set("tov", o.tov);
  t.set("origen", o.origen);
  for (int m = 0; m < 14; ++m) t.set(counterColumn(m), o.numero[m]);
}

bool deleteOriginRow(const std::string& tov) { return deleteMasterRow("vkt_to", "tov", tov); }

}  // namespace talmero
