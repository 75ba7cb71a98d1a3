#pragma once
// Text helpers: Windows-1252 conversion, Spanish upper-casing and ordering,
// trimming and padding, and the program's prefix comparison.
#include <string>
#include <string_view>

namespace talmero {

// UTF-8 -> Windows-1252; a character with no Windows-1252 form becomes '?'.
std::string toCp1252(std::string_view utf8);
// Windows-1252 -> UTF-8.
std::string fromCp1252(std::string_view cp1252);

// Upper-case with the Spanish Windows-1252 rules (ñ -> Ñ, á -> Á ...). UTF-8 in and out.
std::string upperEs(std::string_view utf8);
// Same on Windows-1252 bytes.
std::string upperCp1252(std::string_view cp1252);

// Sort key of a Windows-1252 text under Spanish collation: comparing keys
// bytewise orders the texts (ñ after n, accented vowels beside their base).
std::string collateKeyCp1252(std::string_view cp1252);
// Compares two UTF-8 texts under Spanish collation (<0, 0, >0).
int collateEs(std::string_view a, std::string_view b);

std::string trimRight(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trim(std::string_view s);
// Number of characters (code points) of a UTF-8 text.
size_t charCount(std::string_view utf8);
// Pads with blanks or cuts to exactly n characters (code points).
std::string padRight(std::string_view utf8, size_t n);
std::string padLeft(std::string_view utf8, size_t n);
// First n characters (code points); the whole text when shorter.
std::string leftChars(std::string_view utf8, size_t n);
// Characters from position pos (0-based), at most n.
std::string midChars(std::string_view utf8, size_t pos, size_t n = std::string::npos);

// The program's "=" between texts: true when `left` begins with `right`
// (an empty `right` equals anything; a shorter `left` is not equal).
bool equalsPrefix(std::string_view left, std::string_view right);
// Whole-text comparison, only where a comparison is called exact.
inline bool equalsExact(std::string_view a, std::string_view b) { return a == b; }

}  // namespace talmero
