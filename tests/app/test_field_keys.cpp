// Keys every dialog shares, typed as a person does: the account after an amount, Alt
// letters of the buttons, the text a field shows selected as the focus enters it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>

#include "controls.h"
#include "keyboard.h"
#include "modal.h"
#include "masters/parameters_dialogs.h"
#include "platform/qt_prompts.h"
#include "posting/line_dialog.h"
#include "posting/wizard.h"
#include "posting/wizard_dialog.h"
#include "processes/account_choice.h"
#include "processes/monthend_dialog.h"
#include "processes/pettycash_window.h"
#include "session/company_dialog.h"
#include "session/company_list.h"
#include "session/listwindow.h"
#include "session/workmonth_dialog.h"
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
    WZ() = WizardVars{};  // what was typed into the wizard stays with this test
    VoucherTest::TearDown();
  }
  // The purchases wizard, on a fresh document.
  QDialog* wizard() {
    chooseOrigin("02");
    EXPECT_TRUE(openWizard());
    return new app::WizardDialog;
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
      {"wizard", [this] { return wizard(); }},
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
    EXPECT_EQ(ctl(d.get(), "184")->text().toStdString(), "6011101");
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
    EXPECT_EQ(ctl(d.get(), "185")->text().toStdString(), "6011101");
    ASSERT_TRUE(activeNow(d.get()));  // as a window manager does once the list is gone
    ASSERT_EQ(focusId(), "185");
    key(Qt::Key_Return);
    EXPECT_EQ(focusId(), "180");
  }
}

// An amount or a base that its wizard field refuses, with its message, works nothing out, nor
// does the price-with-IGV button while it is on screen: the base and the IGV stay what the
// amounts before it gave.
TEST_F(FieldKeysTest, AWizardAmountItsFieldRefusesWorksNothingOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"178", "99999999999"}, {"178", "10.005"},  // Monto 2
      {"198", "99999999999"}, {"198", "10.005"},  // Base Imp.
  };
  for (const auto& [id, typed] : cases) {
    SCOPED_TRACE(std::string(id) + " <- " + typed);
    std::unique_ptr<QDialog> w(wizard());
    showOn(w.get(), "179");
    for (const char* k : {"1000", "6011101", "500", "6011101"}) {
      key(Qt::Key_A, Qt::ControlModifier);
      keys(k);
      key(Qt::Key_Tab);
    }
    ASSERT_EQ(ctl(w.get(), "198")->text().toStdString(), "1,500.00");
    ASSERT_EQ(ctl(w.get(), "192")->text().toStdString(), "270.00");
    prompts.clear();
    QTest::mouseClick(ctl(w.get(), id), Qt::LeftButton);
    ASSERT_EQ(focusId(), id);
    key(Qt::Key_A, Qt::ControlModifier);
    keys(typed);
    key(Qt::Key_Tab);
    QTest::qWait(20);  // the field's check runs once the focus has left
    EXPECT_EQ(focusId(), id);
    EXPECT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
    if (std::string(id) != "198") {
      EXPECT_EQ(ctl(w.get(), "198")->text().toStdString(), "1,500.00");
    }
    EXPECT_EQ(ctl(w.get(), "192")->text().toStdString(), "270.00");

    // Nor does "Precio con IGV", clicked with the refused text still on screen.
    QTest::mouseClick(ctl<QPushButton>(w.get(), "123"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(focusId(), id);
    EXPECT_EQ(ctl(w.get(), "179")->text().toStdString(), "1,000.00");
    EXPECT_EQ(ctl(w.get(), "192")->text().toStdString(), "270.00");
  }
}

// The Alt letter of `b` ("&Grabar": Alt+G); empty when it has none.
QKeySequence altLetter(const QString& caption) { return QKeySequence::mnemonic(caption); }

// Every button of the shown dialog `d` has an Alt letter, and no two letters of the dialog
// (buttons and labelled fields) are the same. In the field `fieldId` (if any) an Alt letter
// that nothing has types nothing; Alt+C closes the dialog through "Cancelar", typing nothing.
void checkAltLetters(QDialog* d, const char* fieldId) {
  ASSERT_TRUE(activeNow(d));
  std::set<int> letters;
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(d)) continue;
    const QKeySequence m = altLetter(b->text());
    ASSERT_FALSE(m.isEmpty()) << "\"" << b->text().toStdString() << "\" has no Alt letter";
    EXPECT_TRUE(letters.insert(m[0].toCombined()).second) << "Alt letter used twice: " << b->text().toStdString();
  }
  for (QLabel* l : d->findChildren<QLabel*>()) {
    const QKeySequence m = altLetter(l->text());
    if (l->buddy() && !m.isEmpty()) {
      EXPECT_TRUE(letters.insert(m[0].toCombined()).second) << "Alt letter used twice: " << l->text().toStdString();
    }
  }

  QLineEdit* field = fieldId ? ctl(d, fieldId) : nullptr;
  if (field) {
    field->setFocus();
    ASSERT_EQ(focusId(), fieldId);
    key(Qt::Key_End);
  }
  const QString before = field ? field->text() : QString();
  key(Qt::Key_Q, Qt::AltModifier);
  ASSERT_TRUE(d->isVisible());
  auto* cancel = d->findChild<QAbstractButton*>("112");
  ASSERT_NE(cancel, nullptr);
  QSignalSpy pressed(cancel, &QAbstractButton::clicked);
  key(Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_FALSE(d->isVisible());
  if (field) {
    EXPECT_EQ(field->text().toStdString(), before.toStdString());
  }
}

