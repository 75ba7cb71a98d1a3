#pragma once
// The variables of voucher entry that outlive its window: the settings read when it opens,
// the voucher on screen with its running totals, and the line being entered, which the
// line dialog, the register-detail dialog, the document wizard and petty cash share.
#include <cstdint>
#include <map>
#include <string>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

// The line being entered or changed (its values carry over to the next new line).
struct LineVars {
  std::string W_PLAN, P_TEXTO;         // account and its name
  Money NDEBE, NHABER;
  int CMONEDA = 1;                     // 1 soles ("S"), 2 dollars ("D")
  Rate NTC = Rate::fromInt(1);
  std::string CGLOSA;
  std::string W_DOC, CNUMERO;
  Date CFECHAD = Date::today(), CFECHAV = Date::today();
  std::string W_RUT, R_TEXTO;          // party and its name
  std::string CECAR = "1";
  Money CNETO[9];                      // neto, neto2 .. neto8 at [0] .. [8]
  Money CIGV, CNETO9;
  std::string CTL = " ";               // register kind
  std::string CRTDOC, CRNUMERO;
  Date CRFECHA;
  std::string CRDOC, CRCODDES, CRNUMDES, CRCODTASA, CRINDRET;
  Money CRMONTO, CRIGV;
  std::string W_MPAGO = "   ";
  std::string W_SNUMERO;
  Date W_SFECHA;
  std::string WTBIEN, WCDI, WTRENTA, WTMODA;
  std::string WMESC;                   // settlement month

  std::string moneda() const { return CMONEDA == 2 ? "D" : "S"; }
};

// What a changed line was posted with, so that it can be removed, and how the window showed
// it when the change began (shownLine), so that a change made meanwhile elsewhere is seen.
struct FormerLine {
  std::string mtv, cuenta, rut, doc, numero;
  Money debe, haber;
  Rate tc;
  std::string moneda, mesc, cta;
  std::string shown;
};

struct VoucherVars {
  // --- settings row, read when the window opens ---
  std::string WVAR5;                   // company year
  Rate WPIGV, WPIMP4, WPIMP42;
  std::string WORIGEN1, WORIGEN2, WORIGEN3;
  std::string WCTA11, WCTA12, WCTA13, WCTA14, WCTA16, WCTA17, WCTA18;

  // --- the voucher on screen ---
  Money VDEBS, VHABS, VDEBD, VHABD, VSALS, VSALD;
  int64_t NCOMP = 0, NCOMP2 = 0;
  // By origin, the number this window wrote to the counter and has not finished: a line goes
  // under a proposed number only once it is reserved, and the window keeps proposing it.
  std::map<std::string, int64_t> reserved;
  bool WDATO = true;                   // origin, number and date may be edited
  Rate MTC1 = Rate::fromInt(1), MTC2 = Rate::fromInt(1);  // last TCAMBIO: selling, buying
  std::string W_GLOSA;                 // description of the last line loaded

  // --- the line being entered ---
  LineVars L;
  FormerLine former;
};

// The one set of voucher-entry variables of the run.
VoucherVars& VV();
// Back to the values the window starts from (P_VOU); WCFECHA becomes today.
void resetVoucherVars();

}  // namespace talmero
