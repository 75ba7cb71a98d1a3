// Petty cash book and bank reconciliation windows: their dialogs driven through the control
// ids, and the cash book and the reconciliation statement rendered to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "controls.h"
#include "keyboard.h"
#include "modal.h"
#include "books/fees_register.h"
#include "books/registers.h"
#include "platform/dbf.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "processes/pettycash.h"
#include "processes/pettycash_window.h"
#include "processes/reconciliation.h"
#include "processes/reconciliation_window.h"
#include "render_pdf.h"
#include "session/caches.h"
#include "session/listwindow.h"
#include "session/report.h"
#include "session/workfolder.h"
#include "cash_bank_fixture.h"
#include "second_station.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::app;

namespace talmero::test {
namespace {

// Builds on the cash and bank fixture. TearDown closes every list window still open, so none of
// them outlives its test.
class ProcessWindowsTest : public CashAndBankTest {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* lw = qobject_cast<ListWindow*>(w)) lw->closeList();
    CashAndBankTest::TearDown();
  }
  // The bank's reconciliation window over one cheque of May, standing on it.
  ListWindow* chequeToReconcile() {
    // Inserts one peso cheque line of May on the bank account, with no reconciliation month.
    // PANTCONCI then lists it alone, and goTop stands the table on it, ready for MODCO.
    db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, doc, numero)"
                 " VALUES ('DEMO 05300001', '05', '05', 1, '1041101', 'S', 0, 40000, 10000000, '2015-05-20',"
                 " 'CH', '0001')");
    ListWindow* w = PANTCONCI("1041101", 1, "BANCO DE CREDITO CTA CTE");
    if (w) w->table()->goTop();
    return w;
  }
  // The month the cheque was reconciled in.
  std::string chequeMonth() { return db().query("SELECT mesc FROM vkt_vou WHERE mtv = 'DEMO 05300001'")->str("mesc"); }
  // setText does not emit editingFinished, so the signal is invoked by hand to run the field's
  // leave handling. That handling is what works out the base and tax from the amount.
  static void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->setText(text);
    QMetaObject::invokeMethod(e, "editingFinished");
  }
  // Fills an invoice in the open CAJADET and saves it.
  static void fillInvoice(QWidget* d, const char* numero, const char* amount, const char* account) {
    ctl(d, "188")->setText("12/05/2015");
    ctl(d, "189")->setText("01");
    ctl(d, "181")->setText(numero);
    ctl(d, "174")->setText("20100070970");
    ctl(d, "187")->setText("12/05/2015");
    ctl(d, "195")->setText("1.000");
    ctl(d, "194")->setText("COMPRA DE UTILES");
    type(ctl(d, "179"), amount);
    ctl(d, "184")->setText(account);
  }
  // Renders a template over a report table as REPORTE reads it (index and order) into PDF.
  int render(const std::string& templ, const fs::path& table, const std::string& t1, const std::string& index) {
    app::ReportTemplate tpl;
    std::string error;
    EXPECT_TRUE(app::loadTemplate(resourcesPath() / "reportes" / (templ + ".rpt"), tpl, &error)) << error;
    fillVarTable(makeVarRow(t1, " ", " "));
    auto data = openReportData(table, index, index);
    auto var = DbfTable::open(workFile("var.dbf"));
    const app::ReportData rd = app::ReportData::read(data.get(), var.get());
    const char* keep = std::getenv("TALMERO_KEEP_PDF");
    return app::renderReportToPdf(tpl, rd, (keep ? fs::path(keep) : dir) / (templ + ".pdf"));
  }
};

// The cash book of 1011101 opens with just the opening balance row. The added invoice is 100 plus
// 18 of IGV, shown as 118.00 out of cash, so the balance goes from 1,500.00 to 1,382.00.
TEST_F(ProcessWindowsTest, CashBookAddsAnInvoiceThroughTheDialog) {
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "CAJA CHICA");
  EXPECT_EQ(w->headers()[2], "Ingreso");
  ASSERT_EQ(w->rowCount(), 1);
  EXPECT_EQ(w->displayRows()[0][1], "Saldo Inicial");
  EXPECT_EQ(w->displayRows()[0][0], "30/04/15");

  bool proposed = false;
  // whenDialog handles the next CAJADET that opens. The edit call opens it and returns only after
  // the handler has clicked "111".
  whenDialog("CAJADET", [&](QWidget* d) {
    EXPECT_TRUE(ctl<QRadioButton>(d, "166")->isChecked());
    EXPECT_EQ(ctl<QLabel>(d, "208")->text(), "IGV");
    fillInvoice(d, "F001-77", "100", "6321101");
    proposed = ctl(d, "198")->text() == "100.00" && ctl(d, "190")->text() == "18.00";
    ctl<QPushButton>(d, "111")->click();
  });
  w->config().edit(*w, true);
  EXPECT_TRUE(proposed);
  ASSERT_EQ(w->rowCount(), 2);
  const auto rows = w->displayRows();
  EXPECT_EQ(rows[1][1], "COMPRA DE UTILES");
  EXPECT_EQ(rows[1][3], "118.00");
  EXPECT_EQ(rows[1][4], "1,382.00");
  // Column 11 is the voucher number, padded on the left; this is the first voucher of type 08.
  EXPECT_EQ(rows[1][11], "    1");
}