// The dialogs with "Grabar" or "Seleccionar" and "Cancelar", each button pressed by its Alt
// letter; an Alt letter never lands in a field.
TEST_F(FieldKeysTest, EveryButtonHasItsAltLetterAndNoneTypesIntoAField) {
  {
    SCOPED_TRACE("Datos Generales de la Empresa");
    app::CompanyDialog d;
    d.show();
    checkAltLetters(&d, "181");
    // Alt+G in the tax id saves, typing nothing into it.
    d.show();
    ASSERT_TRUE(activeNow(&d));
    QLineEdit* ruc = ctl(&d, "181");
    ruc->setFocus();
    key(Qt::Key_End);
    const QString before = ruc->text();
    key(Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(ruc->text().toStdString(), before.toStdString());
  }
  {
    SCOPED_TRACE("Cambio de Mes de Trabajo");
    app::WorkMonthDialog d(3);
    d.show();
    checkAltLetters(&d, nullptr);
    d.show();
    ASSERT_TRUE(activeNow(&d));
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  {
    SCOPED_TRACE("Caja Chica");
    app::AccountChoiceDialog d("SELEIMP22", "Caja Chica", "174", "Caja:", "178", nullptr);
    d.finish("&Aceptar", [] { return true; });
    d.show();
    checkAltLetters(&d, "174");
  }
  {
    SCOPED_TRACE("Actualización de Moneda Extranjera");
    app::MonthEndDialog d("Actualización de Moneda Extranjera", "Se generarán los vouchers.");
    d.show();
    checkAltLetters(&d, nullptr);
  }
  {
    SCOPED_TRACE("Empresa");
    app::ListWindow* list = app::U_RUTA(nullptr);
    ASSERT_NE(list, nullptr);
    bool seen = false;
    whenDialog("DatosRuta", [&seen](QWidget* d) {
      seen = true;
      checkAltLetters(static_cast<QDialog*>(d), "121");
    });
    app::EDITEMP(*list, true);
    EXPECT_TRUE(seen);
    list->closeList();
    delete list;
  }
}

// A field the focus enters shows its text selected, whether the dialog opens on it, Enter
// or Tab moves to it, or the program puts the focus there: what is typed replaces it.
TEST_F(FieldKeysTest, TypingReplacesWhatTheFieldTheFocusEntersShows) {
  db().execute("UPDATE vkt_var SET tcc00 = '  0.0000', tcv00 = '  0.0000'");
  bool seen = false;
  whenDialog("DATOSI", [&seen](QWidget* d) {
    seen = true;
    ASSERT_TRUE(activeNow(d));
    ASSERT_EQ(focusId(), "173");
    keys("3.38");
    EXPECT_EQ(ctl(d, "173")->text().toStdString(), "3.38");
    key(Qt::Key_Return);
    ASSERT_EQ(focusId(), "203");
    keys("3.4");
    EXPECT_EQ(ctl(d, "203")->text().toStdString(), "3.4");
    key(Qt::Key_Escape);
  });
  app::A_MTC();
  EXPECT_TRUE(seen);

  // The wizard's account, which the program gives the focus once a Tab left its amount.
  std::unique_ptr<QDialog> w(wizard());
  showOn(w.get(), "179");
  ctl(w.get(), "184")->setText("6011101");
  key(Qt::Key_A, Qt::ControlModifier);
  keys("1000");
  key(Qt::Key_Tab);
  ASSERT_EQ(focusId(), "184");
  keys("6011101");
  EXPECT_EQ(ctl(w.get(), "184")->text().toStdString(), "6011101");
}

// The program's own boxes for a test, the scripted ones again after it.
struct RealBoxes {
  explicit RealBoxes(Prompts& after) : after_(after) { setUi(&boxes); }
  ~RealBoxes() { setUi(&after_); }
  app::QtPrompts boxes;
  Prompts& after_;
};

// Answers with Enter the next box of the program (a QMessageBox) once it is the active
// window; `text` gets what it said.
void whenBox(std::string& text) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [&text, tries, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && QApplication::activeWindow() == box) {
      text = box->text().toStdString();
      key(Qt::Key_Return);
      return;
    }
    if (++*tries < 400) QTimer::singleShot(5, *poll);
  };
  QTimer::singleShot(0, *poll);
}

