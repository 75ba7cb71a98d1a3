/*
 * Converts calendar dates between the typed dd/mm/yyyy forms, ISO text for the database, DBF's
 * yyyymmdd and a count of days from 1970-01-01. Date::parse and typedDateRefusal share
 * writtenDate, which reads day, month and year without checking the calendar. That lets parse
 * reject a day that does not exist, while the refusal tells such a day apart from badly formed
 * text. fromIso and fromDbf first read digits at fixed positions, fall back to sscanf, and answer
 * the empty date (year 0) for anything they cannot read.
 */
#include "platform/dates.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace talmero {

// Only two-digit years come here: 69 gives 2069, 70 gives 1970.
int expandYear(int yy) { return yy >= 70 ? 1900 + yy : 2000 + yy; }

int Date::daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

bool Date::isValid() const {
  return y_ >= 1 && y_ <= 9999 && m_ >= 1 && m_ <= 12 && d_ >= 1 && d_ <= daysInMonth(y_, m_);
}

Date Date::today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

namespace {
// The day, month and year a text writes as dd/mm/yyyy, dd/mm/yy or ddmmyyyy, whether or not
// that day exists; nullopt when the text has none of these forms.
std::optional<Date> writtenDate(const std::string& t) {
  // Eight bare digits read as ddmmyyyy: "05032026" gives 5 March 2026.
  if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos)
    return Date(std::stoi(t.substr(4)), std::stoi(t.substr(2, 2)), std::stoi(t.substr(0, 2)));
  int d = 0, m = 0, y = 0, n = 0;
  char buf[2];
  // %n does not count as a field, so any character after the year fills buf and makes the count 4:
  // "1/2/2026x" is refused.
  if (std::sscanf(t.c_str(), "%d/%d/%d%n%1s", &d, &m, &y, &n, buf) != 3) return std::nullopt;
  size_t slash = t.rfind('/');
  // Counting the digits after the last slash: "31/12/99" has two and becomes 1999, while
  // "31/12/1999" is kept as written.
  size_t yearDigits = t.size() - slash - 1;
  if (yearDigits <= 2) y = expandYear(y);
  return Date(y, m, d);
}
}  // namespace

std::optional<Date> Date::parse(std::string_view text) {
  std::string t = trim(text);
  // A text of only slashes and blanks, such as an empty input mask "  /  /    ", is the empty date
  // rather than an error.
  if (t.find_first_not_of("/ ") == std::string::npos) return Date();  // blank, or an empty mask
  const std::optional<Date> r = writtenDate(t);
  if (!r || !r->isValid()) return std::nullopt;
  return r;
}

std::string typedDateRefusal(std::string_view typed) {
  const std::string t = trim(typed);
  const std::optional<Date> w = writtenDate(t);
  // Written with a month of the calendar and a day up to 31, yet that month is shorter.
  if (w && w->year() >= 1 && w->year() <= 9999 && w->month() >= 1 && w->month() <= 12 && w->day() <= 31 &&
      w->day() > Date::daysInMonth(w->year(), w->month()))
    return "La fecha " + t + " no existe: ese mes tiene " +
           std::to_string(Date::daysInMonth(w->year(), w->month())) + " días.";
  return "La fecha " + t + " no es válida: escríbala como dd/mm/aaaa.";
}

namespace {
// The value of the n digits at s, or -1 when one of them is not a digit.
int digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}
}  // namespace

Date Date::fromIso(std::string_view text) {
  // The common "yyyy-mm-dd" without the scan.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    // Any non-digit makes digits() answer -1, sending the text to the sscanf path, which also
    // takes unpadded forms such as "2026-3-5".
    const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    if (y >= 0 && m >= 0 && d >= 0) {
      Date r(y, m, d);
      return r.isValid() ? r : Date();
    }
  }
  int y = 0, m = 0, d = 0;
  // Only the first ten characters are scanned, so a time part after the date is ignored.
  std::string t(text.substr(0, 10));
  if (std::sscanf(t.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return Date();
  Date r(y, m, d);
  return r.isValid() ? r : Date();
}

Date Date::fromDbf(std::string_view text) {
  std::string t = trim(text);
  if (t.size() != 8) return Date();
  if (const int y = digits(t, 0, 4), m = digits(t, 4, 2), d = digits(t, 6, 2);
      y >= 0 && m >= 0 && d >= 0) {
    Date r(y, m, d);
    return r.isValid() ? r : Date();
  }
  int y = 0, m = 0, d = 0;
  if (std::sscanf(t.c_str(), "%4d%2d%2d", &y, &m, &d) != 3) return Date();
  Date r(y, m, d);
  return r.isValid() ? r : Date();
}

std::string Date::toStringRaw() const {
  if (isEmpty()) return "";
  // Within these ranges each field fits its fixed width, so the text is built without snprintf.
  if (d_ >= 0 && d_ <= 99 && m_ >= 0 && m_ <= 99 && y_ >= 0 && y_ <= 9999) {
    const char b[10] = {char('0' + d_ / 10),         char('0' + d_ % 10),       '/',
                        char('0' + m_ / 10),         char('0' + m_ % 10),       '/',
                        char('0' + y_ / 1000),       char('0' + y_ / 100 % 10), char('0' + y_ / 10 % 10),
                        char('0' + y_ % 10)};
    return std::string(b, sizeof b);
  }
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%04d", d_, m_, y_);
  return b;
}

std::string Date::toString() const { return isBlank() ? "" : toStringRaw(); }

std::string Date::toIso() const {
  // The empty date goes to the database as 1970-01-01.
  Date x = isEmpty() ? sqlEmpty() : *this;
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", x.y_, x.m_, x.d_);
  return b;
}

std::string Date::toDbf() const {
  if (isEmpty()) return "        ";
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y_, m_, d_);
  return b;
}

long Date::serial() const {
  // Days from civil (proleptic Gregorian), epoch 1970-01-01.
  int y = y_ - (m_ <= 2);
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m_ + (m_ > 2 ? -3 : 9)) + 2) / 5 + d_ - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

Date Date::fromSerial(long z) {
  // Inverse of serial(): z=0 gives back 1970-01-01.
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = static_cast<long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date(static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d));
}

}  // namespace talmero