// "Grabar" saves the rate the dialog shows: the document date sets the date's rate only when
// that field is left.
TEST_F(ProcessWindowsTest, GrabarKeepsTheRateOnScreen) {
  // Adds a rate row for 12/05/2015 and reloads the rate cache through LLENAXTC. Leaving the
  // document date later takes its rate from this row.
  db().execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES ('2015-05-12', 33700000, 33800000)");
  LLENAXTC();
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  // Every line of the voucher must carry one and the same tc (minimum equals maximum). The helper
  // returns that rate to four decimals and the haber of the cash line.
  auto stored = [&](int64_t vou) {
    auto r = db().query("SELECT MIN(tc) AS lo, MAX(tc) AS hi, SUM(CASE WHEN cuenta = '1011101' THEN haber END) AS cash"
                        " FROM vkt_vou WHERE t = '08' AND vou = ?",
                        {vou});
    EXPECT_EQ(r->rate("lo"), r->rate("hi")) << vou;
    return std::make_pair(r->rate("hi").toString(4), r->money("cash").toString());
  };

  // A new dollar invoice whose date field is never entered keeps the rate typed.
  whenDialog("CAJADET", [&](QWidget* d) {
    fillInvoice(d, "F001-90", "100", "6321101");
    ctl(d, "177")->setText("D");
    ctl(d, "195")->setText("3.335");
    ctl<QPushButton>(d, "111")->click();
  });
  w->config().edit(*w, true);
  // A dollar invoice of 100 plus 18 of IGV at 3.335 gives cash of 118 × 3.335 = 393.53.
  EXPECT_EQ(stored(1), std::make_pair(std::string("3.3350"), std::string("393.53")));

  // A stored voucher changed and saved without touching a field keeps its rate, also one with
  // more decimals than the field shows.
  {
    // Saved directly, with a rate of four decimals that the three-decimal field can only show as
    // 3.336. Grabar with nothing touched must still keep 3.3355, so the cash is 118 × 3.3355 =
    // 393.589, stored as 393.59.
    CashDocument d = newCashDocument();
    d.fecha = d.fechad = Date(2015, 5, 12);
    d.doc = "01";
    d.numero = "F001-91";
    d.moneda = "D";
    d.ntc = *Rate::parse("3.3355");
    d.monto[0] = M("100.00");
    d.cuenta[0] = "6321101";
    AFECTO2(d);
    ASSERT_EQ(saveDisbursement(*w->table(), d, std::nullopt), 2);
    w->refresh();
  }
  struct Case {
    int64_t vou;
    const char* shown;
    std::pair<std::string, std::string> kept;
  } cases[] = {{1, "3.335", {"3.3350", "393.53"}}, {2, "3.336", {"3.3355", "393.59"}}};
  for (const Case& c : cases) {
    // The row whose column 11 holds the voucher is made current, and syncTableToBrowse then moves
    // the table cursor onto it, so CAJADET opens that voucher.
    for (int row = 0; row < w->rowCount(); ++row)
      if (w->displayRows()[row][11].trimmed() == QString::number(c.vou))
        w->browse()->setCurrentIndex(w->browse()->model()->index(row, 0));
    w->syncTableToBrowse();
    QString shown;
    whenDialog("CAJADET", [&](QWidget* d) {
      shown = ctl(d, "195")->text();
      ctl<QPushButton>(d, "111")->click();
    });
    CAJADET(*w, true);
    EXPECT_EQ(shown, c.shown) << c.vou;
    EXPECT_EQ(stored(c.vou), c.kept) << c.vou;
  }

  // Leaving the document date puts the date's rate in the field.
  QString afterLeaving;
  // The dialog is activated so that moving the focus really leaves fields. The date is typed while
  // focused, and moving to "194" leaves it, which replaces the typed 3.335 with the date's rate.
  // Cancel stores nothing.
  whenDialog("CAJADET", [&](QWidget* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ctl(d, "195")->setText("3.335");
    ctl(d, "187")->setFocus();
    ctl(d, "187")->setText("12/05/2015");
    ctl(d, "194")->setFocus();
    QTest::qWait(20);
    afterLeaving = ctl(d, "195")->text();
    ctl<QPushButton>(d, "112")->click();
  });
  w->config().edit(*w, true);
  EXPECT_EQ(afterLeaving, "3.380");
}

