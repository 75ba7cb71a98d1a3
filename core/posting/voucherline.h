#pragma once
// The line dialog's engine (DATOSVOU2) and the register-detail data (DATOSLIBRO): starting a
// new or changed line, the register amounts a new line derives, which accounts open the
// register dialog, the captions and usable amount fields per register kind, the duplicate
// warning, the pending documents of a party, and saving: a new line through IV, a changed
// line as one transaction of BV and IV under the same key.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/money.h"
#include "posting/voucher_state.h"

namespace talmero {

class Database;
class DbfTable;
class Recordset;

// Items of the register choice, in order ("  Sin Libro", "C Libro Compras", ...).
const std::vector<std::string>& registerItems();
// Index of the item whose text begins with the register kind (0 for " " or unknown).
int registerItemIndex(const std::string& kind);

// The nine amount captions of a register kind, in the order of the labels
// 186 (neto), 187 (igv), 189 (neto2), 188 (neto3), 205 (neto4), 129 (neto5), 124 (neto6),
// 127 (neto7), 123 (neto8). Blank captions are blanks.
std::array<std::string, 9> DATOSTXT(const std::string& kind);
// Which of the nine amount fields (same order) can be typed into, by the kind the dialog
// opens on.
std::array<bool, 9> usableAmounts(const std::string& kind);

// The account opens the register-detail dialog (purchase or sales tax, fees, withholding).
bool isRegisterAccount(const std::string& cuenta);

// ENTRAAPUNTE's engine: false (nothing to do) when right 2 is missing, the month is locked,
// or a change is asked while both soles totals are 0. A new line starts from the carried-
// over values; a change from the current work-copy line and the stored line. A change of a
// line that another station removed or changed since the window loaded it is not begun: the
// voucher is loaded again and the person told why (false).
bool beginLine(bool newLine);

// The line of a work-copy row as the voucher window shows it, as one text to compare: the
// fields the work-copy rule writes for its account (every line's account, amounts, currency,
// rate and description; the document of a line on a register account or an account with an
// analysis kind; the register data of a register line).
std::string shownLine(const DbfTable& row);
// A stored line (a vkt_vou row) in the same form, for the account and analysis kind the
// window shows it with: equal to the window's text while nobody changed the line.
std::string shownLine(const Recordset& stored, const std::string& cuenta, const std::string& cta);
// Why the stored line with key `mtv` is not the line the window shows as `shown` (on the
// account and analysis kind it shows): kLineGoneElsewhere or kLineChangedElsewhere. Nullptr
// when it stands as shown, its row then in `stored`.
const char* staleLine(Database& db, const std::string& mtv, const std::string& shown, const std::string& cuenta,
                      const std::string& cta, std::shared_ptr<Recordset>* stored = nullptr);

// The register amounts a new line derives from its amount (fees, withholding, any other).
void deriveRegisterAmounts(LineVars& l);

// The register-detail dialog: shows the line and answers true when accepted ("Grabar"),
// having written its values into the line; false when cancelled.
using RegisterDialog = std::function<bool(LineVars& line, bool newLine)>;

// INGDATA: saves the line. A blank account saves nothing (false). Register accounts first
// run `pdl` (none = cancelled). A new line is posted by IV under a new key; a change is one
// transaction: BV of the former line and IV under the same key, keeping every stored field
// the dialogs do not show as it is stored then (the reconciliation month first). The work
// copy and the totals follow. Answers whether the line was stored. A change of a line that
// another station removed or changed since the window showed it stores nothing: the voucher
// is loaded again, the person told why, and `reloaded` (when given) set.
bool INGDATA(bool newLine, const RegisterDialog& pdl = {}, bool* reloaded = nullptr);

// Duplicate warning after the register dialog's "Grabar": a new line whose document is
// already in a register shows "DOCUMENTO DUPLICADO EN LIBROS". Answers whether it warned.
bool duplicateWarning(const LineVars& l, bool newLine);

// PDP: empties the work table tmpldg and fills it with the open lines of the party on the
// account (rate not 0, settlement month blank), ordered by due date. W_RUT becomes `rut`.
// Answers the number of rows.
int fillPendingDocuments(const std::string& account, const std::string& rut);
// The chosen pending row gives the line its document type, number, document and due date.
void takePendingDocument(const DbfTable& row);

// The line's values in the work copy's current row, by the work-copy rule.
void writeWorkCopyRow(DbfTable& vou, const LineVars& l, const std::string& key,
                      const std::string& cta);

}  // namespace talmero
