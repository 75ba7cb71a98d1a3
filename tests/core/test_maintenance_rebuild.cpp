// File maintenance: balances rebuilt from the stored lines, malformed lines purged,
// exclusive use, and a failed run that leaves everything as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "maintenance/rebuild.h"
#include "platform/db.h"
#include "posting_fixture.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero::test {
namespace {

// Shorthands so the amounts and rates in the expectations below can be written as decimal texts
// such as "100.00" or "3.25".
Money m(const char* s) { return Money::parseOr0(s); }
Rate r(const char* s) { return Rate::parseOr0(s); }

// Each test starts from the posting fixture's company, with the session's W_RUTAACC pointed at the
// test database file that MANT3 then works on.
class RebuildTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    S().W_RUTAACC = dbFile.string();
  }

  // A line written straight into the store, as the year opening and old data do.
  struct Raw {
    // Tests fill Raw by position, in the same column order as the INSERT in insert(). Fields left
    // out keep these defaults: month 05, origin 01, voucher 1, soles at rate 1.
    std::string mtv{}, mesv = "05", t = "01";
    int64_t vou = 1;
    std::string cuenta{};
    Money debe{}, haber{};
    std::string moneda = "S";
    Rate tc = Rate::fromInt(1);
    std::string rut{}, doc{}, numero{}, mesc{};
  };
  void insert(const Raw& l) {
    db().execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, haber, moneda, tc, rut, doc, numero, mesc) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {l.mtv, l.mesv, l.t, l.vou, l.cuenta, l.debe, l.haber, l.moneda, l.tc, l.rut, l.doc, l.numero, l.mesc});
  }

  std::map<std::string, std::string> snapshot() { return balanceSnapshot(db()); }

  // Spoils three things the rebuild must work out again: the month columns of the chart of
  // accounts, the party balances in vkt_pc, and the settlement month of every line on accounts
  // starting with 12 or 42, which is set to 09.
  void corruptBalances() {
    db().execute("UPDATE vkt_plan SET debe05 = debe05 + 12345, haberd00 = 777, debe13 = -5");
    db().execute("UPDATE vkt_pc SET saldos = 999, saldod = -42");
    db().execute("UPDATE vkt_vou SET mesc = '09' WHERE cuenta LIKE '12%' OR cuenta LIKE '42%'");
  }
};

