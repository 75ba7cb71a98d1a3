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
  const char* rnf = "P";  // the account's type
};

class OpenDocumentsTest : public RevaluationTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDocumentsTest, RevaluesTheOpenLiability) {
  const OpenCase& c = GetParam();
  db().execute("UPDATE vkt_plan SET rnf = ? WHERE cuenta = '4212101'", {std::string(c.rnf)});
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
        OpenCase{"InvoiceOfTheMonthAtTheMonthEndRate", "05", "3.450", "3.40", "3.4504", "", ""},
        OpenCase{"AccountNeitherAssetNorLiability", "05", "3.40", "3.42", "3.45", "", "", "R"}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return i.param.name; });

// An invoice revalued at the end of April and settled in May at a higher rate: the
// settlement leaves soles on the document, which phase 2 clears against the loss or gain
// account. April's lines are valued at April's selling rate (payable) or buying rate
// (receivable).
struct SettledCase {
  const char* name;
  const char* cuenta;
  bool receivable;  // invoice on the debit side
  const char *aprilDebit, *aprilCredit;  // the document's phase 1 line in April
  const char *debit, *credit;            // its phase 2 line in May
  const char* balancing;
};

class SettledDocumentsTest : public RevaluationTest, public ::testing::WithParamInterface<SettledCase> {};

TEST_P(SettledDocumentsTest, DocumentPaidNextMonthIsSquaredInSoles) {
  const SettledCase& c = GetParam();
  setRate("tcv04", "3.45");
  setRate("tcc04", "3.42");
  setRate("tcv05", "3.52");
  setRate("tcc05", "3.48");
  const Money amount = M("100.00");
  document("04", c.cuenta, "F001-1", c.receivable ? amount : Money(), c.receivable ? Money() : amount, "3.40");
  month("04");
  ASSERT_TRUE(runRevaluation());
  ASSERT_EQ(posted("04").size(), 2u);
  EXPECT_EQ(posted("04")[0].debe, M(c.aprilDebit));
  EXPECT_EQ(posted("04")[0].haber, M(c.aprilCredit));

  month("05");
  document("05", c.cuenta, "F001-1", c.receivable ? Money() : amount, c.receivable ? amount : Money(), "3.50");
  prompts.clear();
  const auto result = runRevaluation();
  ASSERT_TRUE(result);
  expectFinished();
  EXPECT_EQ(result->vouchers, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(result->lines, (std::vector<int>{0, 2, 0, 0}));
  const auto lines = postedIn(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cuenta, c.cuenta);
  EXPECT_EQ(lines[0].debe, M(c.debit));
  EXPECT_EQ(lines[0].haber, M(c.credit));
  EXPECT_EQ(lines[0].glosa, kGlosaSettled);
  EXPECT_EQ(lines[0].numero, "F001-1");
  EXPECT_EQ(lines[1].cuenta, c.balancing);
  EXPECT_EQ(lines[1].debe, M(c.credit));
  EXPECT_EQ(lines[1].haber, M(c.debit));
  EXPECT_EQ(lines[1].glosa, kGlosaPending);
  EXPECT_EQ(solesBalance(c.cuenta, "F001-1"), Money());
  for (const Posted& p : posted("04")) {
    if (p.cuenta == c.cuenta) {
      EXPECT_EQ(p.mesc, "05") << p.glosa;
    }
  }
  expectBalancesSound();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettledDocumentsTest,
    ::testing::Values(SettledCase{"Payable", "4212101", false, "0", "5.00", "0", "5.00", "676"},
                      SettledCase{"Receivable", "1212101", true, "2.00", "0", "8.00", "0", "776"}),
    [](const ::testing::TestParamInfo<SettledCase>& i) { return i.param.name; });

// The final step gives a document settled after the working month its own last month on
// every line, the revaluation's included.
TEST_F(RevaluationTest, FinalStepStampsDocumentsSettledLater) {
  setRate("tcv04", "3.40");
  setRate("tcv05", "3.45");
  setRate("tcc05", "3.43");
  document("04", "4212101", "F002-7", Money(), M("100.00"), "3.40");
  document("06", "4212101", "F002-7", M("100.00"), Money(), "3.50");
  // A soles document stored without its settlement month is not the step's business.
  document("04", "4212101", "F002-8", Money(), M("100.00"), "3.40", "S");
  document("06", "4212101", "F002-8", M("100.00"), Money(), "3.40", "S");
  db().execute("UPDATE vkt_vou SET mesc = '' WHERE numero = 'F002-8'");

  ASSERT_TRUE(runRevaluation());
  const auto lines = postedIn(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].haber, M("5.00"));
  auto r = db().query("SELECT COUNT(*) AS n, SUM(mesc = '06') AS s FROM vkt_vou WHERE numero = 'F002-7'");
  EXPECT_EQ(r->integer("n"), 3);
  EXPECT_EQ(r->integer("s"), 3);
  EXPECT_EQ(db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE numero = 'F002-8' AND mesc <> ''")->integer("n"), 0);
}

// Phases 3 and 4: accounts kept in soles ("S", brought to the dollar balance) or in dollars
// ("D", brought to the soles balance). The selling rate (3.55) values the credit balance of
// an asset and the balance of a liability, the buying rate the others.
struct Movement {
  const char* mm;
  const char* cuenta;
  const char *debe, *haber, *tc, *moneda;
};
struct Row {
  const char* cuenta;
  const char *debe, *haber;
};
struct AccountCase {
  const char* name;
  const char* sd;  // the flag of every account moved
  std::vector<Movement> movements;
  const char* buying;
  std::vector<Row> lines;  // the accounts' lines, then the balancing line
};

class AdjustedAccountsTest : public RevaluationTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AdjustedAccountsTest, BringsTheBalanceToTheMonthEndRate) {
  const AccountCase& c = GetParam();
  const bool dollars = std::string(c.sd) == "D";
  db().execute("UPDATE vkt_plan SET sd = ''");
  for (const Movement& m : c.movements) {
    db().execute("UPDATE vkt_plan SET sd = ? WHERE cuenta = ?", {std::string(c.sd), std::string(m.cuenta)});
    plain(m.mm, m.cuenta, M(m.debe), M(m.haber), m.tc, m.moneda);
  }
  setRate("tcc05", c.buying);
  setRate("tcv05", "3.55");

