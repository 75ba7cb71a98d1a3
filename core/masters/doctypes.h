#pragma once
// The document-type screen's engine: the row it writes to `vkt_td` and the cache record.
#include <string>

namespace talmero {

class DbfTable;

struct DocType {
  std::string td;   // two characters, upper case
  std::string doc;  // name
};

bool saveDocTypeRow(const DocType& d, bool adding);
void writeDocTypeCache(DbfTable& cache, const DocType& d);
bool deleteDocTypeRow(const std::string& td);

}  // namespace talmero
