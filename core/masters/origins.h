#pragma once
// The origins screen's engine: the row it writes to `vkt_to` (name and the last voucher
// number used in each month code 00 to 13) and the cache record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "masters/master_rows.h"

namespace talmero {

class DbfTable;

struct Origin {
  std::string tov;     // two characters, as typed
  std::string origen;  // name
  std::array<int64_t, 14> numero{};  // numero00 .. numero13
};

// "numero00" .. "numero13".
std::string counterColumn(int month);
// The screen's caption of a month code's counter: "Apertura", "Enero" .. "Diciembre", "Cierre".
const char* counterCaption(int month);

// What a save of the origins screen came to, and the row as stored after it (Written and
// Refused), which is what the screen shows from then on.
struct OriginSave {
  RowChange change = RowChange::Failed;
  std::optional<Origin> stored;
};
// Saves the screen's row in one transaction. Adding: every field; a code that another station
// added meanwhile is refused. Changing (`shown` is the row as the screen read it): the stored
// row is read by its code; the name is written when the person changed it, and a counter only
// where the person changed it, so that numbers other stations take meanwhile stay. Refused,
// with a message and nothing written: a counter changed here that another station moved since
// the screen read it (both values named), and a counter that would fall under the highest
// voucher number stored for the origin in its month.
OriginSave saveOrigin(const Origin& shown, const Origin& o, bool adding);
void writeOriginCache(DbfTable& cache, const Origin& o);
bool deleteOriginRow(const std::string& tov);

}  // namespace talmero
