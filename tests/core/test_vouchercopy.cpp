// Voucher copy (numbers, keys, rate, months) and the range deletion with the month lock.
#include <gtest/gtest.h>

#include "posting/vouchercopy.h"
#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

// Checks copyVoucher and the range deletion PBORRA on origin "05". VoucherCopyTest builds a
// two-line source voucher 8 dated in May, reads the per-month counters from vkt_to and reads
// copied lines from vkt_vou. RangeDeletionTest stores vouchers 5 to 7 through IV, each with a
// debit in soles and a dollar credit on an account kept by document, sets the May counter to 7 and
// chooses the origin. A copy must take the next number of its date's month, new keys and one rate,
// then restore the session. A deletion must ask first, keep the counter, and remove the whole
// range or nothing.
class VoucherCopyTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    S().NOMCIA4 = "2015";
  }

  // Voucher 8 of origin "05" on screen: 315.00 soles debit, 100.00 dollars credit at 3.15.
  void sourceVoucher() {
    HABILITAR(true);
    // The first voucher number proposed for the origin is 8.
    ASSERT_EQ(VV().NCOMP, 8);
    VV().L.CFECHAD = Date(2015, 5, 10);
    // 315.00 soles in currency 1 against 100.00 in currency 2, both at 3.15, so the voucher
    // balances at 315.00 soles.
    ASSERT_TRUE(newLine("6011101", M("315.00"), Money(), 1, R("3.15")));
    ASSERT_TRUE(newLine("4011301", Money(), M("100.00"), 2, R("3.15")));
    ASSERT_TRUE(VOUCHER(8));
    prompts.clear();
  }

  int64_t counterOf(const std::string& mm) {
    // numeroMM holds the last number given in month MM for the origin.
    auto r = db().query("SELECT numero" + mm + " AS n FROM vkt_to WHERE tov = '05'");
    return r->integer("n");
  }

  struct Row {
    std::string mtv;
    Money debe, haber;
    std::string moneda, tc, fecha, numero, glosa;
  };
  std::vector<Row> rowsOf(const std::string& mm, int64_t vou) {
    std::vector<Row> rows;
    for (auto r = db().query("SELECT mtv, debe, haber, moneda, tc, fecha, numero, glosa FROM vkt_vou "
                             "WHERE mesv = ? AND t = '05' AND vou = ? ORDER BY mtv",
                             {mm, vou});
         !r->eof(); r->next())
      rows.push_back({r->str("mtv"), r->money("debe"), r->money("haber"), r->str("moneda"),
                      r->rate("tc").toString(4), r->str("fecha"), r->str("numero"), r->str("glosa")});
    return rows;
  }
};

TEST_F(VoucherCopyTest, CopyIntoALaterMonthTakesItsNumberKeysAndOneRate) {
  sourceVoucher();
  // June's counter is at 3, so the copy into June gets number 4.
  db().execute("UPDATE vkt_to SET numero06 = 3 WHERE tov = '05'");
  CopyRequest req;
  req.W_GLOSA = "COPIA DE JUNIO";
  req.W_NUMERO = "F009-1";
  req.W_FECHA = Date(2015, 6, 15);
  req.W_FECHAD = Date(2015, 6, 14);
  req.W_FECHAV = Date(2015, 7, 14);
  const std::string seed = S().VKT_MTV;

  ASSERT_EQ(copyVoucher(req), 4);
  // Only the target month's counter moves; May stays at 8.
  EXPECT_EQ(counterOf("06"), 4);
  EXPECT_EQ(counterOf("05"), 8);
  const auto rows = rowsOf("06", 4);
  ASSERT_EQ(rows.size(), 2u);
  // The keys carry the month 06 of the copy, not the source month.
  EXPECT_EQ(rows[0].mtv, "DEMO 06200002");
  EXPECT_EQ(rows[1].mtv, "DEMO 06200003");
  EXPECT_EQ(rows[0].debe, M("315.00"));
  EXPECT_EQ(rows[1].haber, M("100.00"));
  EXPECT_EQ(rows[1].moneda, "D");
  for (const Row& r : rows) {
    EXPECT_EQ(r.tc, "3.1500");  // selling rate of the first line's document date
    EXPECT_EQ(r.fecha, "2015-06-15");
    EXPECT_EQ(r.numero, "F009-1");
    EXPECT_EQ(r.glosa, "COPIA DE JUNIO");
  }
  // Session left as it was: working month, date, seed, the source voucher on screen.
  EXPECT_EQ(S().W_MMES, "05");
  EXPECT_EQ(S().WCFECHA, Date(2015, 5, 10));
  EXPECT_EQ(S().VKT_MTV, seed);
  EXPECT_EQ(workRows(), 2);
  EXPECT_EQ(rowsOf("05", 8).size(), 2u);
  expectBalancesMatchLines(db());
}

