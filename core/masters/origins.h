#pragma once
// The origins screen's engine: the row it writes to `vkt_to` (name and the last voucher
// number used in each month code 00 to 13) and the cache record.
#include <array>
#include <cstdint>
#include <string>

namespace talmero {

class DbfTable;

struct Origin {
  std::string tov;     // two characters, as typed
  std::string origen;  // name
  std::array<int64_t, 14> numero{};  // numero00 .. numero13
};

// "numero00" .. "numero13".
std::string counterColumn(int month);
bool saveOriginRow(const Origin& o, bool adding);
void writeOriginCache(DbfTable& cache, const Origin& o);
bool deleteOriginRow(const std::string& tov);

}  // namespace talmero