// A refused amount typed in an empty Monto whose account is still grey: Tab passes the grey
// account to the next empty Monto, and the program's real box takes the focus from it, so
// that Monto reports it was left. Nothing is worked out from the refused amount, whichever
// field reports; the figures come once the amount is one its field takes.
TEST_F(FieldKeysTest, AWizardAmountRefusedInAnEmptyFieldWorksNothingOutBehindItsBox) {
  RealBoxes real(prompts);
  for (const char* typed : {"99999999999", "10.005"}) {
    SCOPED_TRACE(typed);
    std::unique_ptr<QDialog> w(wizard());
    showOn(w.get(), "179");
    key(Qt::Key_A, Qt::ControlModifier);
    keys("1000");
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "184");
    keys("6011101");
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "178");
    ASSERT_EQ(ctl(w.get(), "198")->text().toStdString(), "1,000.00");
    ASSERT_FALSE(ctl(w.get(), "185")->isEnabled()) << "the second account is grey while its amount is empty";
    std::string said;
    whenBox(said);
    keys(typed);
    key(Qt::Key_Tab);
    QTest::qWait(50);  // the field's check, and its box, come once the focus has left
    EXPECT_FALSE(said.empty()) << "the refusal came in a box";
    ASSERT_TRUE(activeNow(w.get()));
    EXPECT_EQ(focusId(), "178") << "the refused amount keeps the focus";
    EXPECT_EQ(ctl(w.get(), "178")->text().toStdString(), typed);
    EXPECT_EQ(ctl(w.get(), "198")->text().toStdString(), "1,000.00");
    EXPECT_EQ(ctl(w.get(), "192")->text().toStdString(), "180.00");

    // Mended, the amount feeds the figures.
    key(Qt::Key_A, Qt::ControlModifier);
    keys("500");
    key(Qt::Key_Tab);
    EXPECT_EQ(ctl(w.get(), "198")->text().toStdString(), "1,500.00");
    EXPECT_EQ(ctl(w.get(), "192")->text().toStdString(), "270.00");
  }
}