TEST_F(VoucherCopyTest, CopyKeysStartPastTheHighestStoredKeyAndNewLinesStayApart) {
  sourceVoucher();
  // Another line of the user in the working month with a high key.
  db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta) VALUES ('DEMO 05200123', '05', '09', 1, '')");
  CopyRequest req;
  req.W_FECHA = Date(2015, 5, 20);
  ASSERT_EQ(copyVoucher(req), 9);
  const auto rows = rowsOf("05", 9);
  ASSERT_EQ(rows.size(), 2u);
  // The copy's keys continue after 05200123 instead of reusing lower ones.
  EXPECT_EQ(rows[0].mtv, "DEMO 05200126");
  EXPECT_EQ(rows[1].mtv, "DEMO 05200127");
  // A new line typed afterwards gets a key of its own.
  VV().NCOMP = 8;
  ASSERT_TRUE(newLine("6011101", M("1.00"), Money()));
  // The key seed has moved past the copy, so the new line cannot collide with it.
  EXPECT_GT(S().WWWMTV, std::string("DEMO 05200127"));
  expectBalancesMatchLines(db());
}

TEST_F(VoucherCopyTest, EmptyWorkCopyStillTakesTheNumber) {
  HABILITAR(true);
  ASSERT_TRUE(VOUCHER(99));  // nothing stored: empty work copy
  CopyRequest req;
  req.W_FECHA = Date(2015, 5, 20);
  // The counter is consumed even when there is nothing to copy.
  EXPECT_EQ(copyVoucher(req), 9);
  EXPECT_EQ(counterOf("05"), 9);
  EXPECT_EQ(storedLines(), 0);
}

TEST_F(VoucherCopyTest, DatesMonthsAndOriginsRefused) {
  struct Case {
    Date d;
    bool ok;
  } cases[] = {{Date(2015, 5, 1), true}, {Date(2015, 12, 31), true}, {Date(2015, 4, 30), false},
               {Date(2016, 6, 1), false}, {Date(), false}};
  for (const Case& c : cases) EXPECT_EQ(copyDateAccepted(c.d), c.ok) << c.d.toString();

  sourceVoucher();
  // Months 00 and 13 are refused by both copyAllowed and copyVoucher.
  for (const char* mm : {"00", "13"}) {
    S().W_MMES = mm;
    EXPECT_FALSE(copyAllowed());
    EXPECT_FALSE(copyVoucher(CopyRequest{}));
  }
  S().W_MMES = "05";
  // An origin without a counter row copies nothing.
  S().ARRTO.push_back("77 SIN CONTADOR");
  chooseOrigin("77");
  CopyRequest req;
  req.W_FECHA = Date(2015, 5, 20);
  const int64_t before = storedLines();
  EXPECT_FALSE(copyVoucher(req));
  EXPECT_TRUE(prompts.saw(kCopyOriginWithoutCounter));
  EXPECT_EQ(storedLines(), before);
}

class RangeDeletionTest : public VoucherCopyTest {
 protected:
  void SetUp() override {
    VoucherCopyTest::SetUp();
    // Vouchers 5, 6 and 7 of origin "05", one line on an account kept by document each.
    for (int64_t n : {5, 6, 7}) {
      for (int side = 0; side < 2; ++side) {
        IvArgs a;
        a.vou = n;
        a.t = "05";
        a.tc = R("3.15");
        a.moneda = side ? "D" : "S";
        a.cuenta = side ? "4212101" : "6011101";
        // Only the 4212101 credit has cta "S", so only it moves a party balance.
        a.cta = side ? "S" : " ";
        a.rut = "20100070970";
        a.doc = "01";
        a.numero = "F001-" + std::to_string(n);
        (side ? a.haber : a.debe) = side ? M("10.00") : M("31.50");
        S().WMTV = " ";
        ASSERT_TRUE(IV(a));
      }
    }
    // The May counter points at the last stored voucher, 7.
    db().execute("UPDATE vkt_to SET numero05 = 7 WHERE tov = '05'");
    prompts.clear();
    chooseOrigin("05");
  }
  int64_t linesOf(int64_t vou) {
    return db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE vou = ?", {vou})->integer("n");
  }
};

