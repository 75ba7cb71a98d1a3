// Amounts that leave what the program can hold: checked Money arithmetic, postings refused
// and rolled back, the amount picture of entry, and a company whose stored totals do not
// fit its caches.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/dbf.h"
#include "posting/wizard.h"
#include "posting_fixture.h"
#include "session/caches.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

TEST(MoneyRange, EveryOperationLeavingInt64Throws) {
  const Money max = Money::fromCents(INT64_MAX);
  const Money min = Money::fromCents(INT64_MIN);
  const struct {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"a + b", [&] { (void)(max + Money::fromCents(1)); }},
      {"a - b", [&] { (void)(min - Money::fromCents(1)); }},
      {"a += b", [&] { Money m = max; m += Money::fromCents(1); }},
      {"a -= b", [&] { Money m = min; m -= Money::fromCents(1); }},
      {"-a", [&] { (void)(-min); }},
      {"abs", [&] { (void)min.abs(); }},
      {"fromUnits", [] { (void)Money::fromUnits(INT64_MAX / 10); }},
      // the 128-bit product narrowed to cents: 30,000,000,000,000,000 dollars at 3.6
      {"mulRate", [] { (void)mulRate(Money::fromUnits(30000000000000000), *Rate::parse("3.6")); }},
      {"divRate", [&] { (void)divRate(max, Rate::fromUnits(1)); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.op(), MoneyOverflow) << c.what;
  // The edges themselves are fine.
  EXPECT_EQ((max - Money::fromCents(1) + Money::fromCents(1)), max);
  EXPECT_EQ(mulRate(Money::fromUnits(999999999), *Rate::parse("3.6")).toString(), "3599999996.40");
}

TEST(MoneyRange, AmountPictureHoldsNineIntegerDigits) {
  EXPECT_TRUE(fitsAmountPicture(*Money::parse("999,999,999.99")));
  EXPECT_TRUE(fitsAmountPicture(*Money::parse("-999999999.99")));
  EXPECT_FALSE(fitsAmountPicture(*Money::parse("1000000000.00")));
  EXPECT_FALSE(fitsAmountPicture(*Money::parse("-1000000000")));
  EXPECT_FALSE(fitsAmountPicture(*Money::parse("123456789012345.00")));
}

class AmountLimits : public VoucherTest {
 protected:
  // Rows of the failure log nopaso.dbf.
  long loggedLines() {
    if (DbfTable* log = area("nopaso")) {
      log->refresh();
      return log->count();
    }
    return 0;
  }
};

// A line the entry refuses before anything is stored: nothing reaches the database.
TEST_F(AmountLimits, LineOverTheAmountPictureIsRefusedBeforeStoring) {
  HABILITAR(true);
  for (const char* amount : {"123456789012345.00", "1000000000.00"}) {
    prompts.clear();
    EXPECT_FALSE(newLine("6011101", M(amount), Money()));
    EXPECT_TRUE(prompts.saw(kAmountTooLarge)) << amount;
  }
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(workRows(), 0);
  EXPECT_EQ(planCol("6011101", "debe05"), Money());
  ASSERT_TRUE(newLine("6011101", M("999999999.99"), Money()));
  EXPECT_EQ(planCol("6011101", "debe05"), M("999999999.99"));
}

TEST_F(AmountLimits, WizardDocumentOverTheAmountPictureIsRefused) {
  db().execute("UPDATE vkt_var SET origen1 = '05'");
  readVoucherSettings();
  VV().WCTA11 = "4212101";
  HABILITAR(true);
  ASSERT_TRUE(openWizard());
  WizardVars& w = WZ();
  w.sl.W_PLAN = "6011101";
  w.m.W_MONTO1 = M("900000000.00");
  w.m.W_IGV = M("162000000.00");  // the total line leaves the picture
  EXPECT_FALSE(GASISTENTE());
  EXPECT_TRUE(prompts.saw(kAmountTooLarge));
  EXPECT_EQ(storedLines(), 0);
}

// A conversion or balance that leaves int64 refuses the posting: nothing stored, no balance
// moved, the failed-insert boxes and the nopaso row.
TEST_F(AmountLimits, PostingThatOverflowsIsRolledBackWithItsBoxes) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    IvArgs args;
  } cases[] = {
      {"dollar line converted to soles", [] {},
       [] {
         IvArgs a;
         a.cuenta = "6011101";
         // the widest amount and rate the line's fields hold: the soles leave the range
         a.debe = Money::fromUnits(99999999999999);
         a.moneda = "D";
         a.tc = *Rate::parse("9999.9999999");
         return a;
       }()},
      {"account balance at the int64 edge",
       [this] { db().execute("UPDATE vkt_plan SET debe05 = ? WHERE cuenta = '6011101'", {INT64_MAX - 50}); },
       [] {
         IvArgs a;
         a.cuenta = "6011101";
         a.debe = Money::fromUnits(1);
         a.tc = Rate::fromInt(1);
         return a;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const Money before = planCol("6011101", "debe05"), parent = planCol("60", "debe05");
    const long logged = loggedLines();
    prompts.clear();
    S().WMTV = " ";
    EXPECT_FALSE(IV(c.args));
    EXPECT_EQ(storedLines(), 0);
    EXPECT_EQ(planCol("6011101", "debe05"), before);
    EXPECT_EQ(planCol("60", "debe05"), parent);
    EXPECT_TRUE(prompts.saw(kMoneyOverflow));
    EXPECT_EQ(prompts.of(BoxKind::Alert).size(), 1u);  // the line's values
    EXPECT_EQ(loggedLines(), logged + 1);
  }
}

TEST_F(AmountLimits, PartyBalanceThatWouldOverflowRefusesTheLine) {
  db().execute("UPDATE vkt_pc SET saldos = ? WHERE rut = '20100070970'", {INT64_MAX - 10});
  IvArgs a;
  a.cuenta = "4212101";
  a.cta = "S";
  a.rut = "20100070970";
  a.doc = "01";
  a.numero = "F001-1";
  a.debe = Money::fromUnits(5);
  a.tc = Rate::fromInt(1);
  S().WMTV = " ";
  EXPECT_FALSE(IV(a));
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(planCol("4212101", "debe05"), Money());
  EXPECT_EQ(party("20100070970", "saldos"), Money::fromCents(INT64_MAX - 10));
}

// The chart cache's total (N 17.2) cannot hold what the database stores: the company still
// opens, the field shows the largest amount of its sign and the person is told the account.
TEST_F(CompanyFolderTest, CompanyWhoseTotalsDoNotFitTheCacheStillOpens) {
  auto db = makeCompany("ACME.MDB");
  const std::string first = "1041101", last = "6011101";
  db->execute("DELETE FROM vkt_plan");
  db->execute("INSERT INTO vkt_plan (cuenta, nombre, bd, debe01) VALUES (?, 'CAJA', '3', 1234567890123456789)", {first});
  // Two columns whose sum leaves int64: SQLite gives a real, never a wrapped amount.
  db->execute("INSERT INTO vkt_plan (cuenta, nombre, bd, debe02, haber02) VALUES (?, 'COMPRAS', '3', ?, ?)",
              {last, INT64_MAX - 1, INT64_MAX - 1});
  db.reset();
  ASSERT_TRUE(openCompany({"ACME", "C:\\KR520\\", "ACME.MDB"}, false));
  EXPECT_TRUE(prompts.saw("cuenta " + first + " no cabe"));
  EXPECT_TRUE(prompts.saw("cuenta " + last + " no cabe"));
  auto plan = DbfTable::open(workFile("vkt_plan.dbf"));
  plan->goTop();
  EXPECT_EQ(plan->money("total").toString(), "99999999999999.99");
  closeAllTables();
  closeCompanyDatabase();
}

}  // namespace
}  // namespace talmero::test
