#pragma once
// The working month of the session: its code, name, lock flag, line-key seed and the
// main window's title that shows it.
#include <string>

namespace talmero {

// " AppKR520  " + 48 blanks + the working month's name.
std::string mainTitle();
// Two-digit code of a month number 0..13 ("00" .. "13").
std::string monthCode(int month);
// Lock flag of a month (0..13) from the flags read at company opening ("N" when unknown).
std::string monthFlag(int month);

// Makes `month` (0..13) the working month: W_MMES, W_MES, MES, FLAGMES, the line-key seed
// VKT_MTV and WTIT, in that order. Answers false (and changes nothing) outside 0..13.
bool changeWorkMonth(int month);

}  // namespace talmero
