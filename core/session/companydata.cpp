#include "session/companydata.h"

#include "session/row_change.h"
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

bool ACTEMP(const CompanyData& shown, const CompanyData& d) {
  Session& s = S();
  s.NOMCIA4 = d.year;
  auto columns = [](const CompanyData& c) -> RowValues {
    return {{"var1", c.name},          {"var5", c.year},          {"var30", c.line1},        {"var31", c.line2},
            {"var32", c.line3},        {"var33", c.line4},        {"monedad", c.currencyName},
            {"monedas", c.currencySign}, {"codtrib", c.taxIdName}, {"codimp", c.taxName}};
  };
  // A failure is reported; the session keeps the values.
  if (s.OCON)
    updateChangedColumns("vkt_var", columns(shown), columns(d), "var0", std::string("VAR"),
                         "la fila de parámetros de la empresa");
  if (s.EMPNUEVA) return false;
  s.WTIT = mainTitle();
  return true;
}

}  // namespace talmero
