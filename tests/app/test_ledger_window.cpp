// Ledger and cash-and-banks windows over a small company, their dialogs, and their printed
// templates rendered to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "books/ledger_window.h"
#include "books/ledgers.h"
#include "books/journal.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "session/caches.h"
#include "session/listwindow.h"
#include "session/report.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"
#include "open_list.h"
#include "render_pdf.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::app;

namespace {

using test::openList;

// Fixture: a company copied from the template as period "03", with three accounts and sixty
// balanced cash sales in March, each voucher debiting 1011 and crediting 7011 by the same amount.
class LedgerWindowTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    S().NOMCIA30 = "COMERCIAL ANDINA S.A.C.";
    S().NOMCIA4 = "2026";
    auto& db = *S().OCON;
    CREATMP(S().RUTA);
    LLENAXTL();
    db.execute("INSERT INTO vkt_to (tov, origen) VALUES ('01', 'CAJA')");
    for (auto [c, n] : {std::pair{"1011", "CAJA"}, {"1041", "BANCO"}, {"7011", "VENTAS"}})
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, '3', 'A')", {c, n});
    // Opening debit of 1011 is 50000 cents, which the analytic ledger shows as 500.00 on its
    // opening row.
    db.execute("UPDATE vkt_plan SET debe02 = 50000 WHERE cuenta = '1011'");
    LLENAXPLAN();
    // Each voucher line gets its own mtv, from 400001 up to 400120 over the 120 lines.
    int seq = 400001;
    for (int v = 1; v <= 60; ++v)
      for (auto [cuenta, debe, haber] : {std::tuple{"1011", 10000 + v, 0}, {"7011", 0, 10000 + v}}) {
        char fecha[11];
        // Day 1 + v % 28 keeps every date within the 1st to the 28th of March: v = 27 gives the
        // 28th, v = 28 gives the 1st.
        std::snprintf(fecha, sizeof fecha, "2026-03-%02d", 1 + v % 28);
        db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha,"
                   " glosa) VALUES (?, '03', '01', ?, ?, 'S', ?, ?, 35000000, ?, 'VENTA AL CONTADO')",
                   {"DEMO 03" + std::to_string(seq++), v, cuenta, debe, haber, std::string(fecha)});
      }
  }
  // Open list windows are closed first so they let go of their work tables before closeAllTables
  // runs and the connection is dropped.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* lw = qobject_cast<ListWindow*>(w)) lw->closeList();
    closeAllTables();
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  // Renders the template over the given table with the three title texts into the temporary folder
  // and returns the helper's result.
  int renderPdf(const std::string& templ, const fs::path& table, const std::string& t1,
                const std::string& t2, const std::string& t3) {
    return test::renderTemplatePdf(templ, table, t1, t2, t3, dir);
  }
};

TEST_F(LedgerWindowTest, AnalyticLedgerListsOpeningAndRunningBalance) {
  ListWindow* w = PANTLM("1011", "1011", kLocal, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "LIBRO MAYOR SOLES DEL MES DE MARZO    ");
  // One opening row plus the sixty voucher lines that touch 1011.
  ASSERT_EQ(w->rowCount(), 61);
  const auto rows = w->displayRows();
  EXPECT_EQ(w->headers()[5], "Débito");
  EXPECT_EQ(rows[0][1], "");  // opening row: voucher 0 shown blank
  EXPECT_EQ(rows[0][5], "500.00");
  EXPECT_EQ(rows[0][10], "01/03/2026");
  EXPECT_EQ(rows[0][11], "SALDO INICIAL");
  EXPECT_EQ(rows[60][7], "6,518.30");  // 500.00 + 60 x 100.00 + 18.30
  // The tc stored as 35000000 on every line shows as 3.500 in column 9.
  EXPECT_EQ(rows[1][9], "3.500");
  EXPECT_TRUE(w->config().footers.empty());
}

TEST_F(LedgerWindowTest, SummaryShowsDebitOrCreditBalance) {
  ListWindow* w = PANTLMG("1011", "7011", kLocal, 2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "LIBRO MAYOR GENERAL SOLES AL MES DE MARZO    ");
  const auto rows = w->displayRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "1011");
  // The sixty debits to 1011 total 6,018.30 and show as a debit balance; 7011 gets the same total
  // as a credit balance.
  EXPECT_EQ(rows[0][6], "6,018.30");
  EXPECT_EQ(rows[0][7], "0.00");
  EXPECT_EQ(rows[1][6], "0.00");
  EXPECT_EQ(rows[1][7], "6,018.30");
}

