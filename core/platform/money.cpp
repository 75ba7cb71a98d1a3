/*
 * Implements the fixed-point arithmetic and text conversions for Money (cents) and Rate (units of
 * 1e-7). One parser scales decimal text into an int64, one printer turns a scaled int64 back into
 * text, and divRoundHalfAway does every rounding division. The typed* functions screen what a
 * person types against a picture before handing it to the same parser, and the *Refusal functions
 * pick the message for a rejection. Parsing reports overflow as nullopt; arithmetic reports it as
 * MoneyOverflow.
 */
#include "platform/money.h"

#include "platform/text.h"

namespace talmero {

const char* const kMoneyOverflow =
    "El importe excede el mayor valor que el programa puede guardar; la operación no se realizó.";
const char* const kAmountTooLarge =
    "El importe no puede tener más de 9 cifras enteras (máximo 999,999,999.99).";
const char* const kAmountUnreadable =
    "Escriba el importe con punto decimal; la coma solo separa los miles, de tres en tres (1,234.56).";
const char* const kAmountTooManyDecimals = "El importe no puede tener más de 2 decimales (1,234.56).";

MoneyOverflow::MoneyOverflow() : std::overflow_error(kMoneyOverflow) {}

namespace detail {
void throwMoneyOverflow() { throw MoneyOverflow(); }
}  // namespace detail

void requireAmountPicture(Money m) {
  if (!fitsAmountPicture(m)) throw std::runtime_error(kAmountTooLarge);
}

// Rounds by adding the divisor to twice the magnitude before dividing by twice the divisor: 5/2
// gives (10+2)/4 = 3, -5/2 gives -3, 4/3 gives (8+3)/6 = 1. A negative divisor is first moved into
// the numerator, so the sign test sees a single sign.
int64_t divRoundHalfAway(__int128 num, __int128 den) {
  if (den < 0) { num = -num; den = -den; }
  bool neg = num < 0;
  // |num| of two int64 factors stays below 2^126, so the doubling below cannot overflow.
  __int128 a = neg ? -num : num;
  __int128 q = (a * 2 + den) / (den * 2);  // floor(a/den + 1/2): half rounds up in magnitude
  if (q > static_cast<__int128>(INT64_MAX)) detail::throwMoneyOverflow();
  return static_cast<int64_t>(neg ? -q : q);
}

namespace {

// A comma only separates thousands: between groups of three digits before the point.
bool commasGroupThousands(std::string_view number) {
  const std::string_view whole = number.substr(0, number.find('.'));
  if (number.find(',', whole.size()) != std::string_view::npos) return false;  // after the point
  if (whole.find(',') == std::string_view::npos) return true;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t lead = whole.find(',');
  // The first comma must follow one to three digits, and each later group is a comma plus three
  // digits, so the length past it is a multiple of four. "1,234,567" has lead 1 and 8 more
  // characters and passes; "10,5" has 2 more and fails; "1234,567" fails on lead 4.
  if (lead == 0 || lead > 3 || (whole.size() - lead) % 4 != 0) return false;
  for (size_t i = 0; i < whole.size(); ++i) {
    const bool commaPlace = i >= lead && (i - lead) % 4 == 0;
    if (commaPlace ? whole[i] != ',' : !isDigit(whole[i])) return false;
  }
  return true;
}

// Parses a decimal text into an integer scaled by 10^scale, rounding half away from zero.
std::optional<int64_t> parseScaled(std::string_view text, int scale) {
  std::string t = trim(text);
  if (t.empty()) return 0;
  bool neg = false;
  size_t i = 0;
  if (t[i] == '-' || t[i] == '+') { neg = t[i] == '-'; ++i; }
  if (!commasGroupThousands(std::string_view(t).substr(i))) return std::nullopt;
  __int128 whole = 0;
  __int128 frac = 0;
  int fracDigits = 0;
  bool anyDigit = false, seenPoint = false;
  int nextDigit = -1;  // first digit beyond the scale, for rounding
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == ',' && !seenPoint) continue;
    if (c == '.' && !seenPoint) { seenPoint = true; continue; }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    int d = c - '0';
    if (!seenPoint) {
      whole = whole * 10 + d;
      // Capping the whole part at 2^100 keeps whole * 10^scale inside __int128, since 10^7 is
      // below 2^24; the int64 check further down refuses such values anyway.
      if (whole > (__int128)1 << 100) return std::nullopt;
    } else if (fracDigits < scale) {
      frac = frac * 10 + d;
      ++fracDigits;
    } else if (nextDigit < 0) {
      nextDigit = d;
    }
  }
  if (!anyDigit) return std::nullopt;
  while (fracDigits < scale) { frac *= 10; ++fracDigits; }
  __int128 p = 1;
  for (int k = 0; k < scale; ++k) p *= 10;
  __int128 v = whole * p + frac;
  // At scale 2, "-25.125" gives v = 2512 with next digit 5, so 2513, returned as -2513 cents.
  if (nextDigit >= 5) v += 1;  // half away from zero (applied to the magnitude)
  if (v > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(neg ? -v : v);
}

std::string scaledToString(int64_t v, int scale, bool group) {
  bool neg = v < 0;
  // Forming the magnitude as -(v+1)+1 in unsigned keeps INT64_MIN from overflowing on negation.
  uint64_t a = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  uint64_t p = 1;
  for (int k = 0; k < scale; ++k) p *= 10;
  std::string whole = std::to_string(a / p);
  if (group) {
    std::string g;
    int n = 0;
    for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
      if (n > 0 && n % 3 == 0) g.insert(g.begin(), ',');
      g.insert(g.begin(), *it);
      ++n;
    }
    whole = g;
  }
  std::string out = neg ? "-" + whole : whole;
  if (scale > 0) {
    std::string frac = std::to_string(a % p);
    // The fraction is zero-padded on the left to the scale: 5 cents prints "0.05", -50 cents
    // "-0.50".
    out += "." + std::string(scale - frac.size(), '0') + frac;
  }
  return out;
}

}  // namespace

