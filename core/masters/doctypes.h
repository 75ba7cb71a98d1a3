#pragma once
// The document-type screen's engine: the row it writes to `vkt_td` and the cache record.
#include <string>

#include "masters/master_rows.h"

namespace talmero {

class DbfTable;

struct DocType {
  std::string td;   // two characters, upper case
  std::string doc;  // name
};

RowChange saveDocTypeRow(const DocType& shown, const DocType& d, bool adding);
void writeDocTypeCache(DbfTable& cache, const DocType& d);
bool deleteDocTypeRow(const std::string& td);

}  // namespace talmero
