// The document wizard, the voucher copy and the range deletion, driven through their ids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "posting/range_delete_dialog.h"
#include "posting/voucher_window.h"
#include "posting/posting.h"
#include "posting/wizard.h"
#include "session/caches.h"
#include "controls.h"
#include "modal.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

// Types into a field and leaves it, so that its exit work runs.
void typeAndLeave(QWidget* w, const char* id, const QString& text) {
  QLineEdit* e = ctl(w, id);
  e->setFocus();
  e->setText(text);
  emit e->editingFinished();
}
void click(QWidget* w, const char* id) { ctl<QPushButton>(w, id)->click(); }

class WizardWindowTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    closeVoucherEntry();
    db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES ('4211101', 'PROVEEDORES', '3', '')");
    db().execute("UPDATE vkt_var SET cta11 = '4211101', cta12 = '4211101'");
    S().VALIVAC = "4011101";
    S().NOMCIA4 = "2015";
    win = std::make_unique<app::VoucherWindow>();
    win->show();
  }
  void TearDown() override {
    win.reset();
    VoucherTest::TearDown();
  }
  void chooseInWindow(const char* origin) {
    auto* combo = ctl<QComboBox>(win.get(), "179");
    const int i = combo->findText(origin, Qt::MatchStartsWith);
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    ctl(win.get(), "178")->setText("10/05/2015");
  }
  std::unique_ptr<app::VoucherWindow> win;
};

TEST_F(WizardWindowTest, WizardPostsAPurchaseIntoTheVoucherOnScreen) {
  chooseInWindow("02");
  click(win.get(), "175");
  ASSERT_TRUE(win->lineMode());
  auto* wizardButton = ctl<QPushButton>(win.get(), "185");
  ASSERT_TRUE(wizardButton->isVisible());
  ASSERT_TRUE(wizardButton->isEnabled());

  bool seen = false;
  whenDialog("ASISTENTE", [&](QWidget* d) {
    seen = true;
    EXPECT_EQ(ctl<QLabel>(d, "210")->text(), "Base Imp. Ope. Grav y Exp");
    EXPECT_EQ(ctl(d, "189")->text(), "01");
    EXPECT_FALSE(ctl(d, "184")->isEnabled());  // no amount yet
    ctl(d, "181")->setText("F001-10");
    typeAndLeave(d, "179", "1000.00");
    EXPECT_EQ(ctl(d, "198")->text(), "1,000.00");
    EXPECT_EQ(ctl(d, "192")->text(), "180.00");
    ASSERT_TRUE(ctl(d, "184")->isEnabled());
    ctl(d, "184")->setText("6011101");
    EXPECT_TRUE(d->isEnabled());
    click(d, "111");
    if (d->isVisible()) {
      QWidget* f = QApplication::focusWidget();
      ADD_FAILURE() << "wizard stayed open at " << (f ? f->objectName().toStdString() : "?");
      static_cast<QDialog*>(d)->reject();
    }
  });
  wizardButton->click();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(win->isEnabled());
  EXPECT_EQ(storedLines(), 3);
  EXPECT_EQ(ctl(win.get(), "171")->text(), "1,180.00");
  EXPECT_EQ(ctl(win.get(), "172")->text(), "1,180.00");
}

// The field shows three decimals; a rate the person did not change keeps all seven.
TEST_F(WizardWindowTest, WizardKeepsASevenDecimalRateItDidNotChange) {
  db().execute("UPDATE vkt_tc SET tv = 31234567");
  LLENAXTC();
  chooseInWindow("02");
  click(win.get(), "175");
  bool seen = false;
  whenDialog("ASISTENTE", [&](QWidget* d) {
    seen = true;
    EXPECT_EQ(ctl(d, "195")->text(), "3.123");
    ctl(d, "181")->setText("F001-11");
    typeAndLeave(d, "179", "100.00");
    ctl(d, "184")->setText("6011101");
    click(d, "111");
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  ctl<QPushButton>(win.get(), "185")->click();
  ASSERT_TRUE(seen);
  ASSERT_EQ(storedLines(), 3);
  EXPECT_EQ(db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE tc = 31234567")->integer("n"), 3);
}

TEST_F(WizardWindowTest, CopyButtonCopiesTheVoucherOnScreen) {
  chooseInWindow("05");
  click(win.get(), "175");
  ASSERT_TRUE(newLine("6011101", M("50.00"), Money()));
  ASSERT_TRUE(newLine("4011301", Money(), M("50.00")));
  win->refresh();
  const int64_t source = VV().NCOMP;

  bool seen = false;
  whenDialog("REPLI", [&](QWidget* d) {
    seen = true;
    ctl(d, "174")->setText("F100-1");
    ctl(d, "4006")->setText("20/04/2015");  // an earlier month is refused
    click(d, "111");
    EXPECT_TRUE(d->isVisible());
    ctl(d, "4006")->setText("20/05/2015");
    click(d, "111");
    EXPECT_FALSE(d->isVisible());
  });
  click(win.get(), "220");
  ASSERT_TRUE(seen);
  EXPECT_EQ(storedLines(), 4);
  auto r = db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE vou = ? AND numero = 'F100-1'", {source + 1});
  EXPECT_EQ(r->integer("n"), 2);
  EXPECT_EQ(workRows(), 2);  // the window still shows the source voucher
}

TEST_F(WizardWindowTest, RangeDeletionDialogAndMonthLock) {
  win.reset();
  for (int64_t n : {1, 2}) {
    IvArgs a;
    a.vou = n;
    a.t = "05";
    a.tc = Rate::fromInt(1);
    a.cuenta = "6011101";
    a.debe = M("5.00");
    S().WMTV = " ";
    ASSERT_TRUE(IV(a));
  }
  S().FLAGMES = "S";
  app::P_BORRA();  // no dialog: the alert only
  EXPECT_TRUE(prompts.saw("Este mes se encuentra bloqueado por el Supervisor"));
  EXPECT_EQ(storedLines(), 2);

  S().FLAGMES = "N";
  prompts.answers = {1};
  bool seen = false;
  whenDialog("DATOSBORRAR", [&](QWidget* d) {
    seen = true;
    auto* origin = ctl<QComboBox>(d, "178");
    origin->setCurrentIndex(origin->findText("05", Qt::MatchStartsWith));
    ctl<QSpinBox>(d, "174")->setValue(2);
    ctl<QSpinBox>(d, "177")->setValue(1);  // below the first: refused
    click(d, "111");
    EXPECT_TRUE(d->isVisible());
    ctl<QSpinBox>(d, "177")->setValue(2);
    click(d, "111");
  });
  app::P_BORRA();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(prompts.saw("Proceso terminado"));
  EXPECT_EQ(storedLines(), 1);
}

}  // namespace
}  // namespace talmero::test
