// The work folder and the caches: rebuilding, loaders, orders and the cache lookups.
#include <gtest/gtest.h>

#include <cstdlib>

#include "company_fixture.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/lookups.h"
#include "session/session.h"

using namespace talmero;
namespace fs = std::filesystem;

namespace {

// A report's work table, joined the way report modules join it.
WorkTableRegistrar g_reportTable({"tmpprueba", {{"cuenta", 'C', 10, 0}, {"importe", 'N', 17, 2}}, {{"prueba1", "cuenta"}}, ""});

// Before each test, a fresh company file ACME.MDB is made and its connection is kept in `db`, so a
// test can fill source tables before calling open().
class CachesTest : public test::CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    db = makeCompany("ACME.MDB");
  }
  void TearDown() override {
    // The fixture's connection is dropped before the base class tears the folder down.
    db.reset();
    CompanyFolderTest::TearDown();
  }
  bool open() { return openCompany({"ACME", "C:\\KR520\\", "ACME.MDB"}, false); }
  // Counts the rows of a source table through the fixture's own connection; this is the number
  // each cache is compared against.
  long rows(const std::string& table) {
    return db->query("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
  // Adds a chart row with only code, name and `bd`. Every monthly column keeps its default.
  void account(const std::string& cuenta, const std::string& nombre, const std::string& bd = "3") {
    db->execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES (?, ?, ?)", {cuenta, nombre, bd});
  }
  std::shared_ptr<Database> db;
};

// Each cache must hold exactly the rows of its source table after every open, not the rows of
// earlier opens as well.
TEST_F(CachesTest, OpeningTwiceLeavesOneCacheRecordPerRow) {
  // 25 accounts with codes 10100 to 10124, plus 40 parties, 2 origins, 3 document types, 1 rate
  // and 1 statement-format row.
  for (int i = 0; i < 25; ++i) account("10" + std::to_string(100 + i), "CUENTA " + std::to_string(i));
  for (int i = 0; i < 40; ++i)
    db->execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {"R" + std::to_string(i), "PARTE " + std::to_string(i)});
  db->execute("INSERT INTO vkt_to (tov, origen) VALUES ('01', 'COMPRAS'), ('02', 'VENTAS')");
  db->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA'), ('03', 'BOLETA'), ('07', 'NOTA DE CREDITO')");
  db->execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES (?, ?, ?)", {Date(2026, 3, 2), *Rate::parse("3.7"), *Rate::parse("3.71")});
  db->execute("INSERT INTO vkt_fb (cuenta, nombre, tc) VALUES ('B001', 'CAJA', 'B')");
  // Two passes: if the second open appended to the caches instead of rebuilding them, each count
  // would come out doubled.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(open());
    for (const char* t : {"vkt_plan", "vkt_pc", "vkt_to", "vkt_td", "vkt_tc"})
      EXPECT_EQ(openWorkTable(t)->count(), rows(t)) << t << " pass " << pass;
    // the statement-format caches wait for their editor
    EXPECT_EQ(openWorkTable("vkt_fb")->count(), 0);
  }
  // vkt_fb is filled only when LLENAXFB runs, and then holds the one source row. LLENAXFB2
  // succeeds with vkt_fb2 still empty, since no source rows were given for it.
  ASSERT_TRUE(LLENAXFB());
  EXPECT_EQ(openWorkTable("vkt_fb")->count(), 1);
  EXPECT_TRUE(LLENAXFB2());
  EXPECT_EQ(openWorkTable("vkt_fb2")->count(), 0);
}

TEST_F(CachesTest, FailedSourceQueryIsShownAndLeavesTheCacheEmpty) {
  db->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
  db->execute("INSERT INTO vkt_pc (rut, rs) VALUES ('R1', 'UNO'), ('R2', 'DOS')");
  ASSERT_TRUE(open());
  EXPECT_EQ(openWorkTable("vkt_td")->count(), 1);
  // Renaming the column through the session's own connection OCON makes the loader's query over
  // vkt_td fail on the next fill.
  S().OCON->execute("ALTER TABLE vkt_td RENAME COLUMN doc TO nombre");
  prompts.clear();
  // LLENAXTD still returns true. The failure only shows in the prompts: one Info box with the
  // error, then one Alert box with the statement.
  EXPECT_TRUE(LLENAXTD());
  ASSERT_EQ(prompts.of(BoxKind::Info).size(), 1u);   // the error's description
  ASSERT_EQ(prompts.of(BoxKind::Alert).size(), 1u);  // then the statement
  EXPECT_NE(prompts.of(BoxKind::Alert)[0].text.find("FROM vkt_td"), std::string::npos);
  // After the failed query the cache is emptied, not left with its earlier row and not filled from
  // another table's result.
  EXPECT_EQ(openWorkTable("vkt_td")->count(), 0) << "the parties' rows of ODBF are not copied";
}

