#pragma once
// The program's work areas: DBF tables open under an alias, one of them current.
// Aliases are matched without regard to letter case.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dbf.h"

namespace talmero {

// Opens a table under an alias and makes its area current; a table already open under that
// alias is closed first. Throws DbfError (the alias is then left closed).
DbfTable& USE(const std::string& alias, const std::filesystem::path& file,
              DbfMode mode = DbfMode::Shared);
// Makes the area of that alias current; false (and nothing changes) when none is open.
bool SELECT(const std::string& alias);
// The table open under an alias, or nullptr.
DbfTable* area(const std::string& alias);
// How many times a table was opened under that alias: a window showing an alias notices
// by it that the table was rebuilt and reopened, even at the same address.
uint64_t areaOpenings(const std::string& alias);
// The table of the current area, or nullptr when none is current.
DbfTable* currentArea();
// Alias of the current area ("" when none).
std::string currentAlias();
// Closes the area open under that alias (nothing when none is).
void CERRAR(const std::string& alias);
// Closes every open table.
void closeAllTables();
// The same but the one open under `alias`, which stays open (not current).
void closeAllTablesBut(const std::string& alias);

// Appends a blank record to the current area and holds its lock; retries every half second,
// `seconds` long (0 = until it succeeds): one attempt, then 2n more. False when time ran out
// or no area is current.
bool ADD_REC(double seconds = 0);
// Locks the current record of the current area with the same retry rule.
bool REC_LOCK(double seconds = 0);

// The pause between two attempts of ADD_REC and REC_LOCK (half a second). Tests replace it;
// an empty function restores the real pause.
void setRetryPause(std::function<void()> pause);

}  // namespace talmero
