#pragma once
// The analysis of documents: dialog "seleimp11" (account, party, dates, mode) and its list
// window with the soles, dollar and closing-rate footers.
#include <string>

#include "platform/dates.h"

namespace talmero::app {

class ListWindow;

// Menu entry "&Análisis de Documentos"; does nothing in months 00 and 13.
void C_CRD();
// mode 1 Pendiente, 2 Mensual, 3 Histórico, 4 Cancelados, 5 Resumen.
ListWindow* PANTADP(const std::string& account, const std::string& party, int mode,
                    const Date& from, const Date& to);

}  // namespace talmero::app
