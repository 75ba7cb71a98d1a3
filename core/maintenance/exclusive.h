#pragma once
// The company database for this program alone: maintenance work (the balance rebuild, the
// compaction) closes the shared connection, takes the exclusive use lock and works on a
// connection of its own; afterwards the shared connection is opened again.
#include <filesystem>
#include <memory>

#include "platform/uselock.h"

namespace talmero {

// Real path of the open company's database (W_RUTAACC mapped).
std::filesystem::path companyFile();

// True when a company database is named in the session; else shows
// "No hay una empresa abierta." (stop box).
bool companyIsOpen();

// Closes the shared connection and takes the exclusive lock of the company database.
// nullptr when another connection (this or another program) still holds the database.
std::unique_ptr<UseLock> takeExclusiveUse();

// Opens the shared connection OCON on W_RUTAACC again. On failure shows
// "No se puede habrir la base de datos" (information box) and answers false.
bool reconnectCompany();

}  // namespace talmero
