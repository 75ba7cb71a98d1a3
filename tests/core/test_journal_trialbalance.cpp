// Journal (analytic, by origin, summary) and trial balance builders on a small company.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "books/journal.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "statements/trialbalance.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

// One voucher line for line(). The defaulted rut and fechad let most tests leave them out; the
// analytic test expects the 1970-01-01 date to come back blank.
struct Line {
  std::string mesv, t;
  int vou;
  std::string cuenta, moneda;
  int64_t debe, haber;  // cents
  int64_t tc;           // 1e-7 units
  std::string rut = "";
  std::string fechad = "1970-01-01";
};

class BooksTest : public test::TempFolderTest {
 protected:
  // openTemplateCompany sets up the month: journals built without setMonth are titled with MARZO.
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    S().CMONEDAD = "SOLES ";  // titles take the name without surrounding blanks
  }
  void TearDown() override {
    // Drops the session's connection before the base teardown runs on the temporary folder.
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  // Keeps the session's text month, its number and NMES in step. For example, "13" sets W_MES to
  // 13, and the by-origin test then expects the title DICIEMBRE.
  static void setMonth(const std::string& mm) {
    S().W_MMES = mm;
    S().W_MES = std::stoi(mm);
    NMES(mm);
  }
  Database& db() { return *S().OCON; }
  // bd defaults to "3" and rnf to "A". The trial balance tests pass "1" or "2" for the parent
  // accounts and expect ESTADO "S" only on the "3" row.
  void account(const std::string& cuenta, const std::string& nombre, const std::string& bd = "3",
               const std::string& rnf = "A") {
    db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, ?, ?)",
                 {cuenta, nombre, bd, rnf});
  }
  // Monthly movement of an account (soles unless dollars).
  void movement(const std::string& cuenta, const std::string& mm, int64_t debe, int64_t haber,
                bool dollars = false) {
    // The column names are built from a prefix and the month: dollars in "03" update debed03 and
    // haberd03. The amounts are added to what is stored, so repeated calls for the same account
    // and month add up.
    const std::string d = dollars ? "debed" : "debe", h = dollars ? "haberd" : "haber";
    db().execute("UPDATE vkt_plan SET " + d + mm + " = " + d + mm + " + ?, " + h + mm + " = " +
                     h + mm + " + ? WHERE cuenta = ?",
                 {debe, haber, cuenta});
  }
  void line(const Line& l) {
    // The static counter runs on across every test in the process, so each inserted line gets its
    // own mtv. For example, the first call with mesv "03" gives "DEMO 03200001". Every line has
    // the posting date 2026-03-15.
    static int seq = 200001;
    db().execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, rut, fecha,"
        " fechad, glosa) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {"DEMO " + l.mesv + std::to_string(seq++), l.mesv, l.t, l.vou, l.cuenta, l.moneda, l.debe,
         l.haber, l.tc, l.rut, "2026-03-15", l.fechad, "linea"});
  }
  // text holds the C and D fields by name; money holds only the amount fields the caller names.
  struct Row {
    std::map<std::string, std::string> text;
    std::map<std::string, Money> money;
  };
  // Every row of a work table: texts right-trimmed, amounts of DEBE/HABER and the like.
  static std::vector<Row> rows(const fs::path& file, const std::vector<std::string>& amounts) {
    auto t = DbfTable::open(file);
    std::vector<Row> out;
    for (t->goTop(); !t->eof(); t->skip()) {
      Row r;
      for (const auto& f : t->fields()) {
        // Only character and date fields become text; numeric fields such as TC and VOU are read
        // directly from the table where a test needs them.
        if (f.type == 'C') r.text[f.name] = t->str(f.name);
        if (f.type == 'D') r.text[f.name] = t->date(f.name).toString();
      }
      // Each requested amount is read by name, whatever the field's type.
      for (const auto& a : amounts) r.money[a] = t->money(a);
      out.push_back(r);
    }
    return out;
  }
};

Money cents(int64_t c) { return Money::fromCents(c); }
// Converts decimal text into the integer rate units that Line::tc stores.
int64_t rate(const char* r) { return Rate::parseOr0(r).units(); }

