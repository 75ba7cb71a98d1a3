#pragma once
// The company's general data in the settings row vkt_var (name, year, report header
// lines, currency names, short names of the tax identifier and of the tax).
#include <string>

namespace talmero {

struct CompanyData {
  std::string name;          // var1     NOMCIA
  std::string year;          // var5     NOMCIA4
  std::string line1;         // var30    NOMCIA30
  std::string line2;         // var31    NOMCIA31
  std::string line3;         // var32    NOMCIA32
  std::string line4;         // var33    NOMCIA33 (the RUC)
  std::string currencyName;  // monedad  CMONEDAD
  std::string currencySign;  // monedas  CMONEDAS
  std::string taxIdName;     // codtrib  CCODTRIB
  std::string taxName;       // codimp   CCODIMP
};

// Field widths of the company data dialog.
inline constexpr int kYearWidth = 4;
inline constexpr int kLineWidth = 60;
inline constexpr int kShortNameWidth = 6;

// The values of the session.
CompanyData companyDataFromSession();
// Puts the values into the session variables.
void companyDataToSession(const CompanyData& d);

// ACTEMP: NOMCIA4 := the year; one UPDATE of the settings row with those of the ten values
// that differ from what the dialog showed (`shown`), so that what another station stored since
// in the others stays (a failure is reported); outside the set-up of a new company WTIT is made
// again. Answers whether the main window must take WTIT as its title.
bool ACTEMP(const CompanyData& shown, const CompanyData& d);

}  // namespace talmero