// "Modifcar" then "Grabar" with nothing touched stores every column of the voucher's lines and
// the register rows it feeds as they were, whatever the currencies of document and cash; the
// reopened book shows the document's rate, not the rate that squares the cash line. A voucher
// changed afterwards in voucher entry is not opened: "Modifcar" says so and stores nothing.
TEST_F(ProcessWindowsTest, UnchangedGrabarStoresTheVoucherAsItWas) {
  // Adds the dollar cash account 1011102 and reloads the plan cache, so that PCAJA can open it.
  db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, sd) VALUES ('1011102', 'CAJA CHICA DOLARES', '3', 'S')");
  LLENAXPLAN();
  // Every stored column but the line key and the time of the insert, line by line, then the
  // voucher's rows in the purchase and fees registers in both currencies.
  auto snapshot = [&](int64_t vou) {
    std::vector<std::string> out;
    for (auto r = db().query("SELECT * FROM vkt_vou WHERE mesv = '05' AND t = '08' AND vou = ? ORDER BY mtv", {vou});
         !r->eof(); r->next()) {
      std::string line;
      for (int i = 0; i < r->columnCount(); ++i)
        if (r->columnName(i) != "mtv" && r->columnName(i) != "ahora")
          line += r->columnName(i) + "=" + r->value(i).value_or("NULL") + " ";
      out.push_back(line);
    }
    auto rows = [&](const std::string& name, const fs::path& table) {
      auto t = DbfTable::open(table);
      for (t->goTop(); !t->eof(); t->skip()) {
        if (t->integer("VOU") != vou) continue;
        std::string row = name;
        for (const DbfField& f : t->fields())
          if (std::string(f.name) != "MTV" && std::string(f.name) != "CORR") row += " " + t->raw(f.name);
        out.push_back(row);
      }
    };
    for (const char* currency : {"S", "D"}) {
      CALLC5(currency, 1, 2);
      rows(std::string("compras ") + currency, registerTablePath(RegisterKind::Purchases));
      CALLH(currency, 1);
      rows(std::string("honorarios ") + currency, feesTablePath());
    }
    return out;
  };

  // Changes made afterwards in voucher entry.
  auto conceptAt35 = [&](int64_t vou) {
    db().execute("UPDATE vkt_vou SET tc = 35000000 WHERE t = '08' AND vou = ? AND cuenta = '6321101'",
                 {vou});
  };
  auto dollarLineAdded = [&](int64_t vou) { ASSERT_TRUE(addLine("08", vou, "6311101", M("1.00"), "D", R("3.5"))); };
  struct Case {
    const char* why;
    const char* cash;  // 1011102 is kept in dollars
    int kind;
    const char* moneda;
    const char* rate;
    const char* amount;
    std::function<void(int64_t vou)> changed = nullptr;
  } cases[] = {
      {"soles invoice whose cash line needs a squaring rate", "1011101", 1, "S", "3.333", "10.21"},
      {"dollar invoice from soles cash", "1011101", 1, "D", "3.405", "50.00"},
      {"dollar invoice from soles cash, squared", "1011101", 1, "D", "3.335", "10.49"},
      {"soles invoice from dollar cash", "1011102", 1, "S", "3.333", "10.21"},
      {"soles fee with withholding from dollar cash", "1011102", 2, "S", "3.335", "2000.00"},
      {"dollar fee with withholding from soles cash", "1011101", 2, "D", "3.405", "600.00"},
      {"soles fee without withholding", "1011101", 2, "S", "3.333", "1000.00"},
      {"soles receipt from dollar cash", "1011102", 3, "S", "3.333", "100.00"},
      {"dollar receipt from dollar cash", "1011102", 3, "D", "3.405", "25.00"},
      {"soles invoice whose concept line went to 3.5", "1011101", 1, "S", "3.333", "100.00", conceptAt35},
      {"soles invoice with a dollar line added after the cash line", "1011101", 1, "S", "3.333", "100.00",
       dollarLineAdded},
  };
  // n numbers the documents E001-1, E001-2 and so on, so no two cases share a number.
  int n = 0;
  for (const Case& c : cases) {
    ListWindow* w = PCAJA(c.cash);
    ASSERT_NE(w, nullptr) << c.why;
    CashDocument d = newCashDocument();
    d.kind = c.kind;
    d.fecha = d.fechad = Date(2015, 5, 12);
    // Kind 1 is an invoice with doc "01", kind 2 a fee with "02", and kind 3 a receipt with no doc
    // type.
    d.doc = c.kind == 1 ? "01" : c.kind == 2 ? "02" : "";
    d.numero = "E001-" + std::to_string(++n);
    d.rut = "20100070970";
    d.glosa = c.why;
    d.moneda = c.moneda;
    d.ntc = R(c.rate);
    d.monto[0] = M(c.amount);
    d.cuenta[0] = "6321101";
    AFECTO2(d);
    const auto vou = saveDisbursement(*w->table(), d, std::nullopt);
    ASSERT_TRUE(vou) << c.why;
    if (c.changed) c.changed(*vou);

    // The book is opened again, so the row and its TC come from the stored lines and not from the
    // window that saved them.
    w = PCAJA(c.cash);  // reopened: the book is read from the stored lines
    ASSERT_NE(w, nullptr) << c.why;
    for (int row = 0; row < w->rowCount(); ++row)
      if (w->displayRows()[row][11].trimmed() == QString::number(*vou))
        w->browse()->setCurrentIndex(w->browse()->model()->index(row, 0));
    w->syncTableToBrowse();
    ASSERT_EQ(w->table()->integer("VOU"), *vou) << c.why;
    // For an unchanged voucher the book's TC equals the document's rate to five decimals, even
    // where the cash line needed another rate to square.
    if (!c.changed) {
      EXPECT_EQ(w->table()->rate("TC").toString(5), R(c.rate).toString(5)) << c.why;
    }

    const auto before = snapshot(*vou);
    // Rate and currency shown; the driver stands down once "Modifcar" is over (a refusal
    // shows no dialog, and a later one is not its own).
    auto shown = std::make_shared<std::pair<QString, QString>>();
    auto armed = std::make_shared<bool>(true);
    whenDialog("CAJADET", [shown, armed](QWidget* dlg) {
      if (!*armed) return;
      *shown = {ctl(dlg, "195")->text(), ctl(dlg, "177")->text()};
      ctl<QPushButton>(dlg, "111")->click();
    });
    prompts.clear();
    CAJADET(*w, true);
    *armed = false;
    const QString &rate = shown->first, &moneda = shown->second;
    // A refused voucher shows the prompt and never opens the dialog, so the captured rate stays
    // empty.
    if (c.changed) {
      EXPECT_TRUE(prompts.saw(kChangedInVoucherEntry)) << c.why;
      EXPECT_TRUE(rate.isEmpty()) << c.why << ": the dialog opened";
    } else {
      EXPECT_EQ(rate.toStdString(), c.rate) << c.why;
      EXPECT_EQ(moneda.toStdString(), c.moneda) << c.why;
    }
    // Whether opened or refused, nothing stored may differ from the picture taken before.
    EXPECT_EQ(snapshot(*vou), before) << c.why;
  }
}

