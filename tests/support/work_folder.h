#pragma once
// The work folder's log held as a company opening holds it, and whether a second copy of the
// program, started now, would take the folder.
#include <filesystem>

#include "platform/dbf.h"
#include "session/caches.h"
#include "session/workfolder.h"

namespace talmero::test {

// Opens the log for this copy alone, under its alias "nopaso".
inline void holdWorkFolderLog() {
  std::filesystem::create_directories(workFile(""));
  createWorkTable("NoPaso");
  useWorkTable("NoPaso", DbfMode::Exclusive, "nopaso");
}

inline bool aSecondCopyTakesTheWorkFolder() {
  try {
    DbfTable::open(workFile("NoPaso.dbf"), DbfMode::Exclusive);
    return true;
  } catch (const DbfInUseError&) {
    return false;
  }
}

}  // namespace talmero::test