TEST_F(LedgerWindowTest, CashBookCarriesTotalsInItsFooters) {
  ListWindow* w = PANTLCB(kLocal, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "LIBRO CAJA BANCO SOLES DEL MES DE MARZO    ");
  EXPECT_EQ(w->rowCount(), 61);
  EXPECT_EQ(w->displayRows()[0][8], "Saldo Inicial");
  const QStringList f = w->footerTexts();
  EXPECT_EQ(f[5], "6,018.30");  // no earlier lines: the stored opening movement is not read
  EXPECT_EQ(f[6], "0.00");
}

TEST_F(LedgerWindowTest, DialogsRunTheChosenBook) {
  // A zero-delay timer fires once the dialog's modal loop is running, so the lambda finds the
  // dialog as the active modal widget and fills its fields by object name.
  QTimer::singleShot(0, [] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("181")->setText("1011");
    d->findChild<QLineEdit*>("185")->setText("7011");
    d->findChild<QRadioButton*>("183")->setChecked(true);
    d->findChild<QRadioButton*>("177")->setChecked(true);
    d->findChild<QRadioButton*>("180")->setChecked(true);
    d->findChild<QPushButton*>("111")->click();
  });
  // R_LMP returns only after the lambda has clicked "111" and the dialog has closed.
  R_LMP();
  ListWindow* g = openList("TMPLMG");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), "LIBRO MAYOR GENERAL DOLARES AL MES DE MARZO    ");
  // The dialog leaves its currency choice in S().MA: 2 here, matching "DOLARES" in the title, and
  // 1 again after the cash-book dialog below.
  EXPECT_EQ(S().MA, 2);

  QTimer::singleShot(0, [] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    // Accepting with the dialog's defaults gives the cash book in soles for the month.
    d->findChild<QPushButton*>("111")->click();
  });
  R_LCB();
  ListWindow* c = openList("TMPLCB");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->windowTitle(), "LIBRO CAJA BANCO SOLES DEL MES DE MARZO    ");
  EXPECT_EQ(S().MA, 1);
}

TEST_F(LedgerWindowTest, DialogTakesAnExactCodeTypedWithBlanksAround) {
  bool accepted = false;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    auto* from = d->findChild<QLineEdit*>("181");
    from->setFocus();
    // The cursor goes to the end before typing, and the field must then read exactly the typed
    // code.
    from->end(false);
    QTest::keyClicks(from, "1011");  // typed into the field as it opens
    EXPECT_EQ(from->text(), "1011");
    // The upper code is set with blanks around it; the dialog must still accept it and close.
    d->findChild<QLineEdit*>("185")->setText("  7011 ");
    d->findChild<QPushButton*>("111")->click();
    // A dialog still showing is rejected so R_LMP returns and the test fails on accepted instead
    // of hanging.
    accepted = !d->isVisible();
    if (!accepted) static_cast<QDialog*>(d)->reject();  // the list was opened instead
  });
  R_LMP();
  EXPECT_TRUE(accepted);
  ListWindow* w = openList("TMPLMA");
  ASSERT_NE(w, nullptr);
}

TEST_F(LedgerWindowTest, LedgerSummaryPrintoutShowsTheBalancesOfItsWindow) {
  ListWindow* w = PANTLMG("1011", "7011", kLocal, 1);
  ASSERT_NE(w, nullptr);
  const auto rows = w->displayRows();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(renderPdf("icmre", ledgerTablePath(LedgerKind::Summary), "SOLES", "DEL MES DE MARZO", " "), 1);
  const std::string text = test::pdfText(test::renderedPdfPath("icmre", dir));
  EXPECT_NE(text.find("Saldo Deudor"), std::string::npos);
  // Every non-zero balance the window shows must also appear in the PDF text, so the printout and
  // the window agree figure for figure.
  for (const auto& r : rows)
    for (int c : {6, 7})  // the window's two balance columns
      if (!r[c].trimmed().isEmpty() && r[c].trimmed() != "0.00") {
        EXPECT_NE(text.find(r[c].trimmed().toStdString()), std::string::npos) << r[c].toStdString() << "\n" << text;
      }
}

TEST_F(LedgerWindowTest, TemplatesRenderTheBooks) {
  // Each build fills the book's table without opening a window, and the template is rendered from
  // that table straight after.
  buildAnalyticLedger("1011", "7011", kLocal, 1);
  EXPECT_GE(renderPdf("icman", ledgerTablePath(LedgerKind::Analytic), "SOLES", "DEL MES DE MARZO", " "), 2);
  buildLedgerSummary("1011", "7011", kLocal, 2);
  EXPECT_GE(renderPdf("icmre", ledgerTablePath(LedgerKind::Summary), "SOLES", "AL MES DE MARZO", " "), 1);
  buildCashBook(kLocal, 1);
  EXPECT_GE(renderPdf("iccyb", ledgerTablePath(LedgerKind::CashBook), " ", " ", "SOLES"), 2);
}

}  // namespace