// Every header section must be at least as wide as its size hint, so no caption is cut.
TEST_F(ProcessWindowsTest, CashBookHeadersFitAndAmountsShowTheirPictureWhenLeft) {
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  QHeaderView* h = w->browse()->horizontalHeader();
  for (int i = 0; i < h->count(); ++i)
    EXPECT_GE(h->sectionSize(i), h->sectionSizeHint(i)) << w->headers()[i].toStdString();

  struct Case {
    const char* id;
    const char* typed;
    const char* shown;
  } cases[] = {{"179", "2000", "2,000.00"}, {"178", "1234.5", "1,234.50"}, {"180", "0", ""},
               {"198", "1500", "1,500.00"}, {"180", "12x", "12x"}};
  std::vector<std::string> shown;
  whenDialog("CAJADET", [&](QWidget* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    for (const Case& c : cases) {
      ctl(d, c.id)->setFocus();
      ctl(d, c.id)->setText(c.typed);
      ctl(d, "194")->setFocus();
      QTest::qWait(20);
      shown.push_back(ctl(d, c.id)->text().toStdString());
    }
    ctl<QPushButton>(d, "112")->click();
  });
  w->config().edit(*w, true);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << cases[i].typed;
}

// First saves an invoice of 250, whose 18% tax is 45.00, to have a stored voucher to change.
TEST_F(ProcessWindowsTest, ChangeReloadsTheVoucherAndKindRefreshesTheCaptions) {
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  whenDialog("CAJADET", [&](QWidget* d) {
    fillInvoice(d, "F001-78", "250", "6321101");
    ctl<QPushButton>(d, "111")->click();
  });
  w->config().edit(*w, true);
  ASSERT_EQ(w->rowCount(), 2);

  // The table cursor is moved and the browse is synced, so CAJADET opens the second row, the new
  // voucher, with its stored values.
  w->table()->goTop();
  w->table()->skip();
  bool checked = false;
  whenDialog("CAJADET", [&](QWidget* d) {
    EXPECT_EQ(ctl(d, "179")->text(), "250.00");
    EXPECT_EQ(ctl(d, "184")->text(), "6321101");
    EXPECT_EQ(ctl(d, "181")->text(), "F001-78");
    EXPECT_EQ(ctl(d, "190")->text(), "45.00");
    // "170" is the fee kind. Choosing it renames the captions and disables the tax field "190";
    // choosing "171" then disables the base "198". Cancel stores nothing.
    ctl<QRadioButton>(d, "170")->click();
    EXPECT_EQ(ctl<QLabel>(d, "203")->text(), "AFECTO");
    EXPECT_EQ(ctl<QLabel>(d, "205")->text(), "AFP");
    EXPECT_EQ(ctl<QLabel>(d, "206")->text(), "Ret. 8%");
    EXPECT_FALSE(ctl(d, "190")->isEnabled());
    ctl<QRadioButton>(d, "171")->click();
    EXPECT_FALSE(ctl(d, "198")->isEnabled());
    checked = true;
    ctl<QPushButton>(d, "112")->click();
  });
  w->browse()->setCurrentIndex(w->browse()->model()->index(1, 0));
  w->syncTableToBrowse();
  CAJADET(*w, true);
  EXPECT_TRUE(checked);
}

