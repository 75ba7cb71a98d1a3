// The month-end processes from their menu entries: the confirmation dialog "SELEIMP95",
// what "Cancelar" and "Seleccionar" do, and the months that show no dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "company_fixture.h"
#include "modal.h"
#include "processes/monthend.h"
#include "processes/monthend_dialog.h"
#include "session/sql.h"

namespace talmero::test {
namespace {

class MonthEndDialogTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    S().OCON = makeCompany("ANDINA.mdb");
    db().execute("DELETE FROM vkt_to");
    db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('99', 'AUTOMATICOS')");
    db().execute(
        "INSERT INTO vkt_plan (cuenta, bd, tdebe, thaber) VALUES ('60', '1', '', ''), ('6011101', '3', '941', '791'), "
        "('94', '1', '', ''), ('941', '3', '', ''), ('79', '1', '', ''), ('791', '3', '', '')");
    db().execute("UPDATE vkt_plan SET debe03 = 30000, debed03 = 10000 WHERE cuenta = '6011101'");
    S().NOMCIA4 = "2015";
    S().VTOA = "99";
    S().FLAGMES = "N";
  }
  void TearDown() override {
    closeCompanyDatabase();
    CompanyFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  int64_t counter() { return db().query("SELECT numero03 AS n FROM vkt_to WHERE tov = '99'")->integer("n"); }

  // Presses a button of the dialog when it shows, after checking its captions.
  void press(const char* id) {
    whenDialog("SELEIMP95", [id](QWidget* w) {
      auto* select = w->findChild<QPushButton*>("111");
      auto* cancel = w->findChild<QPushButton*>("112");
      ASSERT_TRUE(select && cancel);
      EXPECT_EQ(select->text(), "&Seleccionar");
      EXPECT_EQ(cancel->text(), "&Cancelar");
      w->findChild<QPushButton*>(id)->click();
    });
  }
};

TEST_F(MonthEndDialogTest, RevaluationRunsOnlyAfterSeleccionar) {
  press("112");
  app::P_ACME();
  EXPECT_EQ(counter(), 0);
  EXPECT_FALSE(prompts.saw(kProcessDoneAlert));

  press("111");
  app::P_ACME();
  EXPECT_EQ(counter(), 4);  // an empty month still takes its four numbers
  EXPECT_TRUE(prompts.saw(kProcessDoneAlert));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The transfer entries run from the dialog, which is closed before the closing ALERT.
TEST_F(MonthEndDialogTest, TransfersRunFromTheDialogAndCloseIt) {
  struct Watching : ScriptedPrompts {
    bool dialogOpen = true;
    int choose(const std::string& t, const std::vector<std::string>& o, const std::string& ti) override {
      dialogOpen = QApplication::activeModalWidget() != nullptr;
      return ScriptedPrompts::choose(t, o, ti);
    }
  } watching;
  setUi(&watching);
  press("111");
  app::P_TRA();
  setUi(&prompts);
  EXPECT_TRUE(watching.saw(kProcessDoneAlert));
  EXPECT_FALSE(watching.dialogOpen);
  EXPECT_EQ(counter(), 1);
  auto r = db().query("SELECT COUNT(*) AS n, SUM(debe) AS d, SUM(haber) AS h FROM vkt_vou WHERE t = '99'");
  EXPECT_EQ(r->integer("n"), 2);
  EXPECT_EQ(r->integer("d"), 30000);
  EXPECT_EQ(r->integer("h"), 30000);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MonthEndDialogTest, ClosedMonthsShowNoDialog) {
  struct Case {
    const char* mm;
    const char* flag;
  } cases[] = {{"00", "N"}, {"13", "N"}, {"03", "S"}};
  for (const Case& c : cases) {
    S().W_MMES = c.mm;
    S().FLAGMES = c.flag;
    app::P_ACME();
    app::P_TRA();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(prompts.log.empty());
  }
  EXPECT_EQ(counter(), 0);
}

// The dialog's heading shows the accent over the capital whole ("ACTUALIZACIÓN"): its
// label draws as much ink as the same text drawn with room all round.
TEST_F(MonthEndDialogTest, TheHeadingShowsItsAccentWhole) {
  app::MonthEndDialog d("Actualización de Moneda Extranjera", "Se generarán los vouchers.");
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QLabel* heading = nullptr;
  for (QLabel* l : d.findChildren<QLabel*>())
    if (l->text() == "ACTUALIZACIÓN DE MONEDA EXTRANJERA") heading = l;
  ASSERT_NE(heading, nullptr);
  const QImage shown = heading->grab().toImage();
  QImage roomy(shown.width(), shown.height() * 3, QImage::Format_RGB32);
  roomy.fill(heading->palette().color(heading->backgroundRole()));
  {
    QPainter p(&roomy);
    p.setFont(heading->font());
    p.setPen(heading->palette().color(heading->foregroundRole()));
    p.drawText(QRect(0, 0, roomy.width(), roomy.height()), Qt::AlignCenter, heading->text());
  }
  auto ink = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
    return n;
  };
  EXPECT_GT(ink(roomy), 0);
  EXPECT_EQ(ink(shown), ink(roomy));
}

}  // namespace
}  // namespace talmero::test
