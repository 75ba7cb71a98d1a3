// The master-table windows and their record dialogs, driven through their control ids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "masters/master_window.h"
#include "masters/masters.h"
#include "masters_fixture.h"
#include "modal.h"
#include "posting/voucher.h"
#include "second_station.h"
#include "platform/report_template.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/listwindow.h"
#include "session/workareas.h"
#include "session/workfolder.h"
#include "platform/dbf.h"

namespace talmero::test {
namespace {

using app::ListWindow;

// Looks up a child widget by its object name, which here is the numeric control id, and records a
// non-fatal failure naming the id when no widget of type T carries it.
template <class T = QLineEdit>
T* ctl(QWidget* w, const char* id) {
  T* c = w->findChild<T*>(id);
  EXPECT_NE(c, nullptr) << id;
  return c;
}
// Works for check boxes and radio buttons alike, since both derive from QAbstractButton.
bool on(QWidget* w, const char* id) { return ctl<QAbstractButton>(w, id)->isChecked(); }
bool enabled(QWidget* w, const char* id) { return ctl<QWidget>(w, id)->isEnabled(); }
// QAbstractButton::click() emits the same signals as a user press, so toggles and accept handlers
// have run by the time it returns.
void click(QWidget* w, const char* id) { ctl<QAbstractButton>(w, id)->click(); }

// Fixture for the master list windows; a test that opens one keeps it in win so TearDown can close
// it.
class MastersWindowTest : public MastersTest {
 protected:
  void TearDown() override {
    // Closes a window the test left open before the base fixture tears its data down; tests that
    // close it themselves reset win to null so it is not closed twice.
    if (win) win->closeList();
    MastersTest::TearDown();
  }
  // Reads a field of the record under the window's table cursor, the row the list shows as
  // current; "<eof>" is returned when the cursor is past the last record, so a failed seek shows
  // up as a readable mismatch.
  std::string current(const char* field) {
    DbfTable* t = win->table();
    return t->eof() ? "<eof>" : t->str(field);
  }
  ListWindow* win = nullptr;
};

// A new account opens with only the code field usable and the default choices checked; typing a
// code unlocks the level-dependent fields, and the save writes the choices into the Account passed
// in.
TEST_F(MastersWindowTest, NewAccountStartsBlankAndOpensByLevel) {
  app::openMasterCache("vkt_plan");
  Account a;
  // true marks the dialog as adding; a is written only when the dialog is accepted.
  std::unique_ptr<QDialog> d(app::makeAccountDialog(a, true));
  d->show();
  EXPECT_TRUE(enabled(d.get(), "173"));
  EXPECT_TRUE(on(d.get(), "191") && on(d.get(), "120") && on(d.get(), "180"));
  EXPECT_FALSE(on(d.get(), "121") || on(d.get(), "122"));
  // Every field but the code stays disabled until a code exists.
  for (const char* id : {"177", "191", "185", "180", "183", "178", "123", "121", "122"})
    EXPECT_FALSE(enabled(d.get(), id)) << id;

  // A seven-digit code enables 177, 192 and 186 but not 181 or 178, which wait for control 193.
  ctl(d.get(), "173")->setText("4011101");
  EXPECT_TRUE(enabled(d.get(), "177") && enabled(d.get(), "192") && enabled(d.get(), "186"));
  EXPECT_FALSE(enabled(d.get(), "181") || enabled(d.get(), "178"));
  click(d.get(), "193");
  for (const char* id : {"180", "183", "178", "123", "121", "122"}) EXPECT_TRUE(enabled(d.get(), id)) << id;
  // Controls 121 and 122 exclude each other: checking one disables the other, and unchecking 121
  // releases 122.
  click(d.get(), "121");
  EXPECT_FALSE(enabled(d.get(), "122"));
  click(d.get(), "121");
  click(d.get(), "122");
  EXPECT_FALSE(enabled(d.get(), "121"));
  click(d.get(), "182");
  click(d.get(), "186");
  ctl(d.get(), "177")->setText("IGV");
  click(d.get(), "191");  // back to Balance: the disabled choices keep their values
  EXPECT_FALSE(enabled(d.get(), "182"));
  click(d.get(), "111");
  // result() can be read right after the click because clicking 111 accepts the dialog before
  // click() returns.
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(a.cuenta, "4011101");
  EXPECT_EQ(a.nombre, "IGV");
  // bd is back at "1" from control 191, while the other three fields keep the values chosen before
  // 191 disabled their controls.
  EXPECT_EQ(a.bd + a.rnf + a.cta + a.sd, "1PBD");
}

// Save is refused while the code repeats a stored account or the name is blank; the repeated code
// raises exactly one alert.
TEST_F(MastersWindowTest, AccountDialogRefusesARepeatedCodeAndABlankName) {
  app::openMasterCache("vkt_plan");
  Account a;
  std::unique_ptr<QDialog> d(app::makeAccountDialog(a, true));
  d->show();
  // "10" is an account of the fixture chart, so this code counts as repeated.
  ctl(d.get(), "173")->setText("10");
  ctl(d.get(), "177")->setText("OTRA CAJA");
  click(d.get(), "111");
  EXPECT_NE(d->result(), QDialog::Accepted);
  ASSERT_EQ(prompts.of(BoxKind::Alert).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Alert)[0].text, "Cuenta Repetida");
  EXPECT_EQ(prompts.of(BoxKind::Alert)[0].title, "Atencion");

