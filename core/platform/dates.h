#pragma once
// Calendar dates. Shown and typed as dd/mm/yyyy (two-digit years read 1970 to 2069);
// stored as ISO "yyyy-mm-dd". The empty date is stored as 1970-01-01 and shown empty.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace talmero {

class Date {
 public:
  constexpr Date() = default;  // the empty date
  constexpr Date(int y, int m, int d) : y_(y), m_(m), d_(d) {}
  static Date today();
  // The stored form of the empty date.
  static constexpr Date sqlEmpty() { return Date(1970, 1, 1); }

  // "dd/mm/yyyy", "dd/mm/yy" or "ddmmyyyy"; blank text gives the empty date; nullopt when
  // invalid.
  static std::optional<Date> parse(std::string_view text);
  // "yyyy-mm-dd" (also accepts "yyyy-mm-dd hh:mm:ss"); empty or bad text gives the empty date.
  static Date fromIso(std::string_view text);
  // "yyyymmdd" as DBF stores it; blank gives the empty date.
  static Date fromDbf(std::string_view text);

  bool isEmpty() const { return y_ == 0; }
  // Empty, or 1970-01-01 (the stored empty date): lists show both as blank.
  bool isBlank() const { return y_ == 0 || (y_ == 1970 && m_ == 1 && d_ == 1); }
  bool isValid() const;
  int year() const { return y_; }
  int month() const { return m_; }
  int day() const { return d_; }

  // "dd/mm/yyyy"; "" for an empty or blank date.
  std::string toString() const;
  // "dd/mm/yyyy" always (blank shows "01/01/1970").
  std::string toStringRaw() const;
  // ISO text for the database; the empty date becomes "1970-01-01".
  std::string toIso() const;
  // "yyyymmdd" for DBF, "        " when empty.
  std::string toDbf() const;

  // Days since 1970-01-01 (for arithmetic).
  long serial() const;
  static Date fromSerial(long days);
  Date addDays(long n) const { return fromSerial(serial() + n); }
  long daysTo(const Date& later) const { return later.serial() - serial(); }
  static int daysInMonth(int y, int m);

  auto operator<=>(const Date&) const = default;

 private:
  int y_ = 0, m_ = 0, d_ = 0;
};

// Why a date field refuses a text that Date::parse does not read: a day written as
// dd/mm/aaaa that the calendar lacks ("31/02/2026") does not exist; any other text names the
// format.
std::string typedDateRefusal(std::string_view typed);

// Two-digit year rule: 70..99 -> 19xx, 00..69 -> 20xx.
int expandYear(int twoDigits);

}  // namespace talmero
