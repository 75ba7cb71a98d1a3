// The master-table engine: chart of accounts, daily rates, document types and origins,
// written to the company database and to their caches.
#include <gtest/gtest.h>

#include "masters/accounts.h"
#include "masters/daily_rates.h"
#include "masters/doctypes.h"
#include "masters/origins.h"
#include "masters_fixture.h"
#include "posting/voucher.h"
#include "second_station.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/lookups.h"

namespace talmero::test {
namespace {

// In the cases below, accountShown maps stored codes to dialog choices. A level outside 1–3 shows
// as 1. A blank or unknown type shows as a space. An unknown analysis letter shows as S, while a
// blank one stays blank.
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
    // The Account fields by position: code, second code, name, level, type, analysis, then the
    // remaining fields, which are blank here.
    Account a = accountShown({"10", "", "CAJA", c.bd, c.rnf, c.cta, "", "", "", ""});
    EXPECT_EQ(a.bd, c.level);
    EXPECT_EQ(a.rnf, c.type);
    EXPECT_EQ(a.cta, c.analysis);
  }
  // A true first flag gives S, a true second flag gives D, and when neither is set the result is a
  // single space.
  EXPECT_EQ(adjustmentFlag(true, false), "S");
  EXPECT_EQ(adjustmentFlag(false, true), "D");
  EXPECT_EQ(adjustmentFlag(false, false), " ");
}

class MastersCoreTest : public MastersTest {};

TEST_F(MastersCoreTest, NewAccountIsInsertedWithBlankBankFields) {
  // The second and last fields carry values that an insert must not store, as the blank check
  // below shows.
  Account a{"4011101", "ignored", "IGV CUENTA PROPIA", "3", "P", "D", "6011101", "", "S", "ignored"};
  ASSERT_EQ(saveAccountRow({}, a, true), RowChange::Written);
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "nombre"), "IGV CUENTA PROPIA");
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "bd || rnf || cta || sd"), "3PDS");
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "tdebe"), "6011101");
  // a new account takes a blank second code and currency whatever it carried
  EXPECT_EQ(col("vkt_plan", "cuenta", "4011101", "cuenta2 || bmoneda || bbanco || bctacte || bancoef"), "");
  // the same code again: the database refuses it and CSQL says so
  EXPECT_EQ(saveAccountRow({}, a, true), RowChange::Failed);
  // The one Info box is the message about the duplicate code.
  EXPECT_EQ(prompts.of(BoxKind::Info).size(), 1u);
}

// The edited row differs in name, analysis, the eighth field (stored as thaber) and the ninth
// (sd). The fixture's bank columns and balances are not part of Account and must survive.
TEST_F(MastersCoreTest, ChangingAnAccountLeavesWhatTheScreenDoesNotShow) {
  const Account shown{"1041101", "C2", "BANCO CUENTA CORRIENTE", "3", "A", "B", "", "", "", "US"};
  Account a{"1041101", "C2", "BANCO NUEVO NOMBRE", "3", "A", "S", "", "12", " ", "US"};
  ASSERT_EQ(saveAccountRow(shown, a, false), RowChange::Written);
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101", "nombre"), "BANCO NUEVO NOMBRE");
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101", "cta || thaber"), "S12");
  EXPECT_EQ(col("vkt_plan", "cuenta", "1041101",
                "bctacte || '|' || bancoef || '|' || bancomo || '|' || cru || '|' || bg || '|' || bg2 || '|' || "
                "cuenta2 || '|' || bmoneda"),
            "0011-22|02|S|X|A101|B101|C2|US");
  // The balance is still the 150000 the fixture stored.
  EXPECT_EQ(col("vkt_plan", "cuenta", "10", "debe03"), "150000");
}

TEST_F(MastersCoreTest, CacheRecordTakesTheAccountAndPickersSeeIt) {
  // Opens the shared work table behind the account picker. The appended record is filled and then
  // released with unlockRecord.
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
  // Cache keys are padded with spaces to ten characters.
  ASSERT_TRUE(cache->seek("10        "));
  EXPECT_EQ(cache->money("total"), Money::fromCents(150000));
  EXPECT_EQ(accountDeleteRefusal("10", cache->money("total")), "Esta cuenta tiene movimiento");
  ASSERT_TRUE(cache->seek("12        "));
  EXPECT_EQ(accountDeleteRefusal("12", cache->money("total")), "");
  // movement posted after the cache was loaded also counts
  db().execute("UPDATE vkt_plan SET haber05 = 100 WHERE cuenta = '60'");
  // A zero total passed in still leads to a refusal, because the stored movement is checked as
  // well.
  EXPECT_EQ(accountDeleteRefusal("60", Money()), "Esta cuenta tiene movimiento");
  // ... and so does movement another station posts between the question and the delete
  db().execute("UPDATE vkt_plan SET debe05 = 100 WHERE cuenta = '12'");
  // deleteAccountRow checks again at the moment of deleting and leaves the row in place.
  EXPECT_EQ(deleteAccountRow("12"), "Esta cuenta tiene movimiento");
  EXPECT_NE(col("vkt_plan", "cuenta", "12", "nombre"), "<none>");
  db().execute("UPDATE vkt_plan SET debe05 = 0 WHERE cuenta = '12'");
  EXPECT_EQ(deleteAccountRow("12"), "");
  EXPECT_EQ(col("vkt_plan", "cuenta", "12", "nombre"), "<none>");
}