TEST_F(ProcessWindowsTest, ReconciliationMonthDialogAndStatement) {
  int seq = 300001;
  // Each call inserts one bank line with its own mtv, a voucher number counting from 1, and a
  // document number built from the same sequence.
  auto line = [&](const char* mesv, const char* mesc, const char* debe, const char* haber, const char* fecha,
                  const char* glosa) {
    db().execute("INSERT INTO vkt_vou (mtv, mesv, mesc, t, vou, cuenta, moneda, debe, haber, tc, fecha,"
                 " fechav, doc, numero, rut, glosa) VALUES (?, ?, ?, '05', ?, '1041101', 'S', ?, ?, 10000000,"
                 " ?, ?, 'CH', ?, '20512345678', ?)",
                 {"DEMO 05" + std::to_string(seq), std::string(mesv), std::string(mesc), seq - 300000, M(debe),
                  M(haber), std::string(fecha), std::string(fecha), "000" + std::to_string(seq),
                  std::string(glosa)});
    ++seq;
  };
  line("05", "", "1500.00", "0", "2015-05-06", "DEPOSITO DE COBRANZAS");
  line("04", "", "0", "1800.00", "2015-04-27", "PAGO A PROVEEDORES");
  line("05", "", "0", "500.00", "2015-05-14", "PAGO DE SERVICIOS");
  line("05", "", "0", "400.00", "2015-05-20", "PAGO DE ALQUILER");

  ListWindow* w = PANTCONCI("1041101", 1, "BANCO DE CREDITO CTA CTE");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "CONCILIACION DE BANCOS");
  ASSERT_EQ(w->rowCount(), 4);
  // The April payment, dated 27/04, is listed first.
  EXPECT_EQ(w->displayRows()[0][1].trimmed(), "CH 000300002");
  EXPECT_EQ(w->displayRows()[0][9], "05/    2");

  w->table()->goTop();
  // Three skips from the top stand on the fourth line, the rent dated 20/05, whose mtv is DEMO
  // 05300004.
  w->table()->skip(3);  // the rent, 20/05
  whenDialog("DATOSCON", [&](QWidget* d) {
    QLineEdit* m = ctl(d, "174");
    // "04" is earlier than the line's month "05", so Grabar refuses it and the dialog stays open.
    // "06" is then stored and shown in column 8.
    m->setText("04");
    ctl<QPushButton>(d, "111")->click();  // earlier than the line's month: refused
    EXPECT_TRUE(d->isVisible());
    m->setText("06");
    ctl<QPushButton>(d, "111")->click();
  });
  MODCO(*w);
  EXPECT_TRUE(prompts.saw(kBadReconciliationMonth));
  EXPECT_EQ(db().query("SELECT mesc FROM vkt_vou WHERE mtv = 'DEMO 05300004'")->str("mesc"), "06");
  EXPECT_EQ(w->displayRows()[3][8], "06");
  // The rent is set back to "05", the month of the statement.
  whenDialog("DATOSCON", [&](QWidget* d) {
    ctl(d, "174")->setText("05");
    ctl<QPushButton>(d, "111")->click();
  });
  MODCO(*w);

  const ReconciliationTotals t = CALCON("1041101");
  EXPECT_EQ(t.book, M("10000.00"));
  // Only the rent is reconciled. The deposit of 1500.00 and the payments of 1800.00 and 500.00 are
  // not, so the reconciled figure is 10000.00 − 1500.00 + (1800.00 + 500.00) = 10800.00.
  EXPECT_EQ(t.reconciled, M("10000.00") - M("1500.00") + M("2300.00"));
  EXPECT_GE(render("iccba", statementTablePath(), "1041101 BANCO DE CREDITO CTA CTE", "tmpcb"), 1);
}

