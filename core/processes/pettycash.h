#pragma once
// The petty cash book (P_CAJAE) without its windows: the settings it reads, the book of one
// cash account with its opening row, running balance and last replenishment, and the cash
// disbursements posted as vouchers of the petty-cash origin (add, change, delete, reload).
//
// Every save and every deletion is one transaction: a change unposts the old lines and posts
// the new ones together, and a line that cannot be stored leaves the voucher as it was.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/workfile.h"
#include "posting/posting.h"

namespace talmero {

class DbfTable;

extern const char* const kPettyCashTitle;        // "CAJA CHICA"
extern const char* const kPettyCashAlias;        // alias of the book's table
extern const char* const kForeignVoucher;        // change of another origin's voucher
extern const char* const kChangedInVoucherEntry; // change of a voucher changed in voucher entry
extern const char* const kDisbursementQuestion;  // delete confirmation

// The settings row as the book reads it each time it opens.
struct PettyCashSettings {
  std::string W_PLAN4;    // cta19: preset and required prefix of the cash account
  std::string W_VAR5;     // var5: company year
  std::string W_TOA;      // toa: origin left out of the book
  std::string W_CODIMP;   // codimp: caption of the invoice tax
  std::string W_VAR3;     // var3: caption of the second fee deduction
  std::string W_ORIGEN4;  // origen4: origin of petty-cash vouchers
  std::string W_CTA15;    // cta15: account of the second fee deduction
  Rate W_PIMP4, W_PIGV, W_PIMP42;
};

// The module's state while its window is open.
struct PettyCashState {
  PettyCashSettings set;
  std::string account, accountName;  // the cash account
  std::string W_SD;                  // its currency adjustment flag
  std::string TMONEDA = "S";         // book currency: "D" when W_SD is "S"
  Rate NTC = Rate::fromInt(1);       // the rate used last
  long NREPO = 0;                    // record of the last replenishment row
};
PettyCashState& PC();

// Reads the settings row into PC().set (false, with the database's message, when it fails).
bool readPettyCashSettings();
// The cash account's first characters equal those of cta19 (any account when it is blank).
bool cashAccountFits(const std::string& code);

// Path of the book's table (the ledger line layout) in the work folder.
std::filesystem::path pettyCashBookPath();
// PCAJA's first step: fills the book of the account (FCAJA) and opens it under
// kPettyCashAlias in date order on its first row. Throws DbfError.
DbfTable& openPettyCashBook(const std::string& account);
// FCAJA: the opening row, the month's lines of the account, running balance, NREPO.
void FCAJA(const std::string& account);
// Running balance of every row in date order and the last replenishment row; the table's
// current row stays.
void balanceBook(DbfTable& book);
// The opening row's date: the day before the first day of the month in which the working
// month's vouchers are dated (January for 00, December for 13), in the company year.
Date openingRowDate();

// One disbursement as the dialog CAJADET holds it.
struct CashDocument {
  int kind = 1;                  // 1 invoice/ticket, 2 fee receipt, 3 other receipts
  Date fecha, fechad;            // voucher date, document date
  std::string doc, docName, numero, rut, rs, moneda = "S", glosa;
  Rate ntc = Rate::fromInt(1);
  std::array<Money, 3> monto;    // concept amounts
  std::array<std::string, 3> cuenta, nombre;  // concept accounts and their names
  Money W_AFECTO, W_IGV, W_MONTO4, W_MONTO5, W_MONTO6;
  std::string tbien = " ";       // first character of the loaded serie
  std::string tl;                // register kind found by the reload
  // The voucher's lines as the reload found them (what petty cash writes on each): a change
  // is stored only over these.
  std::vector<std::string> loaded;
};

// The dialog's start: today's dates, the book currency, kind 1, NTC.
CashDocument newCashDocument();
// TEXTOD: captions 203, 208, 205, 206, 207 of the tax fields for a kind.
std::array<std::string, 5> taxCaptions(int kind);
// AFECTO2: the proposal from the sum of the three concept amounts.
void AFECTO2(CashDocument& d);
// The voucher date rule of the dialog: the working month's dates, the company year.
bool voucherDateFits(const Date& d);

// The cash total in the document's currency, and in the cash account's.
Money documentCashTotal(const CashDocument& d);
Money cashTotal(const CashDocument& d);
// The lines of the disbursement in posting order (voucher number `vou`). The cash line (the
// last) takes the other lines' sum in its own currency and, when the document's rate does not
// give their sum in the other currency too, the nearest rate that does, so the voucher balances
// in soles and in dollars; the document's lines keep the document's rate.
std::vector<IvArgs> disbursementLines(const CashDocument& d, int64_t vou);
// Why the disbursement cannot be stored ("" when it can): an amount without its account,
// a missing settings account, nothing to pay, or lines that would not balance.
std::string disbursementRefusal(const CashDocument& d);
// The document is already booked in a register (other than in voucher `ownVou` of the
// petty-cash origin, 0 for a new one).
bool duplicateDisbursement(const CashDocument& d, int64_t ownVou);

// CAJADET's gate: false (silently, or with a message for another origin's voucher) when the
// month is locked, or the change is asked on the opening row, an income row or a row that
// belongs to another origin. `book` stands on the row (ignored when adding).
bool disbursementOpens(const DbfTable& book, bool change);

// CARGADATOS: the stored voucher of the petty-cash origin into a document, in the currency and
// at the rate of its own lines (not of its cash line), and its lines as found into `loaded`.
// False when it has no lines.
bool CARGADATOS(const std::string& origin, int64_t vou, CashDocument& d);
// Whether saving the loaded document `d` unchanged stores what petty cash wrote on the
// voucher's lines exactly as it is (the month other processes keep there, a settlement or a
// reconciliation, is kept by the save). A voucher changed in voucher entry (a line at another
// rate, a line added, a column petty cash does not write) is not: the dialog would store
// other figures.
bool disbursementReloads(const std::string& origin, int64_t vou, const CashDocument& d);
// "Modifcar": the book's row's voucher loaded into `d`. When it was saved with settings
// accounts (purchase tax, fee withholding, second deduction) that have changed since, the
// person is told which and that saving moves those lines, and asked; false, with a message,
// when it was changed in voucher entry so that the dialog would not store it as it is.
bool loadDisbursementForChange(const DbfTable& book, CashDocument& d);

// Saves the disbursement: when `changeVou` is set, the voucher of that number is replaced
// (its number kept); otherwise a new number is taken. Duplicate warning, then one
// transaction. The book follows: the changed row goes, the new cash row comes, balances are
// recomputed, and the book returns to its first row. Answers the voucher number; nullopt,
// with a message and nothing stored, when refused or failed.
// A change is stored only over the voucher `d` was loaded from (`d.loaded`, read again in the
// save's transaction): one that another station deleted (it is not made again) or changed
// meanwhile is refused, and the book is read again from the store and `bookReread` set
// (`book` is no longer open).
std::optional<int64_t> saveDisbursement(DbfTable& book, CashDocument d,
                                        std::optional<int64_t> changeVou, bool* bookReread = nullptr);

// CAJABORRA with the question: unposts every line of the current row's voucher in one
// transaction and removes the row. False when refused (locked month, opening row), declined
// or failed. A voucher that another station deleted, or whose cash line it changed since the
// book was read, is not deleted: the person is told, the book is read again and `bookReread`
// set (`book` is no longer open).
bool deleteDisbursement(DbfTable& book, bool* bookReread = nullptr);

// IMPCAJA's table: copies the book (from the last replenishment row, or whole) into a work
// file "tmpNNNNN.dbf" of the current folder, removed when the answer goes (two workstations
// printing at once each have their own). The book's row stays.
WorkFile pettyCashPrintTable(DbfTable& book, bool fromLastReplenishment);

}  // namespace talmero
