#pragma once
// The nature-versus-function analysis: dialog "seleimp8" and its list window.
namespace talmero::app {

class ListWindow;

// Menu entry "&Análisis Naturaleza vs Función".
void R_AG();
// currency 1 local / 2 dollars; period 1 month / 2 year to date.
ListWindow* PANTAG(int currency, int period);

}  // namespace talmero::app
