#pragma once
// The annual return of operations with third parties: one line per supplier ("Costos.txt")
// or customer ("Ingresos.txt") whose total for the company's year reaches a typed limit.
#include <optional>

#include "platform/money.h"

namespace talmero {

// Writes the file for register kind "C" (purchases) or "V" (sales) with the given limit in
// whole soles; the menu actions ask the limit first.
void writeDaot(char kind, Money limit);

// The menu actions "DAOT Compra" and "DAOT Ventas": ask "Monto" (title "Limite"); Cancel
// writes nothing.
void DAOTC();
void DAOTV();

}  // namespace talmero
