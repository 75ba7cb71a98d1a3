// The account parameters (DATOSCUENTA) and month-end rates (DATOSI) dialogs driven through
// their control ids.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "masters/parameters_dialogs.h"
#include "controls.h"
#include "modal.h"
#include "party_fixture.h"

namespace talmero::test {
namespace {

// Fixture on the party company whose single vkt_var row the two parameter dialogs read and write.
class ParameterDialogsTest : public PartyCompanyTest {
 protected:
  void SetUp() override {
    PartyCompanyTest::SetUp();
    // Settings that the chart and origins of the fixture accept.
    db().execute("UPDATE vkt_var SET var21 = '40111', var22 = '40112', var23 = '40172', var28 = '891', "
                 "cta11 = '4212101', cta12 = '', cta13 = '1041101', cta14 = '', cta16 = '', cta17 = '', "
                 "origen1 = '02', origen2 = '01', origen3 = '', tcc03 = 35125000, var81 = '776', var82 = ''");
  }
  // Runs `entry` with `fill` acting on its dialog `name`.
  void run(const char* name, const std::function<void()>& entry, const std::function<void(QDialog*)>& fill) {
    // seen proves the named dialog opened at all; without it an entry that showed no modal would
    // pass.
    bool seen = false;
    whenModal([&](QWidget* m) {
      // Fails at once if another dialog opens instead of the named one.
      ASSERT_EQ(m->objectName(), name);
      seen = true;
      auto* d = static_cast<QDialog*>(m);
      fill(d);
      // A save refused inside fill leaves the dialog open; pressing 112 closes it so that entry
      // can return.
      if (d->isVisible()) ctl<QPushButton>(d, "112")->click();
    });
    entry();
    EXPECT_TRUE(seen);
  }
  // vkt_var holds one row, so each helper reads the named column of it, as text or as its stored
  // integer.
  std::string text(const std::string& col) { return db().query("SELECT " + col + " AS v FROM vkt_var")->str("v"); }
  int64_t units(const std::string& col) { return db().query("SELECT " + col + " AS v FROM vkt_var")->integer("v"); }
};

// DATOSCUENTA shows the stored settings with the names of their accounts, and saves typed changes
// only once the percentages fit two decimals.
TEST_F(ParameterDialogsTest, AccountParametersShowAndSaveTheRow) {
  run("DATOSCUENTA", app::U_PARA, [this](QDialog* d) {
    EXPECT_EQ(ctl(d, "178")->text(), "99");
    EXPECT_EQ(ctl<QLabel>(d, "195")->text(), "AUTOMATICO");
    EXPECT_EQ(ctl<QLabel>(d, "193")->text(), "IGV VENTAS");
    EXPECT_EQ(ctl<QLabel>(d, "191")->text(), "RENTA CUARTA");
    // Percentages are stored scaled by 10^5: 12.34 becomes 1234000 and the untouched 8.00 stays
    // 800000.
    EXPECT_EQ(ctl(d, "208")->text(), "18.00");
    EXPECT_EQ(ctl(d, "209")->text(), "8.00");
    EXPECT_EQ(ctl(d, "183")->text(), "4212101");
    EXPECT_EQ(ctl(d, "204")->text(), "02");
    EXPECT_EQ(ctl<QLabel>(d, "note")->text(),
              "PARA QUE LOS CAMBIOS TENGAN EFECTO SE DEBE SALIR Y RETORNAR NUEVAMENTE A LA EMPRESA");
    ctl(d, "181")->setText("40111");
    ctl(d, "208")->selectAll();
    QTest::keyClicks(ctl(d, "208"), "12.345");  // a third decimal is refused, not dropped
    EXPECT_EQ(ctl(d, "208")->text(), "12.345");
    ctl(d, "203")->setText("104");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(prompts.saw(typedRateRefusal(2, 2)));
    ctl(d, "208")->selectAll();
    QTest::keyClicks(ctl(d, "208"), "12.34");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(text("var22"), "40111");
  EXPECT_EQ(units("pigv"), 1234000);
  EXPECT_EQ(units("pimp4"), 800000);
  EXPECT_EQ(text("cta19"), "104");
  // toa keeps the "99" that field 178 showed and the test left alone.
  EXPECT_EQ(text("toa"), "99");
}

// A code the field's picker refuses, or an empty automatic origin, keeps the dialog open, and
// nothing reaches vkt_var.
TEST_F(ParameterDialogsTest, AFieldItsPickerRefusesKeepsTheDialogOpen) {
  run("DATOSCUENTA", app::U_PARA, [](QDialog* d) {
    ctl(d, "183")->setText("40111");  // not kept by document nor a bank
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
    ctl(d, "183")->setText("1041101");
    ctl(d, "178")->setText("");  // the automatic origin cannot be blank
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
  });
  EXPECT_EQ(text("cta11"), "4212101");
  EXPECT_EQ(text("toa"), "99");
}

// DATOSI shows rates rounded to three decimals but writes back only the fields changed, so an
// untouched rate keeps its fourth decimal.
TEST_F(ParameterDialogsTest, MonthEndRatesKeepWhatWasNotTouched) {
  run("DATOSI", app::A_MTC, [this](QDialog* d) {
    // tcc03 holds 35125000, which is 3.5125 at 10^7; three decimals round it up to 3.513.
    EXPECT_EQ(ctl(d, "178")->text(), "3.513");  // March buying rate 3.5125 shown with three decimals
    EXPECT_EQ(ctl(d, "215")->text(), "0.000");
    EXPECT_EQ(ctl(d, "180")->text(), "776");
    EXPECT_EQ(ctl<QLabel>(d, "185")->text(), "DIFERENCIA GANANCIA");
    ctl(d, "173")->selectAll();
    QTest::keyClicks(ctl(d, "173"), "3.5124");
    ctl(d, "215")->setText("3.6");
    ctl(d, "181")->setText("676");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible()) << "a fourth decimal is beyond the picture";
    EXPECT_TRUE(prompts.saw(typedRateRefusal(2, 3)));
    ctl(d, "173")->selectAll();
    QTest::keyClicks(ctl(d, "173"), "3.512");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  // 3.512 at 10^7 gives 35120000 for tcc00 and 3.6 gives 36000000 for tcv12, the fields typed as
  // 173 and 215.
  EXPECT_EQ(units("tcc00"), 35120000);
  EXPECT_EQ(units("tcv12"), 36000000);
  EXPECT_EQ(units("tcc03"), 35125000) << "a rate left as shown keeps its fourth decimal";
  // tcv05 was never set and stays 0.
  EXPECT_EQ(units("tcv05"), 0);
  EXPECT_EQ(text("var82"), "676");
}

// Stored accounts no longer in the chart do not block a save of other fields; they are checked
// only when their own field is left or edited.
TEST_F(ParameterDialogsTest, StaleStoredAccountsDoNotBlockWhatWasEdited) {
  db().execute("UPDATE vkt_var SET var81 = '77699', var23 = '77699'");  // no longer in the chart
  run("DATOSI", app::A_MTC, [this](QDialog* d) {
    ctl(d, "201")->setText("3.712");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(units("tcc12"), 37120000);
  EXPECT_EQ(text("var81"), "77699");
  run("DATOSCUENTA", app::U_PARA, [](QDialog* d) {
    ctl(d, "208")->setText("19.00");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(units("pigv"), 1900000);
  // The stale field being left is checked, and so is an edited one.
  run("DATOSI", app::A_MTC, [this](QDialog* d) {
    // Focus sits on the stale 180 when the save runs, so leaving it triggers its check and the
    // save is refused.
    ctl(d, "180")->setFocus();
    ctl(d, "173")->setText("3.5");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
  });
  run("DATOSCUENTA", app::U_PARA, [](QDialog* d) {
    ctl(d, "177")->setText("77698");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
  });
  // Both refused saves wrote nothing: tcc00 is still 0 and var23 keeps the stale code.
  EXPECT_EQ(units("tcc00"), 0);
  EXPECT_EQ(text("var23"), "77699");
}

// Cancelar after a change leaves tcc00 at 0.
TEST_F(ParameterDialogsTest, CancelWritesNothing) {
  run("DATOSI", app::A_MTC, [this](QDialog* d) {
    ctl(d, "173")->setText("3.5");
    ctl<QPushButton>(d, "112")->click();
  });
  EXPECT_EQ(units("tcc00"), 0);
}

}  // namespace
}  // namespace talmero::test