  ctl(d.get(), "173")->setText("101");  // longer than a stored code: a new account
  ctl(d.get(), "177")->setText("");
  // A blank name is refused as well; the dialog stays unaccepted until a name is typed.
  click(d.get(), "111");
  EXPECT_NE(d->result(), QDialog::Accepted);
  ctl(d.get(), "177")->setText("CAJA CHICA");
  click(d.get(), "111");
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(a.cuenta, "101");
}

// A stored account opens with its code locked, its flags mapped onto the radio buttons, and the
// names of its transfer accounts looked up in the chart.
TEST_F(MastersWindowTest, StoredAccountLoadsNormalisedWithItsTransferNames) {
  app::openMasterCache("vkt_plan");
  // The strings fill Account in declaration order; the seventh, 1041101, is the transfer named in
  // label 124, and the eighth, blank, leaves label 125 empty.
  Account a{"6011101", "", "MERCADERIAS", "3", "X", "Q", "1041101", "", "S", ""};
  std::unique_ptr<QDialog> d(app::makeAccountDialog(a, false));
  d->show();
  EXPECT_FALSE(enabled(d.get(), "173"));
  EXPECT_TRUE(on(d.get(), "193") && on(d.get(), "120") && on(d.get(), "183") && on(d.get(), "121"));
  EXPECT_EQ(ctl<QLabel>(d.get(), "124")->text(), "BANCO CUENTA CORRIENTE");
  EXPECT_EQ(ctl<QLabel>(d.get(), "125")->text(), "");
  // Saving unchanged rewrites rnf and cta from the controls, so they read " S" whatever those
  // fields held on entry.
  click(d.get(), "111");
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(a.rnf + a.cta, " S");
}

// Transfer codes typed into 178 and 123 must name posting accounts of the chart; a balance account
// such as "60" leaves the save refused.
TEST_F(MastersWindowTest, TransferAccountsMustBePostingAccounts) {
  app::openMasterCache("vkt_plan");
  Account a{"4011101", "", "IGV", "3", "P", "", "", "", "", ""};
  std::unique_ptr<QDialog> d(app::makeAccountDialog(a, false));
  d->show();
  ctl(d.get(), "178")->setText("60");  // a balance account: the picker's list opens, nothing is chosen
  click(d.get(), "111");
  EXPECT_NE(d->result(), QDialog::Accepted);
  ctl(d.get(), "178")->setText("6011101");
  ctl(d.get(), "123")->setText("1041101");
  click(d.get(), "111");
  ASSERT_EQ(d->result(), QDialog::Accepted);
  // After the save the labels carry the names found for the two transfer codes, and tdebe and
  // thaber receive the codes of 178 and 123 in that order.
  EXPECT_EQ(ctl<QLabel>(d.get(), "124")->text(), "MERCADERIAS");
  EXPECT_EQ(ctl<QLabel>(d.get(), "125")->text(), "BANCO CUENTA CORRIENTE");
  EXPECT_EQ(a.tdebe + "/" + a.thaber, "6011101/1041101");
}

// Adding through the chart window writes the row to vkt_plan, moves the window's cursor onto it
// and adds one list row; a code taken meanwhile in the database is refused with one Info prompt
// and changes neither side.
TEST_F(MastersWindowTest, ChartWindowAddsAnAccountToDatabaseAndCache) {
  win = app::A_PLAN();
  EXPECT_EQ(win->windowTitle(), "PLAN DE CUENTAS");
  // The eight headers are compared in order; the single letters are the columns N, T and A.
  EXPECT_EQ(win->headers(), (QStringList{"Cuenta", "Nombre de la Cuenta", "N", "T", "A", "AMARRE DEBE",
                                         "AMARRE HABER", "M.E."}));
  EXPECT_EQ(win->displayRows().at(0).at(2), "B");
  EXPECT_EQ(win->displayRows().at(1).at(2), "R");

  // The handler is registered before EDITPLAN because EDITPLAN stays in the dialog until the
  // handler closes it.
  whenModal([](QWidget* d) {
    ctl(d, "173")->setText("7011101");
    ctl(d, "177")->setText("VENTAS");
    // After clicks on 193 and 187 the stored row reads bd "3" and rnf "R".
    click(d, "193");
    click(d, "187");
    click(d, "111");
  });
  app::EDITPLAN(*win, true);
  // col reads one SQL expression from the row whose cuenta matches; || joins the parts, so
  // "VENTAS3R" is VENTAS, 3 and R.
  EXPECT_EQ(col("vkt_plan", "cuenta", "7011101", "nombre || bd || rnf"), "VENTAS3R");
  EXPECT_EQ(current("cuenta"), "7011101");
  EXPECT_EQ(current("nombre"), "VENTAS");
  // The fixture chart holds five rows, so one addition gives six.
  EXPECT_EQ(win->rowCount(), 6);

  // a code another workstation stored meanwhile: the database refuses it, the cache stays as it was
  db().execute("INSERT INTO vkt_plan (cuenta, nombre) VALUES ('7021101', 'DE OTRO PUESTO')");
  whenModal([](QWidget* d) {
    ctl(d, "173")->setText("7021101");
    ctl(d, "177")->setText("MIO");
    click(d, "111");
  });
  app::EDITPLAN(*win, true);
  EXPECT_EQ(prompts.of(BoxKind::Info).size(), 1u);
  // Still six: the refused code never reached the list.
  EXPECT_EQ(win->rowCount(), 6);
  EXPECT_EQ(col("vkt_plan", "cuenta", "7021101", "nombre"), "DE OTRO PUESTO");

  win->closeList();
  win = nullptr;
  EXPECT_NE(area("plan"), nullptr);  // the chart stays open after Salir
}

// Deleting an account with movement stops with a message and keeps it; an account without movement
// is removed after the yes/no confirmation, from both the database and the list.
TEST_F(MastersWindowTest, ChartWindowRefusesToDeleteAnAccountWithMovement) {
  win = app::A_PLAN();
  // Queued answers are consumed in order by the prompts that take one; 1 answers yes.
  prompts.answers = {1, 1};
  win->seekValue("10");
  app::DELPLAN(*win);
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].text, "Esta cuenta tiene movimiento");
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].title, "Atención");
  EXPECT_EQ(col("vkt_plan", "cuenta", "10", "nombre"), "CAJA Y BANCOS");

  win->seekValue("12");
  app::DELPLAN(*win);
  ASSERT_FALSE(prompts.of(BoxKind::YesNo).empty());
  EXPECT_EQ(prompts.of(BoxKind::YesNo).back().text,
            "Atención:\n¿ Está seguro de querer borrar esta cuenta ?\n\n12 CLIENTES");
  EXPECT_EQ(col("vkt_plan", "cuenta", "12", "nombre"), "<none>");
  // Five fixture rows less the deleted one.
  EXPECT_EQ(win->rowCount(), 4);
}

