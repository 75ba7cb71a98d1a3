#pragma once
// The fees register: parameter dialog seleimp8 and its list window.
namespace talmero::app {

class ListWindow;

// Menu entry "Libro de &Honorarios".
void R_LH();
// Build the register (currency 1 local / 2 dollars, period 1 month / 2 accumulated) and
// open its window; nullptr when the table could not be made.
ListWindow* PANTLH(int currency, int period);

}  // namespace talmero::app
