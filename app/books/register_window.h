#pragma once
// The purchase and sales registers: parameter dialog seleimp99 and their list windows with
// the column totals, Reporte, Excel and Salir.
namespace talmero::app {

class ListWindow;

// Menu entries "Registro de &Compras" and "Registro de &Ventas".
void R_LC2();
void R_LV2();
// Build the register (currency 1 local / 2 dollars, period 1 month / 2 accumulated, order 1
// document / 2 voucher) and open its window; nullptr when the table could not be made.
ListWindow* PANTLC(int currency, int period, int order);
ListWindow* PANTLV2(int currency, int period, int order);

// Menu entries "Libro &Compras" and "Libro &Ventas" of "&SUNAT": the tax authority's
// registers of the working month in local currency, straight to the preview
// ("sunat compras" in voucher order, "sunat ventas" in document order).
void R_LC5();
void R_LV5();
// Build the register with CALLC5 / CALLV5 and preview it (only local currency and the
// working month are built). A register window open on the same table keeps it.
void PANTLC5(int currency, int period, int order);
void PANTLV5(int currency, int period, int order);

}  // namespace talmero::app
