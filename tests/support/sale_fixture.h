#pragma once
// One sale of 1,000.00 + IGV 180.00 (invoice F001-1 to customer 20100070970) posted in March
// of the working year, on the shipped template's accounts.
#include <string>
#include <vector>

#include "posting/posting.h"
#include "session/company.h"
#include "session/session.h"

namespace talmero::test {

inline IvArgs saleLine(const std::string& cuenta, int64_t debe, int64_t haber, const std::string& cta = "") {
  IvArgs a;
  a.vou = 1;
  a.t = "01";
  a.tc = Rate::parseOr0("3.75");
  a.cuenta = cuenta;
  a.debe = Money::fromCents(debe);
  a.haber = Money::fromCents(haber);
  a.moneda = "S";
  a.cta = cta;
  a.ecar = "1";
  a.numero = "F001-1";
  a.doc = "01";
  a.rut = "20100070970";
  a.glosa = "VENTA DE MERCADERIA";
  return a;
}

// A line of a diary voucher (origin 06) that names no document.
inline IvArgs diaryLine(int vou, const std::string& cuenta, int64_t debe, int64_t haber, const std::string& glosa) {
  IvArgs a = saleLine(cuenta, debe, haber);
  a.vou = vou;
  a.t = "06";
  a.numero = "0";
  a.doc = "00";
  a.rut = "";
  a.glosa = glosa;
  return a;
}

// Posts receivable / sales tax / local sales (70121) in month 03 of NOMCIA4; answers whether every
// line was stored.
inline bool postSale(const std::string& receivable, const std::string& salesTax) {
  S().W_MMES = "03";
  S().W_MES = 3;
  NMES("03");
  S().VKT_MTV = lineKeySeed("03");
  S().WMTV = " ";
  S().WCFECHA = Date(std::stoi(S().NOMCIA4), 3, 15);
  bool ok = true;
  for (const IvArgs& a : {saleLine(receivable, 118000, 0, "S"), saleLine(salesTax, 0, 18000), saleLine("70121", 0, 100000)})
    ok = IV(a) && ok;
  return ok;
}

}  // namespace talmero::test
