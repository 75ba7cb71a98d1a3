/*
 * Reads display pictures into a Picture description. From that description it renders fixed-point
 * values and spreadsheet number formats, which only read its fields.
 */
#include "platform/picture.h"

#include <cstdlib>

#include "platform/money.h"

namespace talmero {

Picture parsePicture(std::string_view picture) {
  Picture p;
  std::string_view s = picture;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // A leading "@" function runs to the first space, and any Z in it turns on blank zeros. "@Z
  // 999,999,999.99" gives width 14, grouping and 2 decimals.
  if (s.size() >= 2 && s[0] == '@') {
    size_t end = s.find(' ');
    std::string_view fn = s.substr(1, end == std::string_view::npos ? s.size() - 1 : end - 1);
    for (char c : fn)
      if (c == 'Z' || c == 'z') p.blankZero = true;
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
  }
  p.width = static_cast<int>(s.size());
  // A slash makes the picture a date, and it returns before digits are counted, so numeric stays
  // false.
  if (s.find('/') != std::string_view::npos) {
    p.date = true;
    return p;
  }
  size_t dot = s.find('.');
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '9' || c == '#') {
      p.numeric = true;
      if (dot != std::string_view::npos && i > dot) ++p.decimals;
    } else if (c == ',') {
      p.grouping = true;
    }
  }
  return p;
}

std::string formatFixed(int64_t value, int scale, const Picture& pic) {
  // Round to the picture's decimals, half away from zero.
  int dec = pic.decimals;
  __int128 v = value;
  if (scale > dec) {
    __int128 den = 1;
    for (int i = dec; i < scale; ++i) den *= 10;
    v = divRoundHalfAway(v, den);
  } else {
    for (int i = scale; i < dec; ++i) v *= 10;
  }
  // Zero is tested after rounding, so 0.004 under "@Z 99.99" blanks, and a negative that rounds to
  // zero prints with no sign.
  if (v == 0 && pic.blankZero) return "";
  bool neg = v < 0;
  if (neg) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v > 0);
  while (static_cast<int>(digits.size()) <= dec) digits.insert(digits.begin(), '0');
  std::string whole = digits.substr(0, digits.size() - dec);
  std::string frac = digits.substr(digits.size() - dec);
  if (pic.grouping) {
    std::string g;
    int n = 0;
    for (auto it = whole.rbegin(); it != whole.rend(); ++it, ++n) {
      if (n > 0 && n % 3 == 0) g.insert(g.begin(), ',');
      g.insert(g.begin(), *it);
    }
    whole = g;
  }
  std::string out = neg ? "-" + whole : whole;
  if (dec > 0) out += "." + frac;
  return out;
}

std::string spreadsheetFormat(const Picture& pic) {
  if (pic.date) return "dd/mm/yyyy";
  if (!pic.numeric) return "";
  std::string f = pic.grouping ? "#,##0" : "0";
  if (pic.decimals > 0) f += "." + std::string(pic.decimals, '0');
  // The third, empty section is the zero format.
  if (pic.blankZero) f = f + ";-" + f + ";";  // zero shows empty
  return f;
}

}  // namespace talmero