// Random vouchers through the posting engine in several months, with changes and removals;
// then balances and settlement months are spoilt by SQL. The rebuild must give back exactly
// what posting kept.
TEST_F(RebuildTest, GivesBackWhatPostingKept) {
  // A fixed seed makes every run post the same vouchers, so a failure can be reproduced.
  std::mt19937 rng(20150513);
  // The second value of each pair is the account's analysis flag. "S" lines are tracked per
  // document, "B" lines may carry a reconciliation month, and "12" is a two-character account.
  const std::vector<std::pair<std::string, std::string>> accounts = {
      {"1041101", "B"}, {"1041102", ""}, {"1212101", "S"}, {"1212102", "S"}, {"4011101", ""},
      {"4212101", "S"}, {"6011101", ""}, {"9911101", ""},  {"12", ""}};
  const std::vector<std::string> ruts = {"20100070970", "20512345678", "10455667788"};
  struct Posted {
    std::string mtv, cuenta, rut, doc, numero, moneda, cta, mm;
    Money debe, haber;
    Rate tc;
  };
  std::vector<Posted> posted;
  // Balance of each document (own currency) by number; one currency per document.
  std::map<std::string, Money> documents;
  int nextDoc = 0;
  // Posts one line through IV and records what BV needs later to remove it, including the key IV
  // leaves in WWWMTV. Only "S" lines change the document balance.
  auto post = [&](IvArgs a, const std::string& cta, const std::string& mm) {
    S().WMTV = " ";
    ASSERT_TRUE(IV(a));
    posted.push_back({S().WWWMTV, a.cuenta, a.rut, a.doc, a.numero, a.moneda, cta, mm, a.debe, a.haber, a.tc});
    if (cta == "S") documents[a.numero] += a.debe - a.haber;
  };
  for (const char* mm : {"00", "01", "05", "12", "13"}) {
    openCompany(mm);
    // Set again after each opening of the company.
    S().W_RUTAACC = dbFile.string();
    for (int i = 0; i < 80; ++i) {
      const auto& [cuenta, cta] = accounts[rng() % accounts.size()];
      IvArgs a = line(cuenta, Money(), Money());
      // Amounts run from 0.01 to 5000.00, and each line puts its amount on one random side.
      const Money amount = Money::fromCents(1 + rng() % 500000);
      (rng() % 2 ? a.debe : a.haber) = amount;
      // Rates are integers in units of 1e-7, as the parameter tests' stored values show (3.456 is
      // 34560000). This range therefore covers 3.0000000 to 3.4999999.
      a.tc = Rate::fromUnits(30000000 + static_cast<int64_t>(rng() % 5000000));
      a.cta = cta;
      a.rut = ruts[rng() % ruts.size()];
      a.doc = "01";
      a.numero = "F001-" + std::to_string(++nextDoc);
      // Odd document numbers are dollars and even ones soles, so each document keeps a single
      // currency.
      a.moneda = nextDoc % 2 ? "D" : "S";
      if (cta == "B" && rng() % 3 == 0) a.mesc = "04";
      post(a, cta, mm);
      // About half of the "S" lines are followed by an attempt to pay a document; lines with other
      // flags never are.
      if (cta != "S" || rng() % 2) continue;
      // A payment of an open document of this or an earlier month, in full or in part,
      // on the document's own account, party and currency.
      for (const Posted& p : posted) {
        // Each open document is passed over three times in four, so the payment often falls on a
        // later document. The line just posted can be picked too.
        if (p.cta != "S" || documents[p.numero].isZero() || rng() % 4) continue;
        IvArgs pay = line(p.cuenta, Money(), Money());
        const Money open = documents[p.numero];
        // Two times in three the whole open balance is paid, otherwise half of it, truncated
        // toward zero. An open -1.01 pays 0.50, on the debit side.
        const Money paid = rng() % 3 ? open : Money::fromCents(open.cents() / 2);
        (paid.cents() > 0 ? pay.haber : pay.debe) = paid.abs();
        pay.tc = p.tc;
        pay.cta = "S";
        pay.rut = p.rut;
        pay.doc = p.doc;
        pay.numero = p.numero;
        pay.moneda = p.moneda;
        post(pay, "S", mm);
        break;
      }
    }
    // Remove a few lines of this month.
    for (int k = 0; k < 5; ++k) {
      // At most five removals: a pick from another month is skipped, not retried.
      const size_t i = rng() % posted.size();
      const Posted p = posted[i];
      if (p.mm != mm) continue;
      BV(p.mtv, p.cuenta, p.rut, p.doc, p.numero, p.debe, p.haber, p.tc, p.moneda, "", p.cta);
      // Takes the removed line out of the document balance, so later payments see only what is
      // still open.
      if (p.cta == "S") documents[p.numero] -= p.debe - p.haber;
      posted.erase(posted.begin() + static_cast<long>(i));
    }
  }
  // Without settled lines, the spoilt settlement months would go untested.
  ASSERT_GT(count("SELECT COUNT(*) FROM vkt_vou WHERE mesc <> '' AND cuenta LIKE '12%'"), 10)
      << "the fixture settles documents";
  const auto kept = snapshot();
  corruptBalances();
  // Checks that the corruption touches columns the snapshot covers.
  ASSERT_NE(snapshot(), kept);

  prompts.clear();
  ASSERT_TRUE(MANT3());
  ASSERT_TRUE(S().OCON) << "the shared connection is open again";
  expectSame(snapshot(), kept);
  expectBalancesMatchLines(db());
  EXPECT_TRUE(prompts.saw(" Limpiando Saldos"));
  EXPECT_TRUE(prompts.saw(" Proceso concluido."));
  ASSERT_FALSE(prompts.of(BoxKind::Progress).empty());
  EXPECT_EQ(prompts.of(BoxKind::Progress).back().seconds, 4) << "the closing note stays four seconds";
}

TEST_F(RebuildTest, DeletesMalformedLines) {
  struct Case {
    const char* name;
    Raw line;
    bool kept;
  };
  // Each case gets its own mtv, so its survival can be counted on its own. Every case starts as a
  // 10.00 debit on 6011101.
  auto raw = [](std::string mtv) {
    Raw l;
    l.mtv = std::move(mtv);
    l.cuenta = "6011101";
    l.debe = Money::fromUnits(10);
    return l;
  };
  std::vector<Case> cases;
  {
    Raw l = raw("A");
    cases.push_back({"good line", l, true});
    // The comma operator resets the line from raw() before changing one field, so each case
    // differs from the good line in just that field.
    l = raw("B"), l.vou = 0;
    cases.push_back({"voucher number 0", l, false});
    l = raw("C"), l.mesv = "14";
    cases.push_back({"month 14", l, false});
    l = raw("D"), l.mesv = "";
    cases.push_back({"blank month", l, false});
    l = raw("E"), l.t = "";
    cases.push_back({"blank origin", l, false});
    l = raw("F"), l.cuenta = "", l.debe = Money();
    cases.push_back({"blank account without amounts", l, false});
    // A blank account is purged only when both amounts are zero as well.
    l = raw("G"), l.cuenta = "";
    cases.push_back({"blank account with an amount", l, true});
    // Month 13 is accepted, while month 14 is not.
    l = raw("H"), l.mesv = "13";
    cases.push_back({"closing month", l, true});
  }
  for (const Case& c : cases) insert(c.line);
  ASSERT_TRUE(MANT3());
  for (const Case& c : cases)
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mtv = '" + c.line.mtv + "'"), c.kept ? 1 : 0) << c.name;
  // The lines that were kept must still be reflected in the balances.
  expectBalancesMatchLines(db());
}