// A month refused when its field is left is not refused again by the "Grabar" of the same click.
TEST_F(ProcessWindowsTest, ReconciliationMonthWarnsOncePerClick) {
  ListWindow* w = chequeToReconcile();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rowCount(), 1);
  bool stillOpen = false;
  whenDialog("DATOSCON", [&](QWidget* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QLineEdit* m = ctl(d, "174");
    auto* grabar = ctl<QPushButton>(d, "111");
    m->setFocus();
    m->setText("04");
    // A click: the press takes the focus (the field's check runs), the release clicks.
    grabar->setFocus(Qt::MouseFocusReason);
    QTest::qWait(20);
    grabar->click();
    QTest::qWait(20);
    stillOpen = d->isVisible();
    m->setText("06");
    grabar->click();
  });
  MODCO(*w);
  EXPECT_TRUE(stillOpen);
  int warnings = 0;
  // Counts exact prompts, so a second warning for the same click would show up as 2.
  for (const auto& p : prompts.log) warnings += p.text == kBadReconciliationMonth;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(chequeMonth(), "06");
}

// Enter after typing the month saves it, as "Grabar" does.
TEST_F(ProcessWindowsTest, EnterInTheReconciliationMonthSavesIt) {
  ListWindow* w = chequeToReconcile();
  ASSERT_NE(w, nullptr);
  bool closed = false;
  whenDialog("DATOSCON", [&](QWidget* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QLineEdit* m = ctl(d, "174");
    m->setFocus();
    // Everything in the field is selected, so "12" replaces the month it held.
    m->selectAll();
    QTest::keyClicks(m, "12");
    QTest::keyClick(m, Qt::Key_Return);
    QTest::qWait(20);
    closed = !d->isVisible();
    // If Enter did not close the dialog, Cancel lets MODCO return, so the test fails instead of
    // hanging.
    if (!closed) ctl<QPushButton>(d, "112")->click();
  });
  MODCO(*w);
  EXPECT_TRUE(closed);
  EXPECT_EQ(chequeMonth(), "12");
}

// Two stations: while this one's dialog is open, the other deletes the petty cash document or
// the bank line. "Grabar" then stores nothing: the dialog closes, and the window, read again,
// no longer lists it.
TEST_F(ProcessWindowsTest, AGrabarOverWhatAnotherStationDeletedClosesAndRereads) {
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  CashDocument doc = newCashDocument();
  doc.fecha = doc.fechad = Date(2015, 5, 12);
  doc.monto[0] = M("100.00");
  doc.cuenta[0] = "6321101";
  AFECTO2(doc);
  ASSERT_EQ(saveDisbursement(*w->table(), doc, std::nullopt), 1);
  // The refresh lists the new voucher, and row 1 is it, since row 0 is the opening balance.
  w->refresh();
  w->browse()->setCurrentIndex(w->browse()->model()->index(1, 0));
  bool closed = false;
  whenDialog("CAJADET", [&](QWidget* d) {
    // The delete runs as the other station while this dialog is open, just before Grabar.
    onSecondStation([this] { db().execute("DELETE FROM vkt_vou WHERE t = '08' AND vou = 1"); });
    ctl<QPushButton>(d, "111")->click();
    QTest::qWait(20);
    closed = !d->isVisible();
    if (!closed) ctl<QPushButton>(d, "112")->click();
  });
  CAJADET(*w, true);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(prompts.saw("(voucher 08-1) ya no está en la base de datos"));
  EXPECT_EQ(db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE t = '08'")->integer("n"), 0);
  EXPECT_EQ(w->rowCount(), 1);  // the opening row alone
  w->closeList();

  w = chequeToReconcile();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rowCount(), 1);
  closed = false;
  whenDialog("DATOSCON", [&](QWidget* d) {
    // The same check for the bank line: its deletion makes Grabar close the dialog with a prompt,
    // and the reread window lists no rows.
    onSecondStation([this] { db().execute("DELETE FROM vkt_vou WHERE mtv = 'DEMO 05300001'"); });
    ctl(d, "174")->setText("05");
    ctl<QPushButton>(d, "111")->click();
    QTest::qWait(20);
    closed = !d->isVisible();
    if (!closed) ctl<QPushButton>(d, "112")->click();
  });
  MODCO(*w);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(prompts.saw("La línea ya no está en la base de datos"));
  EXPECT_EQ(w->rowCount(), 0);
}

