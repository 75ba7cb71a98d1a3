/*
 * Inserts a document type into vkt_td, or changes it, keyed by its two-character code. It copies
 * the type into the cache record and deletes it by code. On a change only the name can differ,
 * because the code is the key.
 */
#include "masters/doctypes.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"

namespace talmero {

RowChange saveDocTypeRow(const DocType& shown, const DocType& d, bool adding) {
  if (adding) return insertMasterRow("vkt_td", {{"td", d.td}, {"doc", d.doc}}) ? RowChange::Written : RowChange::Failed;
  return updateChangedColumns("vkt_td", {{"doc", shown.doc}}, {{"doc", d.doc}}, "td", d.td,
                              "el tipo de documento " + d.td);
}

void writeDocTypeCache(DbfTable& t, const DocType& d) {
  t.set("td", d.td);
  t.set("doc", d.doc);
}

bool deleteDocTypeRow(const std::string& td) { return deleteMasterRow("vkt_td", "td", td); }

}  // namespace talmero