// The rates window lists rates with three decimals, seeks forward to the next stored date, and
// edits the buy rate while refusing a fourth decimal.
TEST_F(MastersWindowTest, RatesWindowListsSearchesAndEditsRates) {
  // Rates are stored as integers scaled by 10^7, so 33000000 is 3.3; a date three days ahead gives
  // the seek below a later row to land on.
  db().execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES (?, 33000000, 33100000)", {Date::today().addDays(3)});
  win = app::A_TC();
  EXPECT_EQ(win->headers(), (QStringList{"Fecha", "Compra", "Venta", " "}));
  // The fixture rate of 10 May 2015 comes first, before the inserted future date.
  EXPECT_EQ(win->displayRows().at(0).mid(0, 3), (QStringList{"10/05/2015", "3.100", "3.150"}));
  auto* view = win->findChild<QTableView*>("browse");
  // The text plus the cell's margins on both sides.
  EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance("10/05/2015") + 8) << "the date is shown whole";

  app::SEEKTC(*win);  // today's date: the next later rate
  EXPECT_EQ(prompts.of(BoxKind::Value).at(0).title, "Buscar por");
  EXPECT_EQ(win->table()->date("fecha"), Date::today().addDays(3));

  // seekValue takes the key in the table's stored date form, hence toDbf.
  win->seekValue(Date(2015, 5, 10).toDbf());
  whenModal([this](QWidget* d) {
    EXPECT_FALSE(enabled(d, "179"));
    QLineEdit* buy = ctl(d, "177");
    buy->clear();
    QTest::keyClicks(buy, "3.4567");  // a fourth decimal is refused, not dropped
    EXPECT_EQ(buy->text(), "3.4567");
    click(d, "111");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(prompts.saw(typedRateRefusal(2, 3)));
    buy->clear();
    QTest::keyClicks(buy, "3.456");
    click(d, "111");
  });
  app::EDITTC(*win, false);
  // 3.456 becomes 34560000; tv keeps 31500000, the 3.150 shown in the list, since only the buy
  // field was retyped.
  EXPECT_EQ(col("vkt_tc", "fecha", "2015-05-10", "tc || '/' || tv"), "34560000/31500000");
  // The window's own table sees the new value, so the cache changed along with the database.
  EXPECT_EQ(win->table()->rate("tc"), Rate::parseOr0("3.456"));
}