// Three dates: on 2 March the sale rate is 100, on 3 March it is exactly 99, and on 4 March both
// rates have four decimals.
TEST_F(CachesTest, RatesAbove99AreWarnedAndStoredAsZero) {
  db->execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES (?, ?, ?), (?, ?, ?), (?, ?, ?)",
              {Date(2026, 3, 2), *Rate::parse("3.7"), *Rate::parse("100"),
               Date(2026, 3, 3), *Rate::parse("3.7"), *Rate::parse("99"),
               Date(2026, 3, 4), *Rate::parse("3.7123"), *Rate::parse("3.7456")});
  ASSERT_TRUE(open());
  // Only the 100 is warned, so the limit is strictly above 99. The warning's title is the row's
  // date as dd/mm/yyyy.
  auto w = prompts.of(BoxKind::Warning);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, "el tipo de cambio es muy grande");
  EXPECT_EQ(w[0].title, "02/03/2026");
  auto tc = openWorkTable("vkt_tc");
  // The cache is keyed by yyyymmdd. The whole row is zeroed: its buy rate 3.7 as well, even though
  // only the sale rate was too large.
  ASSERT_TRUE(tc->seek("20260302"));
  EXPECT_TRUE(tc->rate("tc").isZero());
  EXPECT_TRUE(tc->rate("tv").isZero());
  ASSERT_TRUE(tc->seek("20260303"));
  EXPECT_EQ(tc->rate("tv"), Rate::fromInt(99));
  ASSERT_TRUE(tc->seek("20260304"));
  EXPECT_EQ(tc->rate("tc"), *Rate::parse("3.7123"));
  EXPECT_EQ(tc->rate("tv"), *Rate::parse("3.7456"));
}

// Account 101 moves only in months 00 and 13 and in the dollar column debed05. Account 102 moves
// in months 01 and 12 and also has an opening in month 00.
TEST_F(CachesTest, ChartTotalIsTheSolesMovementOfMonths01To12) {
  account("101", "SOLO APERTURA Y CIERRE");
  db->execute("UPDATE vkt_plan SET debe00 = 50000, haber13 = 7000, debed05 = 999 WHERE cuenta = '101'");
  account("102", "CON MOVIMIENTO");
  db->execute("UPDATE vkt_plan SET debe01 = 10050, haber12 = 250, debe00 = 100000 WHERE cuenta = '102'");
  ASSERT_TRUE(open());
  auto plan = openWorkTable("vkt_plan");
  ASSERT_TRUE(plan->seek("101"));
  EXPECT_TRUE(plan->money("total").isZero());
  EXPECT_TRUE(plan->money("debe00").isZero()) << "monthly columns are not copied";
  ASSERT_TRUE(plan->seek("102"));
  // Debits and credits are added, not netted: 10050 cents in debe01 plus 250 in haber12 give
  // 10300. The 100000 of debe00 is left out.
  EXPECT_EQ(plan->money("total"), Money::fromCents(10300));
  EXPECT_EQ(plan->str("nombre"), "CON MOVIMIENTO");
}

TEST_F(CachesTest, OrdersAndLookups) {
  account("10", "CAJA Y BANCOS", "1");
  account("101", "CAJA");
  account("104", "CUENTAS CORRIENTES");
  db->execute("INSERT INTO vkt_to (tov, origen) VALUES ('05', 'DIARIO'), ('01', 'COMPRAS'), ('02', 'VENTAS')");
  db->execute("INSERT INTO vkt_pc (rut, rs) VALUES ('20100', 'ñandú sac'), ('20200', 'NORTE SA'), ('20300', 'OMEGA SRL')");
  ASSERT_TRUE(open());

  // F_BUSCAD takes table, key field, key and the field to return. A missing key gives a single
  // space, not an empty string.
  EXPECT_EQ(F_BUSCAD("vkt_plan", "cuenta", "104", "nombre"), "CUENTAS CORRIENTES");
  EXPECT_EQ(F_BUSCAD("vkt_plan", "cuenta", "10", "nombre"), "CAJA Y BANCOS");
  EXPECT_EQ(F_BUSCAD("vkt_plan", "cuenta", "999", "nombre"), " ");
  EXPECT_EQ(F_BUSCAD("vkt_to", "tov", "02", "origen"), "VENTAS");

  // The origins are inserted as 05, 01, 02 but come back in code order as "code name", after a
  // leading "Sin Datos" entry.
  EXPECT_EQ(LLENATO(), (std::vector<std::string>{"      Sin Datos", "01 COMPRAS", "02 VENTAS", "05 DIARIO"}));

  // upper-cased names in Spanish order: Ñ after N
  auto pc = openWorkTable("vkt_pc");
  // pc2 orders by upper-cased name with Spanish collation, so "ñandú sac" lands between NORTE and
  // OMEGA.
  pc->setOrder("pc2");
  std::vector<std::string> order;
  for (pc->goTop(); !pc->eof(); pc->skip(1)) order.push_back(pc->str("rut"));
  EXPECT_EQ(order, (std::vector<std::string>{"20200", "20100", "20300"}));

  // duplicate check: alert, false, order and record restored
  auto plan = openWorkTable("vkt_plan");
  // The cursor is moved off the first record under plan2 so the check below can be seen to restore
  // both the order and the position.
  plan->setOrder("plan2");
  plan->goTop();
  plan->skip(1);
  const long rec = plan->recno();
  // The search runs under plan1 for a code that already exists, and reports the duplicate.
  EXPECT_FALSE(F_BUSCACTA(*plan, "plan1", "104"));
  auto alerts = prompts.of(BoxKind::Alert);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().text, "Cuenta Repetida");
  EXPECT_EQ(alerts.back().title, "Atencion");
  // upperEs is used because the order name may come back in another case.
  EXPECT_EQ(upperEs(plan->order()), "PLAN2");
  EXPECT_EQ(plan->recno(), rec);
  prompts.clear();
  // A code not yet in the chart passes without showing anything.
  EXPECT_TRUE(F_BUSCACTA(*plan, "plan1", "105"));
  EXPECT_TRUE(prompts.log.empty());
}

