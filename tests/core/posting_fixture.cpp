#include "posting_fixture.h"

#include <map>
#include <tuple>

#include "session/session.h"
#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero::test {

void PostingTest::SetUp() {
  TempFolderTest::SetUp();
  dbFile = dir / "PX7043.mdb";
  makeCompany();
  openCompany();
}

void PostingTest::TearDown() {
  closeAllTables();
  S().ODBF.reset();
  S().ODBF3.reset();
  S().OCON.reset();
  TempFolderTest::TearDown();
}

void PostingTest::makeCompany() {
  S().ODBF.reset();
  S().ODBF3.reset();
  S().OCON.reset();
  for (const char* side : {"-wal", "-shm"}) fs::remove(dbFile.string() + side);
  fs::copy_file(templatePath(), dbFile, fs::copy_options::overwrite_existing);
  Database d(dbFile);
  d.execute("DELETE FROM vkt_plan");
  d.execute("DELETE FROM vkt_pc");
  d.execute("DELETE FROM vkt_vou");
  for (const char* code : {"10", "1041101", "1041102", "12", "1212101", "1212102", "40",
                           "4011101", "42", "4212101", "60", "6011101"}) {
    std::string c = code;
    addAccount(d, c, (c == "1212101" || c == "1212102" || c == "4212101") ? "S"
                     : c == "1041101"                                  ? "B"
                                                                       : "");
  }
  addAccount(d, "9911101");  // no row "99"
  for (const char* rut : {"20100070970", "20512345678", "10455667788"}) addParty(d, rut);
}

void PostingTest::openCompany(const std::string& mm) {
  S().OCON = std::make_shared<Database>(dbFile);
  S().W_MMES = mm;
  S().VKT_MTV = "DEMO " + mm + "200000";
  S().WMTV = " ";
  S().WCFECHA = Date(2015, 5, 10);
}

void PostingTest::addAccount(Database& db, const std::string& code, const std::string& cta) {
  db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)",
             {code, "CUENTA " + code, code.size() == 2 ? "1" : "3", cta});
}

void PostingTest::addParty(Database& db, const std::string& rut) {
  db.execute("INSERT INTO vkt_pc (rut, rs, codigo) VALUES (?, ?, ?)", {rut, "PARTE " + rut, rut});
}

Database& PostingTest::db() { return *S().OCON; }

Money PostingTest::planCol(const std::string& cuenta, const std::string& col) {
  auto r = db().query("SELECT " + col + " AS v FROM vkt_plan WHERE cuenta = ?", {cuenta});
  return r->eof() ? Money() : r->money("v");
}

Money PostingTest::party(const std::string& rut, const std::string& col) {
  auto r = db().query("SELECT " + col + " AS v FROM vkt_pc WHERE rut = ?", {rut});
  return r->eof() ? Money() : r->money("v");
}

std::string PostingTest::lineCol(const std::string& mtv, const std::string& col) {
  auto r = db().query("SELECT " + col + " AS v FROM vkt_vou WHERE mtv = ?", {mtv});
  return r->eof() ? "<no line>" : r->str("v");
}

int64_t PostingTest::count(const std::string& sql) {
  auto r = db().query(sql);
  return r->eof() ? 0 : r->integer(r->columnName(0));
}

IvArgs PostingTest::line(const std::string& cuenta, Money debe, Money haber) {
  IvArgs a;
  a.vou = 1;
  a.t = "01";
  a.tc = Rate::fromInt(1);
  a.cuenta = cuenta;
  a.debe = debe;
  a.haber = haber;
  a.moneda = "S";
  a.glosa = "LINEA";
  return a;
}

void expectBalancesMatchLines(Database& db) {
  struct Cols {
    Money d, h, dd, hd;
  };
  std::map<std::string, std::string> kind;  // account -> cta
  for (auto r = db.query("SELECT cuenta, cta FROM vkt_plan"); !r->eof(); r->next())
    kind[r->str("cuenta")] = r->str("cta");

  std::map<std::pair<std::string, std::string>, Cols> expected;  // (account, month)
  std::map<std::string, std::pair<Money, Money>> parties;         // rut -> (soles, dollars)
  for (auto r = db.query("SELECT cuenta, mesv, moneda, debe, haber, tc, rut FROM vkt_vou");
       !r->eof(); r->next()) {
    const std::string cuenta = r->str("cuenta"), mm = r->str("mesv"), moneda = r->str("moneda");
    LineAmounts v = convertLine(r->money("debe"), r->money("haber"), r->rate("tc"), moneda);
    for (const std::string& row : {cuenta, cuenta.substr(0, 2)}) {
      Cols& c = expected[{row, mm}];
      c.d += v.debe;
      c.h += v.haber;
      c.dd += v.debed;
      c.hd += v.haberd;
    }
    if (kind[cuenta] == "S" && !r->rate("tc").isZero()) {
      auto& p = parties[r->str("rut")];
      (moneda == "D" ? p.second : p.first) += r->money("debe") - r->money("haber");
    }
  }

  for (auto r = db.query("SELECT * FROM vkt_plan"); !r->eof(); r->next()) {
    const std::string cuenta = r->str("cuenta");
    for (int m = 0; m <= 13; ++m) {
      char mm[3];
      std::snprintf(mm, sizeof mm, "%02d", m);
      Cols e = expected[{cuenta, mm}];
      std::string s(mm);
      EXPECT_EQ(r->money("debe" + s), e.d) << cuenta << " debe" << s;
      EXPECT_EQ(r->money("haber" + s), e.h) << cuenta << " haber" << s;
      EXPECT_EQ(r->money("debed" + s), e.dd) << cuenta << " debed" << s;
      EXPECT_EQ(r->money("haberd" + s), e.hd) << cuenta << " haberd" << s;
    }
  }
  for (auto r = db.query("SELECT rut, saldos, saldod FROM vkt_pc"); !r->eof(); r->next()) {
    auto e = parties[r->str("rut")];
    EXPECT_EQ(r->money("saldos"), e.first) << r->str("rut");
    EXPECT_EQ(r->money("saldod"), e.second) << r->str("rut");
  }
  auto k = db.query("SELECT COUNT(*) AS n, COUNT(DISTINCT mtv) AS u FROM vkt_vou");
  EXPECT_EQ(k->integer("n"), k->integer("u")) << "duplicate line keys";
}

std::map<std::string, std::string> balanceSnapshot(Database& db) {
  std::map<std::string, std::string> out;
  for (auto q = db.query("SELECT * FROM vkt_plan"); !q->eof(); q->next())
    for (int i = 0; i < q->columnCount(); ++i)
      out["plan " + q->str("cuenta") + " " + q->columnName(i)] = q->value(i).value_or("");
  for (auto q = db.query("SELECT rut, saldos, saldod FROM vkt_pc"); !q->eof(); q->next())
    out["pc " + q->str("rut")] = q->str("saldos") + "/" + q->str("saldod");
  for (auto q = db.query("SELECT mtv, mesc FROM vkt_vou"); !q->eof(); q->next())
    out["mesc " + q->str("mtv")] = q->str("mesc");
  return out;
}

void expectSame(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [k, v] : want) {
    auto it = got.find(k);
    EXPECT_TRUE(it != got.end() && it->second == v)
        << k << ": " << (it == got.end() ? "<none>" : it->second) << " instead of " << v;
  }
}

}  // namespace talmero::test