TEST_F(ProcessWindowsTest, CashBookPrintsFromTheLastReplenishment) {
  int seq = 300001;
  auto line = [&](int vou, const char* t, const char* debe, const char* haber, const char* fecha,
                  const char* glosa) {
    db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, fechad,"
                 " doc, numero, rut, glosa) VALUES (?, '05', ?, ?, '1011101', 'S', ?, ?, 10000000, ?, ?, '01', ?,"
                 " '20100070970', ?)",
                 {"DEMO 05" + std::to_string(seq++), std::string(t), vou, M(debe), M(haber), std::string(fecha),
                  std::string(fecha), "F001-" + std::to_string(vou), std::string(glosa)});
  };
  line(1, "08", "0", "120.00", "2015-05-04", "MOVILIDAD DEL PERSONAL");
  line(2, "08", "0", "354.00", "2015-05-08", "UTILES DE OFICINA");
  // Voucher 7, of type 05, is a replenishment of 1000.00 on 11/05 that comes between the
  // disbursements.
  line(7, "05", "1000.00", "0", "2015-05-11", "REPOSICION DE CAJA CHICA");
  line(3, "08", "0", "59.00", "2015-05-15", "COURIER");
  line(4, "08", "0", "236.00", "2015-05-22", "REPARACION DE IMPRESORA");
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rowCount(), 6);
  // 1,500.00 − 120 − 354 + 1,000 − 59 − 236 = 1,731.00 in the last row.
  EXPECT_EQ(w->displayRows()[5][4], "1,731.00");

  // Built with true, the print table starts from the last replenishment and holds three rows.
  // Built with false, it covers the whole book for the rendered check.
  const WorkFile last = pettyCashPrintTable(*w->table(), true);
  EXPECT_EQ(DbfTable::open(last.path())->count(), 3);
  EXPECT_GE(render("gfcaj", pettyCashPrintTable(*w->table(), false).path(), " ", ""), 1);
}

// Each printout of the cash book proposes a name of its own: the cash account and the listing.
TEST_F(ProcessWindowsTest, CashBookPrintoutsProposeNamesOfTheirOwn) {
  fs::create_directories(dir / "reportes");
  fs::copy_file(resourcesPath() / "reportes" / "gfcaj.rpt", dir / "reportes" / "gfcaj.rpt");
  db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, sd) VALUES ('1011102', 'CAJA CHICA DOLARES', '3', 'S')");
  struct Case {
    const char* account;
    int choice;
    const char* name;
  } cases[] = {{"1011101", 1, "Libro de Caja Chica 1011101 Ultima Reposición 2015-05"},
               {"1011101", 2, "Libro de Caja Chica 1011101 Todo el Mes 2015-05"},
               {"1011102", 1, "Libro de Caja Chica 1011102 Ultima Reposición 2015-05"},
               {"1011102", 2, "Libro de Caja Chica 1011102 Todo el Mes 2015-05"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow* w = PCAJA(c.account);
    ASSERT_NE(w, nullptr);
    prompts.answers = {c.choice};
    // previewNames catches the title and PDF name proposed while IMPCAJA prints.
    const auto [title, pdf] = test::previewNames([w] { IMPCAJA(*w); });
    EXPECT_EQ(title.toStdString(), c.name);
    EXPECT_EQ(pdf.toStdString(), std::string(c.name) + ".pdf");
    w->closeList();
  }
}

TEST_F(ProcessWindowsTest, EntriesRefuseLockedMonthsAndForeignCashAccounts) {
  // With FLAGMES "S", P_CONCI returns at once. No handler is set, so a dialog opened here would
  // wait.
  S().FLAGMES = "S";
  P_CONCI();  // returns at once: no dialog was waiting
  S().FLAGMES = "N";
  bool refused = false;
  whenDialog("SELEIMP22", [&](QWidget* d) {
    EXPECT_EQ(ctl(d, "174")->text(), "101");
    ctl(d, "174")->setText("1041101");
    ctl<QPushButton>(d, "111")->click();
    // An account that does not begin with 101 is refused with a prompt, and the dialog stays open
    // until Cancel.
    refused = prompts.saw("debe empezar con 101") && d->isVisible();
    ctl<QPushButton>(d, "112")->click();
  });
  P_CAJAE();
  EXPECT_TRUE(refused);
}

