// Analytic ledger, general ledger summary and cash-and-banks book on a small company.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/journal.h"
#include "books/ledgers.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/session.h"

using namespace talmero;

namespace {

// Amounts in these tests are cents, so 20000 reads as 200.00.
Money cents(int64_t c) { return Money::fromCents(c); }
// Rates are passed as their integer units, the form the tc column takes in the inserts below.
int64_t rate(const char* r) { return Rate::parseOr0(r).units(); }

// One row of a ledger table as the tests compare it.
struct Row {
  // Summary rows reuse fecha for MESV and glosa for ORIGEN, and leave saldo at zero, as rows()
  // fills them.
  std::string cuenta, t, fecha, glosa;
  int64_t debe, haber, saldo;
  bool operator==(const Row&) const = default;
};
// Lets gtest print a differing Row field by field when a vector comparison fails.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.cuenta << "|" << r.t << "|" << r.fecha << "|" << r.glosa << "|" << r.debe << "|"
           << r.haber << "|" << r.saldo;
}

class LedgersTest : public test::TempFolderTest {
 protected:
  // Opens the template company, whose working month the tests read as March until month() changes
  // it, and fixes the year at 2026. It adds four plan accounts, and only 1041 gets a bank code and
  // bank account, which the name test reads back. Only origins 01 and 02 get names, so any other
  // origin prints with an empty name.
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    S().NOMCIA4 = "2026";
    for (auto [c, n] : {std::pair{"1011", "CAJA"}, {"1041", "BANCO CTA CTE"}, {"4212", "FACTURAS"},
                        {"6011", "MERCADERIAS"}})
      db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, bancoef, bctacte) VALUES (?, ?, '3', ?, ?)",
                   {c, n, std::string(c) == "1041" ? "002" : "", std::string(c) == "1041" ? "193-555" : ""});
    db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('01', 'CAJA'), ('02', 'COMPRAS')");
  }
  void TearDown() override {
    // Drops the session connection before the base class tears the temporary folder down.
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  // Sets both the text and the numeric working month, then calls NMES with it, as the outer-month
  // tests need for 00 and 13.
  static void month(const std::string& mm) {
    S().W_MMES = mm;
    S().W_MES = std::stoi(mm);
    NMES(mm);
  }
  void line(const std::string& mesv, const std::string& t, int vou, const std::string& cuenta,
            const std::string& moneda, int64_t debe, int64_t haber, int64_t tc,
            const std::string& fecha, const std::string& glosa = "linea") {
    // Static, so the sequence keeps growing across every test in the run and no two inserted lines
    // share an mtv key.
    static int seq = 300001;
    db().execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, glosa)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {"DEMO " + mesv + std::to_string(seq++), mesv, t, vou, cuenta, moneda, debe, haber, tc,
         fecha, glosa});
  }
  // Stored monthly movement of an account (soles, or the dollar columns).
  void movement(const std::string& cuenta, const std::string& mm, int64_t debe, int64_t haber,
                bool dollars = false) {
    // Column names are the prefix plus the month, e.g. debe02 or debed02, and both columns of that
    // month are overwritten.
    const std::string d = dollars ? "debed" : "debe", h = dollars ? "haberd" : "haber";
    db().execute("UPDATE vkt_plan SET " + d + mm + " = ?, " + h + mm + " = ? WHERE cuenta = ?",
                 {debe, haber, cuenta});
  }
  // Reads back the DBF the builder wrote for that kind in its stored order, so the comparisons
  // also check row order.
  static std::vector<Row> rows(LedgerKind kind) {
    auto t = DbfTable::open(ledgerTablePath(kind));
    std::vector<Row> out;
    const bool summary = kind == LedgerKind::Summary;
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back({t->str("CUENTA"), t->str("T"), summary ? t->str("MESV") : t->date("FECHA").toString(),
                     summary ? t->str("ORIGEN") : t->str("GLOSA"), t->money("DEBE").cents(),
                     t->money("HABER").cents(), summary ? 0 : t->money("SALDO").cents()});
    return out;
  }
};

