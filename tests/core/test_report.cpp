// The header row `var` of every printout and the report runner's core decisions.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/report.h"
#include "session/session.h"
#include "session/workfolder.h"

namespace talmero {
namespace {

class ReportTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    S().RUTA = S().TMPRUTA = "c:\\kr520\\DEMO";
    std::filesystem::create_directories(workFile("x").parent_path());
    S().NOMCIA4 = "2026";
    S().NOMCIA30 = "COMERCIAL ANDINA S.A.C.";
    S().NOMCIA31 = "AV. LOS PINOS 123";
    S().NOMCIA32 = "LIMA";
    S().NOMCIA33 = " 20999999999 ";
    S().MES = "MARZO    ";
  }
};

TEST_F(ReportTest, PeriodText) {
  struct Case { int ma; const char* mes; const char* want; } cases[] = {
      {1, "MARZO    ", " DEL MES DE MARZO    "},
      {2, "MARZO    ", " AL MES DE MARZO    "},
      {3, "SETIEMBRE", " AL MES DE SETIEMBRE"},
      {1, "APERTURA ", " DEL MES DE APERTURA "},
  };
  for (const auto& c : cases) {
    S().MA = c.ma;
    S().MES = c.mes;
    EXPECT_EQ(periodText(), c.want);
    EXPECT_EQ(makeVarRow("", "", "").varmes, c.want);
  }
}

TEST_F(ReportTest, VarRowFromSessionAndTitles) {
  std::string t80(80, 'T');
  t80[64] = 'E';
  t80[65] = 'X';
  VarRow r = makeVarRow("  LIBRO DIARIO  ", t80, " ");
  EXPECT_EQ(r.var5, "2026");
  EXPECT_EQ(r.var30, "COMERCIAL ANDINA S.A.C.");
  EXPECT_EQ(r.var33, "R.U.C.: 20999999999");
  EXPECT_EQ(r.var34, "");
  EXPECT_EQ(r.titulo1, "LIBRO DIARIO");
  EXPECT_EQ(r.titulo2, t80.substr(0, 65));
  EXPECT_EQ(r.titulo3, "");

  // Values longer than their field are cut to it.
  S().NOMCIA30 = std::string(70, 'N');
  S().NOMCIA31 = "Compañía " + std::string(40, 'x');
  S().NOMCIA33 = std::string(30, '9');
  r = makeVarRow("", "", "");
  EXPECT_EQ(r.var30, std::string(60, 'N'));
  EXPECT_EQ(r.var31, "Compañía " + std::string(21, 'x'));
  EXPECT_EQ(r.var33, "R.U.C.: " + std::string(22, '9'));
}

TEST_F(ReportTest, FillVarTableKeepsOneRow) {
  S().MA = 1;
  fillVarTable(makeVarRow("PRIMERO", "", ""));
  S().MA = 2;
  fillVarTable(makeVarRow("SEGUNDO", "B", "C"));
  auto t = DbfTable::open(workFile("var.dbf"));
  EXPECT_EQ(t->count(), 1);
  t->goTop();
  EXPECT_EQ(t->str("titulo1"), "SEGUNDO");
  EXPECT_EQ(t->str("titulo3"), "C");
  EXPECT_EQ(t->raw("varmes"), padRight(" AL MES DE MARZO    ", 32));
  EXPECT_EQ(t->str("var33"), "R.U.C.: 20999999999");
  EXPECT_EQ(t->str("var5"), "2026");
}

TEST_F(ReportTest, DataTableOpensUnderVou2OnFirstRow) {
  auto file = workFile("tmpx.dbf");
  DbfTable::create(file, {{"CUENTA", 'C', 10, 0}});
  {
    auto t = DbfTable::open(file);
    for (const char* c : {"20", "10", "30"}) {
      t->append();
      t->set("cuenta", c);
    }
  }
  auto t = openReportData(file, "", "");
  EXPECT_EQ(t->alias(), "vou2");
  EXPECT_EQ(t->str("cuenta"), "20");
  // An order the plain open does not know leaves record order.
  t = openReportData(file, "tmpx", "1");
  EXPECT_EQ(t->str("cuenta"), "20");

  // The work-table layer's opener decides the order.
  setReportTableOpener([](const std::filesystem::path& f, const std::string&, const std::string& order) {
    auto t = DbfTable::open(f, DbfMode::Shared, "vou2");
    t->addOrder("1", "cuenta");
    t->setOrder(order);
    return t;
  });
  t = openReportData(file, "tmpx", "1");
  EXPECT_EQ(t->str("cuenta"), "10");
  setReportTableOpener(nullptr);
}

TEST_F(ReportTest, WorkTablesOpenWithTheirOrders) {
  static WorkTableRegistrar reg({"tmprep", {{"CUENTA", 'C', 10, 0}}, {{"rep1", "cuenta"}}, ""});
  createWorkTable("tmprep");
  auto file = workFile("tmprep.dbf");
  {
    auto t = DbfTable::open(file);
    for (const char* c : {"20", "10", "30"}) {
      t->append();
      t->set("cuenta", c);
    }
  }
  struct Case { const char* index; const char* order; const char* first; } cases[] = {
      {"", "", "20"},            // no index: record order
      {"tmprep", "1", "10"},     // order by number
      {"tmprep", "rep1", "10"},  // order by tag
      {"tmprep", "", "10"},      // index alone: its default order
      {"tmprep", "9", "10"},     // unknown order: the default order stays
  };
  for (const auto& c : cases) {
    auto t = openReportData(file, c.index, c.order);
    EXPECT_EQ(t->alias(), "vou2");
    EXPECT_EQ(t->str("cuenta"), c.first) << c.index << " " << c.order;
  }
}

TEST_F(ReportTest, DesignerModeBeginsWithTheAccessCode) {
  struct Case { const char* arg; const char* code; bool want; } cases[] = {
      {"", nullptr, false},
      {"qopqop", nullptr, true},
      {"qopqopXYZ", nullptr, true},
      {"qop", nullptr, false},
      {"QOPQOP", nullptr, false},
      {"NC", nullptr, false},
      {"clave1", "clave", true},
      {"qopqop", "clave", false},
  };
  for (const auto& c : cases) {
    if (c.code) setenv("TALMERO_DESIGNER_CODE", c.code, 1);
    else unsetenv("TALMERO_DESIGNER_CODE");
    S().WVKT = c.arg;
    EXPECT_EQ(designerMode(), c.want) << c.arg;
  }
  unsetenv("TALMERO_DESIGNER_CODE");
}

}  // namespace
}  // namespace talmero