TEST_F(MastersCoreTest, DailyRatesAreStoredWithFourDecimals) {
  // Rates are stored as integers in units of 1e-7, with four decimals: 3.456 becomes 34560000, and
  // 3.45678 becomes 3.4568, stored as 34568000.
  const DailyRate r{Date(2015, 5, 11), Rate::parseOr0("3.456"), Rate::parseOr0("3.45678")};
  ASSERT_EQ(saveDailyRateRow({}, r, true), RowChange::Written);
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-11", "tc"), "34560000");
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-11", "tv"), "34568000");
  // Both rates were edited, so both are written.
  ASSERT_EQ(saveDailyRateRow({Date(2015, 5, 10), Rate::parseOr0("3.1"), Rate::parseOr0("3.15")},
                             {Date(2015, 5, 10), Rate::parseOr0("3.2"), Rate::parseOr0("3.25")}, false),
            RowChange::Written);
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-10", "tc || '/' || tv"), "32000000/32500000");

  auto cache = openWorkTable("vkt_tc", DbfMode::Shared, "tctest");
  ASSERT_TRUE(cache->append());
  writeDailyRateCache(*cache, r);
  cache->unlockRecord();
  ASSERT_TRUE(cache->seek(Date(2015, 5, 11).toDbf()));
  EXPECT_EQ(cache->rate("tv"), Rate::parseOr0("3.45678"));  // the cache keeps the rate as entered

  // Deleting the 10 May rate leaves only the 11 May row written above.
  ASSERT_TRUE(deleteDailyRateRow(Date(2015, 5, 10)));
  EXPECT_EQ(rows("vkt_tc"), 1);
}

TEST_F(MastersCoreTest, DocumentTypesAndOriginsRoundTrip) {
  // A new document type, then a rename of the existing type 01.
  ASSERT_EQ(saveDocTypeRow({}, {"FA", "FACTURA ELECTRONICA"}, true), RowChange::Written);
  ASSERT_EQ(saveDocTypeRow({"01", "FACTURA"}, {"01", "FACTURA COMERCIAL"}, false), RowChange::Written);
  EXPECT_EQ(col("vkt_td", "td", "FA", "doc"), "FACTURA ELECTRONICA");
  EXPECT_EQ(col("vkt_td", "td", "01", "doc"), "FACTURA COMERCIAL");

  Origin o{"ab", "VENTAS", {}};
  // There is one counter per month, 00 to 13. Each is set to month × 100, so a stored column shows
  // which month it came from.
  for (int m = 0; m < 14; ++m) o.numero[m] = m * 100;
  ASSERT_EQ(saveOrigin({}, o, true).change, RowChange::Written);
  EXPECT_EQ(col("vkt_to", "tov", "ab", "origen || '|' || numero00 || '|' || numero07 || '|' || numero13"),
            "VENTAS|0|700|1300");
  const Origin shown = o;
  // Only the month-13 counter and the name differ between the shown row and the edited one.
  o.numero[13] = 99999;
  o.origen = "VENTAS 2";
  ASSERT_EQ(saveOrigin(shown, o, false).change, RowChange::Written);
  EXPECT_EQ(col("vkt_to", "tov", "ab", "origen || '|' || numero13"), "VENTAS 2|99999");
  EXPECT_EQ(col("vkt_to", "tov", "AB", "origen"), "<none>");  // the code keeps its letter case

  // the reloaded cache holds what was written
  ASSERT_TRUE(LLENAXTL());
  auto cache = openWorkTable("vkt_to", DbfMode::Shared, "totest");
  ASSERT_TRUE(cache->seek("ab"));
  EXPECT_EQ(cache->integer("numero07"), 700);

  ASSERT_TRUE(deleteOriginRow("ab"));
  ASSERT_TRUE(deleteDocTypeRow("FA"));
  // Each table is back to the row count it had before this test added to it.
  EXPECT_EQ(rows("vkt_to"), 1);
  EXPECT_EQ(rows("vkt_td"), 1);
}