TEST_F(LedgersTest, MonthlyAnalyticLedgerOpensEachAccountWithItsBalance) {
  // March opens with the earlier months of the soles columns: 50000 - 20000 - 10000 = 20000 debit,
  // dated the first of the month.
  movement("1041", "01", 50000, 20000);
  movement("1041", "02", 0, 10000);   // opening 200.00 debit
  movement("4212", "02", 0, 0);       // zero opening: no row
  movement("6011", "02", 1000, 9000); // opening 80.00 credit, no lines in the month
  line("03", "02", 5, "1041", "S", 0, 3000, 0, "2026-03-20");
  line("03", "01", 2, "1041", "S", 7000, 0, 0, "2026-03-05");
  line("03", "02", 5, "4212", "S", 3000, 0, 0, "2026-03-20");
  line("02", "01", 1, "1041", "S", 99900, 0, 0, "2026-02-10");  // earlier month: not listed

  // Mode 1 lists only the working month, sorted by account then date even though the line of the
  // 20th was inserted first; 7000 debit then 3000 credit carry 20000 to 27000 to 24000.
  EXPECT_EQ(buildAnalyticLedger("1041", "6011", kLocal, 1),
            "LIBRO MAYOR SOLES DEL MES DE MARZO    ");
  EXPECT_EQ(S().MA, 1);
  // 4212 has a zero opening, so it gets no opening row and its line starts at 3000; 6011 opens at
  // 1000 - 9000 = -8000, shown in haber with a negative saldo.
  const std::vector<Row> want = {
      {"1041", "", "01/03/2026", "SALDO INICIAL", 20000, 0, 20000},
      {"1041", "01", "05/03/2026", "linea", 7000, 0, 27000},
      {"1041", "02", "20/03/2026", "linea", 0, 3000, 24000},
      {"4212", "02", "20/03/2026", "linea", 3000, 0, 3000},
      {"6011", "", "01/03/2026", "SALDO INICIAL", 0, 8000, -8000},
  };
  EXPECT_EQ(rows(LedgerKind::Analytic), want);

  // Accumulated: no opening rows, every month's lines.
  EXPECT_EQ(buildAnalyticLedger("1041", "1041", kLocal, 2), "LIBRO MAYOR SOLES AL MES DE MARZO    ");
  EXPECT_EQ(S().MA, 2);
  const auto acc = rows(LedgerKind::Analytic);
  ASSERT_EQ(acc.size(), 3u);
  EXPECT_EQ(acc[0].glosa, "linea");
  EXPECT_EQ(acc[2].saldo, 99900 + 7000 - 3000);
}

TEST_F(LedgersTest, OpeningRowsInTheOuterMonths) {
  // Month 13 opens with all of months 00 to 12: 10000 - 2500 = 7500, and its opening row has no
  // date.
  movement("1041", "00", 10000, 0);
  movement("1041", "12", 0, 2500);
  line("13", "01", 1, "1041", "S", 0, 1000, 0, "2026-12-31");
  line("00", "01", 1, "1041", "S", 10000, 0, 0, "2026-01-01");

  month("13");
  buildAnalyticLedger("1041", "1041", kLocal, 1);
  const std::vector<Row> m13 = {{"1041", "", "", "SALDO INICIAL", 7500, 0, 7500},
                                {"1041", "01", "31/12/2026", "linea", 0, 1000, 6500}};
  EXPECT_EQ(rows(LedgerKind::Analytic), m13);

  // Month 00 has nothing before it, so only its own line appears.
  month("00");
  buildAnalyticLedger("1041", "1041", kLocal, 1);
  const std::vector<Row> m00 = {{"1041", "01", "01/01/2026", "linea", 10000, 0, 10000}};
  EXPECT_EQ(rows(LedgerKind::Analytic), m00);
}

