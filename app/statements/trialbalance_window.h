#pragma once
// The trial balance: parameter dialog (account range, currency) and its list window.
#include <string>

namespace talmero::app {

class ListWindow;

// Menu entry "&Balance de Comprobación de Sumas y Saldos".
void C_SPLAN();
// Builds tmpbc for the range and currency and opens the list window (nullptr on failure).
ListWindow* PANTSPLAN(const std::string& from, const std::string& to, int currency);

}  // namespace talmero::app
