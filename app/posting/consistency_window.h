#pragma once
// The consistency check: period dialog "seleimp93" and the list window of what is wrong.
namespace talmero::app {

class ListWindow;

// Menu entry "&Consistencia".
void R_VD();
// Checks the period (1 working month, 2 months up to it) and opens the list window
// (nullptr when the work table could not be made).
ListWindow* PANTCON(int period);

}  // namespace talmero::app