// A new daily rate: both rate fields are open at once, a date already stored is refused, and a
// rate left blank is saved as zero.
TEST_F(MastersWindowTest, RateDialogKeepsRatesEditableAndRefusesARepeatedDate) {
  app::openMasterCache("vkt_tc");
  DailyRate r;
  std::unique_ptr<QDialog> d(app::makeDailyRateDialog(r, true));
  d->show();
  EXPECT_TRUE(enabled(d.get(), "177") && enabled(d.get(), "178"));
  ctl(d.get(), "179")->setText("10/05/2015");
  // 10/05/2015 is the fixture's stored date; the refusal reuses the "Cuenta Repetida" text.
  click(d.get(), "111");
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_TRUE(prompts.saw("Cuenta Repetida"));
  // A two-digit year is read as 2015, as r.fecha shows.
  ctl(d.get(), "179")->setText("11/05/15");
  ctl(d.get(), "178")->setText("3.5");
  click(d.get(), "111");
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.fecha, Date(2015, 5, 11));
  EXPECT_EQ(r.tv, Rate::parseOr0("3.5"));
  EXPECT_TRUE(r.tc.isZero());
}

// Enter in a field moves to the next one; in the last one ("Venta") it saves.
TEST_F(MastersWindowTest, EnterMovesToTheNextFieldAndSavesInTheLast) {
  app::openMasterCache("vkt_tc");
  DailyRate r;
  std::unique_ptr<QDialog> d(app::makeDailyRateDialog(r, true));
  d->show();
  // The dialog must be the active window for the key events below to reach the focused field.
  QApplication::setActiveWindow(d.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  const struct {
    const char* id;
    const char* typed;
    const char* next;
  } steps[] = {{"179", "12052015", "177"}, {"177", "3.1", "178"}, {"178", "3.2", nullptr}};
  for (const auto& s : steps) {
    QLineEdit* e = ctl(d.get(), s.id);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, s.typed);
    QTest::keyClick(e, Qt::Key_Return);
    // The short wait lets the queued focus change land before focusWidget is read.
    QTest::qWait(20);
    // After the last Return the dialog is closed, so focus is not checked.
    if (!s.next) break;
    EXPECT_EQ(QApplication::focusWidget(), ctl(d.get(), s.next)) << s.id;
    EXPECT_TRUE(d->isVisible()) << s.id;
  }
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.fecha, Date(2015, 5, 12));
  EXPECT_EQ(r.tc, Rate::parseOr0("3.1"));
  EXPECT_EQ(r.tv, Rate::parseOr0("3.2"));
}

