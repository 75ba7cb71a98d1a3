#include "session/companydata.h"

#include "session/sql.h"
#include "session/session.h"
#include "session/workmonth.h"

namespace talmero {

CompanyData companyDataFromSession() {
  const Session& s = S();
  return {s.NOMCIA, s.NOMCIA4, s.NOMCIA30, s.NOMCIA31, s.NOMCIA32,
          s.NOMCIA33, s.CMONEDAD, s.CMONEDAS, s.CCODTRIB, s.CCODIMP};
}

void companyDataToSession(const CompanyData& d) {
  Session& s = S();
  s.NOMCIA = d.name;
  s.NOMCIA4 = d.year;
  s.NOMCIA30 = d.line1;
  s.NOMCIA31 = d.line2;
  s.NOMCIA32 = d.line3;
  s.NOMCIA33 = d.line4;
  s.CMONEDAD = d.currencyName;
  s.CMONEDAS = d.currencySign;
  s.CCODTRIB = d.taxIdName;
  s.CCODIMP = d.taxName;
}

bool ACTEMP(const CompanyData& d) {
  Session& s = S();
  s.NOMCIA4 = d.year;
  static const char* kUpdate =
      "UPDATE vkt_var SET var1 = ?, var5 = ?, var30 = ?, var31 = ?, var32 = ?, var33 = ?, "
      "monedad = ?, monedas = ?, codtrib = ?, codimp = ?";
  const SqlParams params = {d.name, s.NOMCIA4, d.line1, d.line2, d.line3,
                            d.line4, d.currencyName, d.currencySign, d.taxIdName, d.taxName};
  if (s.OCON) CSQL(kUpdate, params);  // a failure is reported; the session keeps the values
  if (s.EMPNUEVA) return false;
  s.WTIT = mainTitle();
  return true;
}

}  // namespace talmero
