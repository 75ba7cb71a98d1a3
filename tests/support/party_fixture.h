#pragma once
// A company opened in the session with a few parties (one of them named by a voucher line of
// another month), a small chart of accounts and two origins; the template's class labels
// PROVEEDORES, CLIENTES, HONORARIOS, OTROS, CLASE 5 .. CLASE 9.
#include <string>

#include "company_fixture.h"
#include "platform/db.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace talmero::test {

class PartyCompanyTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    auto db = makeCompany("ACME.MDB");
    db->execute("DELETE FROM vkt_pc");
    struct P { const char *rut, *rs, *tipo, *pnj, *ciudad, *fax, *bcocta; };
    const P parties[] = {{"20100070970", "NORTE SA", "1", "6", "30", "PE", "191-123"},
                         {"20512345678", "ANDES SRL", "2", "6", " 0", "", ""},
                         {"10203040", "ÑANDÚ EIRL", "2", "1", "", "", ""},
                         {"X1", "ZETA", "B", " ", "", "", ""}};
    for (const P& p : parties)
      db->execute("INSERT INTO vkt_pc (rut, codigo, rs, tipo, pnj, ciudad, fax, bcocta, aten, nom1, ape1) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'SR. PEREZ', 'JUAN', 'PEREZ')",
                  {p.rut, p.rut, p.rs, p.tipo, p.pnj, p.ciudad, p.fax, p.bcocta});
    db->execute("INSERT INTO vkt_vou (mtv, mesv, vou, t, cuenta, rut) VALUES ('DEMO 11200001', '11', 1, '05', "
                "'4212101', '20512345678')");
    db->execute("DELETE FROM vkt_plan");
    struct A { const char *cuenta, *nombre, *bd, *cta; };
    const A accounts[] = {{"40", "TRIBUTOS", "1", ""},           {"40111", "IGV COMPRAS", "3", ""},
                          {"40112", "IGV VENTAS", "3", ""},      {"4017", "RENTA", "2", ""},
                          {"40172", "RENTA CUARTA", "3", ""},    {"4212101", "FACTURAS POR PAGAR", "3", "S"},
                          {"1041101", "BANCO CREDITO", "3", "B"}, {"776", "DIFERENCIA GANANCIA", "3", ""},
                          {"676", "DIFERENCIA PERDIDA", "3", ""}, {"891", "UTILIDAD", "3", ""}};
    for (const A& a : accounts)
      db->execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)", {a.cuenta, a.nombre, a.bd, a.cta});
    db->execute("DELETE FROM vkt_to");
    db->execute("INSERT INTO vkt_to (tov, origen) VALUES ('99', 'AUTOMATICO'), ('02', 'COMPRAS'), ('01', 'VENTAS')");
    db.reset();
    ASSERT_TRUE(openCompany({"ACME", "C:\\KR520\\", "ACME.MDB"}, false));
    prompts.clear();
  }
  void TearDown() override {
    closeAllTables();
    closeCompanyDatabase();
    CompanyFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  // One column of a stored party ("<none>" when the party is not stored).
  std::string stored(const std::string& rut, const std::string& col) {
    auto r = db().query("SELECT " + col + " AS v FROM vkt_pc WHERE rut = ?", {rut});
    return r->eof() ? "<none>" : r->str("v");
  }
  int64_t storedParties() { return db().query("SELECT COUNT(*) AS n FROM vkt_pc")->integer("n"); }
};

}  // namespace talmero::test