TEST_F(BooksTest, EachLineIsConvertedOnItsOwnIntoTheChosenCurrency) {
  account("1041", "BANCO");
  line({"03", "01", 1, "1041", "D", 1000, 0, rate("3.4567")});   // 10.00 dollars
  line({"03", "01", 1, "1041", "S", 0, 5000, 0});                // 50.00 soles, rate 0
  line({"03", "01", 1, "1041", "X", 700, 0, rate("3.5")});       // neither S nor D: as stored
  line({"03", "01", 1, "1041", "S", 0, 10000, rate("3.333")});   // 100.00 soles

  // Worked numbers. In soles, the dollar line is 1000 × 3.4567 = 3456.7, which rounds to 3457, and
  // the soles and "X" lines stay as stored: total debe is 3457 + 700 = 4157. In dollars, 10000 /
  // 3.333 gives 3000, and the soles line at rate 0 gives 0: total debe is 1000 + 700 = 1700.
  struct Case { int currency; std::vector<int64_t> debe, haber; int64_t td, th; };
  const Case cases[] = {
      {kLocal, {3457, 0, 700, 0}, {0, 5000, 0, 10000}, 4157, 15000},
      {kDollars, {1000, 0, 700, 0}, {0, 0, 0, 3000}, 1700, 3000},
  };
  for (const Case& c : cases) {
    // The third argument is 1 for the month alone and 2 for the months up to it.
    buildJournal(JournalKind::Analytic, c.currency, 1);
    auto r = rows(journalTablePath(JournalKind::Analytic), {"DEBE", "HABER"});
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].money["DEBE"], cents(c.debe[i])) << c.currency << " row " << i;
      EXPECT_EQ(r[i].money["HABER"], cents(c.haber[i])) << c.currency << " row " << i;
    }
    // The builder leaves the totals of the last build in W_TD and W_TH.
    EXPECT_EQ(S().W_TD, cents(c.td));
    EXPECT_EQ(S().W_TH, cents(c.th));
  }
}

TEST_F(BooksTest, AnalyticRowsCarryNamesAndBlankDates) {
  account("6011", "COMPRAS");
  db().execute("INSERT INTO vkt_pc (rut, rs, zona, vend) VALUES ('20100', 'PROVEEDOR SAC', 'Z1', 'V9')");
  line({"03", "02", 7, "6011", "S", 1000, 0, rate("3.5"), "20100", "2026-03-02"});
  line({"03", "02", 7, "9999", "S", 0, 1000, rate("3.5"), "77777"});  // unknown account and party
  // This line is left out of the month-alone build but counted by the accumulated build below,
  // which gives 3 rows.
  line({"02", "02", 1, "6011", "S", 500, 0, rate("3.5")});            // other month

  const std::string title = buildJournal(JournalKind::Analytic, kLocal, 1);
  // The month name is padded to nine characters, so MARZO gets four blanks and DICIEMBRE fills the
  // space. The currency name comes without its trailing blank.
  EXPECT_EQ(title, "LIBRO DIARIO SOLES DEL MES DE MARZO    ");
  auto r = rows(journalTablePath(JournalKind::Analytic), {"DEBE"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text["NOMBRE"], "COMPRAS");
  EXPECT_EQ(r[0].text["RS"], "PROVEEDOR SAC");
  EXPECT_EQ(r[0].text["ZONA"], "Z1");
  EXPECT_EQ(r[0].text["VEND"], "V9");
  EXPECT_EQ(r[0].text["FECHAD"], "02/03/2026");
  EXPECT_EQ(r[0].text["FECHA"], "15/03/2026");
  // The line for account 9999 and party 77777 has no matching plan or party row, so its name and
  // RS come back empty.
  EXPECT_EQ(r[1].text["NOMBRE"], "");
  EXPECT_EQ(r[1].text["RS"], "");
  EXPECT_EQ(r[1].text["FECHAD"], "");  // stored as 01/01/1970
  EXPECT_EQ(r[1].text["FECHAV"], "");

  {
    auto t = DbfTable::open(journalTablePath(JournalKind::Analytic));
    t->goTop();
    // TC keeps the line's rate of 3.5 even though the amounts are in soles.
    EXPECT_EQ(t->rate("TC"), Rate::parseOr0("3.5"));
    EXPECT_EQ(t->integer("VOU"), 7);
  }

  // Built again while a window still has the table open under its alias.
  USE("TMPLDA", journalTablePath(JournalKind::Analytic));
  // Mode 2 says "AL MES"; mode 1 says "DEL MES".
  EXPECT_EQ(buildJournal(JournalKind::Analytic, kDollars, 2),
            "LIBRO DIARIO DOLARES AL MES DE MARZO    ");
  EXPECT_EQ(rows(journalTablePath(JournalKind::Analytic), {}).size(), 3u);
}

TEST_F(BooksTest, AnEmptyPeriodGivesAnEmptyTableWithZeroTotals) {
  line({"02", "01", 1, "1041", "S", 1000, 0, rate("3.5")});
  // Preset to 99 so the check shows that an empty build resets the totals instead of leaving the
  // old value.
  S().W_TD = cents(99);
  for (JournalKind k : {JournalKind::Analytic, JournalKind::ByOrigin, JournalKind::Summary}) {
    // The fourth argument is the origin code that the by-origin book filters on.
    buildJournal(k, kLocal, 1, "01");
    EXPECT_TRUE(rows(journalTablePath(k), {}).empty());
    EXPECT_EQ(S().W_TD, Money());
    EXPECT_EQ(S().W_TH, Money());
  }
}

TEST_F(BooksTest, AccumulatedSummaryGivesOneRowPerMonthAccountAndOrigin) {
  account("4011", "IGV");
  account("1211", "CLIENTES");
  db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('05', 'VENTAS')");
  for (const char* mm : {"01", "02", "03"}) {
    line({mm, "05", 1, "4011", "S", 0, 1800, rate("3.5")});
    line({mm, "05", 1, "4011", "S", 0, 200, rate("3.5")});  // summed with the line above
    line({mm, "05", 1, "1211", "S", 2000, 0, rate("3.5")});
  }
  // Totals: debe is 3 × 2000 + 100 = 6100 and haber is 3 × 2000 = 6000. The 1800 and 200 lines of
  // the same month merge into 2000, which is r[4] (4011, month 01).
  line({"02", "01", 4, "4011", "S", 100, 0, rate("3.5")});  // other origin, listed first

  buildJournal(JournalKind::Summary, kLocal, 2);
  auto r = rows(journalTablePath(JournalKind::Summary), {"DEBE", "HABER"});
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].text["T"], "01");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"1211", "01"}, {"1211", "02"}, {"1211", "03"}, {"4011", "01"}, {"4011", "02"}, {"4011", "03"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r[i + 1].text["CUENTA"], expected[i].first);
    EXPECT_EQ(r[i + 1].text["MESV"], expected[i].second);
    EXPECT_EQ(r[i + 1].text["ORIGEN"], "VENTAS");
  }
  EXPECT_EQ(r[4].money["HABER"], cents(2000));
  EXPECT_EQ(r[4].text["NOMBRE"], "IGV");
  EXPECT_EQ(S().W_TD, cents(6100));
  EXPECT_EQ(S().W_TH, cents(6000));
}