// The document-type code is put in capitals as it is typed while the origin code keeps its case,
// and leaving the document-type window closes its cache, unlike the chart's.
TEST_F(MastersWindowTest, DocumentTypeCodeIsUpperCasedAndOriginCodeIsNot) {
  win = app::A_TD();
  EXPECT_EQ(win->windowTitle(), "TIPO DE DOCUMENTO");
  whenModal([](QWidget* d) {
    // The description field waits for a code.
    EXPECT_FALSE(enabled(d, "177"));
    QTest::keyClicks(ctl(d, "173"), "fa");
    EXPECT_EQ(ctl(d, "173")->text(), "FA");
    ctl(d, "177")->setText("FACTURA ELECTRONICA");
    click(d, "111");
  });
  app::EDITTD(*win, true);
  EXPECT_EQ(col("vkt_td", "td", "FA", "doc"), "FACTURA ELECTRONICA");
  win->closeList();
  win = nullptr;
  EXPECT_EQ(area("td"), nullptr);  // Salir closes the cache

  // The origins window has one counter column per period, from Apertura through the twelve months
  // to Cierre.
  win = app::U_TL();
  QStringList headers = {"Código", "Descripción", "Apertura", "Enero", "Febrero", "Marzo", "Abril", "Mayo",
                         "Junio", "Julio", "Agosto", "Setiembre", "Octubre", "Noviembre", "Diciembre", "Cierre"};
  EXPECT_EQ(win->headers(), headers);
  whenModal([](QWidget* d) {
    // Typed in lower case, the origin code is stored as "ab".
    QTest::keyClicks(ctl(d, "173"), "ab");
    ctl(d, "177")->setText("VENTAS");
    ctl(d, "190")->clear();
    QTest::keyClicks(ctl(d, "190"), "1234567");  // five digits at most
    EXPECT_EQ(ctl(d, "190")->text(), "12345");
    ctl(d, "181")->setText("8");
    click(d, "111");
  });
  app::EDITTO(*win, true);
  // The row joins origen, numero05, numero13 and numero00: 181 set the May counter to 8, 190 set
  // numero13 to 12345, and numero00 stayed 0.
  EXPECT_EQ(col("vkt_to", "tov", "ab", "origen || '|' || numero05 || '|' || numero13 || '|' || numero00"),
            "VENTAS|8|12345|0");
  EXPECT_EQ(current("tov"), "ab");
}

// Two stations: this origins window read 05 with May at 7 when another station took May's 8.
// A save of the name alone keeps 8, and the list shows it; a May counter typed here over one
// the other station moved again is refused, naming both values, and the list shows the store.
TEST_F(MastersWindowTest, AnOriginSaveKeepsTheCountersAnotherStationMoved) {
  win = app::U_TL();
  // Focuses, selects all and types, so the typed text replaces the field's content as a user's
  // typing would.
  const auto retype = [](QLineEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  };
  // The other station's reservation moves May from 7 to 8 in the store while this window's row
  // still holds 7.
  onSecondStation([] { ASSERT_TRUE(reserveVoucherNumber("05")); });
  whenModal([&](QWidget* d) {
    EXPECT_EQ(ctl(d, "181")->text(), "7");
    retype(ctl(d, "177"), "DIARIO GENERAL");
    click(d, "111");
  });
  app::EDITTO(*win, false);
  EXPECT_EQ(col("vkt_to", "tov", "05", "origen || '|' || numero05"), "DIARIO GENERAL|8");
  EXPECT_EQ(trim(current("numero05")), "8");
  // No message: a counter left untouched here is not a conflict.
  EXPECT_TRUE(prompts.log.empty());

  // The window now reads 8, and the other station moves May to 9 before this save.
  onSecondStation([] { ASSERT_TRUE(reserveVoucherNumber("05")); });
  whenModal([&](QWidget* d) {
    EXPECT_EQ(ctl(d, "181")->text(), "8");
    retype(ctl(d, "181"), "20");
    click(d, "111");
  });
  app::EDITTO(*win, false);
  EXPECT_TRUE(prompts.saw("Mayo: pasó de 8 a 9 desde que se leyó (otra estación o un proceso tomó números); aquí se ingresó 20."));
  // The stored 9 prevails over the typed 20.
  EXPECT_EQ(col("vkt_to", "tov", "05", "origen || '|' || numero05"), "DIARIO GENERAL|9");
  EXPECT_EQ(trim(current("numero05")), "9");
}