TEST_F(LedgersTest, DollarLedgerDividesSolesLinesAndReadsDollarOpenings) {
  movement("1041", "02", 999900, 0);       // soles columns: not used in dollars
  // The soles columns hold a large value so that a dollar opening taken from them would show; the
  // dollar columns give 3000 - 1000 = 2000.
  movement("1041", "02", 3000, 1000, true);
  line("03", "01", 1, "1041", "S", 3500, 0, rate("3.5"), "2026-03-02");  // 10.00
  line("03", "01", 2, "1041", "S", 0, 3500, 0, "2026-03-03");            // rate 0: 0
  line("03", "01", 3, "1041", "D", 1000, 0, rate("3.5"), "2026-03-04");  // as stored

  // Rows are the 2000 opening, 3500 / 3.5 = 1000, zero for the line with rate 0, and the dollar
  // line's 1000 as stored, so the balance reaches 4000.
  EXPECT_EQ(buildAnalyticLedger("1041", "1041", kDollars, 1),
            "LIBRO MAYOR DOLARES DEL MES DE MARZO    ");
  const auto r = rows(LedgerKind::Analytic);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].debe, 2000);
  EXPECT_EQ(r[1].debe, 1000);
  EXPECT_EQ(r[2].haber, 0);
  EXPECT_EQ(r[3].saldo, 2000 + 1000 + 1000);

  // Local: the dollar line is multiplied (half away from zero).
  line("03", "01", 4, "1041", "D", 0, 333, rate("3.3333"), "2026-03-05");  // 11.099889 -> 11.10
  // Mode 2 in soles has no opening row: soles lines stay as stored and dollar lines are
  // multiplied, 1000 × 3.5 = 3500 and 333 × 3.3333 = 1109.99 cents, rounded to 1110.
  buildAnalyticLedger("1041", "1041", kLocal, 2);
  const auto l = rows(LedgerKind::Analytic);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[2].debe, 3500);
  EXPECT_EQ(l[3].haber, 1110);
}

TEST_F(LedgersTest, AnalyticRowsCarryNamesAndTheBoundsFilterAsTexts) {
  // The line's rut links it to this party row, which fills the RS column.
  db().execute("INSERT INTO vkt_pc (rut, rs) VALUES ('20100', 'BANCO DEL SUR')");
  line("03", "01", 1, "1041", "S", 100, 0, 0, "2026-03-02");
  db().execute("UPDATE vkt_vou SET rut = '20100', mpago = '003', fechad = '2026-03-01' WHERE vou = 1");
  line("03", "01", 2, "9999", "S", 100, 0, 0, "2026-03-02");  // account without a plan row

  // The padded lower bound still includes 1041, and 9999 is listed although it has no plan row, so
  // its plan columns stay empty.
  buildAnalyticLedger("1041      ", "9999", kLocal, 1);
  auto t = DbfTable::open(ledgerTablePath(LedgerKind::Analytic));
  t->goTop();
  EXPECT_EQ(t->str("NOMBRE"), "BANCO CTA CTE");
  EXPECT_EQ(t->str("BANCOEF"), "002");
  EXPECT_EQ(t->str("BCTACTE"), "193-555");
  EXPECT_EQ(t->str("RS"), "BANCO DEL SUR");
  EXPECT_EQ(t->str("MPAGO"), "003");
  EXPECT_EQ(t->date("FECHAD").toString(), "01/03/2026");
  EXPECT_EQ(t->date("FECHAV").toString(), "");  // stored empty
  t->skip();
  EXPECT_EQ(t->str("CUENTA"), "9999");
  EXPECT_EQ(t->str("NOMBRE"), "");
  // Closes this handle before the next build rewrites the same table.
  t.reset();

  buildAnalyticLedger("6011", "1041", kLocal, 1);  // lower bound above the upper one
  EXPECT_TRUE(rows(LedgerKind::Analytic).empty());
}

TEST_F(LedgersTest, SummaryHasOneRowPerMonthAccountAndOrigin) {
  // 6011 in month 03 with origin 02 sums soles 10000 and dollars 1000 × 3.5 = 3500 into one 13500
  // row.
  line("03", "02", 1, "6011", "S", 10000, 0, rate("3.5"), "2026-03-02");
  line("03", "02", 2, "6011", "D", 1000, 0, rate("3.5"), "2026-03-03");
  line("03", "01", 3, "6011", "S", 500, 0, 0, "2026-03-04");
  line("03", "02", 1, "4212", "S", 0, 13500, 0, "2026-03-02");
  line("02", "02", 1, "6011", "S", 700, 0, 0, "2026-02-02");
  line("03", "09", 4, "1041", "S", 0, 500, 0, "2026-03-04");  // origin without a name

  // Mode 2 with the bounds 1 and 9, compared as texts, takes every account here. Rows are sorted
  // by account, then month, then origin, and origin 09 has no name row, so ORIGEN is empty.
  EXPECT_EQ(buildLedgerSummary("1", "9", kLocal, 2), "LIBRO MAYOR GENERAL SOLES AL MES DE MARZO    ");
  const std::vector<Row> want = {
      {"1041", "09", "03", "", 0, 500, 0},
      {"4212", "02", "03", "COMPRAS", 0, 13500, 0},
      {"6011", "02", "02", "COMPRAS", 700, 0, 0},
      {"6011", "01", "03", "CAJA", 500, 0, 0},
      {"6011", "02", "03", "COMPRAS", 13500, 0, 0},
  };
  EXPECT_EQ(rows(LedgerKind::Summary), want);
  auto t = DbfTable::open(ledgerTablePath(LedgerKind::Summary));
  t->goTop();
  // CUENTA2 holds the first two characters of the account.
  EXPECT_EQ(t->str("CUENTA2"), "10");
  t.reset();

  // Dollars for March alone leave 6011 with origins 01 and 02; the soles line at rate 3.5 is
  // divided, the dollar line kept.
  buildLedgerSummary("6011", "6011", kDollars, 1);
  const auto d = rows(LedgerKind::Summary);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].debe, 2857 + 1000);  // 100.00 / 3.5 = 28.57, plus 10.00 dollars
}

