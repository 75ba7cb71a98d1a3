#pragma once
// A company opened in the session (working month 05) with a small chart of accounts, one
// origin, one document type and one daily rate, for the master-table screens.
#include <string>

#include "company_fixture.h"
#include "platform/db.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace talmero::test {

class MastersTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    auto db = makeCompany("ACME.MDB");
    db->execute("DELETE FROM vkt_plan");
    // 10: movement in March; 12: movement in the opening month only; 6011101: an unknown type.
    db->execute(
        "INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, cta, debe03, haber00, bctacte, bancoef, bancomo, cru, "
        "bg, bg2, cuenta2, bmoneda) VALUES "
        "('10', 'CAJA Y BANCOS', '1', 'A', '', 150000, 0, '', '', '', '', '', '', '', ''),"
        "('1041101', 'BANCO CUENTA CORRIENTE', '3', 'A', 'B', 0, 0, '0011-22', '02', 'S', 'X', 'A101', 'B101', "
        "'C2', 'US'),"
        "('12', 'CLIENTES', '1', 'A', '', 0, 5000, '', '', '', '', '', '', '', ''),"
        "('60', 'COMPRAS', '1', 'N', '', 0, 0, '', '', '', '', '', '', '', ''),"
        "('6011101', 'MERCADERIAS', '3', 'X', 'Q', 0, 0, '', '', '', '', '', '', '', '')");
    db->execute("DELETE FROM vkt_to");
    db->execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('05', 'DIARIO', 7)");
    db->execute("DELETE FROM vkt_td");
    db->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
    db->execute("DELETE FROM vkt_tc");
    db->execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES ('2015-05-10', 31000000, 31500000)");
    db.reset();
    S().W_MES = 5;
    S().W_MMES = "05";
    NMES("05");
    ASSERT_TRUE(openCompany({"ACME", "C:\\KR520\\", "ACME.MDB"}, false));
    prompts.clear();
  }
  void TearDown() override {
    closeAllTables();
    closeCompanyDatabase();
    CompanyFolderTest::TearDown();
  }

  Database& db() { return *S().OCON; }
  // One column of one row as text ("<none>" when the row is missing).
  std::string col(const std::string& table, const std::string& key, const std::string& value,
                  const std::string& column) {
    auto r = db().query("SELECT " + column + " AS v FROM " + table + " WHERE " + key + " = ?", {value});
    return r->eof() ? "<none>" : r->str("v");
  }
  int64_t rows(const std::string& table) {
    return db().query("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
};

}  // namespace talmero::test
