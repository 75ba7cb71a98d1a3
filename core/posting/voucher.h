#pragma once
// Voucher entry (P_VOU) without its window: the origin list, the number proposal and its
// reservation, loading a stored voucher into the work copy "vou", the date rule, the running
// totals, the finish check, line deletion and the month lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dates.h"
#include "platform/money.h"
#include "posting/voucher_state.h"

namespace talmero {

class DbfTable;
class Database;

// Message of the finish check; the local currency's short sign follows.
extern const char* const kVoucherUnbalanced;
// The start of the message when "Iniciar" cannot reserve the voucher's number.
extern const char* const kNumberNotReserved;
// A line refused because the voucher date is outside the working month or year; the date follows.
extern const std::string kLineDateRefused;

// Opening: the window's variables from their start values, the origin list (ARRTO, CTO on
// the first origin), the settings row, and the work copy opened under "vou" and emptied.
// False (with a message) when the work copy cannot be opened.
bool openVoucherEntry();
// The origin list ARRTO afresh, chosen on its first origin (CTO; "Sin Datos" when none).
void loadOriginList();
// Closes the work copy.
void closeVoucherEntry();
// Reads the settings row of vkt_var into VV().
void readVoucherSettings();

// Origin code of the chosen item of ARRTO (its first two characters; "  " for "Sin Datos").
std::string chosenOrigin();
// The chosen item's whole text.
std::string chosenOriginItem();

// The start of the message when the counter moved between the proposal and its reservation;
// the number proposed and the number taken follow.
extern const char* const kNumberTakenElsewhere;
// Message of the finish check when the stored lines differ from the window's.
extern const char* const kVoucherChangedElsewhere;

// CUALNUM: NCOMP and NCOMP2 become the origin's counter of the working month + 1 (0 when
// the origin has no row), or the number of the origin this window reserved and has not
// finished.
bool CUALNUM(const std::string& origin);
// Start of entry on the proposal: reads the counter again and writes the new number back in
// one transaction, so two workstations never get the same number. NCOMP and NCOMP2 take it,
// and it counts as this window's reservation. Answers whether a counter row was written.
bool reserveVoucherNumber(const std::string& origin);
// Before a line goes under the number on screen: when it is the last proposal and this window
// has not reserved it yet, reserves it (a number typed, a stored voucher to correct, is left
// alone). Where another station took that number meanwhile, the voucher moves to the number
// reserved: the person is told, and the work copy and totals show what is stored under it.
// False (said why) when no number could be reserved.
bool reserveProposal();
// The origin's counter of month mm + 1, written back on `db` (run it inside the caller's
// transaction); nullopt when the origin has no row.
std::optional<int64_t> takeNextNumber(Database& db, const std::string& origin,
                                      const std::string& mm);

// VOUCHER: empties the work copy and loads the stored lines of that number, origin and the
// working month; totals recomputed; date and description from the first line.
bool VOUCHER(int64_t number);

// Date rule of the voucher date: the month fits the working month (January for "00",
// December for "13") ...
bool dateMonthFits(const Date& d);
// ... and the year is the company's and below 2099.
bool dateAccepted(const Date& d);

// HABILITAR: header mode (false) or line mode (true). Line mode reserves the number as
// reserveProposal does (a number this window already reserved is kept); a number that could
// not be reserved (said why) leaves header mode on and answers false. Both set NTC to the
// rate of the voucher date.
bool HABILITAR(bool lineMode);
// Line mode shows the wizard only for the wizard origins.
bool wizardOrigin(const std::string& origin);

// The working month is locked, or right 2 is missing: nothing may be written.
bool entryRefused();

// Running totals: adds (sign +1) or removes (-1) a line, then the differences.
void addToTotals(Money debe, Money haber, Rate tc, const std::string& moneda, int sign);
void clearTotals();
// The line in the other currency, as the browse's "Equivalente" column shows it.
Money equivalent(Money debe, Money haber, Rate tc, const std::string& moneda);

// The soles totals of the stored lines of a voucher of the working month, each line converted
// as the running totals convert it; one query.
struct StoredTotals {
  Money debe, haber;
  long lines = 0;
};
StoredTotals storedVoucherTotals(const std::string& origin, int64_t number);

// Finish check on the stored lines: where they differ from the window's totals (another
// station changed the voucher), the voucher is loaded again, the person told, false; an
// unbalanced voucher shows the "Alerta" box, false; otherwise the next number is proposed and
// loaded, header mode, true.
bool finishVoucher();

// BORRAAPUNTE: deletes the current work-copy line after the question (removed from the
// database first; the work copy and totals follow only when it is gone). False when
// refused, declined or nothing is current, and when another station removed or changed the
// line since the window loaded it: the voucher is then loaded again and the person told.
bool BORRAAPUNTE();

// The work copy of the voucher on screen (nullptr while entry is closed).
DbfTable* workCopy();

// A line of the voucher on screen that another station removed, or changed, since the window
// loaded it.
extern const char* const kLineGoneElsewhere;
extern const char* const kLineChangedElsewhere;
// A step on the voucher on screen was not taken because of `why`: the voucher is loaded
// again from the database and the person told both, to decide again on what is stored.
void reloadChangedVoucher(const std::string& why);

// After a posting the database holds: runs `step` (the work copy follows the database).
// When it fails, the work copy is loaded again from the database and the person is told
// what failed and why; `what` says what the database holds ("La línea quedó grabada en la
// base de datos"). Nothing escapes.
void afterPosting(const std::string& what, const std::function<void()>& step);

}  // namespace talmero
