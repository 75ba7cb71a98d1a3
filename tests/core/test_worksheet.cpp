// The ten-column worksheet: columns by account type, the closing rows and the print table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/journal.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/session.h"
#include "statements/worksheet.h"

using namespace talmero;

namespace {

class WorksheetTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
  }
  void TearDown() override {
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  void account(const std::string& cuenta, const std::string& rnf, const std::string& mm, int64_t debe,
               int64_t haber, const std::string& bd = "3") {
    S().OCON->execute("INSERT OR IGNORE INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, ?, ?)",
                      {cuenta, "CUENTA " + cuenta, bd, rnf});
    S().OCON->execute("UPDATE vkt_plan SET debe" + mm + " = debe" + mm + " + ?, haber" + mm + " = haber" +
                          mm + " + ?, debed" + mm + " = ? WHERE cuenta = ?",
                      {debe, haber, debe / 4, cuenta});
  }
  // The amounts of a row as whole units, columns debito..ganfun.
  static std::vector<int64_t> units(const WorksheetRow& r) {
    std::vector<int64_t> v;
    for (const Money& m : r.m) v.push_back(m.cents() / 100);
    return v;
  }
};

TEST_F(WorksheetTest, ResultBalancesEachPairOfColumns) {
  account("1041", "A", "03", 100000, 0);
  account("4211", "P", "03", 0, 80000);
  account("6011", "N", "03", 30000, 0);
  account("7011", "N", "03", 0, 50000);
  account("9411", "F", "03", 25000, 0);
  account("7511", "F", "03", 0, 45000);
  const auto rows = worksheetRows(kLocal, 1, "3");
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].cuenta, "1041");
  EXPECT_EQ(units(rows[0]), (std::vector<int64_t>{1000, 0, 1000, 0, 1000, 0, 0, 0, 0, 0}));
  EXPECT_EQ(units(rows[1]), (std::vector<int64_t>{0, 800, 0, 800, 0, 800, 0, 0, 0, 0}));
  EXPECT_EQ(rows[6].nombre, std::string(30, '='));
  EXPECT_EQ(rows[6].cuenta, "");
  EXPECT_EQ(rows[7].nombre, "T O T A L E S ");
  EXPECT_EQ(units(rows[7]), (std::vector<int64_t>{1550, 1750, 1550, 1750, 1000, 800, 300, 500, 250, 450}));
  EXPECT_EQ(rows[8].nombre, "GANANCIA  DEL  EJERCICIO");
  EXPECT_EQ(units(rows[8]), (std::vector<int64_t>{0, 0, 0, 0, 0, 200, 200, 0, 200, 0}));
  EXPECT_EQ(rows[9].nombre, "S U M A S   I G U A L E S");
  EXPECT_EQ(units(rows[9]), (std::vector<int64_t>{0, 0, 0, 0, 1000, 1000, 500, 500, 450, 450}));

  // A loss: liabilities above assets.
  account("4211", "P", "03", 0, 30000);
  const auto loss = worksheetRows(kLocal, 1, "3");
  EXPECT_EQ(loss[8].nombre, "PERDIDA  DEL  EJERCICIO");
  EXPECT_EQ(units(loss[8])[4], 100);
}

TEST_F(WorksheetTest, AccountTypesFillTheirColumns) {
  account("6361", "R", "03", 50000, 20000);  // debit balance of a result account: all three
  account("1011", "O", "03", 1000, 3000);    // other: debito to acreedor only
  account("1211", "A", "03", 2000, 2000);    // balanced: no balance anywhere
  const auto rows = worksheetRows(kLocal, 1, "3");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(units(rows[0]), (std::vector<int64_t>{10, 30, 0, 20, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(units(rows[1]), (std::vector<int64_t>{20, 20, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(units(rows[2]), (std::vector<int64_t>{500, 200, 300, 0, 0, 0, 300, 0, 300, 0}));
  // Assets equal liabilities (both 0): a gain of zero.
  EXPECT_EQ(rows[5].nombre, "GANANCIA  DEL  EJERCICIO");
  EXPECT_EQ(units(rows[5])[4], 0);
  EXPECT_EQ(units(rows[5])[5], 0);
}

TEST_F(WorksheetTest, PeriodLevelAndCurrencyChooseTheAmounts) {
  account("1041", "A", "01", 40000, 0);  // earlier month only
  account("1211", "A", "03", 10000, 0);
  account("10", "A", "03", 10000, 0, "1");
  EXPECT_EQ(worksheetRows(kLocal, 1, "3").size(), 5u);  // month: 1041 does not appear
  const auto acc = worksheetRows(kLocal, 2, "3");
  ASSERT_EQ(acc.size(), 6u);
  EXPECT_EQ(acc[0].cuenta, "1041");
  EXPECT_EQ(units(acc[0])[0], 400);
  const auto dollars = worksheetRows(kDollars, 2, "3");
  EXPECT_EQ(units(dollars[0])[0], 100);
  const auto level1 = worksheetRows(kLocal, 1, "1");
  ASSERT_EQ(level1.size(), 5u);
  EXPECT_EQ(level1[0].cuenta, "10");

  // Nothing at the level: only the closing rows, all zero.
  const auto none = worksheetRows(kLocal, 1, "2");
  ASSERT_EQ(none.size(), 4u);
  EXPECT_EQ(none[2].nombre, "GANANCIA  DEL  EJERCICIO");
  for (const auto& r : none) EXPECT_EQ(units(r), std::vector<int64_t>(10, 0));
}

TEST_F(WorksheetTest, BalanceSheetPrintTableKeepsClassesOneToFiveAndTheClosingRows) {
  account("1041", "A", "03", 100000, 0);
  account("5011", "P", "03", 0, 30000);
  account("6011", "N", "03", 30000, 0);
  account("7011", "R", "03", 0, 100000);
  EXPECT_EQ(buildWorksheet(kLocal, 1, 2), "HOJA DE TRABAJO 10 COLUMNAS SOLES");
  buildWorksheetBalanceTable();
  auto t = DbfTable::open(worksheetPrintTablePath());
  std::vector<std::string> names;
  for (t->goTop(); !t->eof(); t->skip()) names.push_back(t->str("CUENTA") + "|" + t->str("NOMBRE"));
  EXPECT_EQ(names, (std::vector<std::string>{"1041|CUENTA 1041", "5011|CUENTA 5011", "|" + std::string(30, '='),
                                             "|T O T A L E S", "|GANANCIA  DEL  EJERCICIO",
                                             "|S U M A S   I G U A L E S", "|"}));
  // The totals stay those of every account, classes 6 and 7 included.
  t->goTo(4);
  EXPECT_EQ(t->money("DEBITO"), Money::fromUnits(1300));
  EXPECT_EQ(worksheetPrintTablePath().parent_path(), std::filesystem::current_path());
}

}  // namespace
