#pragma once
// The ledgers: dialog "Libro Mayor" (analytic or summary over an account range), dialog of
// the cash-and-banks book, and their list windows with Reporte, Excel and Salir.
#include <string>

namespace talmero::app {

class ListWindow;

// Menu entries "Libro &Mayor" and "&Libro Caja Banco".
void R_LMP();
void R_LCB();
// Build the book's work table and open its list window (currency 1 local / 2 dollars,
// period 1 month / 2 accumulated); the account bounds are compared as texts. Answer the
// window (nullptr when the table could not be made).
ListWindow* PANTLM(const std::string& from, const std::string& to, int currency, int period);
ListWindow* PANTLMG(const std::string& from, const std::string& to, int currency, int period);
ListWindow* PANTLCB(int currency, int period);

}  // namespace talmero::app
