// Voucher entry at its limits, driven through the control ids: amounts the picture cannot
// show, a work copy that cannot be written after the commit, a line date outside the
// working month, and characters the company files cannot hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "controls.h"
#include "full_disk.h"
#include "modal.h"
#include "posting/entry_fields.h"
#include "posting/voucher_window.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

void click(QWidget* w, const char* id) { ctl<QPushButton>(w, id)->click(); }

class EntryLimitsTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    closeVoucherEntry();
    win = std::make_unique<app::VoucherWindow>();
    win->show();
    auto* origin = ctl<QComboBox>(win.get(), "179");
    const int i = origin->findText("05", Qt::MatchStartsWith);
    origin->setCurrentIndex(i);
    emit origin->activated(i);
    ctl(win.get(), "178")->setText("10/05/2015");
  }
  void TearDown() override {
    win.reset();
    VoucherTest::TearDown();
  }
  // Opens the line dialog with "Nueva Línea", fills it and presses "Grabar"; answers whether
  // the dialog closed by itself (a refused field keeps it open: it is then cancelled).
  bool saveLine(const std::function<void(QWidget*)>& fill) {
    bool closed = false, seen = false;
    whenDialog("DATOSVOU2", [&](QWidget* d) {
      seen = true;
      fill(d);
      click(d, "111");
      closed = !d->isVisible();
      if (!closed) static_cast<QDialog*>(d)->reject();
    });
    click(win.get(), "170");
    EXPECT_TRUE(seen);
    return closed;
  }
  std::unique_ptr<app::VoucherWindow> win;
};

// The two amounts that used to break the books: refused with the picture's message,
// nothing stored.
TEST_F(EntryLimitsTest, AmountsBeyondThePictureAreRefusedAndNothingIsStored) {
  click(win.get(), "175");
  const struct {
    const char* amount;
    bool dollars;
  } cases[] = {{"123456789012345.00", false}, {"30000000000000000", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    prompts.clear();
    EXPECT_FALSE(saveLine([&](QWidget* d) {
      ctl(d, "178")->setText("6011101");
      ctl(d, "177")->setText(c.amount);
      if (c.dollars) ctl<QRadioButton>(d, "182")->setChecked(true);
      ctl(d, "183")->setText("3.6");
    }));
    EXPECT_TRUE(prompts.saw(kAmountTooLarge));
  }
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(planCol("6011101", "debe05"), Money());
  EXPECT_EQ(planCol("60", "debe05"), Money());
  // The largest amount the picture shows is taken.
  EXPECT_TRUE(saveLine([](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("999,999,999.99");
  }));
  EXPECT_EQ(storedLines(), 1);
}

TEST_F(EntryLimitsTest, WorkCopyFailureAfterTheCommitIsShownAndTheWindowGoesOn) {
  click(win.get(), "175");
  ASSERT_TRUE(saveLine([](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("10.00");
  }));
  FullDisk full(workFile("vkt_vou.dbf"));
  ASSERT_TRUE(full.armed());
  prompts.clear();
  EXPECT_TRUE(saveLine([](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("25.00");
  }));
  EXPECT_EQ(storedLines(), 2);
  EXPECT_TRUE(prompts.saw("La línea quedó grabada en la base de datos, pero no se pudo actualizar"));
  EXPECT_EQ(ctl(win.get(), "171")->text(), "35.00");  // the totals the database holds
  EXPECT_TRUE(win->isVisible());
  EXPECT_TRUE(win->isEnabled());
}

// "Nueva Línea" in header mode takes the date on screen only when it follows the voucher's
// date rule.
TEST_F(EntryLimitsTest, NewLineInHeaderModeRefusesADateOutsideTheWorkingMonth) {
  ctl(win.get(), "178")->setText("14/12/2015");
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      d->reject();
    }
  });
  click(win.get(), "170");
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(prompts.saw(kLineDateRefused));
  EXPECT_EQ(storedLines(), 0);
}

// Text fields drop what has no Windows-1252 form as it is typed or pasted.
TEST(TextFields, KeepOnlyWindows1252Characters) {
  QWidget host;
  auto* g = new QGridLayout(&host);
  QLineEdit* e = app::addField(g, "186", "Glosa:", 0, 0, 60);
  host.show();
  for (const QString& ch : {QString("ñ"), QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("中"),
                            QString("€"), QString("A")})
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, ch, Qt::NoModifier);
  EXPECT_EQ(e->text(), QString("ñ€A"));
  e->selectAll();
  e->insert(QString::fromUtf8("pagó \xF0\x9F\x98\x80 ok"));  // a paste
  emit e->textEdited(e->text());
  EXPECT_EQ(e->text(), QString::fromUtf8("pagó  ok"));
}

}  // namespace
}  // namespace talmero::test