TEST_F(RebuildTest, ConvertsEachLineIntoBothCurrencies) {
  // A soles line. Its dollar column is 100.00 / 3.25 = 30.769..., rounded to 30.77. The
  // two-character parent 10 receives the same amounts.
  insert({"A", "05", "01", 1, "1041102", m("100.00"), Money(), "S", r("3.25")});
  // A zero rate gives a zero dollar amount.
  insert({"B", "05", "01", 1, "4011101", m("100.00"), Money(), "S", Rate()});
  // A dollar line. Its soles column is 100.00 × 3.2456 = 324.56, and its dollar column is the
  // amount itself.
  insert({"C", "07", "01", 1, "6011101", m("100.00"), Money(), "D", r("3.2456")});
  // A two-character account. The 5.00 credit lands on this row both as the line's own account and
  // as its level-2 parent, which gives 10.00.
  insert({"D", "07", "01", 1, "42", Money(), m("5.00"), "S", r("1")});
  // A balance preset on a level-2 row that has no lines; the rebuild must clear it.
  db().execute("INSERT INTO vkt_plan (cuenta, bd, debe05) VALUES ('41', '2', 500)");
  ASSERT_TRUE(MANT3());
  struct Expect {
    const char* cuenta;
    const char* col;
    const char* value;
  };
  for (const Expect& e : std::vector<Expect>{{"1041102", "debe05", "100.00"}, {"1041102", "debed05", "30.77"},
                                             {"10", "debe05", "100.00"}, {"10", "debed05", "30.77"},
                                             {"4011101", "debe05", "100.00"}, {"4011101", "debed05", "0.00"},
                                             {"40", "debed05", "0.00"}, {"6011101", "debe07", "324.56"},
                                             {"6011101", "debed07", "100.00"}, {"60", "debe07", "324.56"},
                                             {"42", "haber07", "10.00"},  // own row and parent row
                                             {"41", "debe05", "0.00"}})   // level 2: all zero
    EXPECT_EQ(planCol(e.cuenta, e.col), m(e.value)) << e.cuenta << " " << e.col;
}

TEST_F(RebuildTest, PartyBalancesAndSettlementMonths) {
  const std::string p1 = "20100070970", p2 = "20512345678", p3 = "10455667788";
  // Settled soles invoice of month 05.
  insert({"A", "05", "01", 1, "1212101", m("118.00"), Money(), "S", r("3.1"), p1, "01", "F1"});
  insert({"B", "05", "02", 1, "1212101", Money(), m("118.00"), "S", r("3.1"), p1, "01", "F1"});
  // Partly paid invoice.
  insert({"C", "03", "01", 2, "1212101", m("50.00"), Money(), "S", r("3.1"), p1, "01", "F2"});
  insert({"D", "06", "02", 2, "1212101", Money(), m("20.00"), "S", r("3.1"), p1, "01", "F2"});
  // Dollar document settled across months.
  insert({"E", "02", "01", 3, "4212101", Money(), m("40.00"), "D", r("3.3"), p2, "01", "F3"});
  insert({"F", "08", "02", 3, "4212101", m("40.00"), Money(), "D", r("3.4"), p2, "01", "F3"});
  // Rate 0.001 and blank party: no party balance.
  insert({"G", "05", "01", 4, "1212102", m("9.00"), Money(), "S", r("0.001"), p3, "01", "F4"});
  insert({"H", "05", "01", 4, "1212102", m("7.00"), Money(), "S", r("1"), "", "01", "F5"});
  // Bank line reconciled in month 04 and a line of an unknown account.
  insert({"I", "04", "01", 5, "1041101", m("10.00"), Money(), "S", r("1"), "", "", "", "04"});
  insert({"J", "04", "01", 5, "5511101", m("10.00"), Money(), "S", r("1"), "", "", "", "03"});
  // The corruption sets the months of the 12 and 42 lines to 09, so the expected months must come
  // from the rebuild.
  corruptBalances();
  ASSERT_TRUE(MANT3());
  EXPECT_EQ(party(p1, "saldos"), m("30.00"));
  EXPECT_EQ(party(p2, "saldod"), Money());
  EXPECT_EQ(party(p3, "saldos"), Money());
  EXPECT_EQ(party(p3, "saldod"), Money());
  std::map<std::string, std::string> mesc = {{"A", "05"}, {"B", "05"}, {"C", ""}, {"D", ""}, {"E", "08"},
                                             {"F", "08"}, {"G", ""},   {"H", ""}, {"I", "04"}, {"J", "03"}};
  for (const auto& [mtv, want] : mesc) EXPECT_EQ(lineCol(mtv, "mesc"), want) << mtv;
}