// Saving with a blank key raises one warning with the table's key caption and stores nothing;
// vkt_td keeps its single fixture row.
TEST_F(MastersWindowTest, EmptyKeyIsRefusedWithTheTableMessage) {
  win = app::A_TD();
  whenModal([](QWidget* d) { click(d, "111"); });
  app::EDITTD(*win, true);
  ASSERT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].text, "Debe ingresar una Código para que el registro se valide");
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].title, "Alert");
  EXPECT_EQ(rows("vkt_td"), 1);
}

// Each delete confirmation names its key; answer 1 deletes the only rate, answer 0 keeps the
// origin.
TEST_F(MastersWindowTest, RateAndOriginDeletionsAskAboutTheirKey) {
  win = app::A_TC();
  prompts.answers = {1};
  app::DELTC(*win);
  EXPECT_EQ(prompts.of(BoxKind::YesNo).at(0).text, "Atención:\n¿ Está seguro de querer borrar esta fecha ?\n\n10/05/2015");
  EXPECT_EQ(rows("vkt_tc"), 0);
  win->closeList();
  win = app::U_TL();
  prompts.answers = {0};
  app::DELTO(*win);
  // at(1) because the prompt log spans both windows and the rate's question is entry 0.
  EXPECT_EQ(prompts.of(BoxKind::YesNo).at(1).text, "Atención:\n¿ Está seguro de querer borrar este código ?\n\n05 DIARIO");
  EXPECT_EQ(rows("vkt_to"), 1);
}

// A delete waits while another handle holds the record locked and retries after each pause; the
// row leaves the database and the list together, only after the lock is released.
TEST_F(MastersWindowTest, DeletionWaitsForTheCacheRecordAndLeavesDatabaseAndListTogether) {
  win = app::A_TC();
  auto other = DbfTable::open(workFile("vkt_tc.dbf"));  // another copy holds the record
  other->goTop();
  ASSERT_TRUE(other->lockRecord());
  int pauses = 0;
  // The retry pause is replaced so the test counts pauses instead of sleeping; the sixth releases
  // the lock.
  setRetryPause([&] {
    if (++pauses == 6) other->unlockRecord();  // three seconds later
  });
  prompts.answers = {1};
  app::DELTC(*win);
  // Exactly six: the delete neither gave up before the release nor paused again after it.
  EXPECT_EQ(pauses, 6);
  EXPECT_EQ(rows("vkt_tc"), 0);
  EXPECT_EQ(win->rowCount(), 0) << "the row leaves the list with the database";
}

// Each shipped master template is paired with the cache it prints; every column field must name a
// field of that cache's work table, compared case-insensitively through upperEs.
TEST(MasterTemplates, EachPrintoutReadsFieldsOfItsCache) {
  const std::pair<const char*, const char*> templates[] = {
      {"tapla", "vkt_plan"}, {"tatca", "vkt_tc"}, {"tatid", "vkt_td"}, {"taori", "vkt_to"}};
  for (const auto& [name, cache] : templates) {
    SCOPED_TRACE(name);
    app::ReportTemplate t;
    std::string error;
    ASSERT_TRUE(app::loadTemplate(resourcesPath() / "reportes" / (std::string(name) + ".rpt"), t, &error)) << error;
    ASSERT_FALSE(t.columns.empty());
    for (const auto& c : t.columns) {
      bool known = false;
      for (const DbfField& f : workTableFields(cache)) known = known || upperEs(f.name) == upperEs(c.field);
      EXPECT_TRUE(known) << c.field;
    }
  }
}

}  // namespace
}  // namespace talmero::test