// Two stations on one company: the origins window read origin 05 (May's counter at 7), the
// other station then works, and this one saves what the person changed.
TEST_F(MastersCoreTest, AnOriginSaveWritesWhatWasChangedAndNeverTakesACounterBack) {
  // Reserving a number moves May's stored counter from 7 to 8.
  const auto takesANumber = [] { ASSERT_TRUE(reserveVoucherNumber("05")); };  // "Iniciar": May's 8
  // A stored May voucher numbered 6 for origin 05, which stops May's counter from being set to 3.
  const auto storesVoucher6 = [this] {
    db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta) VALUES ('DEMO 05300001', '05', '05', 6, '10')");
  };
  struct Case {
    const char* why;
    std::function<void()> otherStation;
    std::function<void(Origin&)> edit;
    RowChange change;
    const char* stored;  // name and counters of May and June afterwards ("<none>": no row)
    const char* said;    // in the message ("": none)
  } cases[] = {
      {"the name changed here, a voucher taken there", takesANumber, [](Origin& o) { o.origen = "DIARIO GENERAL"; },
       RowChange::Written, "DIARIO GENERAL|8|0", ""},
      {"May typed here, moved there", takesANumber,
       [](Origin& o) {
         // The name and May are both typed here. The conflict on May refuses the whole save, so
         // the name is not written either.
         o.origen = "DIARIO GENERAL";
         o.numero[5] = 20;
       },
       RowChange::Refused, "DIARIO|8|0", "Mayo: pasó de 7 a 8 desde que se leyó (otra estación o un proceso tomó números); aquí se ingresó 20."},
      {"May typed here as it was moved there", takesANumber, [](Origin& o) { o.numero[5] = 8; }, RowChange::Written,
       "DIARIO|8|0", ""},
      {"June typed here, May moved there", takesANumber, [](Origin& o) { o.numero[6] = 4; }, RowChange::Written,
       "DIARIO|8|4", ""},
      {"May typed under a stored voucher", storesVoucher6, [](Origin& o) { o.numero[5] = 3; }, RowChange::Refused,
       "DIARIO|7|0", "Mayo: no puede quedar en 3, el voucher 6 de este origen ya está grabado en ese mes."},
      {"May raised", nullptr, [](Origin& o) { o.numero[5] = 12; }, RowChange::Written, "DIARIO|12|0", ""},
      {"deleted there", [this] { db().execute("DELETE FROM vkt_to WHERE tov = '05'"); },
       [](Origin& o) { o.origen = "DIARIO GENERAL"; }, RowChange::Gone, "<none>",
       "el origen 05 ya no está en la base de datos"},
  };
  // Every case starts from the same state: no vouchers, and origin 05 named DIARIO with May's
  // counter at 7, as the window read it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db().execute("DELETE FROM vkt_vou");
    db().execute("DELETE FROM vkt_to");
    db().execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('05', 'DIARIO', 7)");
    Origin shown{"05", "DIARIO", {}};
    shown.numero[5] = 7;
    // The other station works after the read and before this save.
    if (c.otherStation) onSecondStation(c.otherStation);
    Origin o = shown;
    c.edit(o);
    prompts.clear();
    const OriginSave saved = saveOrigin(shown, o, false);
    EXPECT_EQ(saved.change, c.change);
    const std::string stored = col("vkt_to", "tov", "05", "origen || '|' || numero05 || '|' || numero06");
    EXPECT_EQ(stored, c.stored);
    // What the window shows from then on is what is stored.
    if (saved.stored)
      EXPECT_EQ(saved.stored->origen + "|" + std::to_string(saved.stored->numero[5]) + "|" +
                    std::to_string(saved.stored->numero[6]),
                stored);
    else
      EXPECT_EQ(stored, "<none>");
    // When a message is expected it must appear; otherwise no box at all may be shown.
    if (*c.said) {
      EXPECT_TRUE(prompts.saw(c.said)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    } else {
      EXPECT_TRUE(prompts.log.empty()) << prompts.log[0].text;
    }
  }

  // A new origin: a code another station added meanwhile is refused and shown as stored; one
  // whose vouchers are still stored cannot start under them.
  db().execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('05', 'DIARIO', 7)");
  prompts.clear();
  // Adding 05 again is refused, and the answer carries the stored row so the window can show it.
  OriginSave added = saveOrigin({}, {"05", "OTRO", {}}, true);
  EXPECT_EQ(added.change, RowChange::Refused);
  ASSERT_TRUE(added.stored);
  EXPECT_EQ(added.stored->origen, "DIARIO");
  EXPECT_TRUE(prompts.saw("Otra estación ya lo agregó"));
  // Voucher 2 of origin 07 in month 13, so a new origin 07 with every counter at 0 would sit below
  // it.
  db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta) VALUES ('DEMO 13300002', '13', '07', 2, '10')");
  prompts.clear();
  // This refusal comes back as Failed rather than Refused, and no row is added.
  EXPECT_EQ(saveOrigin({}, {"07", "CIERRE", {}}, true).change, RowChange::Failed);
  EXPECT_TRUE(prompts.saw("Cierre: no puede quedar en 0, el voucher 2 de este origen ya está grabado en ese mes."));
  EXPECT_EQ(col("vkt_to", "tov", "07", "origen"), "<none>");
}

