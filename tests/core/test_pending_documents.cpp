// The analysis of documents: modes, running balances, the mark, the exchange-difference rows
// and the footers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/session.h"
#include "statements/pending_documents.h"

using namespace talmero;

namespace {

// One voucher line to insert. tc is text parsed by Rate::parseOr0; mesc is the settlement month,
// empty while open; fecha fills both fecha and fechav.
struct Line {
  std::string mesv, cuenta, rut, numero, moneda;
  int64_t debe, haber;  // cents
  const char* tc;
  std::string mesc = "";
  std::string fecha = "2026-03-10";
};

// One row of the pending table: the soles columns, then the dollar columns (debed, haberd,
// saldod).
struct Row {
  std::string cuenta, rut, numero, glosa, dif, moneda;
  Money debe, haber, saldo, debed, haberd, saldod;
};

// The company is opened in month "03". Accounts 1212 and 4212 have cta "S", and 1041 has it blank,
// which the tests treat as not kept by document. The closing rates are then read into the session:
// the tests derive buying 3.40 and selling 3.50 from them.
class PendingTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    auto& db = *S().OCON;
    for (auto [c, cta] : {std::pair{"1212", "S"}, {"4212", "S"}, {"1041", ""}})
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, '3', ?)",
                 {std::string(c), "CUENTA " + std::string(c), std::string(cta)});
    db.execute("INSERT INTO vkt_pc (rut, rs) VALUES ('20100', 'CLIENTE SAC')");
    db.execute("UPDATE vkt_var SET tcc03 = 34000000, tcv03 = 35000000");
    readClosingRates();
  }
  void TearDown() override {
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  void line(const Line& l) {
    // The static counter runs across every test, so each mtv key is new; the voucher number is seq
    // minus 200000.
    static int seq = 200001;
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, rut, doc, numero, moneda, debe, haber, tc, mesc,"
        " fecha, fechav, glosa) VALUES (?, ?, '05', ?, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?, ?, 'DOC')",
        {"DEMO " + l.mesv + std::to_string(seq), l.mesv, seq - 200000, l.cuenta, l.rut, l.numero, l.moneda,
         l.debe, l.haber, Rate::parseOr0(l.tc).units(), l.mesc, l.fecha, l.fecha});
    ++seq;
  }
  // Builds the table for all of 2026 with the given filters and reads it back in its own order.
  std::vector<Row> run(PendingMode mode, const std::string& account = "", const std::string& party = "") {
    buildPendingDocuments(account, party, mode, Date(2026, 1, 1), Date(2026, 12, 31));
    auto t = DbfTable::open(pendingTablePath());
    std::vector<Row> out;
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back({t->str("CUENTA"), t->str("RUT"), t->str("NUMERO"), t->str("GLOSA"), t->str("DIF"),
                     t->str("MONEDA"), t->money("DEBE"), t->money("HABER"), t->money("SALDO"),
                     t->money("DEBED"), t->money("HABERD"), t->money("SALDOD")});
    return out;
  }
  static std::vector<std::string> numbers(const std::vector<Row>& rows) {
    std::vector<std::string> v;
    for (const auto& r : rows) v.push_back(r.numero);
    return v;
  }
};

Money cents(int64_t c) { return Money::fromCents(c); }

// 100.00 dollars at 3.456 give 345.60 soles; the payment at 3.40 gives 340.00, leaving 5.60 in
// soles with no dollar balance, and the row is marked "*". The 5.60 soles line at rate 0 then
// closes that balance.
TEST_F(PendingTest, DollarInvoicePaidAtAnotherRateLeavesASolesBalanceMarked) {
  line({"02", "1212", "20100", "F001-1", "D", 10000, 0, "3.456", "", "2026-02-10"});
  line({"03", "1212", "20100", "F001-1", "D", 0, 10000, "3.40", "", "2026-03-10"});
  auto rows = run(PendingMode::History);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].debe, cents(34560));
  EXPECT_EQ(rows[0].debed, cents(10000));
  EXPECT_EQ(rows[0].dif, "");
  EXPECT_EQ(rows[1].haber, cents(34000));
  EXPECT_EQ(rows[1].saldo, cents(560));
  EXPECT_EQ(rows[1].saldod, Money());
  EXPECT_EQ(rows[1].dif, "*");

  // The exchange difference posted as a soles line at rate 0: in the summary it leaves the
  // list and comes back as one row after the group, whose balance includes it.
  line({"03", "1212", "20100", "F001-1", "S", 0, 560, "0", "", "2026-03-31"});
  rows = run(PendingMode::Summary);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].dif, "*");
  EXPECT_EQ(rows[2].glosa, "DIFERENCIA DE CAMBIO");
  EXPECT_EQ(rows[2].haber, cents(560));
  EXPECT_EQ(rows[2].saldo, Money());
  EXPECT_EQ(rows[2].moneda, "S");
  EXPECT_EQ(rows[2].cuenta, "1212");
  EXPECT_EQ(S().T_NETO1, Money());
  // Other modes list it like any soles line.
  rows = run(PendingMode::Pending);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].saldo, Money());
  EXPECT_EQ(rows[2].dif, "");
}