std::optional<Money> Money::parse(std::string_view text) {
  auto v = parseScaled(text, 2);
  if (!v) return std::nullopt;
  return fromCents(*v);
}

Money Money::parseOr0(std::string_view text) { return parse(text).value_or(Money()); }

std::optional<Money> typedMoney(std::string_view text) {
  const std::string t = trim(text);
  const size_t point = t.find('.');
  // Every character after the point is counted, so "1.500" is refused although its extra digit is
  // zero.
  if (point != std::string::npos && t.size() - point - 1 > 2) return std::nullopt;
  return Money::parse(t);
}

const char* typedMoneyRefusal(std::string_view text) {
  const std::string t = trim(text);
  if (const std::optional<Money> m = typedMoney(t)) return fitsAmountPicture(*m) ? nullptr : kAmountTooLarge;
  // No value: a number too long to be held, more decimals than two, or no number at all.
  std::string_view n(t);
  // The sign is dropped before classifying. Digits with well-placed commas and at most one point
  // count as a number: "1.005" is blamed on its decimals, and a twenty-digit whole part on its
  // size.
  if (!n.empty() && (n[0] == '-' || n[0] == '+')) n.remove_prefix(1);
  const size_t point = n.find('.');
  const std::string_view whole = n.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : n.substr(point + 1);
  const bool number = commasGroupThousands(n) && whole.find_first_not_of("0123456789,") == std::string_view::npos &&
                      fraction.find_first_not_of("0123456789") == std::string_view::npos &&
                      (!whole.empty() || !fraction.empty());
  if (!number) return kAmountUnreadable;
  return fraction.size() > 2 ? kAmountTooManyDecimals : kAmountTooLarge;
}

std::string Money::toString() const { return scaledToString(cents_, 2, false); }

std::string Money::format(bool blankWhenZero) const {
  if (blankWhenZero && cents_ == 0) return "";
  return scaledToString(cents_, 2, true);
}

std::string Money::formatWidth(int width, bool blankWhenZero) const {
  std::string s = format(blankWhenZero);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::optional<Rate> Rate::parse(std::string_view text) {
  auto v = parseScaled(text, 7);
  if (!v) return std::nullopt;
  return fromUnits(*v);
}

Rate Rate::parseOr0(std::string_view text) { return parse(text).value_or(Rate()); }

std::optional<Rate> typedRate(std::string_view text, int intDigits, int decimals) {
  const std::string t = trim(text);
  // Blank reads as zero. After that only digits and one point pass, so a sign or a comma is
  // refused here even though Rate::parse would accept it.
  if (t.empty()) return Rate();
  const size_t point = t.find('.');
  const std::string whole = t.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : t.substr(point + 1);
  auto digits = [](const std::string& d) { return d.find_first_not_of("0123456789") == std::string::npos; };
  if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty())) return std::nullopt;
  if (static_cast<int>(whole.size()) > intDigits || static_cast<int>(fraction.size()) > decimals)
    return std::nullopt;
  return Rate::parse(t);
}

std::string typedRateRefusal(int intDigits, int decimals) {
  std::string picture(static_cast<size_t>(intDigits), '9');
  if (decimals > 0) picture += "." + std::string(static_cast<size_t>(decimals), '9');
  return "Escriba el número con punto decimal y sin comas, con no más de " + std::to_string(intDigits) +
         " cifras enteras y " + std::to_string(decimals) + " decimales (" + picture + ").";
}

Rate Rate::rounded(int decimals) const {
  int64_t p = 1;
  // p is 10^(7 - decimals): rounding 3.456789 (34567890 units) to 4 decimals divides by 1000 to
  // 34568 and multiplies back to 34568000.
  for (int k = decimals; k < 7; ++k) p *= 10;
  return fromUnits(divRoundHalfAway(v_, p) * p);
}

std::string Rate::toString(int decimals) const {
  int64_t p = 1;
  for (int k = decimals; k < 7; ++k) p *= 10;
  // 34567890 units at 2 decimals divide by 100000 to 346, printed with scale 2 as "3.46".
  return scaledToString(divRoundHalfAway(v_, p), decimals, false);
}

Money mulRate(Money amount, Rate rate) {
  // The product is formed in 128 bits before the division by 1e7: 10000 cents times 3.4567
  // (34567000 units) is 345670000000, giving 34567 cents.
  return Money::fromCents(divRoundHalfAway((__int128)amount.cents() * rate.units(), Rate::kScale));
}

Money divRate(Money amount, Rate rate) {
  if (rate.isZero()) return Money();
  return Money::fromCents(divRoundHalfAway((__int128)amount.cents() * Rate::kScale, rate.units()));
}

}  // namespace talmero