TEST_F(BooksTest, ByOriginAccumulatedInMonth13ListsMonths00To13) {
  db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('02', 'COMPRAS')");
  // Month 13 with mode 2 takes in months 00 to 13: 14 lines of 100 make 1400. The lines of origin
  // "03" are excluded.
  setMonth("13");
  // The lines are inserted from month 13 down, so the ascending MESV order of the output comes
  // from the builder.
  for (int m = 13; m >= 0; --m) {
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02d", m);
    line({mm, "02", 1, "6011", "S", 100, 0, rate("3.5")});
    line({mm, "03", 1, "6011", "S", 999, 0, rate("3.5")});  // other origin
  }
  const std::string title = buildJournal(JournalKind::ByOrigin, kLocal, 2, "02");
  EXPECT_EQ(title, "LIBRO 02 COMPRAS SOLES AL MES DE DICIEMBRE");
  auto r = rows(journalTablePath(JournalKind::ByOrigin), {"DEBE"});
  ASSERT_EQ(r.size(), 14u);
  for (int m = 0; m < 14; ++m) {
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02d", m);
    EXPECT_EQ(r[m].text["MESV"], mm);
  }
  EXPECT_EQ(S().W_TD, cents(1400));

  buildJournal(JournalKind::ByOrigin, kLocal, 1, "02");  // the month alone
  EXPECT_EQ(rows(journalTablePath(JournalKind::ByOrigin), {}).size(), 1u);
  EXPECT_EQ(S().W_TD, cents(100));
}

TEST_F(BooksTest, ByOriginWithoutOriginNameShowsTenBlanks) {
  EXPECT_EQ(buildJournal(JournalKind::ByOrigin, kDollars, 1, "  "),
            "LIBRO            DOLARES DEL MES DE MARZO    ");
  // An origin code with no vkt_to row gives ten blanks, the same width that the title above keeps.
  EXPECT_EQ(journalOriginText("77"), std::string(10, ' '));
}