TEST_F(CachesTest, WorkFolderIsRebuiltEmptyWithEveryTable) {
  ASSERT_TRUE(open());
  // the session holds the insert-failure log for itself
  EXPECT_THROW(openWorkTable("NoPaso"), DbfError);
  {
    // An exclusive handle on tmptxt adds a record holding a 300-character text. The block closes
    // the handle, so the next open can rebuild the table.
    auto t = openWorkTable("tmptxt", DbfMode::Exclusive);
    t->appendFast();
    t->set("ltxt", std::string(300, 'x'));
  }
  // Each listed table must come back empty and with exactly the fields of its layout. tmpprueba is
  // among them because the registrar at the top of the file adds it.
  ASSERT_TRUE(open());  // rebuilds the work folder
  for (const char* name : {"vkt_plan", "vkt_to", "vkt_td", "vkt_tc", "vkt_pc", "vkt_fb", "vkt_fb2", "tmptxt",
                           "var", "vkt_vou", "vkt_tmp", "vkt_plan2", "tmpprueba"}) {
    auto t = openWorkTable(name);
    EXPECT_EQ(t->count(), 0) << name;
    EXPECT_EQ(t->fields().size(), workTableFields(name).size()) << name;
  }
  // The registered index prueba1 becomes the active order of the rebuilt table.
  EXPECT_EQ(upperEs(openWorkTable("tmpprueba")->order()), "PRUEBA1");
  EXPECT_THROW(workTableFields("tmpnada"), DbfError);
}

// A handle held on one cache makes the rebuild fail. The open is refused, and the session is left
// with no company and no connection.
TEST_F(CachesTest, WorkFolderHeldElsewhereIsReportedAndNoCompanyStaysOpen) {
  ASSERT_TRUE(open());
  {
    auto held = openWorkTable("vkt_td");  // as another window would
    prompts.clear();
    EXPECT_FALSE(open());
    auto stops = prompts.of(BoxKind::Stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].text.find("No se pudo preparar la carpeta de trabajo"), std::string::npos);
    EXPECT_FALSE(S().companyOpen);
    EXPECT_FALSE(S().OCON);
  }
  // Once the held handle is released at the end of the block, the same open succeeds.
  EXPECT_TRUE(open());
  EXPECT_TRUE(S().companyOpen);
}

// Positions in the table are 1-based, as fields are counted; v[n - 1] turns them into vector
// indexes.
TEST(WorkTableLayouts, VoucherLineAndChartCache) {
  const auto& v = voucherLineFields();
  ASSERT_EQ(v.size(), 109u);
  struct Pos { size_t n; const char* name; char type; int len; int dec; };
  const Pos pos[] = {{1, "mtv", 'C', 13, 0},     {18, "fecha", 'D', 8, 0},   {24, "tc", 'N', 12, 7},
                     {26, "neto", 'N', 17, 2},   {35, "neto10", 'N', 17, 2}, {36, "igv", 'N', 17, 2},
                     {79, "enlace", 'C', 15, 0}, {80, "tot00", 'N', 15, 2},  {94, "tot99", 'N', 15, 2},
                     {95, "pre00", 'N', 15, 2},  {109, "pre99", 'N', 15, 2}};
  for (const auto& p : pos) {
    EXPECT_EQ(v[p.n - 1].name, p.name) << p.n;
    EXPECT_EQ(v[p.n - 1].type, p.type) << p.name;
    EXPECT_EQ(v[p.n - 1].len, p.len) << p.name;
    EXPECT_EQ(v[p.n - 1].dec, p.dec) << p.name;
  }
  EXPECT_EQ(chartCacheFields().size(), 78u);
  EXPECT_EQ(workTableFields("vkt_pc").size(), 30u);
  EXPECT_EQ(workTableFields("vkt_to").size(), 16u);
}

}  // namespace
