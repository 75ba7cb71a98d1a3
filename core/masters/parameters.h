#pragma once
// The account parameters and the month-end exchange rates of the settings row `vkt_var`
// (the row whose var0 is 'VAR'). Each is read when its dialog opens and written by one UPDATE
// on "Grabar"; the session variables loaded at company opening keep their values until the
// company is opened again.
#include <array>
#include <optional>
#include <string>

#include "platform/money.h"

namespace talmero {

struct AccountParams {
  std::string toa;                       // origin of automatic vouchers
  std::string var21, var22, var23, var28;  // purchase and sales tax, fees tax, result of the year
  std::string cta11, cta12, cta13, cta14, cta16, cta17;  // wizard accounts (soles, dollars)
  std::string origen1, origen2, origen3;                 // wizard origins
  std::string cta19;                     // prefix of petty-cash accounts
  Rate pigv, pimp4, pimp42;              // rates as fractions (0.18 for 18 %)
};

// The account parameters of the settings row; nullopt when the row cannot be read (CSQL has
// shown why).
std::optional<AccountParams> readAccountParams();
// One UPDATE of the settings row with the values of `p` that differ from `read` (what the
// dialog read), so that what another station stored since in the others stays; other columns
// keep theirs. Nothing is written without position 7 of W_DATOS. Answers whether the row was
// written.
bool writeAccountParams(const AccountParams& read, const AccountParams& p);

struct MonthEndRates {
  std::array<Rate, 13> tcc{}, tcv{};  // buying and selling rate of months 00 .. 12
  std::string var81, var82;           // exchange-difference gain and loss accounts
};

// The month-end rates and accounts (each account cut to 10 characters); nullopt when the row
// cannot be read.
std::optional<MonthEndRates> readMonthEndRates();
// One UPDATE of the settings row: those of the 26 rates (rounded to 4 decimals) and of the two
// accounts that differ from `read` (what the dialog read).
bool writeMonthEndRates(const MonthEndRates& read, const MonthEndRates& r);

// A rate fraction shown as a percentage with the picture "99.99" (0.18 -> "18.00").
std::string percentText(Rate fraction);
// A typed percentage as a fraction ("18.00" -> 0.18, "12.34" -> 0.1234); nullopt for a text
// that is not a number from 0 to 99.99 with at most two decimals.
std::optional<Rate> fractionOfPercent(const std::string& typed);
// A month-end rate with the picture "99.999" (3.5125 -> "3.513").
std::string monthRateText(Rate rate);
// A typed month-end rate: a number from 0 to 99.999 with at most three decimals (blank = 0).
std::optional<Rate> typedMonthRate(const std::string& typed);

// The value to save for a field that showed `shown` for the stored `stored` and now holds
// `typed`: the stored value itself while the text is unchanged, else what `parse` reads.
template <class Parse>
Rate keptOrTyped(Rate stored, const std::string& shown, const std::string& typed, Parse parse) {
  if (typed == shown) return stored;
  return parse(typed).value_or(Rate());
}

// Names for the dialogs' labels, from the caches: an account's name ("" for a blank code or
// one not found) and an origin's name.
std::string accountCacheName(const std::string& cuenta);
std::string originCacheName(const std::string& tov);

}  // namespace talmero
