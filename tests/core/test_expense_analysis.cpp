// The nature-versus-function analysis: destinations, columns, roll-up, deletion and totals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/session.h"
#include "statements/expense_analysis.h"

using namespace talmero;

namespace {

// Each test starts from the template company for month "03" and adds its own expense accounts and
// cost centres, so every expected amount comes only from the lines the test inserts.
class ExpenseTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    auto& db = *S().OCON;
    // The group codes 63, 636 and 60 get an empty destination and receive amounts only by roll-up
    // from 6361; 6592 points at 7911, outside the nineties, which the column-99 test relies on.
    for (auto [c, tdebe] : {std::pair{"63", ""}, {"636", ""}, {"6361", "9511"}, {"6591", "9411"},
                            {"6592", "7911"}, {"60", ""}, {"6011", "9411"}, {"6111", "9411"}})
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, tdebe) VALUES (?, ?, '3', ?)",
                 {std::string(c), "GASTO " + std::string(c), std::string(tdebe)});
    db.execute("INSERT INTO vkt_cc (codigo, nom, tdebe) VALUES ('ADM', 'ADMINISTRACION', '9411')");
    db.execute("INSERT INTO vkt_cc (codigo, nom, tdebe) VALUES ('VTA', 'VENTAS', '9511')");
    // SIN exists but has an empty destination, so its lines fall back to the account's own
    // destination.
    db.execute("INSERT INTO vkt_cc (codigo, nom, tdebe) VALUES ('SIN', 'SIN DESTINO', '')");
  }
  void TearDown() override {
    // The session connection is dropped before the base fixture removes the temporary folder that
    // holds its database.
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  // Amounts are in cents (10000 shows as 100.00); the rate text is parsed and stored as the Rate's
  // units.
  void line(const std::string& mesv, const std::string& cuenta, const std::string& cc, int64_t debe,
            int64_t haber, const std::string& moneda = "S", const char* tc = "1") {
    // Being static, the counter runs on across every test in the process, so each inserted line
    // gets a distinct mtv.
    static int seq = 200001;
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, cc, moneda, debe, haber, tc) VALUES"
        " (?, ?, '01', 1, ?, ?, ?, ?, ?, ?)",
        {"DEMO " + mesv + std::to_string(seq++), mesv, cuenta, cc, moneda, debe, haber,
         Rate::parseOr0(tc).units()});
  }
  // Rows by code: "94=1.00 95=-0.50 T=0.50".
  static std::map<std::string, std::string> byCode(const std::vector<ExpenseRow>& rows) {
    std::map<std::string, std::string> m;
    for (const auto& r : rows) {
      std::string s;
      // Slots 0 to 9 of m stand for columns 90 to 99; zero columns are left out, so an empty row
      // reads just "T=...".
      for (int c = 0; c < 10; ++c)
        if (!r.m[c].isZero()) s += std::to_string(90 + c) + "=" + r.m[c].toString() + " ";
      m[r.cuenta] = s + "T=" + r.total.toString();
    }
    return m;
  }
};

TEST_F(ExpenseTest, CostCentreDestinationComesBeforeTheAccountsAndRollsUpEveryLevel) {
  // Traced: 100.00 goes to 94 and 50.00 + 20.00 + 10.00 = 80.00 to 95, giving 180.00 at 6361, 636,
  // 63 and 9.
  line("03", "6361", "ADM", 10000, 0);   // centre 9411 beats the account's 9511
  line("03", "6361", "", 5000, 0);       // no centre: the account's
  line("03", "6361", "XXX", 2000, 0);    // unknown centre: the account's
  line("03", "6361", "SIN", 1000, 0);    // centre without destination: the account's
  line("03", "6011", "ADM", 7000, 0);    // 60, 61 and 69 never count
  line("03", "6111", "", 7000, 0);
  line("02", "6361", "ADM", 9900, 0);    // other month
  // Mode 1 takes only month 03; mode 2 also takes February, adding its 99.00 to column 94 (100.00
  // + 99.00 = 199.00).
  const auto m = byCode(expenseRows("S", 1));
  EXPECT_EQ(m.at("6361"), "94=100.00 95=80.00 T=180.00");
  EXPECT_EQ(m.at("636"), "94=100.00 95=80.00 T=180.00");
  EXPECT_EQ(m.at("63"), "94=100.00 95=80.00 T=180.00");
  EXPECT_EQ(m.count("60"), 0u);
  EXPECT_EQ(m.count("6011"), 0u);
  EXPECT_EQ(m.count("6111"), 0u);  // not even selected
  EXPECT_EQ(m.at("8"), "T=0.00");
  EXPECT_EQ(m.at("9"), "94=100.00 95=80.00 T=180.00");

  const auto acc = byCode(expenseRows("S", 2));
  EXPECT_EQ(acc.at("6361"), "94=199.00 95=80.00 T=279.00");
}