TEST_F(LedgersTest, CashBookRunsOneBalanceOverAllCashAccounts) {
  // February's lines build the opening: 40000 debit and 1000 dollars × 3.5 = 3500 credit, so
  // 36500.
  line("02", "01", 1, "1011", "S", 40000, 0, rate("3.5"), "2026-02-10");
  line("02", "01", 1, "1041", "D", 0, 1000, rate("3.5"), "2026-02-11");     // 35.00
  line("03", "02", 2, "1041", "D", 0, 2000, rate("3.5"), "2026-03-20");     // 70.00
  line("03", "01", 1, "1011", "S", 10000, 0, rate("3.5"), "2026-03-05");
  line("03", "01", 1, "6011", "S", 0, 10000, 0, "2026-03-05");             // not a cash account
  line("04", "01", 1, "1011", "S", 5000, 0, 0, "2026-04-01");              // later month

  // The opening row carries account 10 and the last day of the previous month; March lines follow
  // in date order, with 6011 and April left out. W_TD and W_TH include the opening row: 40000 +
  // 10000 and 3500 + 7000.
  EXPECT_EQ(buildCashBook(kLocal, 1), "LIBRO CAJA BANCO SOLES DEL MES DE MARZO    ");
  const std::vector<Row> want = {
      {"10", "", "28/02/2026", "Saldo Inicial", 40000, 3500, 36500},
      {"1011", "01", "05/03/2026", "linea", 10000, 0, 46500},
      {"1041", "02", "20/03/2026", "linea", 0, 7000, 39500},
  };
  EXPECT_EQ(rows(LedgerKind::CashBook), want);
  EXPECT_EQ(S().W_TD, cents(50000));
  EXPECT_EQ(S().W_TH, cents(10500));

  // Accumulated dollars list February's lines in place of an opening row: 40000 / 3.5 rounds to
  // 11429, 10000 / 3.5 to 2857, and dollar lines stay as stored.
  buildCashBook(kDollars, 2);
  const auto acc = rows(LedgerKind::CashBook);
  ASSERT_EQ(acc.size(), 4u);
  EXPECT_EQ(acc[0].debe, 11429);  // 400.00 / 3.5
  EXPECT_EQ(acc[3].saldo, 11429 - 1000 + 2857 - 2000);
  EXPECT_EQ(S().W_TD, cents(11429 + 2857));
  EXPECT_EQ(S().MA, 2);
}

TEST_F(LedgersTest, CashBookOpeningRowDates) {
  struct Case { std::string mm, date; };
  // Month 01 opens on the last day of the previous year and 12 on the last day of November, while
  // 00 and 13 have no date. With no lines, each month still gets one zero opening row.
  for (const Case& c : {Case{"01", "31/12/2025"}, {"00", ""}, {"13", ""}, {"12", "30/11/2026"}}) {
    month(c.mm);
    buildCashBook(kLocal, 1);
    const auto r = rows(LedgerKind::CashBook);
    ASSERT_EQ(r.size(), 1u) << c.mm;
    EXPECT_EQ(r[0], (Row{"10", "", c.date, "Saldo Inicial", 0, 0, 0})) << c.mm;
  }
}

}  // namespace