// With the company in month 03, E (month 04) and G (account 1041) appear in no mode. F, dated
// 2027, appears only under Monthly; C, settled in 04, is still pending in 03.
TEST_F(PendingTest, ModesSelectLinesBySettlementMonth) {
  line({"01", "1212", "20100", "A-open", "S", 100, 0, "1"});
  line({"02", "1212", "20100", "B-set02", "S", 100, 0, "1", "02"});
  line({"02", "1212", "20100", "C-set04", "S", 100, 0, "1", "04"});   // settled after the month
  line({"03", "1212", "20100", "D-set03", "S", 100, 0, "1", "03"});
  line({"04", "1212", "20100", "E-later", "S", 100, 0, "1"});
  line({"03", "1212", "20100", "F-future", "S", 100, 0, "1", "", "2027-01-05"});
  line({"03", "1041", "20100", "G-nodoc", "S", 100, 0, "1"});         // account not kept by document
  struct Case { PendingMode mode; std::vector<std::string> want; } cases[] = {
      {PendingMode::Pending, {"A-open", "C-set04"}},
      {PendingMode::Monthly, {"A-open", "D-set03", "F-future"}},
      {PendingMode::History, {"A-open", "B-set02", "C-set04", "D-set03"}},
      {PendingMode::Settled, {"B-set02", "D-set03"}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(run(c.mode)), c.want) << pendingModeName(c.mode);
}

// The account filter keeps A and B from both months, the party filter keeps C and D, and the two
// filters together match nothing.
TEST_F(PendingTest, FiltersHoldInBothBranchesOfTheMonthlyMode) {
  line({"03", "1212", "20100", "A", "S", 100, 0, "1"});
  line({"02", "1212", "20100", "B", "S", 100, 0, "1"});
  line({"03", "4212", "20200", "C", "S", 0, 100, "1"});
  line({"02", "4212", "20200", "D", "S", 0, 100, "1"});
  EXPECT_EQ(numbers(run(PendingMode::Monthly, "1212")), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(numbers(run(PendingMode::Monthly, "", "20200")), (std::vector<std::string>{"C", "D"}));
  EXPECT_TRUE(run(PendingMode::Monthly, "1212", "20200").empty());
}

// F1 is 100.00 dollars at 3.5, or 350.00 soles; F3 is 20.00 dollars credit, or -70.00 soles.
// T_NETO1 is 350 + 50 - 70 = 330.00, and T_NETO3 is the dollar total 100 - 20 = 80.00, which at
// 3.40 gives T_IVA1 272.00. With only 4212, -20.00 at 3.50 gives -70.00.
TEST_F(PendingTest, GroupsByAccountAndPartyWithTotalsAndClosingRate) {
  line({"03", "1212", "20100", "F1", "D", 10000, 0, "3.5"});
  line({"03", "1212", "20200", "F2", "S", 5000, 0, "3.5"});
  line({"03", "4212", "20100", "F3", "D", 0, 2000, "3.5"});
  auto rows = run(PendingMode::Pending);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].saldo, cents(35000));
  EXPECT_EQ(rows[1].saldo, cents(5000));  // a new party restarts the balances
  EXPECT_EQ(rows[1].saldod, Money());
  EXPECT_EQ(rows[2].saldod, cents(-2000));
  for (const auto& r : rows) EXPECT_EQ(r.dif, "*");
  EXPECT_EQ(S().T_NETO1, cents(35000 + 5000 - 7000));
  EXPECT_EQ(S().T_NETO3, cents(8000));
  EXPECT_EQ(S().T_IVA1, cents(27200));  // buying rate 3.40 with no account filter

  run(PendingMode::Pending, "4212");
  EXPECT_EQ(S().T_NETO3, cents(-2000));
  EXPECT_EQ(S().T_IVA1, cents(-7000));  // class 4: selling rate 3.50
}

}  // namespace
