#pragma once
// The ten-column worksheet: parameter dialog "seleimp5", its list window with the drill-down
// into the ledgers, and its two printouts.
namespace talmero::app {

class ListWindow;

// Menu entry "Hoja de Trabajo de &10 Columnas".
void C_BT();
// currency 1 local / 2 dollars; period 1 month / 2 accumulated; level 1 "Balance" (accounts
// of level 1, general ledger) / 2 "Registro" (posting accounts, analytic ledger).
ListWindow* PANTBA(int currency, int period, int level);
// "Reporte ": asks "10 Columnas" / "Inv. y Balance" and prints.
void IMPBT(ListWindow& w, int currency);

}  // namespace talmero::app
