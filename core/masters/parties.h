#pragma once
// Customers, suppliers and other parties (`vkt_pc`): the values of the record dialog, the
// tax-identifier check, the save into the database and the party cache, the delete test and
// the printout's work table `tmpctac`.
#include <string>
#include <vector>

#include "masters/master_rows.h"
#include "session/sql.h"

namespace talmero {

class DbfTable;

// What the record dialog shows and saves.
struct PartyValues {
  std::string rut, codigo, rs, nom1, nom2, ape1, ape2;
  std::string tipoLabel;  // the class label (VARC1 .. VARC9)
  std::string docText;    // the identity-document text ("6 RUC        ")
  std::string di, fono;
};

// The six identity-document texts of the dialog, 13 characters each, "- Otros" first.
const std::vector<std::string>& partyDocTexts();
// The text shown for a stored `pnj`: "0 Otro Tipos " for anything but "1", "4", "6", "7", "-".
std::string partyDocText(const std::string& pnj);
// The class label of a stored `tipo` ("1" .. "9"); VARC1 for any other value.
std::string partyClassLabel(const std::string& tipo);
// The class digit saved for a chosen label: the position of the first of VARC1 .. VARC8 the
// label begins with, "9" when none.
std::string partyClassDigit(const std::string& label);
// "Nombre" of the list: given names and surnames, each trimmed, joined by single blanks.
std::string partyNames(const DbfTable& pc);
// The values of the cache's current record (blank past the end).
PartyValues partyFromRecord(const DbfTable& pc);

// The RUC check digit r of an identifier (trimmed, padded on the left with "0" to 15).
int rucCheckDigit(const std::string& identifier);
// RUCVALIDO: any identifier is valid unless the type is "6" (RUC); a RUC is valid when its
// 15th character is the check digit, else the digit is shown in a warning box "Alert".
bool RUCVALIDO(const std::string& identifier, const std::string& type);

// The exit check of the party code when adding: true when no `vkt_pc` row has that code.
bool partyCodeIsNew(const std::string& code, const DialogHold& hold = {});

// GRABARUC: saves the dialog's values when the code is not blank and the identifier passes
// RUCVALIDO (else the warnings, nothing written, Failed). Adding: INSERT into `vkt_pc`, then a
// new record of the cache open under `alias`; changing: the columns the person changed from
// what the dialog showed (`shown`) on the row with that code (updateChangedColumns), then the
// cache's current record. The cache is written under its record lock and only after the
// database took the row; it is left on the saved record. A row another station deleted is not
// made again: its cache record goes (Gone).
RowChange GRABARUC(const std::string& alias, bool adding, const PartyValues& v, const PartyValues& shown);

// The refusal of DELPC: "Esta código tiene movimiento" when a voucher line names the party.
std::string partyDeleteRefusal(const std::string& rut);
// Deletes the `vkt_pc` row of the code (through CSQL) unless a voucher line names it, read
// inside the delete's transaction: answers that refusal, "" when the row went.
std::string deletePartyRow(const std::string& rut);

// W_OP: the class chosen for the printout, 1 .. 9 or 10 ("Todos").
int& partyPrintClass();
// The class dialog's items: VARC1 .. VARC9 and "Todos".
std::vector<std::string> partyPrintClasses();
// Empties `tmpctac` of the work folder and fills it from the cache in its current order with
// the parties of class `op` (10: all). Answers the rows written.
long fillPartyPrintTable(DbfTable& pc, int op);

}  // namespace talmero
