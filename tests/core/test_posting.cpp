/*
 * Exercises posting through IV, which stores a line and rolls it into the plan, party and
 * settlement balances, and BV, which removes a stored line and reverses what it moved. Tests
 * communicate with both through the session S(): the key seed VKT_MTV, an optional given key WMTV,
 * the working month W_MMES and work areas go in, and IV leaves the chosen key in WWWMTV for a
 * later BV or lookup. Results are read back from the database through lineCol, planCol, party and
 * count. The prompts log shows which messages were shown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/dbf.h"
#include "platform/text.h"
#include "posting_fixture.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero::test {
namespace {

// Amounts in the case tables are cents, so C(11800) is 118.00 and is stored as the integer 11800.
Money C(int64_t cents) { return Money::fromCents(cents); }
// The parse result is dereferenced unchecked, so every literal passed here must be a rate
// Rate::parse accepts.
Rate R(const char* text) { return *Rate::parse(text); }

// A line of invoice `numero` (type "01") of the party on an account kept by document.
IvArgs documentLine(const std::string& cuenta, Money debe, Money haber, const std::string& rut,
                    const std::string& numero) {
  IvArgs a = PostingTest::line(cuenta, debe, haber);
  // cta "S" is what sends a line through the party balance and settlement steps; with " ", "B" or
  // "D" the party tests below see no party movement.
  a.cta = "S";
  a.rut = rut;
  a.doc = "01";
  a.numero = numero;
  return a;
}

using PostingKeys = PostingTest;

// Each case gives the seed, the given key, the key IV must choose and the seed afterwards; only
// the given key "DEMO 04200011" is used as given and leaves the seed alone, while the others take
// seed plus one, for example 200006 becomes 200007.
TEST_F(PostingKeys, ChoosesTheKeyFromTheSeedOrTheGivenKey) {
  struct Case {
    const char* seed;
    const char* given;
    const char* key;
    const char* seedAfter;
  } cases[] = {
      {"DEMO 05200006", " ", "DEMO 05200007", "DEMO 05200007"},
      {"DEMO 05200006", "", "DEMO 05200007", "DEMO 05200007"},
      {"DEMO 05200006", "DEMO 05100003", "DEMO 05200007", "DEMO 05200007"},
      {"DEMO 05200006", "DEMO 04200011", "DEMO 04200011", "DEMO 05200006"},
      // a seed of another month or user still yields this user and month
      {"XXXXX03200041", " ", "DEMO 05200042", "DEMO 05200042"},
      // an unset seed starts the series at 200001
      {" ", " ", "DEMO 05200001", "DEMO 05200001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seed) + " / '" + c.given + "'");
    // Each case starts from an empty line table, so a key stored by an earlier case cannot push
    // the next number up.
    db().execute("DELETE FROM vkt_vou");
    S().VKT_MTV = c.seed;
    S().WMTV = c.given;
    ASSERT_TRUE(IV(line("6011101", C(1000), C(0))));
    EXPECT_EQ(S().WWWMTV, c.key);
    EXPECT_EQ(S().VKT_MTV, c.seedAfter);
    // Even the given key of month 04 is stored with mesv "05", the working month, not the month
    // inside the key.
    EXPECT_EQ(lineCol(c.key, "mesv"), "05");
  }
  // No case, including the unset seed, may raise a message.
  EXPECT_TRUE(prompts.log.empty());
}

TEST_F(PostingKeys, NewKeysPassEveryKeyStoredByAnotherWorkstation) {
  // Another workstation under the same user stored 200010 while our seed is at 200003.
  S().WMTV = "DEMO 05200010";
  // Stores key 200010 directly by giving it, as the other workstation would have done.
  ASSERT_TRUE(IV(line("6011101", C(100), C(0))));
  S().VKT_MTV = "DEMO 05200003";
  S().WMTV = " ";
  ASSERT_TRUE(IV(line("6011101", C(100), C(0))));
  // The chosen key is 200011, one past the highest key stored for this user and month, not 200004
  // from the lagging seed; the seed is moved up to match.
  EXPECT_EQ(S().WWWMTV, "DEMO 05200011");
  EXPECT_EQ(S().VKT_MTV, "DEMO 05200011");
  // Keys of other users or months do not count.
  S().W_USER = "OTRO ";
  S().VKT_MTV = "OTRO 05200000";
  // With user "OTRO " the DEMO keys at 200010 and 200011 are ignored, so the series starts from
  // that user's own seed at 200001.
  ASSERT_TRUE(IV(line("6011101", C(100), C(0))));
  EXPECT_EQ(S().WWWMTV, "OTRO 05200001");
}

TEST_F(PostingKeys, ARefusedInsertMovesNoBalanceAndIsLogged) {
  // As after a company opening: the log open exclusively, another work area current.
  std::filesystem::create_directories(workFile(""));
  // The log table is opened exclusively under the alias nopaso and another table is made current,
  // so the test can check that IV writes the log and then restores the current work area.
  createWorkTable("NoPaso");
  useWorkTable("NoPaso", DbfMode::Exclusive, "nopaso");
  DbfTable::create(workFile("otra.dbf"), {{"campo", 'C', 10, 0}});
  USE("otra", workFile("otra.dbf"));

  S().WMTV = "DEMO 05200050";
  ASSERT_TRUE(IV(line("6011101", C(1000), C(0))));
  IvArgs again = line("6011101", C(777), C(0));
  again.glosa = "O'HIGGINS";
  // A second insert under the same key fails; the apostrophe in the description checks quoting in
  // the logged values.
  EXPECT_FALSE(IV(again));  // same key: the store refuses it

  // Only the first line remains and the balances show only its 10.00, so the refused 7.77 moved
  // nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 1);
  EXPECT_EQ(planCol("6011101", "debe05"), C(1000));
  EXPECT_EQ(planCol("60", "debe05"), C(1000));
  EXPECT_EQ(S().WWWMTV, "DEMO 05200050");

  // Two messages: an Info box, then an Alert holding the values list of the refused row.
  ASSERT_EQ(prompts.log.size(), 2u);
  EXPECT_EQ(prompts.log[0].kind, BoxKind::Info);
  EXPECT_FALSE(prompts.log[0].text.empty());
  EXPECT_EQ(prompts.log[1].kind, BoxKind::Alert);
  const std::string values = prompts.log[1].text;
  EXPECT_EQ(values.rfind("'DEMO ','", 0), 0u) << values;
  // The values show money with two decimals (7.77, 0.00) and the rate with seven (1.0000000).
  EXPECT_NE(values.find(",'S','01','DEMO 05200050',1,'6011101',7.77,0.00,1.0000000,"),
            std::string::npos)
      << values;
  // A quote inside a text is doubled in the values, so O'HIGGINS appears as 'O''HIGGINS'.
  EXPECT_NE(values.find("'O''HIGGINS'"), std::string::npos) << values;

  EXPECT_EQ(currentAlias(), "OTRA");
  auto log = DbfTable::open(workFile("nopaso.dbf"));
  ASSERT_EQ(log->count(), 1);
  log->goTop();
  EXPECT_EQ(log->str("tabla"), "voucher");
  // The log row names the table "voucher" and keeps the first 250 characters of the same values
  // text.
  EXPECT_EQ(log->str("dato"), leftChars(values, 250));
}

TEST_F(PostingKeys, NoBalanceMovesWhenTheMonthHasNoFreeKey) {
  // With the seed at 999999 there is no next number in month 05, so IV must fail before touching
  // any table.
  S().VKT_MTV = "DEMO 05999999";
  EXPECT_FALSE(IV(line("6011101", C(1000), C(0))));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 0);
  EXPECT_EQ(planCol("6011101", "debe05"), C(0));
  EXPECT_TRUE(prompts.saw(kLineKeysExhausted));
}

TEST_F(PostingKeys, AFailedBalanceStepUndoesTheWholePosting) {
  const std::string rut = "20100070970";
  const IvArgs inv = documentLine("1212101", C(11800), C(0), rut, "F001-7");
  ASSERT_TRUE(IV(inv));
  const std::string invKey = S().WWWMTV;
  // The trigger aborts any update of saldos in vkt_pc, so the party step fails after the line
  // insert and plan roll-up have already run.
  db().execute(
      "CREATE TRIGGER refuse BEFORE UPDATE OF saldos ON vkt_pc "
      "BEGIN SELECT RAISE(ABORT, 'saldo bloqueado'); END");

  // IV: the line was inserted and rolled up before the party step failed; none of it stays.
  IvArgs pay = inv;
  pay.debe = C(0);
  pay.haber = C(11800);
  EXPECT_FALSE(IV(pay));
  // Only the invoice line remains, and neither the account nor its parent 12 shows the payment's
  // credit, so the earlier steps were rolled back too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 1);
  EXPECT_EQ(planCol("1212101", "haber05"), C(0));
  EXPECT_EQ(planCol("12", "haber05"), C(0));
  // The invoice stays unmarked because the settlement of the document never completed.
  EXPECT_EQ(lineCol(invKey, "mesc"), "");
  // Three messages: the database error and the failing statement, then the values of the line.
  ASSERT_EQ(prompts.log.size(), 3u);
  EXPECT_EQ(prompts.log[0].kind, BoxKind::Info);  // CSQL: the error, then the statement
  EXPECT_NE(prompts.log[0].text.find("saldo bloqueado"), std::string::npos);
  EXPECT_NE(prompts.log[1].text.find("UPDATE vkt_pc"), std::string::npos);
  EXPECT_EQ(prompts.log[2].text.rfind("'DEMO ',", 0), 0u);  // the line's values
  EXPECT_EQ(DbfTable::open(workFile("nopaso.dbf"))->count(), 1);

  // BV: the removal is undone whole.
  prompts.clear();
  // BV also reaches the refused party update, so the removal of the invoice is rolled back: the
  // line, the plan and the party balance keep 118.00.
  BV(invKey, inv.cuenta, rut, inv.doc, inv.numero, inv.debe, inv.haber, inv.tc, inv.moneda, "",
     "S");
  EXPECT_EQ(lineCol(invKey, "debe"), "11800");
  EXPECT_EQ(planCol("1212101", "debe05"), C(11800));
  EXPECT_EQ(planCol("12", "debe05"), C(11800));
  EXPECT_EQ(party(rut, "saldos"), C(11800));
  EXPECT_TRUE(prompts.saw("saldo bloqueado"));
  expectBalancesMatchLines(db());
}

using PostingRollUp = PostingTest;

// A soles line gets its dollar side by dividing by the rate, and a dollar line gets its soles side
// by multiplying; each is rounded to cents with halves going up, so 10.05 × 2.5 = 25.125 gives
// 25.13.
TEST_F(PostingRollUp, ConvertsEachLineIntoBothCurrencies) {
  struct Case {
    const char* moneda;
    int64_t debe, haber;
    const char* tc;
    int64_t sd, sh, dd, dh;  // soles debit/credit, dollar debit/credit (cents)
  } cases[] = {
      {"S", 10000, 0, "3.333", 10000, 0, 3000, 0},        // 30.003 -> 30.00
      {"D", 0, 1000, "3.4567", 0, 3457, 0, 1000},         // 34.567 -> 34.57
      {"D", 1005, 0, "2.5", 2513, 0, 1005, 0},            // 25.125 -> 25.13
      {"D", 0, 1005, "2.5", 0, 2513, 0, 1005},            // credit side alike
      {"S", 0, 2500, "3.1234567", 0, 2500, 0, 800},       // 7 decimals: 8.0039 -> 8.00
      {"S", 5000, 0, "0", 5000, 0, 0, 0},                 // rate 0: soles only
      {"D", 5000, 0, "0", 0, 0, 5000, 0},                 // rate 0: dollars only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moneda) + " " + c.tc);
    // Each case starts a fresh company, so the balances it checks come from this one line alone.
    makeCompany();
    openCompany();
    IvArgs a = line("4011101", C(c.debe), C(c.haber));
    a.moneda = c.moneda;
    a.tc = R(c.tc);
    ASSERT_TRUE(IV(a));
    for (const char* row : {"4011101", "40"}) {
      EXPECT_EQ(planCol(row, "debe05"), C(c.sd)) << row;
      EXPECT_EQ(planCol(row, "haber05"), C(c.sh)) << row;
      EXPECT_EQ(planCol(row, "debed05"), C(c.dd)) << row;
      EXPECT_EQ(planCol(row, "haberd05"), C(c.dh)) << row;
      // Only the month 05 columns move, on the account and on its parent 40 alike.
      EXPECT_EQ(planCol(row, "debe04"), C(0)) << row;
    }
    // The rate is stored as an integer count of units with seven decimals, so "3.333" is stored as
    // 33330000.
    EXPECT_EQ(lineCol(S().WWWMTV, "tc"), std::to_string(R(c.tc).units()));
  }
}

TEST_F(PostingRollUp, AnAccountWithoutParentMovesAlone) {
  ASSERT_TRUE(IV(line("9911101", C(12345), C(0))));
  EXPECT_EQ(planCol("9911101", "debe05"), C(12345));
  // Only the account's own row carries a debit, so no other plan row received the roll-up.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_plan WHERE debe05 <> 0"), 1);
  EXPECT_TRUE(prompts.log.empty());
}

TEST_F(PostingRollUp, PostsIntoTheWorkingMonthOnly) {
  S().W_MMES = "13";
  // The seed carries month 13 as well, so the key is DEMO 13200001 and the line lands in the 13
  // columns.
  S().VKT_MTV = "DEMO 13200000";
  ASSERT_TRUE(IV(line("6011101", C(100), C(0))));
  EXPECT_EQ(planCol("6011101", "debe13"), C(100));
  EXPECT_EQ(planCol("60", "debe13"), C(100));
  EXPECT_EQ(lineCol("DEMO 13200001", "mesv"), "13");
  expectBalancesMatchLines(db());
}

using PostingLine = PostingTest;

TEST_F(PostingLine, StoresEveryArgumentInItsColumn) {
  IvArgs a;
  a.vou = 42;
  // Only the first two characters of t are stored, as "05".
  a.t = "05 COMPRAS";
  a.tc = R("3.4567891");
  a.cuenta = "6011101";
  a.debe = C(11800);
  a.haber = C(0);
  a.moneda = "S";
  a.cta = " ";
  a.ecar = "1";
  a.numero = "F001-000123";
  a.doc = "01";
  // Dates are stored in ISO form, and a rate with seven decimals is stored as its units, 34567891.
  a.fechad = Date(2015, 5, 3);
  a.fechav = Date(2015, 6, 2);
  a.neto = C(1), a.neto2 = C(2), a.neto3 = C(3), a.neto4 = C(4);
  a.neto5 = C(5), a.neto6 = C(6), a.neto7 = C(7), a.neto8 = C(8);
  a.igv = C(9);
  a.tl = "C";
  a.rut = "20100070970";
  a.glosa = "COMPRA DE MERCADERÍA";
  a.cc = "CC01";
  a.pre = "PRE";
  a.fe = "FE01";
  a.rtdoc = "07";
  a.rnumero = "F001-99";
  a.rfecha = Date(2015, 4, 30);
  a.rmonto = C(10);
  a.rigv = C(11);
  a.rdoc = "1";
  a.rcoddes = "2";
  a.rnumdes = "3";
  a.rcodtasa = "4.00";
  a.rindret = "5";
  a.mpago = "001";
  a.snumero = "D-77";
  a.sfecha = Date(2015, 5, 20);
  a.tbien = "1";
  a.cdi = "02";
  a.trenta = "03";
  a.tmoda = "4";
  a.mesc = "05";
  ASSERT_TRUE(IV(a));
  const std::string k = S().WWWMTV;
  // auser is stored without its trailing blank, fecha does not come from IvArgs, afecha is today's
  // date, serie packs tbien, cdi, trenta and tmoda as "1 02 03 4", and neto9 has no argument and
  // stores 0.
  const std::pair<const char*, std::string> expected[] = {
      {"auser", "DEMO"}, {"afecha", Date::today().toIso()}, {"moneda", "S"}, {"t", "05"},
      {"mtv", k}, {"vou", "42"}, {"cuenta", "6011101"}, {"debe", "11800"}, {"haber", "0"},
      {"tc", "34567891"}, {"ecar", "1"}, {"numero", "F001-000123"}, {"mesv", "05"},
      {"doc", "01"}, {"fecha", "2015-05-10"}, {"fechad", "2015-05-03"}, {"neto", "1"},
      {"neto2", "2"}, {"neto3", "3"}, {"neto4", "4"}, {"neto5", "5"}, {"neto6", "6"},
      {"neto7", "7"}, {"neto8", "8"}, {"igv", "9"}, {"tl", "C"}, {"rut", "20100070970"},
      {"fechav", "2015-06-02"}, {"glosa", "COMPRA DE MERCADERÍA"}, {"pre", "PRE"},
      {"fe", "FE01"}, {"cc", "CC01"}, {"rnumero", "F001-99"}, {"rtdoc", "07"},
      {"rfecha", "2015-04-30"}, {"rmonto", "10"}, {"rigv", "11"}, {"rdoc", "1"},
      {"rcoddes", "2"}, {"rnumdes", "3"}, {"rcodtasa", "4.00"}, {"rindret", "5"},
      {"mpago", "001"}, {"snumero", "D-77"}, {"sfecha", "2015-05-20"}, {"serie", "1 02 03 4"},
      {"mesc", "05"}, {"neto9", "0"}};
  for (const auto& [col, value] : expected) EXPECT_EQ(lineCol(k, col), value) << col;
  const std::string ahora = lineCol(k, "ahora");
  // ahora is stored as a time of the form HH:MM:SS, so only its shape is checked.
  EXPECT_EQ(ahora.size(), 8u);
  EXPECT_EQ(ahora[2], ':');
  EXPECT_EQ(ahora[5], ':');
}

TEST_F(PostingLine, MissingArgumentsTakeTheirDefaults) {
  IvArgs a = line("6011101", C(100), C(0));
  // The four serie fields default to blanks of widths 1, 2, 2 and 1, which pack with separating
  // blanks into nine blanks.
  EXPECT_EQ(packSerie(a.tbien, a.cdi, a.trenta, a.tmoda), std::string(9, ' '));
  EXPECT_EQ(a.mpago, " ");
  EXPECT_EQ(a.mesc, "  ");
  ASSERT_TRUE(IV(a));
  const std::string k = S().WWWMTV;
  // Texts are stored without trailing blanks: blank defaults read back empty.
  for (const char* col : {"mpago", "snumero", "serie", "mesc"}) EXPECT_EQ(lineCol(k, col), "") << col;
  // Dates not given are stored as the epoch day.
  for (const char* col : {"fechad", "fechav", "rfecha", "sfecha"})
    EXPECT_EQ(lineCol(k, col), "1970-01-01") << col;
  // Packing keeps the field widths, so blank trailing fields still fill the nine characters.
  EXPECT_EQ(packSerie("1", "02", "  ", " "), "1 02     ");
}

TEST_F(PostingLine, KeepsTheFirstSixtyCharactersOfTheDescription) {
  IvArgs a = line("6011101", C(100), C(0));
  // Ñ and Ó take two bytes each in UTF-8; the cut at 60 counts characters, so it falls after Ó and
  // never inside a character.
  a.glosa = std::string(58, 'A') + "ÑÓ" + std::string(10, 'B');  // 70 characters
  ASSERT_TRUE(IV(a));
  EXPECT_EQ(lineCol(S().WWWMTV, "glosa"), std::string(58, 'A') + "ÑÓ");
}

using PostingDocuments = PostingTest;

TEST_F(PostingDocuments, InvoiceAndPaymentSettleAndBvReopens) {
  const std::string rut = "20100070970";
  IvArgs inv = documentLine("1212101", C(11800), C(0), rut, "F001-1");
  inv.tc = R("3.25");

  // The invoice is posted in month 04 and the payment in month 05, so the settlement month differs
  // from the invoice's month.
  S().W_MMES = "04";
  S().VKT_MTV = "DEMO 04200000";
  ASSERT_TRUE(IV(inv));
  const std::string invKey = S().WWWMTV;
  EXPECT_EQ(party(rut, "saldos"), C(11800));
  // Until the payment arrives, the document's debits and credits do not net to zero, so the
  // invoice carries no settlement month.
  EXPECT_EQ(lineCol(invKey, "mesc"), "");

  IvArgs pay = inv;
  pay.debe = C(0);
  pay.haber = C(11800);
  S().W_MMES = "05";
  S().VKT_MTV = "DEMO 05200000";
  ASSERT_TRUE(IV(pay));
  const std::string payKey = S().WWWMTV;
  // The payment nets the document to zero, so both of its lines are marked with the payment's
  // month 05.
  EXPECT_EQ(lineCol(invKey, "mesc"), "05");
  EXPECT_EQ(lineCol(payKey, "mesc"), "05");
  EXPECT_EQ(party(rut, "saldos"), C(0));
  EXPECT_EQ(party(rut, "saldod"), C(0));
  ASSERT_TRUE(S().ODBF);  // replaced by the settlement query
  EXPECT_EQ(S().ODBF->str("mesc"), "05");
  EXPECT_EQ(S().ODBF->money("wtotal"), C(0));
  expectBalancesMatchLines(db());

  // Passing mesc "05" names the settlement the payment made; after removal the invoice is open
  // again and only the 05 credits are reversed.
  BV(payKey, pay.cuenta, rut, pay.doc, pay.numero, pay.debe, pay.haber, pay.tc, pay.moneda, "05",
     "S");
  EXPECT_EQ(lineCol(payKey, "mesc"), "<no line>");
  EXPECT_EQ(lineCol(invKey, "mesc"), "");
  EXPECT_EQ(party(rut, "saldos"), C(11800));
  EXPECT_EQ(planCol("1212101", "haber05"), C(0));
  EXPECT_EQ(planCol("12", "haber05"), C(0));
  EXPECT_EQ(planCol("12", "debe04"), C(11800));
  ASSERT_TRUE(S().ODBF3);
  EXPECT_EQ(S().ODBF3->money("wtotal"), C(11800));
  expectBalancesMatchLines(db());

  // The only remaining line goes: no line of the document is left to mark.
  S().W_MMES = "04";
  BV(invKey, inv.cuenta, rut, inv.doc, inv.numero, inv.debe, inv.haber, inv.tc, inv.moneda, "",
     "S");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 0);
  EXPECT_EQ(party(rut, "saldos"), C(0));
  expectBalancesMatchLines(db());
  EXPECT_TRUE(prompts.log.empty());
}

TEST_F(PostingDocuments, DollarDocumentsMoveTheDollarBalance) {
  const std::string rut = "20512345678";
  IvArgs inv = line("4212101", C(0), C(50000));
  inv.cta = "S";
  inv.rut = rut;
  inv.doc = "01";
  inv.numero = "E001-9";
  inv.moneda = "D";
  inv.tc = R("3.3333333");
  ASSERT_TRUE(IV(inv));
  // A dollar document moves only the dollar party balance: the credit of 500.00 gives -500.00
  // there and leaves soles at zero.
  EXPECT_EQ(party(rut, "saldod"), C(-50000));
  EXPECT_EQ(party(rut, "saldos"), C(0));
  // 500.00 × 3.3333333 = 1666.666665 soles, rounded to 1666.67.
  EXPECT_EQ(planCol("4212101", "haber05"), C(166667));  // 1666.666665 -> 1666.67

  // Two partial payments settle it; the settlement counts amounts in their own currency.
  IvArgs pay = inv;
  pay.haber = C(0);
  pay.debe = C(20000);
  ASSERT_TRUE(IV(pay));
  // After the 200.00 payment the document still owes 300.00 dollars, so the payment line stays
  // unmarked.
  EXPECT_EQ(lineCol(S().WWWMTV, "mesc"), "");
  pay.debe = C(30000);
  ASSERT_TRUE(IV(pay));
  // The 300.00 payment brings the dollar total to zero, and the invoice and both payments are all
  // marked 05.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesc = '05'"), 3);
  EXPECT_EQ(party(rut, "saldod"), C(0));
  expectBalancesMatchLines(db());
}

TEST_F(PostingDocuments, RateZeroAndOtherKindsSkipThePartySteps) {
  const std::string rut = "10455667788";
  struct Case {
    const char* cta;
    const char* tc;
  } cases[] = {{"S", "0"}, {" ", "3.5"}, {"B", "3.5"}, {"D", "3.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.cta + "' " + c.tc);
    IvArgs a = line("1212102", C(500), C(0));
    a.cta = c.cta;
    a.tc = R(c.tc);
    a.rut = rut;
    a.doc = "01";
    a.numero = "B1";
    IvArgs b = a;
    b.debe = C(0);
    b.haber = C(500);
    ASSERT_TRUE(IV(b));
    // The credit is posted first, so a party step, if it ran, would already show -5.00 here.
    EXPECT_EQ(party(rut, "saldos"), C(0));  // the credit alone moves nothing either
    ASSERT_TRUE(IV(a));
    EXPECT_EQ(party(rut, "saldos"), C(0));
    // The debit and credit of 5.00 net the document to zero, yet no line is marked because the
    // settlement step never ran.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesc <> ''"), 0);
  }
}

TEST_F(PostingDocuments, ALineWithRateZeroDoesNotKeepADocumentOpen) {
  const std::string rut = "20100070970";
  IvArgs a = line("1212101", C(1000), C(0));
  a.cta = "S";
  a.rut = rut;
  a.doc = "01";
  a.numero = "F9";
  a.tc = R("3.1");
  IvArgs zero = a;
  zero.tc = Rate();
  // With the rate-0 line counted, the document would sum 10.00 + 0.05 - 10.00 = 0.05 and stay
  // open.
  zero.debe = C(5);  // a rate-0 adjustment line of the same document
  IvArgs pay = a;
  pay.debe = C(0);
  pay.haber = C(1000);
  ASSERT_TRUE(IV(a));
  ASSERT_TRUE(IV(zero));
  ASSERT_TRUE(IV(pay));
  // Counted without the rate-0 line the document is settled; every line is marked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesc = '05'"), 3);
}

using PostingBv = PostingTest;

TEST_F(PostingBv, ReversesTheRollUpOfTheLine) {
  IvArgs a = line("4011101", C(0), C(1000));
  a.moneda = "D";
  a.tc = R("3.4567");
  ASSERT_TRUE(IV(a));
  ASSERT_TRUE(IV(line("4011101", C(200), C(0))));
  // Only the soles debit is removed; cta " " with empty party and document fields matches how that
  // line was posted.
  BV(S().WWWMTV, "4011101", "", "", "", C(200), C(0), Rate::fromInt(1), "S", "", " ");
  // The dollar credit remains: 10.00 × 3.4567 = 34.567 gives 34.57 soles on the account and 10.00
  // dollars on parent 40.
  EXPECT_EQ(planCol("4011101", "haber05"), C(3457));
  EXPECT_EQ(planCol("40", "haberd05"), C(1000));
  EXPECT_EQ(planCol("40", "debe05"), C(0));
  expectBalancesMatchLines(db());
}

TEST_F(PostingBv, AKeyThatIsNotStoredMovesNothing) {
  ASSERT_TRUE(IV(line("4011101", C(300), C(0))));
  // The key was never stored, so BV changes nothing even though its arguments name a party and a
  // document.
  BV("DEMO 05299999", "4011101", "20100070970", "01", "X", C(300), C(0), Rate::fromInt(1), "S",
     "", "S");
  EXPECT_EQ(planCol("4011101", "debe05"), C(300));
  EXPECT_EQ(party("20100070970", "saldos"), C(0));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 1);
}

// What the caller knows of a line may be stale (another station changed it since): BV removes
// and reverses the line as it is stored, and says whether it was stored as the caller knew it.
TEST_F(PostingBv, ReversesTheLineAsStoredAndSaysWhetherTheCallerKnewItSo) {
  const IvArgs known = documentLine("1212101", C(10000), C(0), "20100070970", "F001-7");
  struct Case {
    const char* name;
    std::function<void(IvArgs&)> stored;  // what another station made of the line
    // Removed when the stored line matches what the caller passed, Changed when any of amount,
    // currency and rate, party, document or account differs.
    Unposted result;
  } cases[] = {
      {"as known", [](IvArgs&) {}, Unposted::Removed},
      {"another amount", [](IvArgs& a) { a.debe = C(25000); }, Unposted::Changed},
      {"another currency and rate", [](IvArgs& a) { a.moneda = "D", a.tc = R("3.51"); }, Unposted::Changed},
      {"another party", [](IvArgs& a) { a.rut = "20512345678"; }, Unposted::Changed},
      {"another document", [](IvArgs& a) { a.numero = "F001-8"; }, Unposted::Changed},
      {"another account kept by document", [](IvArgs& a) { a.cuenta = "1212102"; }, Unposted::Changed},
      {"an account of another kind", [](IvArgs& a) { a.cuenta = "6011101", a.cta = " "; }, Unposted::Changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An open invoice of the document the line pays, so that its settlement month moves.
    IvArgs invoice = known;
    // Swapping the sides makes the invoice a credit of 100.00, so the known debit line is the one
    // that settles it.
    std::swap(invoice.debe, invoice.haber);
    S().WMTV = " ";
    ASSERT_TRUE(IV(invoice));
    IvArgs stored = known;
    c.stored(stored);
    // A blank given key makes each IV take a fresh key from the seed rather than reuse the
    // previous one.
    S().WMTV = " ";
    ASSERT_TRUE(IV(stored));
    const std::string key = S().WWWMTV;
    EXPECT_EQ(BV(key, known.cuenta, known.rut, known.doc, known.numero, known.debe, known.haber, known.tc,
                 known.moneda, "", known.cta),
              c.result);
    EXPECT_EQ(lineCol(key, "mtv"), "<no line>");
    expectBalancesMatchLines(db());
    // Once the stored line is reversed, no document is left settled, whichever version of the line
    // had been stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesc <> ''"), 0) << "no document is settled";
    // Once gone, the key moves nothing.
    EXPECT_EQ(BV(key, known.cuenta, known.rut, known.doc, known.numero, known.debe, known.haber, known.tc,
                 known.moneda, "", known.cta),
              Unposted::Gone);
    expectBalancesMatchLines(db());
  }
  EXPECT_TRUE(prompts.log.empty()) << prompts.texts();
}

TEST_F(PostingBv, ALineChangeInsideTheCallersTransactionIsAllOrNothing) {
  ASSERT_TRUE(IV(line("6011101", C(1000), C(0))));
  const std::string k = S().WWWMTV;
  {
    Database::Transaction t(db());
    // BV and IV run inside the caller's transaction; the key is given back to IV so the
    // replacement reuses the removed line's key.
    BV(k, "6011101", "", "", "", C(1000), C(0), Rate::fromInt(1), "S", "", " ");
    S().WMTV = k;
    ASSERT_TRUE(IV(line("6011101", C(2500), C(0))));
    EXPECT_EQ(planCol("6011101", "debe05"), C(2500));
    // no commit: the change is abandoned
  }
  // Leaving the scope without commit rolls back both the removal and the new line, so the old
  // 10.00 returns.
  EXPECT_EQ(planCol("6011101", "debe05"), C(1000));
  EXPECT_EQ(lineCol(k, "debe"), "1000");
  {
    Database::Transaction t(db());
    BV(k, "6011101", "", "", "", C(1000), C(0), Rate::fromInt(1), "S", "", " ");
    S().WMTV = k;
    ASSERT_TRUE(IV(line("6011101", C(2500), C(0))));
    // With commit, the replacement under the same key stays, and the balances match it.
    t.commit();
  }
  EXPECT_EQ(planCol("6011101", "debe05"), C(2500));
  EXPECT_EQ(lineCol(k, "debe"), "2500");
  expectBalancesMatchLines(db());
}

using PostingCalculo = PostingTest;

TEST_F(PostingCalculo, SumsTheMonthsBeforeTheWorkingMonth) {
  // debeMM = MM + 1 soles, haberMM = 100 × (MM + 1); dollars ten times those.
  std::string sql = "UPDATE vkt_plan SET ";
  for (int m = 0; m <= 13; ++m) {
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02d", m);
    std::string s(mm);
    if (m) sql += ", ";
    // Month m gets m + 1 soles debit and 100 × (m + 1) soles credit in cents, and ten times those
    // in the dollar columns, so every sum can be checked by formula.
    sql += "debe" + s + " = " + std::to_string((m + 1) * 100) + ", haber" + s + " = " +
           std::to_string((m + 1) * 10000) + ", debed" + s + " = " + std::to_string((m + 1) * 1000) +
           ", haberd" + s + " = " + std::to_string((m + 1) * 100000);
  }
  db().execute(sql + " WHERE cuenta = '6011101'");
  // For working month 07 the months 00 to 06 add up to 1 + 2 + ... + 7 = 28 = sumTo(6), which
  // gives 28.00 debit and 2800.00 credit.
  auto sumTo = [](int last) { return (last + 1) * (last + 2) / 2; };  // 1 + 2 + ... + (last+1)

  struct Case {
    const char* mm;
    int64_t units;  // debit in soles; -1 = A_DEBE/A_HABER left unchanged
  } cases[] = {{"00", 0},         {"01", sumTo(0)},  {"02", sumTo(1)}, {"07", sumTo(6)},
               {"12", sumTo(11)}, {"13", sumTo(12)}, {"14", -1},       {"5", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mm);
    S().W_MMES = c.mm;
    // The account's plan row must be in ODBF before CALCULO runs, because that is the row it
    // reads.
    S().ODBF = db().query("SELECT * FROM vkt_plan WHERE cuenta = ?", {"6011101"});
    // -1 is a sentinel, so a case that leaves the totals unchanged can be told apart from one that
    // sums to zero.
    S().A_DEBE = S().A_HABER = C(-1);
    // Both functions return 0 even for the months they skip.
    EXPECT_EQ(CALCULO(), 0);
    int64_t d = c.units < 0 ? -1 : c.units * 100, h = c.units < 0 ? -1 : c.units * 10000;
    EXPECT_EQ(S().A_DEBE, C(d));
    EXPECT_EQ(S().A_HABER, C(h));
    S().A_DEBE = S().A_HABER = C(-1);
    // CALCULOD does the same over the dollar columns, which hold ten times the soles figures.
    EXPECT_EQ(CALCULOD(), 0);
    d = c.units < 0 ? -1 : c.units * 1000;
    h = c.units < 0 ? -1 : c.units * 100000;
    EXPECT_EQ(S().A_DEBE, C(d));
    EXPECT_EQ(S().A_HABER, C(h));
  }
}

}  // namespace
}  // namespace talmero::test
