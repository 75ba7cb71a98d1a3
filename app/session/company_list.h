#pragma once
// The company list: the rows of the registry "emp"; open, add, delete, search and print.
namespace talmero::app {

class MainWindow;
class ListWindow;

// U_RUTA22 / U_RUTA: opens the company list beside the main window and returns.
ListWindow* U_RUTA22(MainWindow* mainWindow);
ListWindow* U_RUTA(MainWindow* mainWindow);

// The list's functions.
void EDITEMP(ListWindow& w, bool adding);
void DELEMP(ListWindow& w);
void SEEKEMP(ListWindow& w);
void LISTEMP(ListWindow& w);
// Enter / double click: opens the highlighted company, then closes the list.
void openCompanyFromList(ListWindow& w, MainWindow* mainWindow);

}  // namespace talmero::app
