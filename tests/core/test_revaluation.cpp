// Month-end foreign-currency revaluation: the four phases on small companies, the settlement
// step, the months it refuses, and the run as one transaction.
#include <gtest/gtest.h>

#include "monthend_fixture.h"
#include "posting/vouchercopy.h"
#include "processes/revaluation.h"

namespace talmero::test {
namespace {

class RevaluationTest : public MonthEndTest {
 protected:
  void SetUp() override {
    MonthEndTest::SetUp();
    db().execute("UPDATE vkt_plan SET sd = 'S' WHERE cuenta = '1041102'");
    addAccount(db(), "16");
    addAccount(db(), "1651101");
    db().execute("UPDATE vkt_plan SET sd = 'D', rnf = 'A' WHERE cuenta = '1651101'");
  }

  // The soles value of a document's lines (dollar lines at their own rate).
  Money solesBalance(const std::string& cuenta, const std::string& numero) {
    Money total;
    for (auto r = db().query("SELECT debe, haber, tc, moneda FROM vkt_vou WHERE cuenta = ? AND numero = ?",
                             {cuenta, numero});
         !r->eof(); r->next()) {
      const LineAmounts v = convertLine(r->money("debe"), r->money("haber"), r->rate("tc"), r->str("moneda"));
      total += v.debe - v.haber;
    }
    return total;
  }
};

// Phase 1 on one liability document: which lines are revalued, from which rate, and the
// balancing line on the loss or gain account.
struct OpenCase {
  const char* name;
  const char* lineMonth;
  const char* lineRate;
  const char* prevSell;
  const char* curSell;
  const char* docDebit;   // "" when no line is expected
  const char* docCredit;
};

class OpenDocumentsTest : public RevaluationTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDocumentsTest, RevaluesTheOpenLiability) {
  const OpenCase& c = GetParam();
  setRate("tcv04", c.prevSell);
  setRate("tcv05", c.curSell);
  setRate("tcc04", "3.30");
  setRate("tcc05", "3.35");
  document(c.lineMonth, "4212101", "F001-1", Money(), M("100.00"), c.lineRate);