// The rate field gets the focus after "Help TC", "T.C. Cuadre" and F3 (its list taken or
// its party cancelled): its text shows selected all the same, and what is typed replaces
// the rate.
TEST_F(FieldKeysTest, TypingReplacesTheRateAfterHelpTcAndF3) {
  // A pending invoice of the party, for F3 to list.
  ASSERT_TRUE(newLine("4212101", Money(), M("100"), 1, R("3.15"), "20100070970", "01", "F001-1"));
  RealBoxes real(prompts);
  struct Case {
    const char* name;
    const char* from;  // the control the person stands on
    std::function<void(QDialog*)> press;
    std::function<void()> answer;  // answers what opens
  };
  auto pressing = [](Qt::Key k) { return [k](QDialog*) { key(k); }; };
  std::string answered;  // the boxes and lists answered
  const std::vector<Case> cases = {
      {"Help TC", "187", pressing(Qt::Key_Return),
       [&answered] {
         whenDialog("ALERT", [&answered](QWidget* d) {
           answered += d->objectName().toStdString() + " ";
           key(Qt::Key_Return);  // venta
         });
       }},
      {"T.C. Cuadre", "500", pressing(Qt::Key_Return), [] {}},
      // Clicked from the rate field while another window is active: the desktop brings the
      // dialog forward only after the click, the focus already back in the rate field.
      {"T.C. Cuadre, clicked as the dialog comes forward", "183",
       [](QDialog* d) {
         QWidget other;
         other.show();
         ASSERT_TRUE(activeNow(&other));
         QTest::mouseClick(ctl<QPushButton>(d, "500"), Qt::LeftButton);
         ASSERT_TRUE(activeNow(d));
       },
       [] {}},
      {"F3, the party cancelled", "4036", pressing(Qt::Key_F3),
       [&answered] {
         whenDialog("DATORUT", [&answered](QWidget* d) {
           answered += d->objectName().toStdString() + " ";
           key(Qt::Key_Escape);
         });
       }},
      {"F3", "183", pressing(Qt::Key_F3),
       [&answered] {
         whenDialog("DATORUT", [&answered](QWidget* d) {
           answered += d->objectName().toStdString() + " ";
           keys("20100070970");
           key(Qt::Key_Return);
         });
         whenDialog("CANCELA", [&answered](QWidget* d) {
           answered += d->objectName().toStdString() + " ";
           key(Qt::Key_Return);  // the invoice
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(beginLine(true));
    VV().L.W_PLAN = "4212101";
    app::LineDialog d(true);
    d.findChild<QWidget*>(c.from)->setFocus();
    d.show();
    ASSERT_TRUE(activeNow(&d));
    ASSERT_EQ(focusId(), c.from);
    c.answer();
    c.press(&d);
    QWidget* at = focused();  // once the line dialog is back
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(at->objectName().toStdString(), "183");
    keys("3.39");
    EXPECT_EQ(ctl(&d, "183")->text().toStdString(), "3.39");
    d.reject();
  }
  EXPECT_EQ(answered, "ALERT DATORUT DATORUT CANCELA ");
  EXPECT_EQ(VV().L.CNUMERO, "F001-1");  // the invoice was taken
}

// The line dialog's currency: Tab enters the pair at the currency the line carries, and the
// arrows change it (round the pair); Shift+Tab comes back to the one chosen.
TEST_F(FieldKeysTest, TabEntersTheCurrencyAtItsChoiceAndTheArrowsChangeIt) {
  struct Case {
    const char* what;
    int carried;  // CMONEDA
    std::vector<Qt::Key> press;
    const char* focus;
    int chosen;
  };
  const Case cases[] = {
      {"Dólares carried: Tab", 2, {Qt::Key_Tab}, "182", 2},
      {"Local carried: Tab", 1, {Qt::Key_Tab}, "181", 1},
      {"Dólares carried: Tab, Left", 2, {Qt::Key_Tab, Qt::Key_Left}, "181", 1},
      {"Dólares carried: Tab, Up", 2, {Qt::Key_Tab, Qt::Key_Up}, "181", 1},
      {"Local carried: Tab, Right", 1, {Qt::Key_Tab, Qt::Key_Right}, "182", 2},
      {"Local carried: Tab, Down", 1, {Qt::Key_Tab, Qt::Key_Down}, "182", 2},
      {"Local carried: Tab, Left round the pair", 1, {Qt::Key_Tab, Qt::Key_Left}, "182", 2},
      {"Dólares carried: Tab, Left, Tab", 2, {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Tab}, "183", 1},
      {"Dólares carried: Tab, Left, Tab, Shift+Tab", 2,
       {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Tab, Qt::Key_Backtab}, "181", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(beginLine(true));
    VV().L.CMONEDA = c.carried;
    app::LineDialog d(true);
    showOn(&d, "179");
    for (Qt::Key k : c.press) key(k);
    EXPECT_EQ(focusId(), c.focus);
    EXPECT_EQ(ctl<QRadioButton>(&d, "182")->isChecked(), c.chosen == 2);
    EXPECT_EQ(ctl<QRadioButton>(&d, "181")->isChecked(), c.chosen == 1);
    d.reject();
  }
}

// The one-value prompt ("Buscar por", "Ruta o archivo") has the Alt letters of every dialog:
// Alt+A accepts what was typed, Alt+C cancels.
TEST_F(FieldKeysTest, TheInputBoxButtonsHaveTheirAltLetters) {
  app::QtPrompts boxes;
  bool seen = false;
  whenModal([&seen](QWidget* d) {
    seen = true;
    checkAltLetters(static_cast<QDialog*>(d), "valor");
  });
  EXPECT_EQ(boxes.getValue("Cuenta", "Buscar por", "", 10), std::nullopt);
  EXPECT_TRUE(seen);

  seen = false;
  whenModal([&seen](QWidget* d) {
    seen = true;
    ASSERT_TRUE(activeNow(d));
    keys("601");
    key(Qt::Key_A, Qt::AltModifier);
  });
  EXPECT_EQ(boxes.getValue("Cuenta", "Buscar por", "", 10), std::optional<std::string>("601"));
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace talmero::test
