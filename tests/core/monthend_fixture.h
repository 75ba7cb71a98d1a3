#pragma once
// The posting company set up for the month-end processes: year 2015, working month 05 open,
// automatic origin "99", gain account 776 and loss account 676, month-end rates settable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/rebuild.h"
#include "platform/text.h"
#include "posting_fixture.h"
#include "processes/monthend.h"
#include "session/session.h"

namespace talmero::test {

inline Money M(const char* text) { return Money::parseOr0(text); }
inline Rate R(const char* text) { return Rate::parseOr0(text); }

class MonthEndTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    for (const char* code : {"77", "776", "67", "676"}) addAccount(db(), code);
    db().execute("UPDATE vkt_plan SET bd = '3' WHERE cuenta IN ('776', '676')");
    db().execute("UPDATE vkt_plan SET rnf = 'P' WHERE cuenta LIKE '42%' OR cuenta LIKE '40%'");
    db().execute("UPDATE vkt_plan SET rnf = 'A' WHERE cuenta LIKE '1%'");
    db().execute("DELETE FROM vkt_to");
    db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('99', 'AUTOMATICOS'), ('01', 'DIARIO')");
    Session& s = S();
    s.NOMCIA4 = "2015";
    s.VTOA = "99";
    s.VAUDC = "776";
    s.VAPDC = "676";
    s.FLAGMES = "N";
    month("05");
  }

  // Working month `mm`, with its voucher date in the middle of the month.
  void month(const std::string& mm) {
    S().W_MMES = mm;
    NMES(mm);
    const int m = std::stoi(mm);
    S().WCFECHA = Date(2015, m < 1 ? 1 : m > 12 ? 12 : m, 10);
  }

  // A month-end rate column (tcc05, tcv04 ...).
  void setRate(const std::string& column, const char* rate) {
    db().execute("UPDATE vkt_var SET " + column + " = ?", {R(rate)});
  }

  // A document line posted as the voucher line dialog posts it, in month `mm`.
  void document(const std::string& mm, const std::string& cuenta, const std::string& numero, Money debe,
                Money haber, const char* tc, const std::string& moneda = "D",
                const std::string& rut = "20100070970") {
    const std::string keep = S().W_MMES;
    month(mm);
    IvArgs a = line(cuenta, debe, haber);
    a.t = "01";
    a.tc = R(tc);
    a.moneda = moneda;
    a.cta = "S";
    a.rut = rut;
    a.doc = "01";
    a.numero = numero;
    a.glosa = "FACTURA " + numero;
    S().WMTV = " ";
    ASSERT_TRUE(IV(a));
    month(keep);
  }

  // A plain line in month `mm`.
  void plain(const std::string& mm, const std::string& cuenta, Money debe, Money haber, const char* tc,
             const std::string& moneda = "S", const std::string& cc = "") {
    const std::string keep = S().W_MMES;
    month(mm);
    IvArgs a = line(cuenta, debe, haber);
    a.tc = R(tc);
    a.moneda = moneda;
    a.cc = cc;
    S().WMTV = " ";
    ASSERT_TRUE(IV(a));
    month(keep);
  }

  int64_t counter(const std::string& mm = "05") {
    return db().query("SELECT numero" + mm + " AS n FROM vkt_to WHERE tov = '99'")->integer("n");
  }

  struct Posted {
    int64_t vou;
    std::string cuenta;
    Money debe, haber;
    std::string moneda, tc, fecha, glosa, numero, doc, rut, mpago, rfecha, mesc, mtv;
  };
  // The lines of origin "99" in month mm, in key order.
  std::vector<Posted> posted(const std::string& mm = "05") {
    std::vector<Posted> out;
    for (auto r = db().query("SELECT * FROM vkt_vou WHERE t = '99' AND mesv = ? ORDER BY mtv", {mm}); !r->eof();
         r->next())
      out.push_back({r->integer("vou"), r->str("cuenta"), r->money("debe"), r->money("haber"), r->str("moneda"),
                     r->rate("tc").toString(4), r->str("fecha"), r->str("glosa"), r->str("numero"), r->str("doc"),
                     r->str("rut"), r->str("mpago"), r->str("rfecha"), r->str("mesc"), r->str("mtv")});
    return out;
  }
  std::vector<Posted> postedIn(int64_t vou, const std::string& mm = "05") {
    std::vector<Posted> out;
    for (const Posted& p : posted(mm))
      if (p.vou == vou) out.push_back(p);
    return out;
  }

  // Balances equal the lines, and file maintenance finds nothing to change.
  void expectBalancesSound() {
    expectBalancesMatchLines(db());
    const auto before = balanceSnapshot(db());
    rebuildBalances(db());
    expectSame(balanceSnapshot(db()), before);
  }

  // A trigger that refuses every line meeting an SQL condition on NEW.
  void refuseLines(const std::string& when) {
    db().exec("CREATE TRIGGER refuse BEFORE INSERT ON vkt_vou WHEN " + when +
              " BEGIN SELECT RAISE(ABORT, 'linea rechazada'); END");
  }

  // The run ended with its ALERT and left no work table.
  void expectFinished() {
    EXPECT_TRUE(prompts.saw(kProcessDoneAlert));
    EXPECT_TRUE(prompts.of(BoxKind::Stop).empty()) << prompts.of(BoxKind::Stop).front().text;
    expectNoWorkTables();
  }

  // Nothing of a run stays: no line, no voucher number, the balances of before.
  void expectNothingWritten(const std::map<std::string, std::string>& before) {
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(counter(), 0);
    expectSame(balanceSnapshot(db()), before);
    EXPECT_FALSE(prompts.saw(kProcessDoneAlert));
    expectNoWorkTables();
  }

  // No work table is left behind in the current folder.
  void expectNoWorkTables() {
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_FALSE(upperEs(e.path().filename().string()).rfind("TMP", 0) == 0) << e.path();
  }
};

}  // namespace talmero::test
