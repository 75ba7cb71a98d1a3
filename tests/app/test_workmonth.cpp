// The change of working month and the company data dialog, driven through their control
// ids on a company made from the template.
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "company_fixture.h"
#include "modal.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/qt_prompts.h"
#include "session/companies.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/company_dialog.h"
#include "session/mainwindow.h"
#include "session/program.h"
#include "session/session.h"
#include "session/workmonth.h"
#include "session/workmonth_dialog.h"

namespace talmero::test {
namespace {

namespace fs = std::filesystem;
using app::MainWindow;

class CompanyWindowTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    makeCompany("PX7043.mdb");
    ASSERT_GT(addCompany("DEMO1", "C:\\KR520\\", "PX7043.mdb"), 0);
    ASSERT_TRUE(reopen());
    S().WTIT = mainTitle();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override {
    window.reset();
    CompanyFolderTest::TearDown();
  }
  // Opens the registry's first company again (as at start-up).
  bool reopen() {
    openRegistry();
    return SELEEMP(false);
  }
  // Chooses a month in "CambioMes" and answers U_TRAB's result.
  bool chooseMonth(int month, const char* button = "111") {
    whenModal([month, button](QWidget* d) {
      d->findChild<QSpinBox*>("173")->setValue(month);
      d->findChild<QPushButton*>(button)->click();
    });
    return app::U_TRAB(window.get());
  }
  void addLine(const std::string& mtv, const std::string& mes) {
    S().OCON->execute("INSERT INTO vkt_vou (mtv, mesv) VALUES (?, ?)", {mtv, mes});
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(CompanyWindowTest, ChosenMonthSetsCodeNameAndTitle) {
  struct Case {
    int month;
    const char* code;
    const char* name;
  } cases[] = {{0, "00", "APERTURA "}, {13, "13", "DICIEMBRE"}, {9, "09", "SETIEMBRE"}, {12, "12", "DICIEMBRE"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(chooseMonth(c.month)) << c.month;
    EXPECT_EQ(S().W_MES, c.month);
    EXPECT_EQ(S().W_MMES, c.code);
    EXPECT_EQ(S().MES, c.name);
    const std::string title = " AppKR520  " + std::string(48, ' ') + c.name;
    EXPECT_EQ(S().WTIT, title);
    EXPECT_EQ(app::ss(window->windowTitle()), title);
  }
}

TEST_F(CompanyWindowTest, DialogStartsOnTheWorkingMonthAndCancelChangesNothing) {
  ASSERT_TRUE(chooseMonth(4));
  const std::string seed = S().VKT_MTV;
  int shown = -1;
  whenModal([&](QWidget* d) {
    shown = d->findChild<QSpinBox*>("173")->value();
    d->findChild<QSpinBox*>("173")->setValue(7);
    d->findChild<QPushButton*>("112")->click();
  });
  EXPECT_FALSE(app::U_TRAB(window.get()));
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(S().W_MMES, "04");
  EXPECT_EQ(S().MES, "ABRIL    ");
  EXPECT_EQ(S().VKT_MTV, seed);
}

TEST_F(CompanyWindowTest, MonthOutsideZeroToThirteenCannotBeTyped) {
  {
    app::WorkMonthDialog d(3);
    QSpinBox* m = d.findChild<QSpinBox*>("173");
    EXPECT_EQ(m->minimum(), 0);
    EXPECT_EQ(m->maximum(), 13);
    m->stepBy(20);
    EXPECT_EQ(m->value(), 13);
    m->stepBy(-20);
    EXPECT_EQ(m->value(), 0);
  }
  // "14" typed over the month and Enter, or a click on "Seleccionar": refused with a
  // message, the field keeps the focus and the working month stays.
  for (const bool enter : {true, false}) {
    ASSERT_TRUE(chooseMonth(3));
    prompts.clear();
    bool shownAgain = false, focused = false;
    QString left;
    whenModal([&](QWidget* d) {
      auto* m = d->findChild<QSpinBox*>("173");
      m->setFocus();
      m->selectAll();
      QTest::keyClicks(m, "14");
      if (enter)
        QTest::keyClick(m, Qt::Key_Return);
      else
        d->findChild<QPushButton*>("111")->click();
      QApplication::processEvents();
      shownAgain = d->isVisible();
      focused = m->hasFocus();
      left = m->text();
      d->findChild<QPushButton*>("112")->click();
    });
    EXPECT_FALSE(app::U_TRAB(window.get())) << enter;
    EXPECT_TRUE(shownAgain) << enter;
    EXPECT_TRUE(focused) << enter;
    EXPECT_EQ(left, "14") << enter;
    EXPECT_TRUE(prompts.saw("entre 0 y 13")) << enter;
    EXPECT_EQ(S().W_MMES, "03");
  }
}

// "Cancelar" pressed over a month that does not fit closes the dialog: the month is not checked.
TEST_F(CompanyWindowTest, CancelOverAMonthThatDoesNotFitClosesWithoutTheCheck) {
  ASSERT_TRUE(chooseMonth(3));
  prompts.clear();
  bool closed = false;
  whenModal([&closed](QWidget* d) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    auto* m = d->findChild<QSpinBox*>("173");
    ASSERT_TRUE(m->hasFocus());
    QTest::keyClicks(m, "14");
    auto* cancel = d->findChild<QPushButton*>("112");
    QTest::mousePress(cancel, Qt::LeftButton);
    QTest::qWait(20);  // between the press, which takes the focus, and the release
    QTest::mouseRelease(cancel, Qt::LeftButton);
    closed = !d->isVisible();
    if (!closed) static_cast<QDialog*>(d)->reject();
  });
  EXPECT_FALSE(app::U_TRAB(window.get()));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(prompts.saw("entre 0 y 13"));
  EXPECT_EQ(S().W_MMES, "03");
}

TEST_F(CompanyWindowTest, SeedIsTheUsersNextSequenceOfTheMonth) {
  addLine("DEMO 07200017", "07");
  addLine("DEMO 07200003", "07");
  addLine("OTRO 07200090", "07");  // another user's keys do not count
  addLine("DEMO 08200500", "08");  // nor another month's
  addLine("DEMO 06100004", "06");  // below the floor
  struct Case {
    int month;
    const char* seed;
  } cases[] = {{5, "DEMO 05200000"}, {7, "DEMO 07200018"}, {6, "DEMO 06200000"}, {8, "DEMO 08200501"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(chooseMonth(c.month));
    EXPECT_EQ(S().VKT_MTV, c.seed) << c.month;
  }
  // Choosing the month in use again gives the same result.
  ASSERT_TRUE(chooseMonth(8));
  EXPECT_EQ(S().VKT_MTV, "DEMO 08200501");
}

TEST_F(CompanyWindowTest, LockFlagComesFromTheFlagsReadAtOpening) {
  S().OCON->execute("UPDATE vkt_var SET mes05 = 'S'");
  ASSERT_TRUE(chooseMonth(5));
  EXPECT_EQ(S().FLAGMES, "N");  // the settings row is not read again
  ASSERT_TRUE(reopen());
  ASSERT_TRUE(chooseMonth(5));
  EXPECT_EQ(S().FLAGMES, "S");
  ASSERT_TRUE(chooseMonth(4));
  EXPECT_EQ(S().FLAGMES, "N");
}

// --- company data ---

std::string settingsColumn(const char* col) {
  auto rs = S().OCON->query(std::string("SELECT ") + col + " FROM vkt_var");
  return rs->str(col);
}

TEST_F(CompanyWindowTest, CompanyDataShowsSessionAndSavesOneUpdate) {
  S().OCON->execute("UPDATE vkt_var SET var1 = 'COMERCIAL ANDINA'");  // as read at opening
  S().NOMCIA = "COMERCIAL ANDINA";
  S().MES = "JULIO    ";
  whenModal([](QWidget* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("187")->text(), "COMERCIAL ANDINA");
    auto* trib = d->findChild<QLineEdit*>("188");
    trib->clear();
    QTest::keyClicks(trib, "ruc");
    EXPECT_EQ(trib->text(), "RUC");
    auto* line1 = d->findChild<QLineEdit*>("177");
    line1->clear();
    QTest::keyClicks(line1, "comercial andina s.a.c.");
    d->findChild<QLineEdit*>("186")->clear();
    QTest::keyClicks(d->findChild<QLineEdit*>("186"), "igv");
    auto* year = d->findChild<QLineEdit*>("178");
    year->setText("2026");
    d->findChild<QLineEdit*>("181")->setText("20123456789");
    d->findChild<QLineEdit*>("184")->setText("Soles");
    d->findChild<QLineEdit*>("185")->setText("S/");
    d->findChild<QPushButton*>("111")->click();
  });
  EXPECT_TRUE(app::U_EMP(window.get()));
  EXPECT_EQ(settingsColumn("codtrib"), "RUC");
  EXPECT_EQ(settingsColumn("var30"), "COMERCIAL ANDINA S.A.C.");
  EXPECT_EQ(settingsColumn("codimp"), "IGV");
  EXPECT_EQ(settingsColumn("var5"), "2026");
  EXPECT_EQ(settingsColumn("var1"), "COMERCIAL ANDINA");
  EXPECT_EQ(settingsColumn("var33"), "20123456789");
  EXPECT_EQ(settingsColumn("monedad"), "Soles");
  EXPECT_EQ(settingsColumn("monedas"), "S/");
  EXPECT_EQ(S().NOMCIA4, "2026");
  EXPECT_EQ(S().CCODTRIB, "RUC");
  EXPECT_EQ(S().CMONEDAS, "S/");
  EXPECT_EQ(app::ss(window->windowTitle()), " AppKR520  " + std::string(48, ' ') + "JULIO    ");
}

TEST_F(CompanyWindowTest, CompanyDataWidthsAndUpperCase) {
  app::CompanyDialog d;
  struct Case {
    const char* id;
    int width;
    bool upper;
  } cases[] = {{"178", 4, false}, {"177", 60, true}, {"188", 6, true}, {"186", 6, true}, {"179", 60, false}};
  for (const auto& c : cases) {
    QLineEdit* e = d.findChild<QLineEdit*>(c.id);
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(e->maxLength(), c.width) << c.id;
    e->clear();
    QTest::keyClicks(e, "ab");
    EXPECT_EQ(e->text(), c.upper ? "AB" : "ab") << c.id;
  }
  for (const char* id : {"187", "180", "181", "185", "184"}) EXPECT_NE(d.findChild<QLineEdit*>(id), nullptr) << id;
}

TEST_F(CompanyWindowTest, CancelWritesNothingAndKeepsTheSession) {
  const std::string before = settingsColumn("var1");
  S().NOMCIA = "ANTES";
  whenModal([](QWidget* d) {
    auto* name = d->findChild<QLineEdit*>("187");
    name->setText("DESPUES");
    emit name->editingFinished();  // leaving the field changes the session value
    d->findChild<QPushButton*>("112")->click();
  });
  EXPECT_FALSE(app::U_EMP(window.get()));
  EXPECT_EQ(settingsColumn("var1"), before);
  EXPECT_EQ(S().NOMCIA, "ANTES");
}

TEST_F(CompanyWindowTest, FailedUpdateIsReportedAndTheSessionKeepsTheValues) {
  S().OCON->execute("ALTER TABLE vkt_var RENAME TO vkt_var_fuera");
  whenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("187")->setText("OTRO NOMBRE");
    d->findChild<QPushButton*>("111")->click();
  });
  EXPECT_TRUE(app::U_EMP(window.get()));
  EXPECT_EQ(S().NOMCIA, "OTRO NOMBRE");
  EXPECT_FALSE(prompts.of(BoxKind::Info).empty());  // the error
  EXPECT_TRUE(prompts.saw("UPDATE vkt_var SET var1"));  // then the statement
  S().OCON->execute("ALTER TABLE vkt_var_fuera RENAME TO vkt_var");
}

TEST_F(CompanyWindowTest, WithoutAnOpenCompanyNothingIsShownOrSaved) {
  S().companyOpen = false;
  EXPECT_FALSE(app::U_EMP(window.get()));
  ASSERT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].title, "Alert");
}

TEST_F(CompanyWindowTest, NewCompanySetUpSavesWithoutRetitling) {
  window->setWindowTitle("SIN CAMBIO");
  S().EMPNUEVA = true;
  S().WTIT = "SIN CAMBIO";
  S().MES = "MAYO     ";
  app::QtPrompts qt;
  app::registerDialogs(qt);
  whenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("187")->setText("NUEVA EMPRESA");
    d->findChild<QPushButton*>("111")->click();
  });
  EXPECT_TRUE(qt.dialog("DatosEmpresa"));
  EXPECT_EQ(settingsColumn("var1"), "NUEVA EMPRESA");
  EXPECT_EQ(S().WTIT, "SIN CAMBIO");
  EXPECT_EQ(window->windowTitle(), "SIN CAMBIO");
}

}  // namespace
}  // namespace talmero::test
