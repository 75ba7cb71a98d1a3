/*
 * Converts text between UTF-8 and Windows-1252, upper-cases and orders Spanish text, and trims,
 * cuts and pads text by code point. The UTF-8 routines go through one Windows-1252 byte per
 * character: nextCodePoint decodes a character, toCp1252Byte maps it to a byte, upperByte and
 * weight work on that byte, and appendUtf8 encodes the result back. kHigh serves both directions
 * for bytes 0x80..0x9F. Character positions are counted in code points, by byteOffset or
 * charCount.
 */
#include "platform/text.h"

#include <array>
#include <cstdint>

namespace talmero {
namespace {

// Code points of Windows-1252 bytes 0x80..0x9F (0 = undefined).
constexpr std::array<uint16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Standard UTF-8 encoding by range; for example, cp 0xE9 takes the two-byte branch:
// 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at s[i]; advances i. Invalid bytes decode as themselves (Latin-1).
uint32_t nextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The sequence length comes from the lead byte's high bits (110, 1110 or 11110); a stray
  // continuation byte or any other lead gives 0.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A lead byte whose sequence would run past the end, such as a lone 0xC3 at the end of the text,
  // comes back as code point 0xC3 and advances one byte.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return c;
  }
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // A byte that is not 10xxxxxx ends the sequence early: only the lead byte is consumed, so the
    // next call starts at the offending byte.
    if ((cc >> 6) != 2) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

int toCp1252Byte(uint32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF keep their value as the byte; only the 0x80..0x9F
  // block needs the table.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t k = 0; k < kHigh.size(); ++k)
    if (kHigh[k] == cp && cp != 0) return static_cast<int>(0x80 + k);
  return -1;
}

unsigned char upperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Skips 0xF7, which has no upper-case pair, while the other letters of 0xE0..0xFE sit 32 below.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0x9A) return 0x8A;  // š
  if (c == 0x9C) return 0x8C;  // œ
  if (c == 0x9E) return 0x8E;  // ž
  if (c == 0xFF) return 0x9F;  // ÿ
  return c;
}

// Primary weight of an upper-cased Windows-1252 byte for Spanish ordering.
uint16_t weight(unsigned char c) {
  // Each base letter gets four weights: letter('N',0)=0x234, letter('N',2)=0x236 and
  // letter('O',0)=0x238, so Ñ falls between N and O and accented vowels sit one above their base.
  auto letter = [](char base, int extra) { return static_cast<uint16_t>(0x200 + (base - 'A') * 4 + extra); };
  switch (c) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: return letter('A', 1);
    case 0xC7: return letter('C', 1);
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: return letter('E', 1);
    case 0xCC: case 0xCD: case 0xCE: case 0xCF: return letter('I', 1);
    case 0xD1: return letter('N', 2);  // Ñ after N
    case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: return letter('O', 1);
    case 0xD9: case 0xDA: case 0xDB: case 0xDC: return letter('U', 1);
    case 0xDD: case 0x9F: return letter('Y', 1);
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return letter(static_cast<char>(c), 0);
  if (c < 0x80) return c;  // blanks, digits and punctuation before letters
  // Other bytes from 0x80 up weigh 0x480 or more, after every letter.
  return static_cast<uint16_t>(0x400 + c);
}

}  // namespace

namespace {
// Length of the run of ASCII bytes at the start of s (the same bytes in both encodings).
size_t asciiRun(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}
}  // namespace

std::string toCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // ASCII runs are copied in bulk because they are identical in both encodings.
    if (const size_t run = asciiRun(utf8.substr(i))) {
      out.append(utf8.data() + i, run);
      i += run;
      continue;
    }
    int b = toCp1252Byte(nextCodePoint(utf8, i));
    // A character outside Windows-1252 yields -1 and becomes '?'.
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string fromCp1252(std::string_view cp) {
  std::string out;
  out.reserve(cp.size() + cp.size() / 4);
  const size_t run = asciiRun(cp);
  out.append(cp.data(), run);
  for (unsigned char c : cp.substr(run)) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0xA0) appendUtf8(out, kHigh[c - 0x80] ? kHigh[c - 0x80] : '?');
    else appendUtf8(out, c);
  }
  return out;
}

std::string upperCp1252(std::string_view cp) {
  std::string out(cp);
  for (auto& ch : out) ch = static_cast<char>(upperByte(static_cast<unsigned char>(ch)));
  return out;
}

std::string upperEs(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = nextCodePoint(utf8, i);
    int b = toCp1252Byte(cp);
    // Characters with no Windows-1252 form are written back unchanged, not turned into '?'.
    if (b >= 0) {
      unsigned char u = upperByte(static_cast<unsigned char>(b));
      if (u < 0x80) out += static_cast<char>(u);
      else if (u < 0xA0) appendUtf8(out, kHigh[u - 0x80]);
      else appendUtf8(out, u);
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

std::string collateKeyCp1252(std::string_view cp) {
  std::string key;
  key.reserve(cp.size() * 2);
  for (unsigned char c : cp) {
    uint16_t w = weight(upperByte(c));
    // Each weight is stored high byte first, so comparing keys byte by byte matches comparing the
    // weights as numbers.
    key += static_cast<char>(w >> 8);
    key += static_cast<char>(w & 0xFF);
  }
  return key;
}

int collateEs(std::string_view a, std::string_view b) {
  return collateKeyCp1252(toCp1252(a)).compare(collateKeyCp1252(toCp1252(b)));
}

std::string trimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(0, e));
}

std::string trimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return std::string(s.substr(b));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

size_t charCount(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
size_t byteOffset(std::string_view utf8, size_t chars) {
  size_t i = 0;
  // A request past the end stops at the text's size, so midChars then returns an empty string.
  while (chars > 0 && i < utf8.size()) {
    nextCodePoint(utf8, i);
    --chars;
  }
  return i;
}
}  // namespace

std::string leftChars(std::string_view utf8, size_t n) {
  return std::string(utf8.substr(0, byteOffset(utf8, n)));
}

std::string midChars(std::string_view utf8, size_t pos, size_t n) {
  size_t b = byteOffset(utf8, pos);
  std::string_view rest = utf8.substr(b);
  return n == std::string::npos ? std::string(rest) : leftChars(rest, n);
}

std::string padRight(std::string_view utf8, size_t n) {
  std::string out = leftChars(utf8, n);
  size_t have = charCount(out);
  if (have < n) out.append(n - have, ' ');
  return out;
}

std::string padLeft(std::string_view utf8, size_t n) {
  std::string cut = leftChars(utf8, n);
  size_t have = charCount(cut);
  // The text is cut to its first n characters before blanks are added on the left.
  return have < n ? std::string(n - have, ' ') + cut : cut;
}

bool equalsPrefix(std::string_view left, std::string_view right) {
  // For example, "ABC" with "AB" is true and "A" with "AB" is false.
  return left.substr(0, right.size()) == right && left.size() >= right.size();
}

}  // namespace talmero
