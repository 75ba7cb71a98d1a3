#include "session/session.h"

namespace talmero {

namespace {
std::unique_ptr<Session> g_session;
}

Session& S() {
  if (!g_session) g_session = std::make_unique<Session>();
  return *g_session;
}

void resetSession() { g_session = std::make_unique<Session>(); }

std::string monthName(const std::string& code) {
  static const char* kNames[] = {"APERTURA ", "ENERO    ", "FEBRERO  ", "MARZO    ", "ABRIL    ",
                                 "MAYO     ", "JUNIO    ", "JULIO    ", "AGOSTO   ", "SETIEMBRE",
                                 "OCTUBRE  ", "NOVIEMBRE", "DICIEMBRE", "DICIEMBRE"};
  if (code.size() != 2 || code[0] < '0' || code[0] > '9' || code[1] < '0' || code[1] > '9') return "";
  int n = (code[0] - '0') * 10 + (code[1] - '0');
  return n <= 13 ? kNames[n] : "";
}

void NMES(const std::string& code) {
  std::string n = monthName(code);
  if (!n.empty()) S().MES = n;
}

}  // namespace talmero
