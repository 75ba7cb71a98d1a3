#pragma once
// Year end: the account closing of month 13 (one closing voucher), the hand-off file of
// month 12 ("vkt_v99.dbf" in the program folder: open documents and the balances of the
// asset and liability accounts) and the year opening of month 00 in the next year's
// company (the hand-off rows become the opening lines, then every balance is rebuilt).
// Each process that writes the company database is one transaction.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dates.h"

namespace talmero {

// What a process does to its "PROCESO" dialog.
struct ProcessHooks {
  std::function<void(const std::string& text)> status;  // status text (control 120)
  std::function<void(bool busy)> busy;  // true: frozen with the wait cursor; false: released
};

// Refusals of the three menu entries (alert titled "ALERTA").
extern const char* const kClosingOnlyMonth13;   // "Este proceso solo se realiza en el mes 13 Cierre"
extern const char* const kHandOffOnlyMonth12;   // "... mes 12 Diciembre"
extern const char* const kOpeningOnlyMonth00;   // "... mes 00 Apertura"
extern const char* const kHandOffMissing;       // "Primero tiene que realizar el cierre de datos"

// The hand-off file of the program folder.
std::filesystem::path handOffFile();

// 31 December and 1 January of the company year (NOMCIA4's last two digits, 1970 epoch).
Date closingDate();
Date openingDate();

// The menu checks of "Cierre de Cuentas", "Cierre Datos" and "Apertura de año": true when
// the process may be offered; otherwise the alert was shown.
bool closingAllowed();
bool handOffAllowed();
bool openingAllowed();

// CIERRE13: posts the closing voucher of month 13 (origin VTOA): one line per level-3
// account that brings its balance of months 00 to 12 to zero. A closing voucher already
// posted in month 13 is refused with a message naming it. Answers whether it was posted.
bool CIERRE13(const ProcessHooks& dialog = {});

// CIERRE2: writes the hand-off file from the balances of months 00 to 12. Every row also
// carries the company's tax id (field tdnom) and year (field tonom). A December month-end
// rate of 0 that an open document needs refuses it, writing nothing. A dollar-kept account
// whose dollars at its rate do not give its soles to the cent gets the rest in a soles row at
// rate 0. The balancing row squares the rows written in soles and, at its rate, in dollars (the
// closing message names, in both currencies, each account kept by document whose open documents
// differ in soles from its balance, and each other account whose dollars the file carries
// otherwise than booked); when
// that rate does not fit the file, the row takes the rate of the booked dollar balances.
// Whenever the file written does not square in dollars, the closing message says by how much
// and why.
// Answers whether the file was written.
bool CIERRE2(const ProcessHooks& dialog = {});

// APER2: replaces the lines of month 00 with the rows of the hand-off file and rebuilds
// every balance, in one transaction on the company taken for this program alone. A file of
// another company or of a year other than the previous one, or holding a value a hand-off
// never writes (amounts or rates with a thousands separator or more decimals than written, a
// currency other than "S" or "D", a negative rate on any row but the balancing one (the
// file's last row of origin "00" that carries an amount, in soles), a dollar amount at a rate
// of 0), whose rows do not square in soles (the difference is named), or naming accounts that
// the chart lacks (each is named), is refused; a row of origin "00" without amounts is not
// posted, and a difference in dollars is said at the end. Lines of month 00 entered by hand are
// deleted only after a second question. Answers whether it ran.
bool APER2(const ProcessHooks& dialog, const Date& opening);

// The note of the opening's progress: "Faltan " + remaining right-aligned in 10 + " registros ".
std::string openingRemainingNote(long remaining);

}  // namespace talmero
