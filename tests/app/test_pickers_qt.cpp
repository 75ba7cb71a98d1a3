// The list dialog "Selecion de Registros" driven by keys, and the account fields of a report
// parameter dialog checked when they are left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "fixture.h"
#include "keyboard.h"
#include "plan_cache.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/qt_pickers.h"
#include "session/report_dialog.h"
#include "platform/text.h"
#include "session/session.h"

using namespace talmero;
using namespace talmero::app;

namespace {

// Each test gets a fresh temp folder with the plan cache built from the sample plan, which holds
// the nine accounts 10, 101, 104, 1041, 12, 121, 40, 401 and 4011 that the lists below show.
class QtPickersTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::makePlanCache(test::samplePlan());
  }
  void TearDown() override {
    // The list chooser is cleared before the base teardown, so a chooser set by one test does not
    // stay installed for the next.
    setListChooser(nullptr);
    TempFolderTest::TearDown();
  }
  // HELPPLAN writes the chosen code and name into these slots (W_PLAN1 and P_TEXTO1, or W_PLAN),
  // so each test reads its result here.
  PickerSlots sl;
};

// Runs `act` on the list dialog once it is shown.
void onList(std::function<void(QWidget*, QTableView*)> act) {
  // The call is queued with a zero delay, so it runs only once the event loop spins, which is
  // inside the modal list dialog opened by the call that follows. onList must therefore be called
  // before HELPPLAN. A failed ASSERT here leaves only the lambda and never closes the dialog.
  QTimer::singleShot(0, [act] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->objectName(), "pickList");
    // The table is looked up by its object name "browse"; if it is missing, act receives a null
    // view.
    act(d, d->findChild<QTableView*>("browse"));
  });
}

QString currentCode(QTableView* v) {
  QModelIndex i = v->currentIndex();
  return i.isValid() ? v->model()->index(i.row(), 0).data().toString() : "<none>";
}

TEST_F(QtPickersTest, ListDialogSearchesAsKeysAreTypedAndChoosesWithEnter) {
  installListDialog();
  QString title, after4, after40, afterMiss;
  QStringList headers;
  int rows = 0;
  onList([&](QWidget* d, QTableView* v) {
    title = d->windowTitle();
    rows = v->model()->rowCount();
    for (int i = 0; i < v->model()->columnCount(); ++i) headers << v->model()->headerData(i, Qt::Horizontal).toString();
    // The typed keys build up a prefix. "4" stands on "40", the first code beginning with 4;
    // adding "0" and "1" gives "401", which is a code itself.
    QTest::keyClick(v, Qt::Key_4);
    after4 = currentCode(v);
    QTest::keyClick(v, Qt::Key_0);
    QTest::keyClick(v, Qt::Key_1);
    after40 = currentCode(v);
    QTest::keyClick(v, Qt::Key_Return);
  });
  // Blocks in the list dialog until the queued keys press Return. With the third argument "1" the
  // choice lands in W_PLAN1 and its name in P_TEXTO1, while the call with "0" in the next test
  // fills W_PLAN.
  PickResult r = talmero::HELPPLAN("", "5", "1", sl);
  EXPECT_EQ(title, "Selecion de Registros");
  EXPECT_EQ(headers, (QStringList{"Cuenta", "Nombre", "Tipo"}));
  // Nine rows: the whole sample plan is listed.
  EXPECT_EQ(rows, 9);
  EXPECT_EQ(after4, "40");
  EXPECT_EQ(after40, "401");
  EXPECT_TRUE(r.chosen);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(sl.W_PLAN1, "401");
  EXPECT_EQ(sl.P_TEXTO1, "IGV");

  // A further key that no code continues leaves the list past its end: a blank choice.
  onList([&](QWidget*, QTableView* v) {
    // "40" still matches, but "409" matches no code, so the current index becomes invalid. Return
    // then still counts as a choice (chosen is true), with a blank code.
    QTest::keyClicks(v, "409");
    afterMiss = currentCode(v);
    QTest::keyClick(v, Qt::Key_Return);
  });
  r = talmero::HELPPLAN("", "5", "1", sl);
  EXPECT_EQ(afterMiss, "<none>");
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(sl.W_PLAN1, "");

  // Esc closes without a choice.
  sl.W_PLAN1 = "101";
  onList([&](QWidget*, QTableView* v) { QTest::keyClick(v, Qt::Key_Escape); });
  r = talmero::HELPPLAN("9", "2", "1", sl);
  EXPECT_FALSE(r.chosen);
  EXPECT_EQ(sl.W_PLAN1, "101");
}