TEST_F(RangeDeletionTest, DeletesTheRangeAndKeepsTheCounter) {
  // The answer 1 confirms the deletion prompt.
  prompts.answers = {1};
  // Vouchers 5 and 6 hold two lines each, so 4 lines are removed.
  EXPECT_EQ(PBORRA(S().CTO, 5, 6), 4);
  EXPECT_TRUE(prompts.saw(kProcessFinished));
  ASSERT_FALSE(prompts.log.empty());
  EXPECT_EQ(prompts.log.front().title, " ");
  EXPECT_EQ(linesOf(5), 0);
  EXPECT_EQ(linesOf(6), 0);
  EXPECT_EQ(linesOf(7), 2);
  // Only voucher 7's 10.00 dollar credit remains on the party.
  EXPECT_EQ(party("20100070970", "saldod"), M("-10.00"));
  expectBalancesMatchLines(db());
  CUALNUM("05");
  // The counter stays at 7, so the next proposal is 8 even though 5 and 6 are gone.
  EXPECT_EQ(VV().NCOMP, 8);
}

TEST_F(RangeDeletionTest, DeclinedZeroFirstOrEmptyRangeRemoveNothing) {
  struct Case {
    int answer;
    int64_t first, last;
    int result;
    bool finished;
  } cases[] = {{0, 5, 7, -1, false}, {1, 0, 7, -1, false}, {1, 20, 30, 0, true}};
  for (const Case& c : cases) {
    prompts.clear();
    prompts.answers = {c.answer};
    EXPECT_EQ(PBORRA(S().CTO, c.first, c.last), c.result) << c.first;
    EXPECT_EQ(prompts.saw(kProcessFinished), c.finished) << c.first;
    EXPECT_EQ(storedLines(), 6);
  }
  // "Sin Datos" (index 0) removes nothing.
  prompts.answers = {1};
  // Origin index 0 is refused the same way.
  EXPECT_EQ(PBORRA(0, 5, 7), -1);
  EXPECT_EQ(storedLines(), 6);
}

// A line of the range that cannot be removed leaves the whole range as it was, and the
// process does not say it finished.
TEST_F(RangeDeletionTest, ALineThatCannotBeRemovedLeavesTheRange) {
  db().exec(
      "CREATE TEMP TRIGGER keep BEFORE DELETE ON vkt_vou WHEN OLD.vou = 6 AND OLD.moneda = 'D' "
      "BEGIN SELECT RAISE(ABORT, 'borrado rechazado'); END");
  // Snapshot of every stored balance, compared after the failure.
  const auto balances = balanceSnapshot(db());
  prompts.answers = {1};
  EXPECT_EQ(PBORRA(S().CTO, 5, 6), -1);
  EXPECT_TRUE(prompts.saw("borrado rechazado")) << prompts.texts();
  EXPECT_FALSE(prompts.saw(kProcessFinished));
  EXPECT_EQ(storedLines(), 6);
  expectSame(balanceSnapshot(db()), balances);
  expectBalancesMatchLines(db());
}

TEST_F(RangeDeletionTest, LockedMonthIsRefused) {
  S().FLAGMES = "S";
  // With FLAGMES "S", rangeDeletionRefused returns true and shows the lock prompt.
  EXPECT_TRUE(rangeDeletionRefused());
  EXPECT_TRUE(prompts.saw(kMonthLockedBySupervisor));
  S().FLAGMES = "N";
  prompts.clear();
  EXPECT_FALSE(rangeDeletionRefused());
  EXPECT_TRUE(prompts.log.empty());
}

}  // namespace
}  // namespace talmero::test