  ASSERT_TRUE(runRevaluation());
  expectFinished();
  EXPECT_TRUE(postedIn(1).empty());
  EXPECT_TRUE(postedIn(2).empty());
  const auto lines = postedIn(dollars ? 4 : 3);
  ASSERT_EQ(lines.size(), c.lines.size());
  EXPECT_EQ(posted().size(), c.lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const Posted& p = lines[i];
    const bool balancing = i + 1 == lines.size();
    EXPECT_EQ(p.cuenta, c.lines[i].cuenta);
    EXPECT_EQ(p.debe, M(c.lines[i].debe));
    EXPECT_EQ(p.haber, M(c.lines[i].haber));
    EXPECT_EQ(p.doc, balancing ? "" : "00");
    EXPECT_EQ(p.numero, balancing ? "" : "0-0");
    EXPECT_EQ(p.mpago, balancing ? "" : "999");
    EXPECT_EQ(p.moneda, c.sd);
    EXPECT_EQ(p.glosa, dollars ? "Ajuste por Conversi¢n a M/E" : "DCS Diferencia de cambio");
    EXPECT_EQ(p.tc, "0.0000");
  }
  // Only the columns of the line's currency move.
  const std::string balancing = c.lines.back().cuenta;
  EXPECT_EQ(planCol(balancing, dollars ? "debe05" : "debed05"), Money());
  EXPECT_EQ(planCol(balancing, dollars ? "haber05" : "haberd05"), Money());
  expectBalancesSound();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustedAccountsTest,
    ::testing::Values(
        // USD 600.00 in February and 400.00 in May at 3.40: PEN 3,400.00 brought to 3,450.00.
        AccountCase{"AssetKeptInSoles", "S",
                    {{"02", "1041102", "600.00", "0", "3.40", "D"}, {"05", "1041102", "400.00", "0", "3.40", "D"}},
                    "3.45", {{"1041102", "50.00", "0"}, {"776", "0", "50.00"}}},
        AccountCase{"AssetWithACreditBalanceKeptInSoles", "S", {{"05", "1041102", "0", "1000.00", "3.40", "D"}},
                    "3.45", {{"1041102", "0", "150.00"}, {"676", "150.00", "0"}}},
        AccountCase{"LiabilityKeptInSoles", "S", {{"05", "4011101", "0", "1000.00", "3.40", "D"}}, "3.45",
                    {{"4011101", "0", "150.00"}, {"676", "150.00", "0"}}},
        // Equal sides still close the voucher, with a line of zero on the gain account.
        AccountCase{"EqualTotalsKeptInSoles", "S",
                    {{"05", "1041102", "1000.00", "0", "3.40", "D"}, {"05", "4011101", "0", "1000.00", "3.50", "D"}},
                    "3.45", {{"1041102", "50.00", "0"}, {"4011101", "0", "50.00"}, {"776", "0", "0"}}},
        // USD 1.00 at 3.455 is PEN 3.455 against 10.00: -6.545 rounds once, to 6.55.
        AccountCase{"HalfCentKeptInSoles", "S",
                    {{"05", "1041102", "1.00", "0", "0", "D"}, {"05", "1041102", "10.00", "0", "0", "S"}}, "3.455",
                    {{"1041102", "0", "6.55"}, {"676", "6.55", "0"}}},
        // PEN 10.00 and no dollars left: the soles residue goes to the loss account.
        AccountCase{"SolesResidueWithoutDollarsKeptInSoles", "S", {{"05", "1041102", "10.00", "0", "0", "S"}},
                    "3.45", {{"1041102", "0", "10.00"}, {"676", "10.00", "0"}}},
        // PEN 3,450.00 at 3.45: USD 1,000.00 brought to 3,450.00 / 3.50 = 985.71.
        AccountCase{"AssetKeptInDollars", "D", {{"03", "1651101", "3450.00", "0", "3.45", "S"}}, "3.50",
                    {{"1651101", "0", "14.29"}, {"676", "14.29", "0"}}},
        AccountCase{"AssetWithACreditBalanceKeptInDollars", "D", {{"03", "1651101", "0", "3450.00", "3.45", "S"}},
                    "3.50", {{"1651101", "28.17", "0"}, {"776", "0", "28.17"}}},
        AccountCase{"LiabilityKeptInDollars", "D", {{"03", "4011101", "0", "3450.00", "3.45", "S"}}, "3.50",
                    {{"4011101", "28.17", "0"}, {"776", "0", "28.17"}}},
        // PEN 3,200.08 / 3.2 is USD 1,000.025 against 1,000.05: -0.025 rounds once, to 0.03.
        AccountCase{"HalfCentKeptInDollars", "D",
                    {{"05", "1651101", "3200.08", "0", "0", "S"}, {"05", "1651101", "1000.05", "0", "0", "D"}}, "3.2",
                    {{"1651101", "0", "0.03"}, {"676", "0.03", "0"}}}),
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