  ASSERT_TRUE(runRevaluation());
  expectFinished();
  EXPECT_EQ(counter(), 4);  // four numbers, one per phase
  const auto lines = postedIn(1);
  if (!*c.docDebit && !*c.docCredit) {
    EXPECT_TRUE(posted().empty());
    return;
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(posted().size(), 2u);
  const Posted& doc = lines[0];
  EXPECT_EQ(doc.cuenta, "4212101");
  EXPECT_EQ(doc.debe, M(c.docDebit));
  EXPECT_EQ(doc.haber, M(c.docCredit));
  EXPECT_EQ(doc.glosa, "DCP FACTURA F001-1");
  EXPECT_EQ(doc.numero, "F001-1");
  EXPECT_EQ(doc.doc, "01");
  EXPECT_EQ(doc.rut, "20100070970");
  EXPECT_EQ(doc.moneda, "S");
  EXPECT_EQ(doc.tc, "0.0000");
  EXPECT_EQ(doc.fecha, "2015-05-31");
  EXPECT_EQ(doc.rfecha, "1970-01-01");
  EXPECT_GE(doc.mtv, std::string("DEMO 05200001"));  // a key of the month's own series

  const Posted& balance = lines[1];
  const bool loss = !M(c.docCredit).isZero();
  EXPECT_EQ(balance.cuenta, loss ? "676" : "776");
  EXPECT_EQ(balance.debe, M(c.docCredit));
  EXPECT_EQ(balance.haber, M(c.docDebit));
  EXPECT_EQ(balance.glosa, kGlosaPending);
  EXPECT_EQ(balance.rfecha, "2015-05-31");
  EXPECT_EQ(balance.numero, "");
  expectBalancesSound();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDocumentsTest,
    ::testing::Values(
        OpenCase{"InvoiceOfTheMonthAtAHigherRate", "05", "3.40", "3.42", "3.45", "0", "5.00"},
        OpenCase{"InvoiceOfTheMonthAtALowerRate", "05", "3.50", "3.42", "3.45", "5.00", "0"},
        OpenCase{"EarlierInvoiceFromThePreviousMonthEndRate", "04", "3.40", "3.45", "3.47", "0", "2.00"},
        OpenCase{"EarlierInvoiceWithRatesEqualToThreeDecimals", "04", "3.40", "3.4501", "3.4504", "", ""},
        OpenCase{"InvoiceOfTheMonthAtTheMonthEndRate", "05", "3.450", "3.40", "3.4504", "", ""}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return i.param.name; });

// An invoice revalued at the end of April and paid in May at a higher rate: the settlement
// leaves 5.00 soles on the document, which phase 2 clears against the loss account.
TEST_F(RevaluationTest, DocumentPaidNextMonthIsSquaredInSoles) {
  setRate("tcv04", "3.45");
  setRate("tcc04", "3.40");
  setRate("tcv05", "3.52");
  setRate("tcc05", "3.48");
  document("04", "4212101", "F001-1", Money(), M("100.00"), "3.40");
  month("04");
  ASSERT_TRUE(runRevaluation());
  ASSERT_EQ(posted("04").size(), 2u);
  EXPECT_EQ(posted("04")[0].haber, M("5.00"));

  month("05");
  document("05", "4212101", "F001-1", M("100.00"), Money(), "3.50");
  prompts.clear();
  const auto result = runRevaluation();
  ASSERT_TRUE(result);
  expectFinished();
  EXPECT_EQ(result->vouchers, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(result->lines, (std::vector<int>{0, 2, 0, 0}));
  const auto lines = postedIn(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cuenta, "4212101");
  EXPECT_EQ(lines[0].haber, M("5.00"));
  EXPECT_EQ(lines[0].debe, Money());
  EXPECT_EQ(lines[0].glosa, kGlosaSettled);
  EXPECT_EQ(lines[0].numero, "F001-1");
  EXPECT_EQ(lines[1].cuenta, "676");
  EXPECT_EQ(lines[1].debe, M("5.00"));
  EXPECT_EQ(lines[1].glosa, kGlosaPending);
  EXPECT_EQ(solesBalance("4212101", "F001-1"), Money());
  for (const Posted& p : posted("04")) {
    if (p.cuenta == "4212101") {
      EXPECT_EQ(p.mesc, "05") << p.glosa;
    }
  }
  expectBalancesSound();
}

// The final step gives a document settled after the working month its own last month on
// every line, the revaluation's included.
TEST_F(RevaluationTest, FinalStepStampsDocumentsSettledLater) {
  setRate("tcv04", "3.40");
  setRate("tcv05", "3.45");
  setRate("tcc05", "3.43");
  document("04", "4212101", "F002-7", Money(), M("100.00"), "3.40");
  document("06", "4212101", "F002-7", M("100.00"), Money(), "3.50");

  ASSERT_TRUE(runRevaluation());
  const auto lines = postedIn(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].haber, M("5.00"));
  auto r = db().query("SELECT COUNT(*) AS n, SUM(mesc = '06') AS s FROM vkt_vou WHERE numero = 'F002-7'");
  EXPECT_EQ(r->integer("n"), 3);
  EXPECT_EQ(r->integer("s"), 3);
}

// Phase 3 (an asset kept in soles with a dollar balance) and phase 4 (an asset kept in
// dollars), each against the month's buying rate.
struct AccountCase {
  const char* name;
  const char* cuenta;
  const char* buying;
  int64_t vou;
  const char* moneda;
  const char* debit;
  const char* credit;
  const char* balancing;  // account of the closing line
  const char* glosa;
};

class AdjustedAccountsTest : public RevaluationTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AdjustedAccountsTest, BringsTheBalanceToTheMonthEndRate) {
  const AccountCase& c = GetParam();
  // 1041102: USD 600.00 in February and 400.00 in May at 3.40, PEN 3,400.00.
  plain("02", "1041102", M("600.00"), Money(), "3.40", "D");
  plain("05", "1041102", M("400.00"), Money(), "3.40", "D");
  // 1651101: PEN 3,450.00 at 3.45, USD 1,000.00.
  plain("03", "1651101", M("3450.00"), Money(), "3.45", "S");
  // The other account of each pair stands at the rate, so only this case's account moves.
  db().execute("UPDATE vkt_plan SET sd = '' WHERE cuenta IN ('1041102', '1651101') AND cuenta <> ?",
               {std::string(c.cuenta)});
  setRate("tcc05", c.buying);
  setRate("tcv05", "3.55");

