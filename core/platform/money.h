#pragma once
// Exact amounts and exchange rates.
//   Money: integer cents.  Rate: fixed point with 7 decimals.
// Conversions round half away from zero to the cent; dividing by a rate of 0 gives 0.
// Every operation whose result leaves the int64 range throws MoneyOverflow, never wraps.
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talmero {

// What the person reads when an amount or a sum leaves the range the program can hold.
extern const char* const kMoneyOverflow;

class MoneyOverflow : public std::overflow_error {
 public:
  MoneyOverflow();
};

namespace detail {
[[noreturn]] void throwMoneyOverflow();
constexpr int64_t checkedAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throwMoneyOverflow();
  return r;
}
constexpr int64_t checkedSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throwMoneyOverflow();
  return r;
}
constexpr int64_t checkedMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throwMoneyOverflow();
  return r;
}
}  // namespace detail

class Money {
 public:
  constexpr Money() = default;
  static constexpr Money fromCents(int64_t cents) { Money m; m.cents_ = cents; return m; }
  // Whole units (soles or dollars).
  static constexpr Money fromUnits(int64_t units) { return fromCents(detail::checkedMul(units, 100)); }
  // Decimal text such as "1234.5", "-25.125", "1,234.56"; more than two decimals round
  // half away from zero. A comma only separates thousands, between groups of three digits
  // before the point ("10,5" is no amount). Surrounding blanks are ignored; an empty text is 0.
  static std::optional<Money> parse(std::string_view text);
  // Like parse, but a bad text gives 0.
  static Money parseOr0(std::string_view text);

  constexpr int64_t cents() const { return cents_; }
  constexpr bool isZero() const { return cents_ == 0; }

  // "1234.56" / "-0.50": two decimals, no grouping.
  std::string toString() const;
  // "1,234.56" with thousands separators; blankWhenZero gives "" for 0 (the "@Z" pictures).
  std::string format(bool blankWhenZero = false) const;
  // Right-aligned in `width` characters with grouping (display pictures such as
  // "999,999,999.99"); blankWhenZero as above.
  std::string formatWidth(int width, bool blankWhenZero = false) const;

  constexpr Money operator-() const { return fromCents(detail::checkedSub(0, cents_)); }
  constexpr Money operator+(Money o) const { return fromCents(detail::checkedAdd(cents_, o.cents_)); }
  constexpr Money operator-(Money o) const { return fromCents(detail::checkedSub(cents_, o.cents_)); }
  constexpr Money& operator+=(Money o) { cents_ = detail::checkedAdd(cents_, o.cents_); return *this; }
  constexpr Money& operator-=(Money o) { cents_ = detail::checkedSub(cents_, o.cents_); return *this; }
  constexpr auto operator<=>(const Money&) const = default;
  constexpr Money abs() const { return cents_ < 0 ? -*this : *this; }

 private:
  int64_t cents_ = 0;
};

class Rate {
 public:
  static constexpr int64_t kScale = 10000000;  // 7 decimals
  constexpr Rate() = default;
  static constexpr Rate fromUnits(int64_t units) { Rate r; r.v_ = units; return r; }  // in 1e-7
  static constexpr Rate fromInt(int64_t whole) { return fromUnits(whole * kScale); }
  // Decimal text "3.4567", "0.18"; more than 7 decimals round half away from zero. Commas
  // as in Money::parse. Typed rates go through typedRate.
  static std::optional<Rate> parse(std::string_view text);
  static Rate parseOr0(std::string_view text);

  constexpr int64_t units() const { return v_; }
  constexpr bool isZero() const { return v_ == 0; }
  // Text with the given number of decimals (rounded half away from zero), e.g. 4 -> "3.4567".
  std::string toString(int decimals = 7) const;
  // Rounded to the given number of decimals, half away from zero.
  Rate rounded(int decimals) const;
  constexpr auto operator<=>(const Rate&) const = default;

 private:
  int64_t v_ = 0;
};

// A rate typed through a picture of `intDigits` integer digits and `decimals` decimals
// ("99.999"): digits and at most one point; no sign, no comma, nothing beyond the picture.
// Blank is 0; nullopt when the text is refused.
std::optional<Rate> typedRate(std::string_view text, int intDigits, int decimals);
// What a rate field says when it refuses a text.
std::string typedRateRefusal(int intDigits, int decimals);

// What an amount field says when its text is no amount ("10,5", "1,0,0").
extern const char* const kAmountUnreadable;
// What an amount field says when the amount has more decimals than its picture ("1.005").
extern const char* const kAmountTooManyDecimals;
// An amount typed through the amount picture: read as Money::parse reads it, but a text with
// more than the picture's two decimals is refused (nullopt) rather than rounded, as a typed
// rate is; "1.500" too, as "3.3800" in a rate field of three decimals.
std::optional<Money> typedMoney(std::string_view text);

// The amount picture "999,999,999.99" of every amount field: nine integer digits.
inline constexpr Money kAmountPictureMax = Money::fromCents(99999999999);
constexpr bool fitsAmountPicture(Money m) { return m <= kAmountPictureMax && m >= -kAmountPictureMax; }
// What an amount field says when the amount has more integer digits than its picture.
extern const char* const kAmountTooLarge;
// Throws std::runtime_error(kAmountTooLarge) when `m` does not fit the amount picture.
void requireAmountPicture(Money m);
// Why an amount field refuses `text` whatever its sign: kAmountUnreadable, kAmountTooManyDecimals
// or kAmountTooLarge (past nine integer digits, however many); nullptr when typedMoney reads it
// within the picture.
const char* typedMoneyRefusal(std::string_view text);

// amount × rate, rounded half away from zero to the cent.
Money mulRate(Money amount, Rate rate);
// amount ÷ rate, rounded half away from zero to the cent; 0 when the rate is 0.
Money divRate(Money amount, Rate rate);
// Rounds num/den half away from zero (den != 0); MoneyOverflow when it leaves int64.
int64_t divRoundHalfAway(__int128 num, __int128 den);

}  // namespace talmero
