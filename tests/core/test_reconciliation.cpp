// Bank reconciliation: the lines the working month lists, the reconciliation month of a line,
// and the statement's figures and row order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbf.h"
#include "processes/reconciliation.h"
#include "session/caches.h"
#include "second_station.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

class ReconciliationTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    S().FLAGMES = "N";
    // Book balance before May: 10,000.00 in soles and May's own 1,000.00; the dollar columns
    // hold 2,000.00.
    db().execute("UPDATE vkt_plan SET debe04 = 1200000, haber04 = 200000, debed04 = 200000, debe05 = 100000 "
                 "WHERE cuenta = '1041101'");
    //     mesv mesc  doc   debe       haber      tc
    line("05", "", "01", "1000.00", "0", 1, "2015-05-20", "Depósito Ñandú");  // receipt open
    line("05", "06", "01", "500.00", "0", 1, "2015-05-08");   // reconciled later: open
    line("04", "", "CH", "0", "2000.00", 1, "2015-04-28");    // earlier, open
    line("05", "", "CH", "0", "300.00", 1, "2015-05-15");     // payment open
    line("04", "05", "CH", "0", "700.00", 1, "2015-04-10");   // reconciled this month
    line("03", "04", "CH", "0", "900.00", 1, "2015-03-10");   // reconciled before: out
    line("05", "", "", "50.00", "0", 1, "2015-05-11");        // no document type: out
    line("05", "", "01", "60.00", "0", 0, "2015-05-12");      // rate 0: out
    line("06", "", "01", "80.00", "0", 1, "2015-06-02");      // later month: out
  }
  void line(const std::string& mesv, const std::string& mesc, const std::string& doc, const char* debe,
            const char* haber, int tc, const std::string& fecha, const std::string& glosa = "MOVIMIENTO") {
    static int seq = 300001;
    const std::string mtv = "DEMO " + mesv + std::to_string(seq++);
    db().execute(
        "INSERT INTO vkt_vou (mtv, mesv, mesc, t, vou, cuenta, moneda, debe, haber, tc, fecha, fechav, doc,"
        " numero, rut, glosa) VALUES (?, ?, ?, '05', ?, '1041101', 'S', ?, ?, ?, ?, ?, ?, ?, '20100070970', ?)",
        {mtv, mesv, mesc, seq - 300000, M(debe), M(haber), Rate::fromInt(tc), fecha, fecha, doc,
         "N-" + std::to_string(seq), glosa});
    keys.push_back(mtv);
  }
  std::string mesc(size_t i) {
    return db().query("SELECT mesc FROM vkt_vou WHERE mtv = ?", {keys[i]})->str("mesc");
  }
  // The statement in its printed order: kind, description, amount.
  std::vector<std::tuple<std::string, std::string, Money>> statement() {
    auto t = openWorkTable("tmpcb");
    std::vector<std::tuple<std::string, std::string, Money>> out;
    for (t->goTop(); !t->eof(); t->skip()) out.emplace_back(t->str("TIPO"), t->str("GLOSA"), t->money("DEBE"));
    return out;
  }
  bool seekKey(DbfTable& list, size_t i) {
    for (list.goTop(); !list.eof(); list.skip())
      if (list.str("MTV") == keys[i]) return true;
    return false;
  }
  std::vector<std::string> keys;
};

TEST_F(ReconciliationTest, StatementGivesTheReconciledBalance) {
  const ReconciliationTotals t = CALCON("1041101");
  EXPECT_EQ(t.book, M("11000.00"));
  EXPECT_EQ(t.receipts, M("1500.00"));
  EXPECT_EQ(t.payments, M("2300.00"));
  EXPECT_EQ(t.reconciled, M("11800.00"));
  using Row = std::tuple<std::string, std::string, Money>;
  EXPECT_EQ(statement(), (std::vector<Row>{{"0", "SALDO CONTABLE", M("11000.00")},
                                           {"1", "ING. NO CONCILIADOS", M("1500.00")},
                                           {"1", " movimiento", M("500.00")},
                                           {"1", " depósito ñandú", M("1000.00")},
                                           {"2", "EGR. NO CONCILIADOS", M("2300.00")},
                                           {"2", " movimiento", M("2000.00")},
                                           {"2", " movimiento", M("300.00")},
                                           {"3", "SALDO CONCILIADO", M("11800.00")}}));
}

TEST_F(ReconciliationTest, ListShowsTheMonthsLinesAndThoseStillOpen) {
  DbfTable& list = FILTRO("1041101", 1);
  std::vector<std::string> shown;
  for (list.goTop(); !list.eof(); list.skip()) shown.push_back(list.str("MTV"));
  // In date order: the line reconciled this month is listed, the one reconciled before is not.
  EXPECT_EQ(shown, (std::vector<std::string>{keys[4], keys[2], keys[1], keys[3], keys[0]}));
  list.goTop();
  EXPECT_EQ(list.str("MESC"), "05");
  EXPECT_EQ(list.str("RS"), "EMPRESA 20100070970");

  DbfTable& byDoc = FILTRO("1041101", 2);
  byDoc.goTop();
  EXPECT_EQ(byDoc.str("DOC"), "01");
}

