#pragma once
// The door to the open company database: statements run on S().OCON (S().OCON2 for CSQL2)
// and queries leave their rows, standing on the first row, in a result slot:
//   ODBF  - CSQL, F_BUSCA4        ODBF3 - CSQL3, F_BUSCADX
//   ODBF2 - CSQL2                 ODBF4 - F_BUSCA
// A statement is a query when its first six characters, upper-cased, are "SELECT"
// (so a text that begins with a blank runs as a command and leaves the slot alone).
// Every value travels as a bound parameter ("?" in the statement text).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db.h"

namespace talmero {

// What a step that needs the company says when none is open.
extern const char* const kNoCompanyOpen;

// True when the statement counts as a query.
bool isQuery(std::string_view sql);

// Runs a statement; a query's rows replace ODBF. Errors are caught: the person sees the
// error's description (information box), then the statement (alert box), and the caller
// goes on; ODBF keeps its previous rows. Answers whether the statement ran. With no company
// open the person reads only that.
bool CSQL(std::string_view sql, const SqlParams& params = {});
// As CSQL with the slot ODBF3; errors throw DbError and the slot keeps its rows.
void CSQL3(std::string_view sql, const SqlParams& params = {});
// As CSQL3 on the import connection OCON2 with the slot ODBF2.
void CSQL2(std::string_view sql, const SqlParams& params = {});

// The date value that INSERT and UPDATE statements bind: the empty date becomes 1970-01-01.
Date FECHASQL(const Date& d);
// The same for comparisons in WHERE conditions.
Date FECHASQL2(const Date& d);

// Called with true before and false after a lookup that holds a dialog still
// (BLOQUEA / DESBLOQUEA); the Qt layer supplies it.
using DialogHold = std::function<void(bool hold)>;

// Does `table` hold a row whose `column` equals `value`? The rows replace ODBF4; the answer
// is true when a row came back and its value, trimmed, begins with `value` trimmed
// (case-sensitive). Errors throw DbError.
bool F_BUSCA(std::string_view table, std::string_view column, std::string_view value,
             const DialogHold& dialog = {});
// Through CSQL (ODBF replaced, errors caught): is there a row whose four columns equal the four
// values and whose register kind `tl` is not blank? True when a row came back and its first
// column, trimmed, begins with the first value trimmed.
bool F_BUSCA4(std::string_view table, std::string_view c1, std::string_view c2, std::string_view c3,
              std::string_view c4, std::string_view v1, std::string_view v2, std::string_view v3,
              std::string_view v4);
// Through CSQL3 (ODBF3, errors throw DbError): `column` of the first row whose `keyColumn`
// equals `key`; "" when there is no such row, nullopt when the value is NULL.
std::optional<std::string> F_BUSCADX(std::string_view table, std::string_view keyColumn, std::string_view key,
                                     std::string_view column);

// Closes the company connection OCON and empties the slots ODBF, ODBF3 and ODBF4: a result
// keeps its connection (and the file) open for as long as it lives.
void closeCompanyDatabase();
// The same for the import connection OCON2 and its slot ODBF2.
void closeImportDatabase();
// Ends the reads that results of OCON and OCON2 left open (Database::endOpenReads): called
// whenever the program waits for the person, so that a result slot standing on its first
// row keeps no other workstation of a shared folder waiting.
void endOpenReads();

// Table and column names handed to the lookups are program identifiers: plain letters,
// digits and underscores, not beginning with a digit. Anything else throws
// std::invalid_argument.
std::string checkedIdentifier(std::string_view name);

}  // namespace talmero
