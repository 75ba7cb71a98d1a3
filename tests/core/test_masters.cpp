// The master-table engine: chart of accounts, daily rates, document types and origins,
// written to the company database and to their caches.
#include <gtest/gtest.h>

#include "masters/accounts.h"
#include "masters/daily_rates.h"
#include "masters/doctypes.h"
#include "masters/origins.h"
#include "masters_fixture.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/lookups.h"

namespace talmero::test {
namespace {

TEST(AccountChoices, StoredValuesShowAsTheDialogChoices) {
  struct Case {
    const char *bd, *rnf, *cta, *level, *type, *analysis;
  };
  const Case cases[] = {
      {"1", "A", "", "1", "A", " "},  {"2", "P", "D", "2", "P", "D"}, {"3", "O", "B", "3", "O", "B"},
      {"", "", "S", "1", " ", "S"},   {"9", "X", "Q", "1", " ", "S"}, {"3", "F", " ", "3", "F", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bd) + "/" + c.rnf + "/" + c.cta);
    Account a = accountShown({"10", "", "CAJA", c.bd, c.rnf, c.cta, "", "", "", ""});
    EXPECT_EQ(a.bd, c.level);
    EXPECT_EQ(a.rnf, c.type);
    EXPECT_EQ(a.cta, c.analysis);
  }
  EXPECT_EQ(adjustmentFlag(true, false), "S");
  EXPECT_EQ(adjustmentFlag(false, true), "D");
  EXPECT_EQ(adjustmentFlag(false, false), " ");
}

class MastersCoreTest : public MastersTest {};

TEST_F(MastersCoreTest, NewAccountIsInsertedWithBlankBankFields) {
  Account a{"4011101", "ignored", "IGV CUENTA PROPIA", "3", "P", "D", "6011101", "", "S", "ignored"};
  ASSERT_TRUE(saveAccountRow(a, true));
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "nombre"), "IGV CUENTA PROPIA");
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "bd || rnf || cta || sd"), "3PDS");
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "tdebe"), "6011101");
  // a new account takes a blank second code and currency whatever it carried
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "cuenta2 || bmoneda || bbanco || bctacte || bancoef"), "");
  // the same code again: the database refuses it and CSQL says so
  EXPECT_FALSE(saveAccountRow(a, true));
  EXPECT_EQ(prompts.of(BoxKind::Info).size(), 1u);
}

TEST_F(MastersCoreTest, ChangingAnAccountLeavesWhatTheScreenDoesNotShow) {
  Account a{"1041101", "C2", "BANCO NUEVO NOMBRE", "3", "A", "S", "", "12", " ", "US"};
  ASSERT_TRUE(saveAccountRow(a, false));
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101", "nombre"), "BANCO NUEVO NOMBRE");
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101", "cta || thaber"), "S12");
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101",
                "bctacte || '|' || bancoef || '|' || bancomo || '|' || cru || '|' || bg || '|' || bg2 || '|' || "
                "cuenta2 || '|' || bmoneda"),
            "0011-22|02|S|X|A101|B101|C2|US");
  EXPECT_EQ(col("vkt_plan", "cuenta", "10", "debe03"), "150000");
}

TEST_F(MastersCoreTest, CacheRecordTakesTheAccountAndPickersSeeIt) {
  auto cache = openWorkTable("vkt_plan", DbfMode::Shared, "plantest");
  ASSERT_TRUE(cache->append());
  writeAccountCache(*cache, {"7011101", "", "VENTAS", "3", "R", " ", "", "", " ", ""});
  cache->unlockRecord();
  EXPECT_EQ(cachedAccountName("7011101"), "VENTAS");
  EXPECT_EQ(cachedAccountName("70"), "");  // a shorter code is another account
  EXPECT_EQ(cachedAccountName(""), "");
}

TEST_F(MastersCoreTest, DeletionIsRefusedWhileTheAccountHasMovement) {
  // cached totals: 10 has March movement, 12 only an opening amount
  auto cache = openWorkTable("vkt_plan", DbfMode::Shared, "plantest");
  ASSERT_TRUE(cache->seek("10        "));
  EXPECT_EQ(cache->money("total"), Money::fromCents(150000));
  EXPECT_EQ(accountDeleteRefusal("10", cache->money("total")), "Esta cuenta tiene movimiento");
  ASSERT_TRUE(cache->seek("12        "));
  EXPECT_EQ(accountDeleteRefusal("12", cache->money("total")), "");
  // movement posted after the cache was loaded also counts
  db().execute("UPDATE vkt_plan SET haber05 = 100 WHERE cuenta = '60'");
  EXPECT_EQ(accountDeleteRefusal("60", Money()), "Esta cuenta tiene movimiento");
  ASSERT_TRUE(deleteAccountRow("12"));
  EXPECT_EQ(col("vkt_plan", "cuenta", "12", "nombre"), "<none>");
}

