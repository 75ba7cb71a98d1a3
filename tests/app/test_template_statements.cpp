// A company copied from the shipped template, with one sale posted, shows its classified
// balance sheet in the statement window, and the three statements render to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "fixture.h"
#include "sale_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/listwindow.h"
#include "session/report.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "statements/financial.h"
#include "statements/financial_window.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::app;

namespace {

class ShippedStatementsTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::copy_file(test::shippedTemplatePath(), dir / "company.mdb");
    S().OCON = std::make_shared<Database>(dir / "company.mdb");
    S().RUTA = S().TMPRUTA = "c:\\kr520\\DEMO";
    S().CMONEDAD = "SOLES";
    S().NOMCIA30 = "COMERCIAL ANDINA S.A.C.";
    S().NOMCIA4 = "2026";
    S().VAUPD = "891";
    CREATMP(S().RUTA);
    ASSERT_TRUE(test::postSale("121201", "4011102"));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* lw = qobject_cast<ListWindow*>(w)) lw->closeList();
    S().ODBF.reset();
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  int renderIndex(const std::string& templ, const std::string& index) {
    ReportTemplate tpl;
    std::string error;
    EXPECT_TRUE(loadTemplate(test::resourcesPath() / "reportes" / (templ + ".rpt"), tpl, &error)) << error;
    fillVarTable(makeVarRow(" ", balancePeriodTitle(2), "SOLES"));
    auto data = openBalanceIndex(balanceTablePath(), index, "");
    data->goTop();
    auto var = DbfTable::open(workFile("var.dbf"));
    const ReportData rd = ReportData::read(data.get(), var.get());
    const char* keep = std::getenv("TALMERO_KEEP_PDF");
    return renderReportToPdf(tpl, rd, (keep ? fs::path(keep) : dir) / (templ + "-plantilla.pdf"));
  }
};

TEST_F(ShippedStatementsTest, BalanceWindowShowsTheChartsLinesAndTheStatementsRender) {
  prompts.answers.push_back(2);  // Acumulado
  ListWindow* w = PANTBG(1, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(prompts.saw("Cuenta sin destino en el Balance"));
  const auto rows = w->displayRows();
  ASSERT_GT(rows.size(), 25u);
  auto find = [&](int col, const QString& code) -> const QStringList* {
    for (const auto& r : rows)
      if (r[col] == code) return &r;
    return nullptr;
  };
  ASSERT_NE(find(0, "A115"), nullptr);
  EXPECT_EQ((*find(0, "A115"))[1], "CUENTAS POR COBRAR COMERCIALES TERCEROS");
  EXPECT_EQ((*find(0, "A115"))[2], "1,180.00");
  EXPECT_EQ((*find(0, "A999"))[2], "1,180.00");
  EXPECT_EQ((*find(3, "P110"))[5], "180.00");
  EXPECT_EQ((*find(3, "P340"))[5], "1,000.00");
  EXPECT_EQ((*find(3, "P999"))[5], "1,180.00");
  EXPECT_EQ((*find(0, "F105"))[2], "1,000.00");
  EXPECT_EQ((*find(0, "N999"))[2], "1,000.00");

  EXPECT_GE(renderIndex("icbal", "aa"), 1);
  EXPECT_GE(renderIndex("icnat", "bb"), 1);
  EXPECT_GE(renderIndex("icfun", "cc"), 1);
}

}  // namespace
