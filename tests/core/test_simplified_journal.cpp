// The simplified journal workbook: one row per voucher, one column per account.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "books/simplified_journal.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "zip_entry.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

class SimplifiedJournalTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    S().NOMCIA30 = "COMERCIAL ANDINA S.A.C.";
    S().NOMCIA33 = "R.U.C.: 20123456789";
    CREATMP(S().RUTA);
  }
  void TearDown() override {
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  static void setMonth(const std::string& mm) {
    S().W_MMES = mm;
    S().W_MES = std::stoi(mm);
    NMES(mm);
  }
  void line(const std::string& mesv, const std::string& t, int vou, const std::string& cuenta,
            const std::string& moneda, int64_t debe, int64_t haber, const std::string& glosa = "VENTA",
            const std::string& fecha = "2026-03-10") {
    static int seq = 200001;
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, glosa, fecha)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 35000000, ?, ?)",
        {"DEMO " + mesv + std::to_string(seq++), mesv, t, vou, cuenta, moneda, debe, haber, glosa, fecha});
  }
  // The sheet's cells as "A1 reference" -> text (amounts as toString, dates dd/mm/yyyy).
  static std::map<std::string, std::string> sheet(const std::vector<XlsxSheetCell>& cells) {
    std::map<std::string, std::string> m;
    for (const auto& c : cells) {
      const std::string ref = COLUMNA2(c.col + 1) + std::to_string(c.row + 1);
      if (auto* s = std::get_if<std::string>(&c.value)) m[ref] = *s;
      else if (auto* v = std::get_if<Money>(&c.value)) m[ref] = v->toString();
      else if (auto* d = std::get_if<Date>(&c.value)) m[ref] = d->toString();
    }
    return m;
  }
};

TEST_F(SimplifiedJournalTest, ColumnLettersGoPastZ) {
  const std::pair<int, const char*> cases[] = {{1, "A"},   {4, "D"},   {26, "Z"},    {27, "AA"},
                                               {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (auto [n, want] : cases) EXPECT_EQ(COLUMNA2(n), want) << n;
}

TEST_F(SimplifiedJournalTest, OneRowPerVoucherWithItsNetMovementPerAccount) {
  line("03", "02", 1, "6011", "S", 10000, 0, "COMPRA DE MERCADERIA", "2026-03-05");
  line("03", "02", 1, "6011", "S", 0, 2500, "");                 // same account: net 75.00
  line("03", "02", 1, "4212", "D", 0, 1000, "", "2026-03-06");  // 10.00 dollars at 3.5
  line("03", "02", 1, "1041", "S", 0, 4000, "     pago");
  line("03", "01", 3, "1041", "S", 500, 500, "     sin glosa");   // cancels: 0
  line("02", "01", 1, "1041", "S", 700, 0);                       // other month
  const auto rows = simplifiedJournalRows();
  ASSERT_EQ(rows.size(), 4u);
  const auto m = sheet(simplifiedJournalCells(rows));
  EXPECT_EQ(m.at("A1"), "COMERCIAL ANDINA S.A.C.          LIBRO DIARIO SIMPLIFICADO");
  EXPECT_EQ(m.at("A4"), "R.U.C.: 20123456789");
  EXPECT_EQ(m.at("A6"), "C.U.O.");
  EXPECT_EQ(m.at("C6"), "Operacion");
  EXPECT_EQ(m.at("D6"), "1041");
  EXPECT_EQ(m.at("E6"), "4212");
  EXPECT_EQ(m.at("F6"), "6011");
  EXPECT_EQ(m.at("A7"), "01    3");
  EXPECT_EQ(m.at("D7"), "0.00");
  EXPECT_EQ(m.count("C7"), 0u);  // every description starts with five blanks
  EXPECT_EQ(m.at("A8"), "02    1");
  EXPECT_EQ(m.at("B8"), "10/03/2026");  // the first row's (1041) date
  EXPECT_EQ(m.at("C8"), "COMPRA DE MERCADERIA");
  EXPECT_EQ(m.at("D8"), "-40.00");
  EXPECT_EQ(m.at("E8"), "-35.00");
  EXPECT_EQ(m.at("F8"), "75.00");
  EXPECT_EQ(m.count("A9"), 0u);
}

TEST_F(SimplifiedJournalTest, JoinedMonthsKeepEqualVoucherNumbersApart) {
  setMonth("01");
  line("00", "01", 1, "1041", "S", 1000, 0, "APERTURA", "2026-01-01");
  line("01", "01", 1, "1041", "S", 300, 0, "ENERO", "2026-01-20");
  line("02", "01", 1, "1041", "S", 900, 0);
  auto m = sheet(simplifiedJournalCells(simplifiedJournalRows()));
  EXPECT_EQ(m.at("C7"), "APERTURA");
  EXPECT_EQ(m.at("D7"), "10.00");
  EXPECT_EQ(m.at("C8"), "ENERO");
  EXPECT_EQ(m.at("D8"), "3.00");
  EXPECT_EQ(m.count("A9"), 0u);

  setMonth("13");
  line("12", "05", 4, "1041", "S", 100, 0, "DICIEMBRE");
  line("13", "05", 4, "1041", "S", 200, 0, "CIERRE");
  m = sheet(simplifiedJournalCells(simplifiedJournalRows()));
  EXPECT_EQ(m.at("D7"), "1.00");
  EXPECT_EQ(m.at("D8"), "2.00");

  setMonth("04");  // no lines: the header rows alone
  m = sheet(simplifiedJournalCells(simplifiedJournalRows()));
  EXPECT_EQ(m.rbegin()->first, "C6");
  EXPECT_EQ(m.size(), 7u);
}

TEST_F(SimplifiedJournalTest, TwentyFourthAccountLandsInColumnAAAndTheWorkbookReadsBack) {
  for (int a = 0; a < 24; ++a) line("03", "01", 1, std::to_string(1011 + a), "S", 100 + a, 0);
  const fs::path file = dir / "diario.xlsx";
  std::string error;
  ASSERT_TRUE(writeSimplifiedJournal(file, &error)) << error;

  auto lugar = DbfTable::open(workFile("tmplugar.dbf"));
  ASSERT_EQ(lugar->count(), 24);
  lugar->goTo(24);
  EXPECT_EQ(lugar->str("CUENTA"), "1034");
  EXPECT_EQ(lugar->str("LUGAR"), "AA");
  EXPECT_EQ(DbfTable::open(workFile("tmplds.dbf"))->count(), 24);

  const std::string xml = test::zipEntry(file, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<c r=\"AA7\"><v>1.23</v></c>"), std::string::npos);
  EXPECT_NE(xml.find("r=\"Z6\""), std::string::npos);
  EXPECT_EQ(xml.find("r=\"AB6\""), std::string::npos);

  // An independent reader, when the machine has one.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "sin openpyxl";
  const fs::path out = dir / "read.txt";
  const std::string cmd = "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active;"
                          " print(ws['AA6'].value, ws['AA7'].value, ws['A7'].value, ws['B7'].value.strftime('%d/%m/%Y'))\" '" +
                          file.string() + "' > '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, "1034 1.23 01    1 10/03/2026");
}

}  // namespace