TEST_F(MastersCoreTest, DailyRatesAreStoredWithFourDecimals) {
  const DailyRate r{Date(2015, 5, 11), Rate::parseOr0("3.456"), Rate::parseOr0("3.45678")};
  ASSERT_TRUE(saveDailyRateRow(r, true));
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-11", "tc"), "34560000");
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-11", "tv"), "34568000");
  ASSERT_TRUE(saveDailyRateRow({Date(2015, 5, 10), Rate::parseOr0("3.2"), Rate::parseOr0("3.25")}, false));
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-10", "tc || '/' || tv"), "32000000/32500000");

  auto cache = openWorkTable("vkt_tc", DbfMode::Shared, "tctest");
  ASSERT_TRUE(cache->append());
  writeDailyRateCache(*cache, r);
  cache->unlockRecord();
  ASSERT_TRUE(cache->seek(Date(2015, 5, 11).toDbf()));
  EXPECT_EQ(cache->rate("tv"), Rate::parseOr0("3.45678"));  // the cache keeps the rate as entered

  ASSERT_TRUE(deleteDailyRateRow(Date(2015, 5, 10)));
  EXPECT_EQ(rows("vkt_tc"), 1);
}

TEST_F(MastersCoreTest, DocumentTypesAndOriginsRoundTrip) {
  ASSERT_TRUE(saveDocTypeRow({"FA", "FACTURA ELECTRONICA"}, true));
  ASSERT_TRUE(saveDocTypeRow({"01", "FACTURA COMERCIAL"}, false));
  EXPECT_EQ(col("vkt_td", "td", "FA", "doc"), "FACTURA ELECTRONICA");
  EXPECT_EQ(col("vkt_td", "td", "01", "doc"), "FACTURA COMERCIAL");

  Origin o{"ab", "VENTAS", {}};
  for (int m = 0; m < 14; ++m) o.numero[m] = m * 100;
  ASSERT_TRUE(saveOriginRow(o, true));
  EXPECT_EQ(col("vkt_to", "tov", "ab", "origen || '|' || numero00 || '|' || numero07 || '|' || numero13"),
            "VENTAS|0|700|1300");
  o.numero[13] = 99999;
  o.origen = "VENTAS 2";
  ASSERT_TRUE(saveOriginRow(o, false));
  EXPECT_EQ(col("vkt_to", "tov", "ab", "origen || '|' || numero13"), "VENTAS 2|99999");
  EXPECT_EQ(col("vkt_to", "tov", "AB", "origen"), "<none>");  // the code keeps its letter case

  // the reloaded cache holds what was written
  ASSERT_TRUE(LLENAXTL());
  auto cache = openWorkTable("vkt_to", DbfMode::Shared, "totest");
  ASSERT_TRUE(cache->seek("ab"));
  EXPECT_EQ(cache->integer("numero07"), 700);

  ASSERT_TRUE(deleteOriginRow("ab"));
  ASSERT_TRUE(deleteDocTypeRow("FA"));
  EXPECT_EQ(rows("vkt_to"), 1);
  EXPECT_EQ(rows("vkt_td"), 1);
}

TEST_F(MastersCoreTest, OriginCacheRecordTakesEveryCounter) {
  auto cache = openWorkTable("vkt_to", DbfMode::Shared, "totest");
  ASSERT_TRUE(cache->append());
  Origin o{"09", "AJUSTES", {}};
  o.numero[0] = 1;
  o.numero[13] = 42;
  writeOriginCache(*cache, o);
  cache->unlockRecord();
  ASSERT_TRUE(cache->seek("09"));
  EXPECT_EQ(cache->str("origen"), "AJUSTES");
  EXPECT_EQ(cache->integer("numero00"), 1);
  EXPECT_EQ(cache->integer("numero13"), 42);
  EXPECT_EQ(F_BUSCAD("vkt_to", "tov", "09", "origen"), "AJUSTES");
}

}  // namespace
}  // namespace talmero::test
