/*
 * Builds and opens the company registry empresa.vkt in the current folder. CREAEMP writes an empty
 * five-column file, createStartingRegistry fills it with one demo row, and openRegistry reopens it
 * shared under "emp".
 */
#include "session/registry.h"

#include <system_error>

#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero {

const std::vector<DbfField>& registryFields() {
  static const std::vector<DbfField> f = {{"DES", 'C', 30, 0},
                                          {"SERVIDOR", 'C', 50, 0},
                                          {"DATOS", 'C', 20, 0},
                                          {"USUARIO", 'C', 30, 0},
                                          {"CLAVE", 'C', 20, 0}};
  return f;
}

fs::path registryPath() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  // If the current folder cannot be read, a bare relative name is used instead.
  return ec ? fs::path("empresa.vkt") : here / "empresa.vkt";
}

void CREAEMP() { DbfTable::create(registryPath(), registryFields()); }

void createStartingRegistry() {
  fs::path file = registryPath();
  try {
    CREAEMP();
    DbfTable& t = USE("empresa", file, DbfMode::Exclusive);
    t.appendFast();
    t.set("des", "DEMO1");
    t.set("servidor", "C:\\KR520\\");
    t.set("datos", "PX7043.mdb");
    // This closes every open table, not only "empresa".
    closeAllTables();
  } catch (const DbfError&) {
    // The half-written file is closed and removed, ignoring removal errors, before the DbfError is
    // rethrown.
    CERRAR("empresa");
    std::error_code ec;
    fs::remove(file, ec);
    throw;
  }
}

DbfTable& openRegistry() {
  CERRAR("emp");
  DbfTable& t = USE("emp", registryPath(), DbfMode::Shared);
  t.goTop();
  return t;
}

}  // namespace talmero
