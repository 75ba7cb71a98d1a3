#pragma once
// Bank reconciliation: the dialog "DATOSCONCI" (bank account and order), the list window
// "CONCILIACION DE BANCOS", the month dialog "DATOSCON" and the statement "iccba".
#include <string>

namespace talmero::app {

class ListWindow;

// Menu entry "Conciliación Bancaria"; returns at once unless the working month is open.
void P_CONCI();
// Fills the list of the bank account in the order (1 date, 2 document, 3 party) and opens its
// window (an open reconciliation window is closed first). Nullptr when it could not be made.
ListWindow* PANTCONCI(const std::string& account, int order, const std::string& accountName);
// The month dialog for the window's current row.
void MODCO(ListWindow& w);
// Builds and prints the statement of the account.
void PANTCON(const std::string& account, const std::string& accountName);

}  // namespace talmero::app
