#pragma once
// The session: every state variable that more than one part of the program reads,
// under the names the program has always used for them.
#include <memory>
#include <string>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

class Database;
class Recordset;

struct Session {
  // --- created at start-up ---
  std::string WVKT;            // first command-line argument ("" when none)
  bool WVKT_SET = false;       // an argument was given
  std::string XXX = " ";       // first argument as text, " " when none
  std::shared_ptr<Database> OCON;  // open company database (OCOMANDO runs on it)
  std::shared_ptr<Recordset> ODBF, ODBF2, ODBF3, ODBF4;
  std::shared_ptr<Database> OCON2;  // import connection, only while importing
  bool W_ACCESS = true, W_ACCESS2 = true;
  std::string W_USER = "DEMO ";
  std::string W_DATOS = std::string(50, 'S');
  int W_MES = 1;
  std::string W_MMES = "01";
  std::string MES = "ENERO    ";
  std::string WTIT = " ";
  std::string FLAGMES = "N";
  std::string VKT_MTV = " ";
  std::string WMTV = " ";
  std::string WWWMTV = " ";
  Date WCFECHA;                // voucher date: the fecha of lines posted by IV
  Money A_DEBE, A_HABER;
  Money M_SALDO;
  Money T_D, T_H, W_TD, W_TH;
  Money T_NETO1, T_NETO2, T_NETO3, T_NETO4, T_NETO5, T_NETO6, T_NETO7, T_NETO8;
  Money T_IVA1, T_IGV, T_TOTAL;
  std::vector<std::string> ARRTO;
  int CTO = 0;
  int MA = 1;
  int WW = 1;                  // electronic books regime: 1 General, else RER
  std::string WNOM = "a";
  std::string RUTA, TMPRUTA;   // work folder (program path)
  std::string RUTATXT;         // export folder (program path)
  std::string W_RUTAACC = "  ";
  bool EMPNUEVA = false;
  Date WFBACKUP = Date::today();
  bool companyOpen = false;    // a company database is open and its settings loaded

  // --- loaded from vkt_var at company opening ---
  std::string NOMCIA, NOMCIA4, NOMCIA30 = " ", NOMCIA31, NOMCIA32, NOMCIA33;
  std::string CMONEDAS, CMONEDAD, CCODTRIB, CCODIMP;
  std::string FLAGXMES;
  std::string VTOA;
  Rate CPIMP4;
  std::string VALIVAC, VALIVAV, VALIH, VALIT;
  std::string VARC[10];  // VARC1..VARC9 at [1]..[9]
  std::string VAUDC, VAPDC, VAUPD, WCTA18;
  const std::string CDIGITO7 = "99.999";
  const std::string CDIGITO13 = "@Z 999,999,999.99";
  const std::string CDIGITO15 = "@Z 9999,999,999.99";

  // Soft seek of list searches (off at start-up).
  bool softSeek = false;
};

// The one session of the running program.
Session& S();
// Starts a fresh session (tests): every variable back to its start-up value.
void resetSession();

// Sets MES to the name of the month code; any other code leaves MES unchanged.
void NMES(const std::string& code);
// The name of a month code ("" for an unknown one).
std::string monthName(const std::string& code);

}  // namespace talmero