// --- trial balance ---

class TrialBalanceTest : public BooksTest {
 protected:
  std::vector<Row> run(const std::string& from, const std::string& to, int currency = kLocal,
                       int answer = 1) {
    // Queues the answer to the choice that buildTrialBalance asks before it fills the table.
    prompts.answers.push_back(answer);
    buildTrialBalance(from, to, currency);
    return rows(trialBalanceTablePath(), {"MONTO", "SALDOA", "MOVD", "MOVH"});
  }
  static std::vector<std::string> codes(const std::vector<Row>& r) {
    std::vector<std::string> c;
    // at() throws if CUENTA is missing, instead of quietly inserting an empty entry.
    for (const auto& x : r) c.push_back(x.text.at("CUENTA"));
    return c;
  }
};

TEST_F(TrialBalanceTest, RangeComparesWholeCodes) {
  for (const char* c : {"10", "101", "1011", "19", "191", "20"}) account(c, "X", "3");
  for (const char* c : {"10", "101", "1011", "19", "191", "20"}) movement(c, "03", 100, 0);
  // The codes are compared as whole strings: "1011" < "19" is included, while "191" > "19" and
  // "20" are left out.
  EXPECT_EQ(codes(run("10", "19")), (std::vector<std::string>{"10", "101", "1011", "19"}));
}

TEST_F(TrialBalanceTest, PostingRowsRollIntoPrefixesOfThreeCharactersAndMore) {
  account("10", "CAJA Y BANCOS", "1");
  account("104", "CUENTAS CORRIENTES", "1");
  account("1041", "BANCOS", "2");
  account("10410", "BANCO A", "2");
  account("104101", "BANCO A MN", "3");
  // The opening balance is 50000 - 10000 = 40000, and MONTO is 40000 + 3000 - 1000 = 42000. These
  // figures roll into 10410, 1041 and 104, but not into the two-character 10.
  movement("104101", "02", 50000, 10000);  // before the month
  movement("104101", "03", 3000, 1000);
  movement("10", "03", 3000, 1000);  // the parent's own columns, as posting keeps them
  auto r = run("10", "19");
  ASSERT_EQ(codes(r), (std::vector<std::string>{"10", "104", "1041", "10410", "104101"}));
  for (size_t i = 1; i < r.size(); ++i) {
    EXPECT_EQ(r[i].money["SALDOA"], cents(40000)) << r[i].text["CUENTA"];
    EXPECT_EQ(r[i].money["MOVD"], cents(3000));
    EXPECT_EQ(r[i].money["MOVH"], cents(1000));
    EXPECT_EQ(r[i].money["MONTO"], cents(42000));
  }
  EXPECT_EQ(r[0].money["MOVD"], cents(3000));  // only its own columns
  EXPECT_EQ(r[0].money["SALDOA"], Money());
  EXPECT_EQ(r[4].text["ESTADO"], "S");
  EXPECT_EQ(r[1].text["ESTADO"], "");

  // A range that leaves out 104: it receives nothing because it is not there.
  EXPECT_EQ(codes(run("1041", "1049")), (std::vector<std::string>{"1041", "10410", "104101"}));
}

TEST_F(TrialBalanceTest, SignsFollowTheAccountType) {
  struct Case { const char* cuenta; const char* rnf; int64_t debe, haber, monto; };
  // As the expected values show, rnf "A", "P" and "O" take debit minus credit, and "N" and "R"
  // take credit minus debit. The movement is in month 01, so with the month at 03 SALDOA equals
  // MONTO.
  const Case cases[] = {
      {"121", "A", 5000, 2000, 3000},   // asset: debit minus credit
      {"421", "P", 1000, 4000, -3000},  // liability with a credit balance: negative
      {"601", "N", 2500, 0, -2500},
      {"701", "R", 0, 9000, 9000},      // income with a credit balance: positive
      {"911", "O", 700, 0, 700},
  };
  for (const Case& c : cases) {
    account(c.cuenta, "X", "3", c.rnf);
    movement(c.cuenta, "01", c.debe, c.haber);
  }
  auto r = run("1", "99");
  ASSERT_EQ(r.size(), std::size(cases));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].text["CUENTA"], cases[i].cuenta);
    EXPECT_EQ(r[i].money["MONTO"], cents(cases[i].monto)) << cases[i].cuenta;
    EXPECT_EQ(r[i].money["SALDOA"], cents(cases[i].monto)) << cases[i].cuenta;
  }
}