TEST_F(ExpenseTest, DestinationOutsideNinetiesGoesToColumn99WithANote) {
  line("03", "6592", "", 4000, 1000);
  const auto rows = expenseRows("S", 1);
  // 40.00 debit less 10.00 credit nets 30.00, and 7911 lies outside 90-99, so it lands in column
  // 99.
  EXPECT_EQ(byCode(rows).at("6592"), "99=30.00 T=30.00");
  EXPECT_EQ(prompts.of(BoxKind::Progress).size(), 1u);
  EXPECT_TRUE(prompts.saw("Verificar destinos"));
}

TEST_F(ExpenseTest, DollarLinesConvertUnroundedAndCurrenciesCrossByTheRate) {
  // Converting each line first would give 0.03 three times, 0.09; summing 0.103701 unrounded gives
  // 0.10.
  for (int i = 0; i < 3; ++i) line("03", "6591", "", 1, 0, "D", "3.4567");  // 0.034567 each
  line("03", "6361", "", 1000, 0, "S", "3.5");
  EXPECT_EQ(byCode(expenseRows("S", 1)).at("6591"), "94=0.10 T=0.10");
  const auto d = byCode(expenseRows("D", 1));
  EXPECT_EQ(d.at("6591"), "94=0.03 T=0.03");
  // 10.00 soles at 3.5 is 2.857..., shown as 2.86.
  EXPECT_EQ(d.at("6361"), "95=2.86 T=2.86");
}

TEST_F(ExpenseTest, RowsWithOpposedSpreadsStayAndTotalsAreTheRowsShown) {
  line("03", "6591", "", 10000, 0);      // +100 to 94
  line("03", "6591", "VTA", 0, 10000);   // -100 to 95
  line("03", "6361", "", 2500, 0);
  line("03", "6799", "", 9900, 0);       // no row and no parent row: shown nowhere
  const auto rows = expenseRows("S", 1);
  const auto m = byCode(rows);
  EXPECT_EQ(m.at("6591"), "94=100.00 95=-100.00 T=0.00");
  // Column 95 traced: -100.00 from 6591 plus 25.00 from 6361 is -75.00; 6799 adds nothing.
  EXPECT_EQ(m.at("9"), "94=100.00 95=-75.00 T=25.00");  // 6591 and 63 (which holds 636 and 6361)
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].nombre, "================");
  EXPECT_EQ(rows.back().nombre, "TOTALES");

  // The work table: rows in code order, then the separator and the totals.
  EXPECT_EQ(buildExpenseAnalysis(1, 1), "ANALISIS NATURALEZA  vs FUNCION MENSUAL SOLES");
  EXPECT_EQ(S().MA, 1);
  std::vector<std::string> codes;
  {
    auto t = DbfTable::open(expenseTablePath());
    for (t->goTop(); !t->eof(); t->skip()) codes.push_back(t->str("CUENTA"));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"63", "636", "6361", "6591", "8", "9"}));
  EXPECT_EQ(buildExpenseAnalysis(2, 2), "ANALISIS NATURALEZA  vs FUNCION ACUMULADO DOLARES");
}

}  // namespace