// The one-account dialogs open on their field: digits typed at once land in it.
TEST_F(ProcessWindowsTest, AccountDialogsTakeWhatIsTypedAtOnce) {
  struct Case {
    const char* dialog;
    const char* field;
    std::function<void()> entry;
    const char* typed;  // the cash dialog proposes "101", selected: typing replaces it
  } cases[] = {{"DATOSCONCI", "128", P_CONCI, "1041101"}, {"SELEIMP22", "174", P_CAJAE, "1011101"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    QString shown;
    whenDialog(c.dialog, [&](QWidget* d) {
      d->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      // Keys go to whatever widget holds the focus, so the test only passes if the dialog opens
      // with its account field focused.
      QTest::keyClicks(QApplication::focusWidget(), c.typed);
      shown = ctl(d, c.field)->text();
      ctl<QPushButton>(d, "112")->click();
    });
    c.entry();
    EXPECT_EQ(shown.toStdString(), c.typed);
  }
}

// The printed cash book shows a long party name whole beside its short descriptions.
TEST_F(ProcessWindowsTest, CashBookPrintoutShowsLongPartyNamesWhole) {
  // The party gets a long name, and both vouchers below carry its rut.
  db().execute("UPDATE vkt_pc SET rs = 'DISTRIBUIDORA LIMA NORTE S.A.C.' WHERE rut = '20100070970'");
  int seq = 300001;
  for (const char* glosa : {"MOVILIDAD", "UTILES DE OFICINA"}) {
    db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, fechad, doc,"
                 " numero, rut, glosa) VALUES (?, '05', '08', ?, '1011101', 'S', 0, 12000, 10000000, '2015-05-04',"
                 " '2015-05-04', '01', 'F001-1', '20100070970', ?)",
                 {"DEMO 05" + std::to_string(seq), seq - 300000, std::string(glosa)});
    ++seq;
  }
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rowCount(), 3);
  ASSERT_GE(render("gfcaj", pettyCashPrintTable(*w->table(), false).path(), " ", ""), 1);
  const std::string text = pdfText(renderedPdfPath("gfcaj", dir));
  EXPECT_NE(text.find("DISTRIBUIDORA LIMA NORTE S.A.C."), std::string::npos) << text;
  // No ellipsis anywhere in the text, so the name was not shortened.
  EXPECT_EQ(text.find("…"), std::string::npos) << text;
}

// A concept amount that its field refuses, typed and left by Enter, works nothing out: the
// base, tax and withholding stay what the amounts before it gave.
TEST_F(ProcessWindowsTest, ARefusedConceptAmountFeedsNothing) {
  ListWindow* w = PCAJA("1011101");
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* kind;  // its radio button
    const char* first;
  } cases[] = {{"166", "100"}, {"170", "1600"}};  // Fac/Ticket, Rec. x Honorario
  // These are the fields worked out from the amounts: the base, the tax and the other derived
  // fields, compared before and after the refused amount.
  const char* worked[5] = {"198", "190", "165", "182", "183"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    prompts.clear();
    std::vector<std::string> before, after;
    whenDialog("CAJADET", [&](QWidget* d) {
      ASSERT_TRUE(activeNow(d));
      // A mouse click on the kind's radio button switches the dialog to that kind before the
      // amounts are typed.
      QTest::mouseClick(ctl<QRadioButton>(d, c.kind), Qt::LeftButton);
      ctl(d, "179")->setFocus();
      // Ctrl+A selects the field's contents, so the first amount replaces whatever it held.
      key(Qt::Key_A, Qt::ControlModifier);
      keys(c.first);
      key(Qt::Key_Return);
      ASSERT_EQ(focusId(), "184");
      keys("6321101");
      key(Qt::Key_Return);
      ASSERT_EQ(focusId(), "178");
      for (const char* id : worked) before.push_back(ctl(d, id)->text().toStdString());
      // A negative amount is refused. The focus stays on "178", and none of the worked fields
      // change.
      keys("-500");
      key(Qt::Key_Return);
      QTest::qWait(20);
      EXPECT_EQ(focusId(), "178");
      for (const char* id : worked) after.push_back(ctl(d, id)->text().toStdString());
      ctl<QPushButton>(d, "112")->click();
    });
    w->config().edit(*w, true);
    EXPECT_TRUE(prompts.saw("El importe no puede ser negativo."));
    ASSERT_EQ(before.size(), 5u);
    EXPECT_NE(before[0], "");  // the first amount gave a base
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace talmero::test