TEST_F(QtPickersTest, ArrowsMoveAndDoubleClickChooses) {
  installListDialog();
  onList([&](QWidget* d, QTableView* v) {
    // The wait lets the view lay out its rows, so visualRect gives a real cell to click on.
    QTest::qWait(20);  // let the list lay out its rows
    QTest::keyClick(v, Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Down);
    QRect cell = v->visualRect(v->currentIndex());
    // A single click first makes the cell current under the mouse; the double click that follows
    // chooses it, and the code goes to W_PLAN because the third argument is "0".
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    // If the double click did not close the dialog, rejecting it lets HELPPLAN return, so the test
    // fails instead of hanging.
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();  // no hang when the click misses
  });
  PickResult r = talmero::HELPPLAN("", "2", "0", sl);
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(sl.W_PLAN, "1041");
}

// The trial balance's dialog: account range checked on leaving, 111 only with "Hasta".
class ReportDialogTest : public QtPickersTest {
 protected:
  // The dialog is activated and waited for, because the checks run when a field is left and depend
  // on focus moving inside an active window.
  void show(ReportDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  }
};

TEST_F(ReportDialogTest, AccountFieldKeepsTheFocusUntilACodeIsAccepted) {
  // The list chooses the first account shown.
  std::vector<std::string> listed;
  // Replaces the list dialog. It records every "cuenta" it is handed, then goes back to the top so
  // the current record, the first one, is the choice, and returns true to accept it.
  setListChooser([&](DbfTable& list, const PickList&) {
    listed.clear();
    for (list.goTop(); !list.eof(); list.skip()) listed.push_back(list.str("cuenta"));
    list.goTop();
    return true;
  });
  ReportChoices c;
  bool ran = false;
  ReportDialog d("seleimp7", "Balance de Comprobación", c);
  d.setAccountMode("5");
  // The accept button "111" follows this rule, so it stays disabled until W_PLAN2 holds a
  // non-blank code.
  d.setEnableRule([](const ReportChoices& ch) { return !trim(ch.pick.W_PLAN2).empty(); });
  d.setRun([&](const ReportChoices& ch) {
    ran = true;
    EXPECT_EQ(ch.pick.W_PLAN1, "101");
    EXPECT_EQ(ch.pick.W_PLAN2, "4011");
    EXPECT_EQ(ch.moneda, 2);
  });
  show(d);
  auto* from = d.findChild<QLineEdit*>("181");
  auto* to = d.findChild<QLineEdit*>("185");
  auto* ok = d.findChild<QPushButton*>("111");
  ASSERT_TRUE(from && to && ok);
  // The fields start as blanks padded to their widths: ten characters for the code and forty for
  // the name.
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(c.pick.W_PLAN1, std::string(10, ' '));
  EXPECT_EQ(c.pick.P_TEXTO1, std::string(40, ' '));

  from->setFocus();
  from->clear();
  // No account begins with "1019". Leaving the field empties it and keeps the focus, and passing
  // through the "to" field does not open a list.
  QTest::keyClicks(from, "1019");
  QTest::keyClick(from, Qt::Key_Tab);
  // No account begins so: the field is emptied and keeps the focus; "Hasta", only passed
  // through, opens no list.
  EXPECT_TRUE(QTest::qWaitFor([&] { return from->text().isEmpty() && from->hasFocus(); }, 2000));
  QTest::qWait(20);
  // The chooser was never called, so nothing was listed.
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(to->text().isEmpty());
  EXPECT_TRUE(from->hasFocus());
  // Leaving the field while it is blank opens the list. The chooser takes the first account, "10",
  // and the field keeps the focus even though it now holds a code.
  QTest::keyClick(from, Qt::Key_Tab);
  EXPECT_TRUE(QTest::qWaitFor([&] { return from->text() == "10" && from->hasFocus(); }, 2000));
  // Left blank: the list opened; the choice fills the field, which keeps the focus.
  EXPECT_EQ(listed, (std::vector<std::string>{"10", "101", "104", "1041", "12", "121", "40", "401", "4011"}));
  EXPECT_EQ(from->text(), "10");
  EXPECT_TRUE(from->hasFocus());
  // "101" is an existing code, so Tab lets the focus go, and label "192" shows that account's
  // name.
  from->setText("101");
  QTest::keyClick(from, Qt::Key_Tab);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !from->hasFocus() && d.findChild<QLabel*>("192")->text() == "CAJA"; }, 2000));
  EXPECT_FALSE(from->hasFocus());
  EXPECT_EQ(d.findChild<QLabel*>("192")->text(), "CAJA");

  to->setFocus();
  to->clear();
  QTest::keyClicks(to, "4011");
  // The enable rule is checked again while keys are typed: "4011" enables the button before the
  // field is left.
  EXPECT_TRUE(ok->isEnabled());
  // The second currency option sets moneda to 2, which the run callback expects.
  d.findChild<QRadioButton*>("179")->click();  // Dólares
  ok->click();
  EXPECT_TRUE(ran);
  // Label "193" shows the name of the "to" account once the dialog has been accepted.
  EXPECT_EQ(d.findChild<QLabel*>("193")->text(), "IGV CUENTA PROPIA");
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ReportDialogTest, TemplatesCarryTheirControlIds) {
  struct Case {
    const char* templ;
    std::vector<const char*> ids;
    const char* accept;
  };
  const Case cases[] = {
      {"seleimp1", {"173", "177", "179", "180", "182", "183", "181", "185", "192", "193"}, "&Seleccionar"},
      {"seleimp3", {"173", "177", "179", "180", "182", "183", "184", "181"}, "&Seleccionar"},
      {"seleimp99", {"173", "177", "179", "180", "182", "183"}, "&Seleccionar"},
      {"seleimp8", {"173", "177", "179", "180"}, "&Seleccionar"},
      {"seleimp5", {"173", "177", "179", "180", "182", "183"}, "&Seleccionar"},
      {"seleimp7", {"177", "179", "181", "185", "192", "193"}, "&Seleccionar"},
      {"seleimp2", {"173", "174", "177", "178"}, "&Grabar"},
      {"seleimp11", {"181", "182", "183", "184", "174", "178", "177", "179", "180", "201", "202"}, "&Seleccionar"},
  };
  // seleimp3 fills its combo "181" from this table (see the journal origin test), so the table
  // must exist before those dialogs are built.
  createWorkTable("vkt_to");
  for (const Case& k : cases) {
    ReportChoices c;
    ReportDialog d(k.templ, "x", c);
    // Controls are found by their object names, which carry the control ids. The streamed template
    // name and id tell which lookup failed.
    for (const char* id : k.ids) EXPECT_NE(d.findChild<QWidget*>(id), nullptr) << k.templ << " " << id;
    EXPECT_EQ(d.findChild<QPushButton*>("111")->text(), k.accept) << k.templ;
    EXPECT_EQ(d.findChild<QPushButton*>("112")->text(), "&Cancelar");
    // Every radio group starts on its first option.
    EXPECT_EQ(c.moneda, 1);
    EXPECT_EQ(c.periodo, 1);
    EXPECT_EQ(c.modo, 1);
  }
}