// A change of a master row writes only the columns the person changed: what another station
// stored meanwhile in the others stays. A row another station deleted is not made again.
TEST_F(MastersCoreTest, AChangeWritesOnlyWhatThePersonChanged) {
  const Account account{"1041101", "C2", "BANCO CUENTA CORRIENTE", "3", "A", "B", "", "", "", "US"};
  const DailyRate rate{Date(2015, 5, 10), Rate::parseOr0("3.1"), Rate::parseOr0("3.15")};
  // Renames the account against the row as shown, leaving every other field as it was read.
  const auto renameAccount = [&] {
    Account a = account;
    a.nombre = "BANCO NUEVO";
    return saveAccountRow(account, a, false);
  };
  struct Case {
    const char* why;
    const char* otherStation;
    std::function<RowChange()> save;
    RowChange change;
    const char *table, *key, *value, *columns, *stored;
  } cases[] = {
      {"account: the name here, the analysis there", "UPDATE vkt_plan SET cta = 'S', sd = 'S' WHERE cuenta = '1041101'",
       renameAccount, RowChange::Written, "vkt_plan", "cuenta", "1041101", "nombre || '|' || cta || sd", "BANCO NUEVO|SS"},
      {"daily rate: buying here, selling there", "UPDATE vkt_tc SET tv = 33000000",
       [&] {
         DailyRate r = rate;
         // Only the buying rate changes here. The selling rate the other station stored, 3.3
         // (33000000), must survive.
         r.tc = Rate::parseOr0("3.05");
         return saveDailyRateRow(rate, r, false);
       },
       RowChange::Written, "vkt_tc", "fecha", "2015-05-10", "tc || '/' || tv", "30500000/33000000"},
      {"account deleted there", "DELETE FROM vkt_plan WHERE cuenta = '1041101'", renameAccount, RowChange::Gone, "vkt_plan", "cuenta", "1041101", "nombre", "<none>"},
      {"document type deleted there", "DELETE FROM vkt_td WHERE td = '01'",
       [] { return saveDocTypeRow({"01", "FACTURA"}, {"01", "FACTURAS"}, false); }, RowChange::Gone, "vkt_td", "td",
       "01", "doc", "<none>"},
      {"daily rate deleted there", "DELETE FROM vkt_tc",
       [&] {
         DailyRate r = rate;
         // Only the selling rate changes, but the row is gone, so nothing is written.
         r.tv = Rate::parseOr0("3.2");
         return saveDailyRateRow(rate, r, false);
       },
       RowChange::Gone, "vkt_tc", "fecha", "2015-05-10", "tv", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // For each case the other station acts first; then this station saves against the row it read
    // earlier.
    onSecondStation([&] { db().execute(c.otherStation); });
    prompts.clear();
    EXPECT_EQ(c.save(), c.change);
    EXPECT_EQ(col(c.table, c.key, c.value, c.columns), c.stored);
    // The deleted-row message appears exactly when the save reports Gone.
    EXPECT_EQ(prompts.saw("ya no está en la base de datos (otra estación borró el registro)"),
              c.change == RowChange::Gone);
  }
}

TEST_F(MastersCoreTest, OriginCacheRecordTakesEveryCounter) {
  auto cache = openWorkTable("vkt_to", DbfMode::Shared, "totest");
  ASSERT_TRUE(cache->append());
  // Only the first and the last of the fourteen counters are set, which checks that both ends
  // reach the record.
  Origin o{"09", "AJUSTES", {}};
  o.numero[0] = 1;
  o.numero[13] = 42;
  writeOriginCache(*cache, o);
  cache->unlockRecord();
  ASSERT_TRUE(cache->seek("09"));
  EXPECT_EQ(cache->str("origen"), "AJUSTES");
  EXPECT_EQ(cache->integer("numero00"), 1);
  EXPECT_EQ(cache->integer("numero13"), 42);
  // F_BUSCAD also finds the new record by its code in the work table.
  EXPECT_EQ(F_BUSCAD("vkt_to", "tov", "09", "origen"), "AJUSTES");
}

}  // namespace
}  // namespace talmero::test