TEST_F(TrialBalanceTest, RowsWithoutOpeningBalanceOrMovementAreDropped) {
  account("12", "CLIENTES", "1");
  account("121", "FACTURAS", "2");
  account("1211", "FACTURAS MN", "3");
  account("1212", "FACTURAS ME", "3");
  account("13", "OTRAS", "1");
  // Its opening balance is 1000 - 1000 = 0 and it has no movement in the month, so its row is
  // dropped.
  movement("1211", "01", 1000, 1000);  // cancelled out before the month
  movement("1212", "03", 500, 0);
  movement("12", "03", 500, 0);
  EXPECT_EQ(codes(run("12", "13")), (std::vector<std::string>{"12", "121", "1212"}));
  EXPECT_EQ(codes(run("12", "13", kLocal, 2)), (std::vector<std::string>{"121"}));
  // All the movements are in the soles columns, so in dollars every row has neither an opening
  // balance nor movement.
  EXPECT_TRUE(run("12", "13", kDollars).empty());  // only the dollar columns count
}

TEST_F(TrialBalanceTest, OpeningBalanceAcrossMonths) {
  account("331", "EDIFICIOS", "3", " ");
  for (const char* mm : {"00", "01", "12", "13"}) movement("331", mm, 1000, 0, true);
  struct Case { const char* month; int64_t saldoa, movd; };
  // The opening balance sums the months before the chosen one: 01 has month 00's 1000, and 13 has
  // 00 + 01 + 12 = 3000. The sign is negative because the blank type takes credit minus debit.
  const Case cases[] = {{"00", 0, 1000}, {"01", 1000, 1000}, {"13", 3000, 1000}};
  for (const Case& c : cases) {
    setMonth(c.month);
    auto r = run("3", "4", kDollars);
    ASSERT_EQ(r.size(), 1u) << c.month;
    EXPECT_EQ(r[0].money["SALDOA"], cents(-c.saldoa)) << c.month;  // blank type: credit minus debit
    EXPECT_EQ(r[0].money["MOVD"], cents(c.movd)) << c.month;
  }
}

TEST_F(TrialBalanceTest, AnEmptyOrInvertedRangeAsksNothing) {
  account("10", "CAJA", "1");
  movement("10", "03", 100, 0);
  // Each pair is inverted or has an empty end; none of them should reach the choice prompt.
  for (auto [from, to] : {std::pair{"19", "10"}, std::pair{"10", ""}, std::pair{"", "19"}}) {
    buildTrialBalance(from, to, kLocal);
    EXPECT_TRUE(rows(trialBalanceTablePath(), {}).empty());
  }
  EXPECT_TRUE(prompts.of(BoxKind::Choice).empty());
  EXPECT_EQ(trialBalanceTitle(kLocal), "BALANCE DE COMPROBACION DE SUMAS Y SALDOS SOLES");
  EXPECT_EQ(trialBalanceTitle(kDollars), "BALANCE DE COMPROBACION DE SUMAS Y SALDOS DOLARES");
}

TEST_F(TrialBalanceTest, AFailedSelectShowsTheErrorAndGivesNoRows) {
  account("10", "CAJA", "1");
  movement("10", "03", 100, 0);
  line({"03", "01", 1, "10", "S", 100, 0, rate("3.5")});
  // Leaves an earlier result in place, so the check below shows that a failed select gives no rows
  // and does not reuse the old ones.
  CSQL("SELECT cuenta, nombre, bd, rnf FROM vkt_plan");  // an earlier result in ODBF
  db().exec("ALTER TABLE vkt_plan RENAME TO vkt_plan_old");
  EXPECT_TRUE(run("10", "19").empty());
  // The failure is reported with exactly one Info box and one Alert box.
  EXPECT_EQ(prompts.of(BoxKind::Info).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Alert).size(), 1u);

  // Renaming the voucher table makes the journal's select fail in turn, which leaves an empty
  // table and zero totals.
  db().exec("ALTER TABLE vkt_vou RENAME TO vkt_vou_old");
  buildJournal(JournalKind::Analytic, kLocal, 1);
  EXPECT_TRUE(rows(journalTablePath(JournalKind::Analytic), {}).empty());
  EXPECT_EQ(S().W_TD, Money());
}

}  // namespace
