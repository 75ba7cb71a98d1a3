#pragma once
// File maintenance: every balance that posting keeps, rebuilt from the stored voucher lines
// (month columns of the chart, party balances, settlement months), after malformed lines
// are deleted. The whole run is one transaction: a run that stops leaves the balances of
// before.
#include <functional>
#include <string>

namespace talmero {

class Database;

// Name of the file-maintenance dialog for ui().dialog(): the routines that end with a
// rebuild (year opening, import) show it; it answers true when "Procesar" rebuilt.
inline constexpr const char* kMaintenanceDialog = "SELEIMP96";

// What the rebuild does to its dialog.
struct RebuildHooks {
  std::function<void(bool busy)> busy;  // true: frozen with the wait cursor; false: released
  std::function<void()> close;
};

// The rebuild started from the dialog: takes the company for itself alone, rebuilds, and
// opens the shared connection again. True after a complete run; false when someone else
// has the company open ("DEBEN SALIR TODOS LOS USUARIOS..."), when the rebuild failed (its
// changes rolled back) or when the connection cannot be opened again. The dialog is closed
// except when reconnecting fails.
bool MANT3(const RebuildHooks& dialog = {});

// The rebuild proper on a connection that has the database alone, in one transaction, with
// its progress notes. Throws DbError (nothing is changed then).
void rebuildBalances(Database& db);

// The remaining-groups note of a settlement pass (" Faltan procesar ...").
std::string remainingNote(long remaining, bool dollars);

}  // namespace talmero
