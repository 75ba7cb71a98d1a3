// A company copied from the shipped template, with one sale posted, shows its classified
// balance sheet in the statement window, and the three statements render to PDF; after a
// month of sales and expenses and its transfer entries, the statements by nature and by
// function give the same result and the nature-versus-function analysis lists the expenses.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "fixture.h"
#include "render_pdf.h"
#include "sale_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "posting/posting.h"
#include "processes/transfers.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/listwindow.h"
#include "session/report.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "statements/expense_analysis.h"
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
    // The customer of the sale: a line on an account kept by document needs its party stored.
    S().OCON->execute("INSERT INTO vkt_pc (rut, rs, codigo, pnj) VALUES ('20100070970', 'CLIENTE S.A.C.', '20100070970', '6')");
    ASSERT_TRUE(test::postSale("121201", "4011102"));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* lw = qobject_cast<ListWindow*>(w)) lw->closeList();
    S().ODBF.reset();
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  int renderIndex(const std::string& templ, const std::string& index, const std::string& suffix = "-plantilla") {
    ReportTemplate tpl;
    std::string error;
    EXPECT_TRUE(loadTemplate(test::resourcesPath() / "reportes" / (templ + ".rpt"), tpl, &error)) << error;
    fillVarTable(makeVarRow(" ", balancePeriodTitle(2), "SOLES"));
    auto data = openBalanceIndex(balanceTablePath(), index, "");
    data->goTop();
    auto var = DbfTable::open(workFile("var.dbf"));
    const ReportData rd = ReportData::read(data.get(), var.get());
    return renderReportToPdf(tpl, rd, pdfPath(templ + suffix));
  }
  fs::path pdfPath(const std::string& stem) {
    const char* keep = std::getenv("TALMERO_KEEP_PDF");
    return (keep ? fs::path(keep) : dir) / (stem + ".pdf");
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

namespace {

// One line of a diary voucher of March.
bool post(int vou, const std::string& cuenta, int64_t debe, int64_t haber) {
  S().WMTV = " ";
  return IV(test::diaryLine(vou, cuenta, debe, haber, "GASTOS DEL MES"));
}

std::map<std::string, Money> leftAmounts(const StatementLayout& l) {
  std::map<std::string, Money> m;
  for (const StatementRow& r : l.rows) {
    if (!r.cuenta.empty()) m[r.cuenta] = r.monto;
    if (!r.cuenta2.empty()) m[r.cuenta2] = r.monto2;
  }
  return m;
}

}  // namespace

TEST_F(ShippedStatementsTest, MonthOfSalesAndExpensesGivesOneResultByNatureAndByFunction) {
  // Sales of the month: 1,000.00 (fixture) + 19,756.00 = 20,756.00; expenses 6,630.00 paid in
  // cash, 700.00 of them financial, plus a depreciation.
  ASSERT_TRUE(post(1, "121201", 2331208, 0) && post(1, "4011102", 0, 355608) && post(1, "70121", 0, 1975600));
  const std::vector<std::pair<std::string, int64_t>> expenses = {
      {"6211", 300000}, {"6271", 27000}, {"6361", 45000}, {"635", 150000},
      {"641", 16000},   {"659", 25000},  {"673", 60000},  {"6761", 10000}};
  int64_t total = 0;
  for (const auto& [cuenta, amount] : expenses) {
    ASSERT_TRUE(post(2, cuenta, amount, 0) && post(2, "10101", 0, amount)) << cuenta;
    total += amount;
  }
  ASSERT_TRUE(post(3, "684", 30000, 0) && post(3, "395", 0, 30000));
  total += 30000;
  ASSERT_EQ(total, 663000);

  // The month's transfer entries, as the accountant runs them.
  S().VTOA = "99";
  S().FLAGMES = "N";
  const auto transferred = runTransfers();
  ASSERT_TRUE(transferred);
  EXPECT_TRUE(prompts.of(BoxKind::Stop).empty());
  EXPECT_EQ(transferred->accountLines, 18);  // two lines for each of the nine expense accounts

  const Money result = Money::fromCents(2075600 - 663000);  // 14,126.00
  struct Format {
    int format;
    const char *resultLine, *admin, *financial;
  } formats[] = {{1, "P340", "F310", "F610"}, {2, "P315", "F305", "F410"}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    auto m = leftAmounts(CALBG("S", f.format, 1));
    EXPECT_EQ(m[f.resultLine], result);
    EXPECT_EQ(m["N999"], result);
    EXPECT_EQ(m["F999"], result);
    EXPECT_EQ(m["F105"], Money::fromCents(2075600));
    EXPECT_EQ(m[f.admin], Money::fromCents(-593000));
    EXPECT_EQ(m[f.financial], Money::fromCents(-70000));
  }
  // The printed statements of format 1 say so (the year so far is this month).
  CALBG("S", 1, 2);
  for (const auto& [templ, index] : {std::pair{"icnat", "bb"}, {"icfun", "cc"}}) {
    ASSERT_GE(renderIndex(templ, index, "-mes"), 1) << templ;
    const std::string text = test::pdfText(pdfPath(std::string(templ) + "-mes"));
    EXPECT_NE(text.find("RESULTADO DEL EJERCICIO"), std::string::npos) << text;
    EXPECT_NE(text.find("14,126.00"), std::string::npos) << templ << "\n" << text;
  }

  // The analysis spreads each expense to its function: 94 administration, 97 financial.
  std::map<std::string, const ExpenseRow*> rows;
  const auto analysis = expenseRows("S", 1);
  for (const ExpenseRow& r : analysis) rows[r.cuenta] = &r;
  struct Spread {
    const char* cuenta;
    int64_t m94, m97;
  } spreads[] = {{"6211", 300000, 0}, {"62", 327000, 0},   {"6361", 45000, 0}, {"673", 0, 60000},
                 {"67", 0, 70000},   {"684", 30000, 0},   {"9", 593000, 70000}};
  for (const Spread& sp : spreads) {
    ASSERT_TRUE(rows.count(sp.cuenta)) << sp.cuenta;
    EXPECT_EQ(rows[sp.cuenta]->m[4], Money::fromCents(sp.m94)) << sp.cuenta;
    EXPECT_EQ(rows[sp.cuenta]->m[7], Money::fromCents(sp.m97)) << sp.cuenta;
  }
  EXPECT_EQ(rows["9"]->total, Money::fromCents(total));
  EXPECT_FALSE(prompts.saw("Verificar destinos"));
  buildExpenseAnalysis(1, 1);
  ASSERT_GE(test::renderTemplatePdf("coanf", expenseTablePath(), " ", " ", "SOLES", dir), 1);
  const std::string text = test::pdfText(test::renderedPdfPath("coanf", dir));
  EXPECT_NE(text.find("6,630.00"), std::string::npos) << text;
}
