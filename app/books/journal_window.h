#pragma once
// The journal: parameter dialog "SELECCION LIBRO DIARIO" and the list windows of its three
// variants (analytic, by origin, summary) with Reporte, Excel and Salir.
#include <string>

namespace talmero::app {

class ListWindow;

// Menu entry "Libro &Diario".
void R_LDT();
// Build the variant's work table and open its list window (currency 1 local / 2 dollars,
// period 1 month / 2 accumulated). Answer the window (nullptr when the table could not be made).
ListWindow* PANTLD(int currency, int period);
ListWindow* PANTLDO(int currency, int period, const std::string& origin);
ListWindow* PANTLDR(int currency, int period);

}  // namespace talmero::app