  ASSERT_TRUE(runRevaluation());
  expectFinished();
  EXPECT_TRUE(postedIn(1).empty());
  EXPECT_TRUE(postedIn(2).empty());
  const auto lines = postedIn(c.vou);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(posted().size(), 2u);
  EXPECT_EQ(lines[0].cuenta, c.cuenta);
  EXPECT_EQ(lines[0].debe, M(c.debit));
  EXPECT_EQ(lines[0].haber, M(c.credit));
  EXPECT_EQ(lines[0].doc, "00");
  EXPECT_EQ(lines[0].numero, "0-0");
  EXPECT_EQ(lines[0].mpago, "999");
  EXPECT_EQ(lines[1].cuenta, c.balancing);
  EXPECT_EQ(lines[1].debe, M(c.credit));
  EXPECT_EQ(lines[1].haber, M(c.debit));
  EXPECT_EQ(lines[1].mpago, "");
  for (const Posted& p : lines) {
    EXPECT_EQ(p.moneda, c.moneda);
    EXPECT_EQ(p.glosa, c.glosa);
    EXPECT_EQ(p.tc, "0.0000");
  }
  // Only the columns of the line's currency move.
  const bool dollars = std::string(c.moneda) == "D";
  EXPECT_EQ(planCol(c.balancing, dollars ? "debe05" : "debed05"), Money());
  EXPECT_EQ(planCol(c.balancing, dollars ? "haber05" : "haberd05"), Money());
  expectBalancesSound();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustedAccountsTest,
    ::testing::Values(AccountCase{"KeptInSoles", "1041102", "3.45", 3, "S", "50.00", "0", "776",
                                  "DCS Diferencia de cambio"},
                      AccountCase{"KeptInDollars", "1651101", "3.50", 4, "D", "0", "14.29", "676",
                                  "Ajuste por Conversi¢n a M/E"}),
    [](const ::testing::TestParamInfo<AccountCase>& i) { return i.param.name; });

TEST_F(RevaluationTest, MonthWithoutDataTakesFourNumbersAndPostsNothing) {
  db().execute("UPDATE vkt_to SET numero05 = 6 WHERE tov = '99'");
  const auto result = runRevaluation();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->vouchers, (std::vector<int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(counter(), 10);
  EXPECT_TRUE(posted().empty());
  expectFinished();
}

TEST_F(RevaluationTest, OpeningClosingAndLockedMonthsDoNothing) {
  setRate("tcv05", "3.45");
  document("05", "4212101", "F001-1", Money(), M("100.00"), "3.40");
  struct Case {
    const char* mm;
    const char* flag;
  } cases[] = {{"00", "N"}, {"13", "N"}, {"05", "S"}, {"05", ""}};
  for (const Case& c : cases) {
    month(c.mm);
    S().FLAGMES = c.flag;
    prompts.clear();
    EXPECT_FALSE(runRevaluation()) << c.mm << c.flag;
    EXPECT_TRUE(prompts.log.empty()) << c.mm << c.flag;
    for (const char* mm : {"00", "05", "13"}) {
      EXPECT_EQ(counter(mm), 0) << c.mm << c.flag;
      EXPECT_TRUE(posted(mm).empty()) << c.mm << c.flag;
    }
  }
}

// A month-end rate that a phase needs and finds at 0 refuses the run; nothing is written.
struct ZeroRateCase {
  const char* name;
  const char* zeroColumn;
  const char* message;
};

class ZeroRateTest : public RevaluationTest, public ::testing::WithParamInterface<ZeroRateCase> {};

TEST_P(ZeroRateTest, RefusesTheRun) {
  const ZeroRateCase& c = GetParam();
  for (const char* col : {"tcc04", "tcv04", "tcc05", "tcv05"}) setRate(col, "3.45");
  if (std::string(c.name) == "DollarAccount") {
    plain("03", "1651101", M("3450.00"), Money(), "3.45", "S");
  } else if (std::string(c.name) == "EarlierAssetDocument") {
    document("04", "1212101", "F009-3", M("100.00"), Money(), "3.40");
  } else {
    document("05", "4212101", "F001-1", Money(), M("100.00"), "3.40");
  }
  setRate(c.zeroColumn, "0");
  prompts.clear();
  const auto before = balanceSnapshot(db());

  EXPECT_FALSE(runRevaluation());
  const auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].text.find(c.message), std::string::npos) << stops[0].text;
  EXPECT_NE(stops[0].text.find("No se grabó ningún voucher"), std::string::npos);
  expectNothingWritten(before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroRateTest,
    ::testing::Values(ZeroRateCase{"LiabilityOfTheMonth", "tcv05", "Venta del mes 05 (MAYO) es 0"},
                      ZeroRateCase{"EarlierAssetDocument", "tcc04", "Compra del mes 04 (ABRIL) es 0"},
                      ZeroRateCase{"DollarAccount", "tcc05", "Compra del mes 05 (MAYO) es 0"}),
    [](const ::testing::TestParamInfo<ZeroRateCase>& i) { return i.param.name; });

// A line refused in the third phase takes back the whole run: the first phase's lines, the
// four numbers and every balance.
TEST_F(RevaluationTest, RefusedLineLeavesNothingPosted) {
  setRate("tcv05", "3.45");
  setRate("tcc05", "3.45");
  document("05", "4212101", "F001-1", Money(), M("100.00"), "3.40");
  plain("05", "1041102", M("1000.00"), Money(), "3.40", "D");
  refuseLines("NEW.glosa = '" + std::string(kGlosaSolesAccounts) + "'");
  prompts.clear();
  const auto before = balanceSnapshot(db());

  EXPECT_FALSE(runRevaluation());
  EXPECT_TRUE(prompts.saw("linea rechazada"));
  EXPECT_TRUE(prompts.saw("No se pudo grabar una línea en la cuenta 1041102"));
  expectNothingWritten(before);
  db().exec("DROP TRIGGER refuse");
  ASSERT_TRUE(runRevaluation());
  EXPECT_EQ(counter(), 4);
  EXPECT_EQ(posted().size(), 4u);
  expectBalancesSound();
}

// A second run in the month names the earlier run's vouchers and posts nothing; once they
// are deleted it runs again and the difference is there once.
TEST_F(RevaluationTest, SecondRunIsRefusedUntilTheEarlierVouchersAreDeleted) {
  setRate("tcv05", "3.45");
  setRate("tcc05", "3.45");
  document("05", "4212101", "F001-1", Money(), M("100.00"), "3.40");
  plain("05", "1041102", M("1000.00"), Money(), "3.40", "D");
  ASSERT_TRUE(runRevaluation());
  ASSERT_EQ(posted().size(), 4u);
  prompts.clear();
  const auto before = balanceSnapshot(db());

  EXPECT_FALSE(runRevaluation());
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_NE(prompts.of(BoxKind::Stop)[0].text.find("ya se realizó: vouchers 1 y 3 del origen 99"), std::string::npos)
      << prompts.of(BoxKind::Stop)[0].text;
  EXPECT_EQ(counter(), 4);
  EXPECT_EQ(posted().size(), 4u);
  expectSame(balanceSnapshot(db()), before);

  S().ARRTO = {"99 AUTOMATICOS"};
  prompts.answers = {1};
  ASSERT_EQ(PBORRA(0, 1, 4), 4);
  prompts.clear();
  const auto result = runRevaluation();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->vouchers, (std::vector<int64_t>{5, 6, 7, 8}));
  EXPECT_EQ(planCol("676", "debe05"), M("5.00"));
  EXPECT_EQ(planCol("776", "haber05"), M("50.00"));
  expectBalancesSound();
}

}  // namespace
}  // namespace talmero::test
