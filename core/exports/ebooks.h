#pragma once
// The electronic books (PLE 5): the driver, the value rules every book writer shares, the
// text-line table the writers fill, and the journal books 050100 and 050200.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

class WorkTableWriter;

// --- shared value rules ---

// "LE" + RUC + year + month + "00" + book + "00" + "1111" + ".txt" in the export folder.
std::string leFileName(const std::string& book);
// Year + month + "00" ("20150300").
std::string lePeriod(const std::string& year, const std::string& month);
// "A" (month 00), "C" (13) or "M", then the origin as stored and the voucher in five digits.
std::string leEntryCode(const std::string& mesv, const std::string& origin, int64_t vou);
// "PEN" for "S", "USD" for any other currency.
std::string leCurrency(std::string_view moneda);
// "1.000" for "S", else the rate with three decimals.
std::string leRateText(std::string_view moneda, Rate tc);
// "1234.50", "-80.00".
std::string leAmount(Money m);
// "dd/mm/yyyy"; the empty date "  /  /    ".
std::string leDate(const Date& d);
// Series and number of a document number divided at its first "-" within `width`
// characters (both trimmed; the number ends at character `width`); nullopt without one.
std::optional<std::pair<std::string, std::string>> leSplitAtDash(const std::string& numero,
                                                                 size_t width);
// Every field followed by "|".
std::string leJoin(const std::vector<std::string>& fields);

// The text work table tmptxt, emptied and refilled line by line (one row per line, cut to
// the field's 300 characters). finish() completes the table; the writers then read it.
class TextLines {
 public:
  TextLines();
  ~TextLines();
  void add(const std::string& line);
  void finish();
  long count() const;

 private:
  std::unique_ptr<WorkTableWriter> w_;
  int f_ = 0;
};

// --- the journal books ---

// Books 050100 and 050200 of the working month (both hold the same lines).
void LE5DIARIO();

// --- the driver ---

// The sales and purchase writers run after the journal, in this order: LE5VENTA, LE5VENTAS,
// LE5COMPRA, LE5COMPRAS, LE5COMPRAND. Their modules install them here; an empty slot is
// skipped. Unknown names are ignored.
void setEbookWriter(const std::string& name, std::function<void()> fn);

// The menu action "PLE 5": asks the regime (WW) and writes the books of the working month.
// Month 00 returns before the question; month 13 returns after it without writing.
void LIBROE520();

}  // namespace talmero
