#pragma once
// Lookups in the local caches.
#include <string>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

// The value of `column` in the cache row of `table` ("vkt_plan" or "vkt_to") whose key
// begins with `key` (sought on the cache's first order), or " " when there is none.
// The key column is not consulted: the first order decides.
std::string F_BUSCAD(const std::string& table, const std::string& keyColumn, const std::string& key,
                     const std::string& column);

// True when `key` is new in `table` under the order `tag`; when it exists shows the alert
// "Cuenta Repetida" and answers false. The table's order and record are restored.
bool F_BUSCACTA(DbfTable& table, const std::string& tag, const std::string& key);
// The same on the table open under `alias` (a key is new when no table is open there).
bool F_BUSCACTA(const std::string& alias, const std::string& tag, const std::string& key);

// The origin choice list: "      Sin Datos", then "<tov> <origen>" per cached origin in
// code order.
std::vector<std::string> LLENATO();

}  // namespace talmero
