/*
 * Derives the working month's code, lock flag and title from the session, and changeWorkMonth
 * applies them together.
 */
#include "session/workmonth.h"

#include <cstdio>

#include "session/session.h"
#include "session/company.h"

namespace talmero {

std::string mainTitle() { return " AppKR520  " + std::string(48, ' ') + S().MES; }

std::string monthCode(int month) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", month);
  return buf;
}

std::string monthFlag(int month) {
  const std::string& flags = S().FLAGXMES;
  if (month < 0 || static_cast<size_t>(month) >= flags.size()) return "N";
  return std::string(1, flags[static_cast<size_t>(month)]);
}

bool changeWorkMonth(int month) {
  if (month < 0 || month > 13) return false;
  Session& s = S();
  s.W_MMES = monthCode(month);
  s.W_MES = month;
  // NMES reads the W_MMES just set; the title is built last so it shows the new MES; VKT_MTV
  // changes only while OCON is set.
  NMES(s.W_MMES);
  s.FLAGMES = monthFlag(month);
  if (s.OCON) s.VKT_MTV = lineKeySeed(s.W_MMES);
  s.WTIT = mainTitle();
  return true;
}

}  // namespace talmero
