#pragma once
// The voucher company (voucher_fixture.h) with a petty cash account and its settings, the
// bank's account with April balances, and the petty cash origin "08".
#include <string>
#include <utility>

#include "processes/pettycash.h"
#include "session/caches.h"
#include "voucher_fixture.h"

namespace talmero::test {

class CashAndBankTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    S().NOMCIA30 = "COMERCIAL ANDINA S.A.C.";
    S().NOMCIA33 = "20512345678";
    S().NOMCIA4 = "2015";
    for (auto [c, n] : {std::pair{"1011101", "CAJA CHICA OFICINA"}, {"6321101", "UTILES DE OFICINA"},
                        {"6311101", "TRANSPORTE Y MOVILIDAD"}, {"63", "GASTOS DE SERVICIOS"}})
      db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES (?, ?, ?)",
                   {std::string(c), std::string(n), std::string(c).size() == 2 ? "1" : "3"});
    db().execute("UPDATE vkt_plan SET nombre = 'BANCO DE CREDITO CTA CTE', debe04 = 1200000, haber04 = 200000"
                 " WHERE cuenta = '1041101'");
    db().execute("UPDATE vkt_plan SET debe04 = 150000 WHERE cuenta = '1011101'");
    db().execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('08', 'CAJA CHICA', 0)");
    db().execute("UPDATE vkt_var SET cta19 = '101', origen4 = '08', codimp = 'IGV', var3 = 'AFP',"
                 " pigv = 1800000, pimp4 = 800000, pimp42 = 0");
    S().VALIVAC = "4011101";
    S().VALIH = "4017201";
    S().FLAGMES = "N";
    LLENAXPLAN();
    ASSERT_TRUE(readPettyCashSettings());
    prompts.clear();
  }
};

}  // namespace talmero::test