TEST_F(RebuildTest, RemainingNoteEvery5000Groups) {
  // The count is right-aligned to a fixed width, and the flag picks the MN or ME suffix.
  EXPECT_EQ(remainingNote(6999, false), " Faltan procesar       6999 registros  MN");
  EXPECT_EQ(remainingNote(12, true), " Faltan procesar         12 registros ME");
  {
    // The 12000 inserts are committed together in one transaction.
    Database::Transaction t(db());
    // Each line is its own document number, which gives 12000 document groups for the same party.
    for (int g = 0; g < 12000; ++g)
      insert({"K" + std::to_string(g), "05", "01", 1, "1212101", m("1.00"), Money(), "S", r("1"),
              "20100070970", "01", "N" + std::to_string(g)});
    t.commit();
  }
  ASSERT_TRUE(MANT3());
  std::vector<std::string> notes;
  for (const auto& e : prompts.of(BoxKind::Progress))
    if (e.text.rfind(" Faltan", 0) == 0) notes.push_back(e.text);
  // The run must give exactly these two remaining-count notes, in this order.
  EXPECT_EQ(notes, (std::vector<std::string>{remainingNote(6999, false), remainingNote(1998, false)}));
}

TEST_F(RebuildTest, RefusedWhileAnotherCopyHasTheCompanyOpen) {
  insert({"A", "05", "01", 1, "6011101", m("10.00")});
  // A run would purge this month-14 line, so its survival below shows that nothing was deleted.
  insert({"B", "14", "01", 1, "6011101", m("10.00")});
  corruptBalances();
  const auto before = snapshot();
  bool closed = false;
  {
    // A second connection to the same file. It stays open during the MANT3 call and closes at the
    // end of the block.
    Database other(dbFile);  // the second workstation
    // MANT3 must refuse and still call the second callback it is given.
    EXPECT_FALSE(MANT3({{}, [&] { closed = true; }}));
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(prompts.saw("DEBEN SALIR TODOS LOS USUARIOS, la BD no se encuentra en forma exclusiva"));
  ASSERT_TRUE(S().OCON);
  // A refusal changes neither the balances nor the lines.
  expectSame(snapshot(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 2);
}

TEST_F(RebuildTest, FailedRunLeavesTheBalancesOfBefore) {
  insert({"A", "05", "01", 1, "6011101", m("10.00")});
  // Voucher number 0 makes this a line that a successful run would purge.
  insert({"B", "05", "01", 0, "6011101", m("10.00")});
  corruptBalances();
  // The trigger aborts any write of party balances with the text "disco lleno", so the run fails
  // at that step.
  db().exec("CREATE TRIGGER refuse BEFORE UPDATE OF saldos ON vkt_pc BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  const auto before = snapshot();
  EXPECT_FALSE(MANT3());
  EXPECT_TRUE(prompts.saw("disco lleno"));
  EXPECT_TRUE(prompts.saw("los saldos quedan como estaban"));
  ASSERT_TRUE(S().OCON);
  expectSame(snapshot(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 2) << "the malformed line is still there";
}

// A damaged company is named in Spanish, never by SQLite's own text.
TEST_F(RebuildTest, ADamagedCompanyIsReportedInSpanish) {
  insert({"A", "05", "01", 1, "6011101", m("10.00")});
  // count() returns the single value of its query; here that is the page size in bytes.
  const int64_t page = count("PRAGMA page_size");
  // The root page of vkt_plan's unique index. SQLite numbers pages from 1, hence the (index - 1) *
  // page offset below.
  const int64_t index = count("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_vkt_plan_1'");
  // Checkpoint and close first, so the file on disk holds the whole database and no open
  // connection writes over the damage.
  db().checkpoint();
  closeCompanyDatabase();
  {
    // Overwrites that whole page with 0xff bytes.
    std::fstream file(dbFile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((index - 1) * page);
    file << std::string(page, '\xff');  // the chart's index
  }
  EXPECT_FALSE(MANT3());
  EXPECT_TRUE(prompts.saw("está dañada")) << prompts.texts();
  // SQLite's own error text must not reach the person.
  EXPECT_FALSE(prompts.saw("malformed"));
}

}  // namespace
}  // namespace talmero::test