TEST_F(ReconciliationTest, MonthDialogWritesTheLineAndBlankUnreconciles) {
  DbfTable& list = FILTRO("1041101", 1);
  ASSERT_TRUE(seekKey(list, 0));
  ASSERT_TRUE(setReconciliationMonth(list, "05"));
  EXPECT_EQ(mesc(0), "05");
  EXPECT_EQ(list.str("MESC"), "05");
  EXPECT_EQ(CALCON("1041101").receipts, M("500.00"));

  ASSERT_TRUE(setReconciliationMonth(list, "  "));
  EXPECT_EQ(mesc(0), "");
  EXPECT_EQ(CALCON("1041101").receipts, M("1500.00"));

  struct Case {
    const char* month;
    const char* mesv;
    bool ok;
  } cases[] = {{"", "05", true},  {"05", "05", true}, {"13", "05", true}, {"04", "05", false},
               {"14", "05", false}, {"AB", "05", false}, {"5", "05", false}, {"00", "00", true}};
  for (const Case& c : cases) EXPECT_EQ(reconciliationMonthValid(c.month, c.mesv), c.ok) << c.month;

  prompts.clear();
  EXPECT_FALSE(setReconciliationMonth(list, "04"));
  EXPECT_TRUE(prompts.saw(kBadReconciliationMonth));
  EXPECT_EQ(mesc(0), "");
}

// Two stations: this one read the list, then the other deleted a line, changed it or set its
// reconciliation month. The month typed here is refused, and the list is read again from the
// store.
TEST_F(ReconciliationTest, AMonthOverALineAnotherStationDeletedOrChangedIsRefused) {
  struct Case {
    const char* why;
    size_t line;
    const char* otherStation;  // on the line's key
    const char* said;
    const char* mescAfter;  // nullptr: the line is gone
  } cases[] = {
      {"deleted", 0, "DELETE FROM vkt_vou WHERE mtv = ?", "La línea ya no está en la base de datos", nullptr},
      {"amount changed", 3, "UPDATE vkt_vou SET haber = 35000 WHERE mtv = ?", "La línea cambió en la base de datos desde que se leyó la lista", ""},
      {"reconciled in 07", 2, "UPDATE vkt_vou SET mesc = '07' WHERE mtv = ?",
       "El mes de conciliación de la línea pasó a 07", "07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DbfTable& list = FILTRO("1041101", 2);
    ASSERT_TRUE(seekKey(list, c.line));
    onSecondStation([&] { db().execute(c.otherStation, {keys[c.line]}); });
    prompts.clear();
    EXPECT_FALSE(setReconciliationMonth(list, "05"));
    EXPECT_TRUE(prompts.saw(c.said)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    auto stored = db().query("SELECT mesc FROM vkt_vou WHERE mtv = ?", {keys[c.line]});
    if (c.mescAfter) {
      ASSERT_FALSE(stored->eof());
      EXPECT_EQ(stored->str("mesc"), c.mescAfter);
    } else {
      EXPECT_TRUE(stored->eof());
    }
    // The list read again shows what is stored, in its order, on the line where it still is.
    DbfTable* again = area(kReconciliationAlias);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->order(), "DOCUMENTO");
    if (c.mescAfter && std::string(c.mescAfter) != "07") {
      ASSERT_FALSE(again->eof());
      EXPECT_EQ(again->str("MTV"), keys[c.line]);
      EXPECT_EQ(again->str("MESC"), c.mescAfter);
    } else {
      EXPECT_FALSE(seekKey(*again, c.line));  // gone, or reconciled after this month: not listed
    }
  }
}

TEST_F(ReconciliationTest, DollarAccountTakesTheDollarBalanceAndOwnAmounts) {
  db().execute("UPDATE vkt_plan SET sd = 'S' WHERE cuenta = '1041101'");
  const ReconciliationTotals t = CALCON("1041101");
  EXPECT_EQ(t.book, M("2000.00"));
  EXPECT_EQ(t.receipts, M("1500.00"));
  EXPECT_EQ(t.reconciled, M("2800.00"));
}

TEST_F(ReconciliationTest, RunsOnlyWhenTheMonthIsOpen) {
  for (auto [flag, ok] : {std::pair{"N", true}, {"S", false}, {" ", false}}) {
    S().FLAGMES = flag;
    EXPECT_EQ(reconciliationAllowed(), ok) << flag;
  }
}

}  // namespace
}  // namespace talmero::test
