// Keys every dialog shares, typed as a person does: the account after an amount, Alt
// letters of the buttons, the text a field shows selected as the focus enters it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "controls.h"
#include "keyboard.h"
#include "modal.h"
#include "posting/wizard.h"
#include "posting/wizard_dialog.h"
#include "processes/pettycash_window.h"
#include "session/pickers.h"
#include "session/qt_pickers.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

class FieldKeysTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    app::installListDialog();
  }
  void TearDown() override {
    setListChooser(nullptr);
    VoucherTest::TearDown();
  }
};

// Shows `d` and makes it the active window, the focus on its field `id`.
void showOn(QDialog* d, const char* id) {
  ctl(d, id)->setFocus();
  d->show();
  QApplication::setActiveWindow(d);
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  ASSERT_EQ(focusId(), id);
}

// An amount, Enter, the account, Enter: the focus goes on past the account, once; typed
// as a prefix the account is chosen from its list by Enter and the next Enter moves on.
TEST_F(FieldKeysTest, OneEnterLeavesTheAccountAfterAnAmount) {
  const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs = {
      {"wizard",
       [] {
         openWizard();
         return new app::WizardDialog;
       }},
      {"petty cash", [] { return new app::DisbursementDialog(CashDocument{}, std::nullopt); }},
  };
  for (const auto& [name, make] : dialogs) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> d(make());
    showOn(d.get(), "179");
    key(Qt::Key_A, Qt::ControlModifier);
    keys("1000");
    key(Qt::Key_Return);
    ASSERT_EQ(focusId(), "184");
    keys("6011101");
    key(Qt::Key_Return);
    EXPECT_EQ(ctl(d.get(), "184")->text(), "6011101");
    EXPECT_EQ(focusId(), "178");

    // The second amount's account typed as a prefix: the list opens on Enter.
    key(Qt::Key_A, Qt::ControlModifier);
    keys("50");
    key(Qt::Key_Return);
    ASSERT_EQ(focusId(), "185");
    bool listed = false;
    whenDialog("pickList", [&](QWidget* list) {
      listed = true;
      ASSERT_TRUE(activeNow(list));
      key(Qt::Key_Return);
    });
    keys("601");
    key(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(listed);
    EXPECT_EQ(ctl(d.get(), "185")->text(), "6011101");
    ASSERT_TRUE(activeNow(d.get()));  // as a window manager does once the list is gone
    ASSERT_EQ(focusId(), "185");
    key(Qt::Key_Return);
    EXPECT_EQ(focusId(), "180");
  }
}

}  // namespace
}  // namespace talmero::test