// Enter moves from field to field as in the record dialogs (radio buttons: the checked one of
// a group); the last field runs the report.
TEST_F(ReportDialogTest, EnterMovesToTheNextFieldAndTheLastRunsTheReport) {
  // Any list opened from an account field returns without a choice, so no real dialog is waited
  // on.
  setListChooser([](DbfTable&, const PickList&) { return false; });
  {
    ReportChoices c;
    int runs = 0;
    ReportDialog d("seleimp11", "ANALISIS DE DOCUMENTOS", c);
    d.setRun([&runs](const ReportChoices&) { ++runs; });
    show(d);
    ASSERT_EQ(test::focusId(), "181");
    // Enter follows the template's field order, not the order of the numbers: 181, 182, 183, 184,
    // then 174. The report does not run while moving.
    for (const char* next : {"182", "183", "184", "174"}) {
      test::key(Qt::Key_Return);
      EXPECT_EQ(test::focusId(), next);
      EXPECT_EQ(runs, 0);
    }
    // Enter on the last field runs the report once.
    test::key(Qt::Key_Return);
    EXPECT_EQ(runs, 1);
  }
  {
    ReportChoices c;
    std::string from, to;
    ReportDialog d("seleimp7", "BALANCE DE COMPROBACION", c);
    d.setAccountMode("5");
    d.setEnableRule([](const ReportChoices& ch) { return !trim(ch.pick.W_PLAN2).empty(); });
    d.setRun([&](const ReportChoices& ch) {
      from = ch.pick.W_PLAN1;
      to = ch.pick.W_PLAN2;
    });
    show(d);
    // seleimp7 opens on its radio group "177", and Enter moves to the "from" account.
    ASSERT_EQ(test::focusId(), "177");
    test::key(Qt::Key_Return);
    ASSERT_EQ(test::focusId(), "181");
    test::keys("101");
    test::key(Qt::Key_Return);
    // "101" was accepted on leaving, so Enter moves on to "185". Enter after "4011" there runs the
    // report and accepts the dialog.
    ASSERT_EQ(test::focusId(), "185");
    test::keys("4011");
    test::key(Qt::Key_Return);
    EXPECT_EQ(trim(from), "101");
    EXPECT_EQ(trim(to), "4011");
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
}

// Enter stops at the checked button of a radio group, also when it is not the group's first;
// where it moved is marked on radio buttons and lists too, as after Tab.
TEST_F(ReportDialogTest, EnterMarksTheFocusOnRadioButtonsAndLists) {
  createWorkTable("vkt_to");
  ReportChoices c;
  // With the second option preset, Enter from "173" must stop on "180", the checked button, not on
  // the group's first button.
  c.periodo = 2;  // "Acumulado", the second of its group
  ReportDialog d("seleimp3", "Libro Diario", c);
  show(d);
  auto* period = d.findChild<QRadioButton*>("180");
  auto* origin = d.findChild<QComboBox*>("181");
  ASSERT_TRUE(period->isChecked());
  // Images are taken before the focus arrives, so a different image later shows that a focus mark
  // was drawn.
  const QImage periodUnfocused = period->grab().toImage(), originUnfocused = origin->grab().toImage();
  ASSERT_EQ(test::focusId(), "173");
  test::key(Qt::Key_Return);
  ASSERT_EQ(test::focusId(), "180");
  EXPECT_NE(period->grab().toImage(), periodUnfocused);
  test::key(Qt::Key_Return);
  // After the radio group, Enter goes to "182" and then to the combo "181", again in template
  // order rather than number order.
  ASSERT_EQ(test::focusId(), "182");
  test::key(Qt::Key_Return);
  ASSERT_EQ(test::focusId(), "181");
  EXPECT_NE(origin->grab().toImage(), originUnfocused);
}

TEST_F(ReportDialogTest, JournalOriginComboListsTheOrigins) {
  createWorkTable("vkt_to");
  {
    // The inner scope ends the exclusive table handle before the dialog reads the table. The row
    // is appended with code "02" and the name "VENTAS".
    auto t = openWorkTable("vkt_to", DbfMode::Exclusive);
    t->appendFast();
    t->set("tov", "02");
    t->set("origen", "VENTAS");
  }
  ReportChoices c;
  ReportDialog d("seleimp3", "Libro Diario", c);
  auto* combo = d.findChild<QComboBox*>("181");
  ASSERT_NE(combo, nullptr);
  // Two items: the first is the "Sin Datos" entry and the second is the one appended row.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "      Sin Datos");
  // Choosing an item stores its "tov" code in origen, not the shown text. The first item gives a
  // blank origen.
  combo->setCurrentIndex(1);
  EXPECT_EQ(c.origen, "02");
  combo->setCurrentIndex(0);
  EXPECT_EQ(trim(c.origen), "");
}

TEST_F(ReportDialogTest, PeriodBoundToMaAndCancelRunsNothing) {
  ReportChoices c;
  bool ran = false;
  ReportDialog d("seleimp8", "Registro", c);
  // Binds the period group to the session's MA, so a click on the period changes both values.
  d.setPeriodToMA(true);
  d.setRun([&](const ReportChoices&) { ran = true; });
  show(d);
  // MA is set after the dialog is shown, so the value 2 checked below can only come from the
  // click.
  S().MA = 1;
  d.findChild<QRadioButton*>("180")->click();
  EXPECT_EQ(c.periodo, 2);
  EXPECT_EQ(S().MA, 2);
  // Cancel rejects the dialog and never calls the run callback.
  d.findChild<QPushButton*>("112")->click();
  EXPECT_FALSE(ran);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

}  // namespace
