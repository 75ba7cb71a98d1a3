// The voucher entry window and its line and register dialogs, driven through their control ids.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/report_template.h"
#include "platform/style.h"
#include "posting/voucher_window.h"
#include "controls.h"
#include "full_disk.h"
#include "keyboard.h"
#include "modal.h"
#include "posting/entry_fields.h"
#include "posting/line_dialog.h"
#include "render_pdf.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

void type(QWidget* w, const char* id, const QString& text) { ctl(w, id)->setText(text); }
void click(QWidget* w, const char* id) { ctl<QPushButton>(w, id)->click(); }

class VoucherWindowTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    type(win.get(), "178", "10/05/2015");
  }
  // A new window with origin "05" chosen by its code and left, which proposes its next
  // number: the keys are in "Número:".
  void openWindow() {
    win.reset();
    closeVoucherEntry();
    win = std::make_unique<app::VoucherWindow>();
    win->show();
    ASSERT_TRUE(activeNow(win.get()));
    ASSERT_EQ(focusId(), "179");
    keys("05");
    key(Qt::Key_Tab);
  }
  void TearDown() override {
    win.reset();
    VoucherTest::TearDown();
  }

  // Opens the line dialog with `open` and fills it with `fill` before "Grabar".
  void lineDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& fill) {
    bool seen = false;
    whenDialog("DATOSVOU2", [&](QWidget* d) {
      seen = true;
      fill(d);
      click(d, "111");
      if (d->isVisible()) {  // a field check kept the dialog open
        QWidget* f = QApplication::focusWidget();
        ADD_FAILURE() << "line dialog stayed open at " << (f ? f->objectName().toStdString() : "?");
        static_cast<QDialog*>(d)->reject();
      }
    });
    open();
    EXPECT_TRUE(seen);
  }
  QString total(const char* id) { return ctl(win.get(), id)->text(); }
  QTableView* browse() { return ctl<QTableView>(win.get(), "181"); }

  std::unique_ptr<app::VoucherWindow> win;
};

// The stored lines of the month, in key order: origin, number, date, account, debit, credit,
// currency, rate and register, one text each.
std::vector<std::string> storedVoucherLines(Database& db) {
  std::vector<std::string> lines;
  for (auto r = db.query("SELECT * FROM vkt_vou ORDER BY mtv"); !r->eof(); r->next())
    lines.push_back(r->str("t") + " " + r->str("vou") + " " + r->date("fecha").toString() + " " + r->str("cuenta") +
                    " " + r->money("debe").toString() + " " + r->money("haber").toString() + " " + r->str("moneda") +
                    " " + r->rate("tc").toString(7) + " " + r->str("tl"));
  return lines;
}

// A purchase keyed as an accountant does, from "Origen :" to "Terminar", every key sent to the
// focused widget: the origin by its code, Enter through the number and the date (which starts
// the entry), Insert for each line, the line dialog by Enter from field to field (the currency
// by its arrow keys), the purchase tax line through the register dialog, Alt+T to finish.
TEST_F(VoucherWindowTest, KeysAPurchaseWithItsRegisterFromOriginToFinish) {
  ASSERT_TRUE(activeNow(win.get()));
  ASSERT_EQ(focusId(), "179");
  keys("02");
  key(Qt::Key_Return);
  ASSERT_EQ(focusId(), "177");
  EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 1);
  key(Qt::Key_Return);
  ASSERT_EQ(focusId(), "178");
  keys("12052015");
  key(Qt::Key_Return);
  ASSERT_TRUE(win->lineMode());
  EXPECT_EQ(ctl(win.get(), "178")->text(), "12/05/2015");
  EXPECT_EQ(focusId(), "181");

  // One line: `typing` runs in the line dialog, `reg` (if any) in the register dialog it opens.
  auto line = [&](const std::function<void()>& typing, const std::function<void()>& reg = {}) {
    bool seen = false, regSeen = false;
    whenDialog("DATOSVOU2", [&](QWidget* d) {
      seen = true;
      ASSERT_TRUE(activeNow(d));
      ASSERT_EQ(focusId(), "178");
      if (reg)
        whenDialog("DATOSLIBRO", [&](QWidget* r) {
          regSeen = true;
          ASSERT_TRUE(activeNow(r));
          reg();
        });
      typing();
      if (d->isVisible()) {
        ADD_FAILURE() << "line dialog stayed open at " << focusId();
        static_cast<QDialog*>(d)->reject();
      }
    });
    key(Qt::Key_Insert);
    EXPECT_TRUE(seen);
    EXPECT_EQ(regSeen, bool(reg));
    QApplication::processEvents();
  };
  auto enterTo = [](const char* next) {
    key(Qt::Key_Return);
    ASSERT_EQ(focusId(), next);
  };
  // Merchandise in soles: every field by Enter, the last one saves.
  line([&] {
    keys("6011101");
    enterTo("177");
    keys("1000");
    enterTo("181");  // "Local", checked: the next Enter passes "Dólares"
    enterTo("183");
    keys("3.2");
    enterTo("186");
    keys("COMPRA DE MERCADERIA");
    for (const char* next : {"116", "4036", "4038", "4040", "4042", "119", "121", "133"}) enterTo(next);
    key(Qt::Key_Return);
  });
  // Its purchase tax: the register dialog opens on saving; its amounts come from the line.
  line(
      [&] {
        keys("4011101");
        enterTo("177");
        keys("180");
        enterTo("181");
        enterTo("183");
        keys("3.2");
        key(Qt::Key_G, Qt::AltModifier);
      },
      [&] {
        ASSERT_EQ(focusId(), "178");
        keys("C");
        EXPECT_EQ(QApplication::focusWidget()->property("currentText").toString().left(1), "C");
        EXPECT_EQ(ctl(QApplication::activeWindow(), "181")->text(), "1,000.00");
        EXPECT_EQ(ctl(QApplication::activeWindow(), "182")->text(), "180.00");
        key(Qt::Key_G, Qt::AltModifier);
      });
  // The supplier in dollars: credit, "Dólares" by the arrow, the party and its document.
  line([&] {
    keys("4212101");
    enterTo("177");
    enterTo("179");
    keys("368.75");
    enterTo("181");
    key(Qt::Key_Right);
    ASSERT_EQ(focusId(), "182");
    enterTo("183");
    keys("3.2");
    enterTo("186");
    enterTo("116");
    keys("20100070970");
    enterTo("4036");
    keys("01");
    enterTo("4038");
    keys("F001-9");
    key(Qt::Key_G, Qt::AltModifier);
  });
  EXPECT_EQ(total("171"), "1,180.00");
  EXPECT_EQ(total("172"), "1,180.00");
  ASSERT_EQ(focusId(), "181");
  key(Qt::Key_T, Qt::AltModifier);
  EXPECT_FALSE(win->lineMode());
  EXPECT_EQ(focusId(), "179");
  EXPECT_EQ(storedVoucherLines(db()), (std::vector<std::string>{
                                           "02 1 12/05/2015 6011101 1000.00 0.00 S 3.2000000 ",
                                           "02 1 12/05/2015 4011101 180.00 0.00 S 3.2000000 C",
                                           "02 1 12/05/2015 4212101 0.00 368.75 D 3.2000000 ",
                                       }));
  EXPECT_EQ(counter("02"), 1);
}

// "Origen :" follows the keys without leaving: a code typed selects its origin, the arrows
// browse; leaving proposes the number. Tab, Enter and Shift+Tab move as in any window.
TEST_F(VoucherWindowTest, OriginFollowsTheKeysAndProposesOnLeaving) {
  ASSERT_TRUE(activeNow(win.get()));
  auto* origin = ctl<QComboBox>(win.get(), "179");
  auto* number = ctl<QSpinBox>(win.get(), "177");
  ASSERT_EQ(focusId(), "179");
  keys("02");
  EXPECT_EQ(origin->currentText().left(2), "02");
  EXPECT_EQ(focusId(), "179");
  EXPECT_EQ(number->value(), 8);  // not yet left
  key(Qt::Key_Down);
  EXPECT_EQ(origin->currentText().left(2), "05");
  key(Qt::Key_Up);
  EXPECT_EQ(origin->currentText().left(2), "02");
  EXPECT_EQ(focusId(), "179");
  key(Qt::Key_Tab);
  EXPECT_EQ(focusId(), "177");
  EXPECT_EQ(number->value(), 1);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusId(), "179");
  keys("05");
  key(Qt::Key_Return);
  EXPECT_EQ(focusId(), "177");
  EXPECT_EQ(number->value(), 8);
  key(Qt::Key_Tab);
  EXPECT_EQ(focusId(), "178");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusId(), "177");
}

// Enter in "Número:" loads the voucher and the keys typed next land in "Fecha:", which shows
// the date through its picture; Alt+I then starts on that date.
TEST_F(VoucherWindowTest, EnterInTheNumberLoadsTheVoucherAndTheDateTakesTheNextKeys) {
  S().WCFECHA = Date(2015, 5, 12);
  ASSERT_TRUE(addLine("05", 3, "6011101", M("10.00"), "S", R("3.15")));
  ASSERT_TRUE(activeNow(win.get()));
  key(Qt::Key_Tab);
  ASSERT_EQ(focusId(), "177");
  keys("3");
  key(Qt::Key_Return);
  EXPECT_TRUE(win->isEnabled());
  EXPECT_EQ(focusId(), "178");
  EXPECT_EQ(browse()->model()->rowCount(), 1);
  EXPECT_EQ(ctl(win.get(), "178")->text(), "12/05/2015");  // the stored voucher's date
  keys("14052015");
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  EXPECT_EQ(S().WCFECHA, Date(2015, 5, 14));
  EXPECT_EQ(ctl(win.get(), "178")->text(), "14/05/2015");
  EXPECT_EQ(VV().NCOMP, 3);
}

// Another station holds the company: "Grabar" of a line says so in one box and stores
// nothing, the dialog left as typed; once the company is free the same "Grabar" saves it.
TEST_F(VoucherWindowTest, BusyCompanyRefusesTheLineInOneMessage) {
  ASSERT_TRUE(activeNow(win.get()));
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  S().OCON->raw().setBusyTimeout(100);
  Database other(S().OCON->path());
  other.raw().exec("BEGIN IMMEDIATE");
  bool seen = false;
  whenDialog("DATOSVOU2", [&](QWidget* d) {
    seen = true;
    ASSERT_TRUE(activeNow(d));
    keys("6011101");
    key(Qt::Key_Return);
    keys("100");
    prompts.clear();
    key(Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(prompts.log.size(), 1u) << prompts.texts();
    EXPECT_TRUE(prompts.saw("ocupada por otra estación"));
    EXPECT_EQ(ctl(d, "177")->text().toStdString(), "100.00");
    other.raw().exec("ROLLBACK");
    ASSERT_TRUE(activeNow(d));
    key(Qt::Key_G, Qt::AltModifier);
    if (d->isVisible()) {
      ADD_FAILURE() << "line dialog stayed open";
      static_cast<QDialog*>(d)->reject();
    }
  });
  key(Qt::Key_Insert);
  EXPECT_TRUE(seen);
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(planCol("6011101", "debe05"), M("100.00"));
  DbfTable* failed = area("nopaso");
  EXPECT_TRUE(!failed || failed->count() == 0) << "a refused line is no failed one";
}

// "Iniciar" while another station holds the company: the number cannot be reserved, the box
// says why and the window stays in header mode with the counter untouched; once the company
// is free the same key reserves the number and opens the lines.
TEST_F(VoucherWindowTest, IniciarWithTheCounterRefusedStaysInHeaderMode) {
  ASSERT_TRUE(activeNow(win.get()));
  const int64_t before = counter("05");
  ASSERT_EQ(VV().NCOMP, before + 1);
  S().OCON->raw().setBusyTimeout(100);
  Database other(S().OCON->path());
  other.raw().exec("BEGIN IMMEDIATE");
  prompts.clear();
  key(Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(prompts.log.size(), 1u) << prompts.texts();
  EXPECT_TRUE(prompts.saw("No se pudo reservar el número del voucher"));
  EXPECT_TRUE(prompts.saw("ocupada por otra estación"));
  EXPECT_FALSE(win->lineMode());
  EXPECT_TRUE(VV().WDATO);
  EXPECT_TRUE(ctl(win.get(), "178")->isEnabled()) << "the header stays open";
  EXPECT_TRUE(ctl<QPushButton>(win.get(), "240")->isHidden()) << "no Terminar without a number";
  EXPECT_FALSE(ctl<QPushButton>(win.get(), "175")->isHidden()) << "Iniciar stays";
  other.raw().exec("ROLLBACK");
  EXPECT_EQ(counter("05"), before);

  ASSERT_TRUE(activeNow(win.get()));
  key(Qt::Key_I, Qt::AltModifier);
  EXPECT_TRUE(win->lineMode());
  EXPECT_EQ(counter("05"), before + 1);
  EXPECT_EQ(VV().NCOMP, before + 1);
}

// Answers the next line dialog as typed from its first field: a debit of 100.00 on 6011101,
// saved by Alt+G. `opened` tells that it came.
void whenLineDialogTypeADebit(bool& opened) {
  whenDialog("DATOSVOU2", [&opened](QWidget* d) {
    opened = true;
    EXPECT_TRUE(activeNow(d));
    keys("6011101");
    key(Qt::Key_Return);
    keys("100");
    key(Qt::Key_G, Qt::AltModifier);
    if (d->isVisible()) {
      ADD_FAILURE() << "line dialog stayed open at " << focusId();
      static_cast<QDialog*>(d)->reject();
    }
  });
}

// A line added by a click on "Nueva Línea": once the dialog closes the keys are on the
// lines again (not on the button), and Enter edits the line just added.
TEST_F(VoucherWindowTest, AfterTheLineDialogTheKeysAreOnTheLines) {
  ASSERT_TRUE(activeNow(win.get()));
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  bool added = false;
  whenLineDialogTypeADebit(added);
  QTest::mouseClick(ctl<QPushButton>(win.get(), "170"), Qt::LeftButton);
  ASSERT_TRUE(added);
  ASSERT_EQ(storedLines(), 1);
  ASSERT_TRUE(activeNow(win.get()));
  EXPECT_EQ(focusId(), "181");

  std::string edited;
  whenDialog("DATOSVOU2", [&](QWidget* d) {
    edited = ctl(d, "178")->text().toStdString();
    static_cast<QDialog*>(d)->reject();
  });
  key(Qt::Key_Return);
  EXPECT_EQ(edited, "6011101");
  EXPECT_EQ(storedLines(), 1);
}

TEST_F(VoucherWindowTest, EntersUnbalancesBalancesReloadsChangesAndDeletesAVoucher) {
  EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 8);
  click(win.get(), "175");
  ASSERT_TRUE(win->lineMode());
  EXPECT_EQ(counter("05"), 8);
  EXPECT_FALSE(ctl<QPushButton>(win.get(), "185")->isVisible());  // not a wizard origin
  EXPECT_TRUE(ctl<QPushButton>(win.get(), "220")->isEnabled());

  // Soles debit of 315.00.
  lineDialog([&] { click(win.get(), "170"); }, [](QWidget* d) {
    type(d, "178", "6011101");
    type(d, "177", "315.00");
    type(d, "183", "3.15");
    type(d, "186", "COMPRA AL CONTADO");
  });
  // Dollar credit of 90.00 at 3.15 on the suppliers' account, kept by document.
  lineDialog([&] { click(win.get(), "170"); }, [](QWidget* d) {
    EXPECT_EQ(ctl(d, "183")->text(), "3.1500000");  // carried over
    EXPECT_EQ(ctl(d, "177")->text(), "");
    type(d, "178", "4212101");
    type(d, "179", "90.00");
    ctl<QRadioButton>(d, "182")->setChecked(true);
    type(d, "116", "20100070970");
    type(d, "4036", "01");
    type(d, "4038", "F001-1");
  });
  EXPECT_EQ(storedLines(), 2);
  EXPECT_EQ(total("171"), "315.00");
  EXPECT_EQ(total("172"), "283.50");
  EXPECT_EQ(total("173"), "100.00");
  EXPECT_EQ(total("174"), "90.00");
  EXPECT_EQ(total("180"), "31.50");
  EXPECT_EQ(browse()->model()->rowCount(), 2);
  EXPECT_EQ(browse()->model()->index(1, 10).data().toString(), "EMPRESA 20100070970");
  EXPECT_EQ(party("20100070970", "saldod"), M("-90.00"));

  click(win.get(), "240");
  EXPECT_TRUE(prompts.saw("El Voucher se Encuentra Descuadrado en S/"));
  EXPECT_TRUE(win->lineMode());

  // Change the dollar line to 100.00: balanced.
  browse()->setCurrentIndex(browse()->model()->index(1, 0));
  lineDialog([&] { QTest::keyClick(browse(), Qt::Key_Return); }, [](QWidget* d) {
    EXPECT_EQ(ctl(d, "178")->text(), "4212101");
    EXPECT_EQ(ctl<QLabel>(d, "202")->text(), "EMPRESA 20100070970");
    type(d, "179", "100.00");
  });
  EXPECT_EQ(storedLines(), 2);
  EXPECT_EQ(total("172"), "315.00");
  EXPECT_EQ(total("180"), "");
  EXPECT_EQ(planCol("4212101", "haberd05"), M("100.00"));
  EXPECT_EQ(planCol("42", "haber05"), M("315.00"));
  EXPECT_EQ(party("20100070970", "saldod"), M("-100.00"));

  prompts.clear();
  click(win.get(), "240");
  EXPECT_FALSE(prompts.saw("Descuadrado"));
  EXPECT_FALSE(win->lineMode());
  EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 9);
  EXPECT_EQ(browse()->model()->rowCount(), 0);
  EXPECT_EQ(ctl(win.get(), "178")->text(), "10/05/2015");

  // Reload voucher 8 by its number: typed, and the field left.
  ASSERT_TRUE(activeNow(win.get()));
  EXPECT_EQ(focusId(), "179");
  key(Qt::Key_Tab);
  EXPECT_EQ(focusId(), "177");
  keys("8");
  key(Qt::Key_Tab);
  EXPECT_EQ(browse()->model()->rowCount(), 2);
  EXPECT_EQ(total("171"), "315.00");
  EXPECT_EQ(total("172"), "315.00");

  // Delete the soles line (a stored voucher: the counter stays).
  click(win.get(), "175");
  EXPECT_EQ(counter("05"), 8);
  browse()->setCurrentIndex(browse()->model()->index(0, 0));
  prompts.answers = {1};
  click(win.get(), "260");
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(browse()->model()->rowCount(), 1);
  EXPECT_EQ(total("171"), "");
  EXPECT_EQ(planCol("6011101", "debe05"), Money());
  EXPECT_EQ(planCol("60", "debe05"), Money());
}

// The origin list opens below its field with the program's style, so the rows do not move
// under the pointer.
TEST_F(VoucherWindowTest, OriginListOpensBelowTheField) {
  app::installProgramStyle();
  auto* origin = ctl<QComboBox>(win.get(), "179");
  ASSERT_GT(origin->currentIndex(), 0);
  origin->showPopup();
  QWidget* popup = origin->view()->window();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_GE(popup->geometry().top(), origin->mapToGlobal(origin->rect().bottomLeft()).y());
  origin->hidePopup();
}

TEST_F(VoucherWindowTest, RegisterDialogCancelledStillSavesTheLine) {
  click(win.get(), "175");
  bool registerSeen = false;
  lineDialog([&] { click(win.get(), "170"); }, [&](QWidget* d) {
    type(d, "178", "4017201");
    type(d, "179", "80.00");
    whenDialog("DATOSLIBRO", [&](QWidget* r) {
      registerSeen = true;
      EXPECT_EQ(ctl<QComboBox>(r, "178")->currentText(), "  Sin Libro");
      EXPECT_EQ(ctl<QLabel>(r, "186")->text(), "B.I.A.G.");
      EXPECT_EQ(ctl(r, "181")->text(), "920.00");
      EXPECT_EQ(ctl(r, "183")->text(), "80.00");
      click(r, "112");
    });
  });
  EXPECT_TRUE(registerSeen);
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(lineCol(S().WWWMTV, "neto"), "0");  // nothing of the cancelled dialog
  EXPECT_EQ(lineCol(S().WWWMTV, "neto3"), "0");
  EXPECT_EQ(lineCol(S().WWWMTV, "tl"), "");
}

TEST_F(VoucherWindowTest, RegisterDialogCaptionsFollowTheChosenRegister) {
  click(win.get(), "175");
  lineDialog([&] { click(win.get(), "170"); }, [&](QWidget* d) {
    type(d, "178", "4011301");
    type(d, "177", "60.00");
    whenDialog("DATOSLIBRO", [&](QWidget* r) {
      EXPECT_EQ(ctl(r, "181")->text(), "1,000.00");
      EXPECT_EQ(ctl(r, "182")->text(), "60.00");
      auto* kind = ctl<QComboBox>(r, "178");
      kind->setCurrentIndex(3);  // H Libro Honorarios
      EXPECT_EQ(ctl<QLabel>(r, "186")->text(), "Pago");
      EXPECT_EQ(ctl<QLabel>(r, "188")->text(), "Ret.  8%");
      EXPECT_TRUE(ctl(r, "184")->isEnabled());  // fixed by the kind it opened on
      kind->setCurrentIndex(4);  // R Libro de Retenciones
      type(r, "4010", "ab");
      click(r, "111");
    });
  });
  EXPECT_EQ(lineCol(S().WWWMTV, "tl"), "R");
  EXPECT_EQ(lineCol(S().WWWMTV, "neto"), "100000");
  EXPECT_EQ(lineCol(S().WWWMTV, "igv"), "6000");
}

TEST(VoucherPrintout, TemplateReadsTheWorkCopyFields) {
  app::ReportTemplate tpl;
  std::string error;
  ASSERT_TRUE(app::loadTemplate(resourcesPath() / "reportes" / "impvou4.rpt", tpl, &error)) << error;
}

// The amounts of the printed line that begins with `caption`, separated by blanks.
std::string amountsOn(const std::string& page, const QString& caption) {
  for (const QString& line : QString::fromStdString(page).split('\n')) {
    if (!line.trimmed().startsWith(caption)) continue;
    static const QRegularExpression amount("[0-9][0-9,]*\\.[0-9]{2}");
    QStringList found;
    for (auto it = amount.globalMatch(line); it.hasNext();) found << it.next().captured();
    return found.join(' ').toStdString();
  }
  return "<no line " + caption.toStdString() + ">";
}

// Where the amounts of the printed line that begins with `caption` end, as characters of the
// laid-out page.
std::vector<qsizetype> amountEnds(const std::string& page, const QString& caption) {
  std::vector<qsizetype> ends;
  for (const QString& line : QString::fromStdString(page).split('\n')) {
    if (!line.trimmed().startsWith(caption)) continue;
    static const QRegularExpression amount("[0-9][0-9,]*\\.[0-9]{2}");
    for (auto it = amount.globalMatch(line); it.hasNext();) ends.push_back(it.next().capturedEnd());
    break;
  }
  return ends;
}

// Where the heading of the printed column `caption` begins (-1 when there is none).
qsizetype headingAt(const std::string& page, const QString& caption) {
  for (const QString& line : QString::fromStdString(page).split('\n'))
    if (line.contains("Cuenta") && line.contains(caption)) return line.indexOf(caption);
  return -1;
}

// "Imprimir" of a soles, a dollar and a mixed voucher, and of one not yet balanced: the
// printed totals are the window's, in soles and in dollars, debit under "Débito" and credit
// under "Crédito".
TEST_F(VoucherWindowTest, PrintoutTotalsAreTheWindowsInSolesAndInDollars) {
  std::filesystem::create_directories(dir / "reportes");
  std::filesystem::copy_file(resourcesPath() / "reportes" / "impvou4.rpt", dir / "reportes" / "impvou4.rpt");
  struct Line {
    const char* cuenta;
    const char* debe;
    const char* haber;
    int moneda;
    const char* tc;
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::string soles, dollars;  // as the window shows them, debit and credit
    bool balanced = true;
  } cases[] = {
      {"soles",
       {{"6011101", "1100.00", "0", 1, "3.150"}, {"4212101", "0", "1100.00", 1, "3.150"}},
       "1,100.00 1,100.00", "349.21 349.21"},
      {"dollar purchase",
       {{"6011101", "500.00", "0", 2, "3.380"},
        {"4011101", "90.00", "0", 2, "3.380"},
        {"4212101", "0", "590.00", 2, "3.380"}},
       "1,994.20 1,994.20", "590.00 590.00"},
      {"mixed",
       {{"6011101", "315.00", "0", 1, "3.150"}, {"4212101", "0", "100.00", 2, "3.150"}},
       "315.00 315.00", "100.00 100.00"},
      {"unbalanced",
       {{"6011101", "1300.00", "0", 1, "3.250"}, {"4212101", "0", "200.00", 2, "3.250"}},
       "1,300.00 650.00", "400.00 200.00", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(win.get(), "175");
    ASSERT_TRUE(win->lineMode());
    for (const Line& l : c.lines)
      ASSERT_TRUE(newLine(l.cuenta, M(l.debe), M(l.haber), l.moneda, R(l.tc),
                          std::string(l.cuenta) == "4212101" ? "20100070970" : "", "01", "F001-7"));
    win->refresh();
    const std::string soles = (total("171") + " " + total("172")).toStdString();
    const std::string dollars = (total("173") + " " + total("174")).toStdString();
    EXPECT_EQ(soles, c.soles);
    EXPECT_EQ(dollars, c.dollars);

    // The preview's PDF button writes the page the printer gets.
    const auto pdf = dir / ("voucher" + std::to_string(++n) + ".pdf");
    bool previewed = false;
    whenDialog("reportPreview", [&](QWidget* preview) {
      previewed = true;
      QTimer::singleShot(0, [&] {  // runs inside the file dialog's own loop
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(pdf.string()));
        static_cast<QDialog*>(files)->accept();  // protected in QFileDialog
      });
      preview->findChild<QAction*>("pdf")->trigger();
      preview->close();
    });
    click(win.get(), "210");
    ASSERT_TRUE(previewed);
    const std::string page = pdfText(pdf);
    EXPECT_EQ(amountsOn(page, "Tot. S/.:"), soles) << page;
    EXPECT_EQ(amountsOn(page, "Tot.US$:"), dollars) << page;
    // Each total stands under its own column: it ends past the start of its heading and
    // before the next column's heading.
    const qsizetype debit = headingAt(page, "Débito"), credit = headingAt(page, "Crédito");
    ASSERT_GE(debit, 0) << page;
    ASSERT_GT(credit, debit) << page;
    for (const char* caption : {"Tot. S/.:", "Tot.US$:"}) {
      SCOPED_TRACE(caption);
      const std::vector<qsizetype> ends = amountEnds(page, caption);
      ASSERT_EQ(ends.size(), 2u) << page;
      EXPECT_GT(ends[0], debit) << page;
      EXPECT_LE(ends[0], credit) << page;
      EXPECT_GT(ends[1], credit) << page;
    }

    if (!c.balanced) break;  // an unbalanced voucher is not finished
    click(win.get(), "240");  // balanced: the next voucher
    ASSERT_FALSE(win->lineMode());
  }
}

// Opens the line dialog with "Nueva Línea", fills it and presses "Grabar"; answers whether
// the dialog closed by itself (a refused field keeps it open: it is then cancelled).
bool saveLine(QWidget* win, const std::function<void(QWidget*)>& fill) {
  bool closed = false, seen = false;
  whenDialog("DATOSVOU2", [&](QWidget* d) {
    seen = true;
    fill(d);
    click(d, "111");
    closed = !d->isVisible();
    if (!closed) static_cast<QDialog*>(d)->reject();
  });
  click(win, "170");
  EXPECT_TRUE(seen);
  return closed;
}

// The two amounts that used to break the books: refused with the picture's message,
// nothing stored.
TEST_F(VoucherWindowTest, AmountsBeyondThePictureAreRefusedAndNothingIsStored) {
  click(win.get(), "175");
  const struct {
    const char* amount;
    bool dollars;
  } cases[] = {{"123456789012345.00", false}, {"30000000000000000", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    prompts.clear();
    EXPECT_FALSE(saveLine(win.get(), [&](QWidget* d) {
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
  EXPECT_TRUE(saveLine(win.get(), [](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("999,999,999.99");
  }));
  EXPECT_EQ(storedLines(), 1);
}

TEST_F(VoucherWindowTest, WorkCopyFailureAfterTheCommitIsShownAndTheWindowGoesOn) {
  click(win.get(), "175");
  ASSERT_TRUE(saveLine(win.get(), [](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("10.00");
  }));
  FullDisk full(workFile("vkt_vou.dbf"));
  ASSERT_TRUE(full.armed());
  prompts.clear();
  EXPECT_TRUE(saveLine(win.get(), [](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("25.00");
  }));
  EXPECT_EQ(storedLines(), 2);
  EXPECT_TRUE(prompts.saw("La línea quedó grabada en la base de datos, pero no se pudo actualizar"));
  EXPECT_EQ(ctl(win.get(), "171")->text(), "35.00");  // the totals the database holds
  EXPECT_TRUE(win->isVisible());
  EXPECT_TRUE(win->isEnabled());
}

// A line the company refuses keeps the dialog open with what was typed; "Grabar" again,
// once the cause is gone, stores it.
TEST_F(VoucherWindowTest, ALineTheCompanyRefusesStaysOnScreenAsTyped) {
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON vkt_vou BEGIN SELECT RAISE(ABORT, 'rechazada'); END");
  bool seen = false;
  whenDialog("DATOSVOU2", [&](QWidget* d) {
    seen = true;
    ASSERT_TRUE(activeNow(d));
    ASSERT_EQ(focusId(), "178");
    keys("6011101");
    key(Qt::Key_Return);
    keys("42.50");
    key(Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(ctl(d, "178")->text(), "6011101");
    EXPECT_EQ(ctl(d, "177")->text(), "42.50");
    EXPECT_EQ(storedLines(), 0);
    db().exec("DROP TRIGGER refuse");
    key(Qt::Key_G, Qt::AltModifier);
    EXPECT_FALSE(d->isVisible());
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  ASSERT_TRUE(activeNow(win.get()));
  key(Qt::Key_Insert);
  EXPECT_TRUE(seen);
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(planCol("6011101", "debe05"), Money::parse("42.50").value());
  EXPECT_EQ(total("171"), "42.50");
}

// Lines another station changed or removed since this window loaded them: "Grabar" in the
// line dialog and "Borrar Línea" say so and change nothing, the line dialog closes, and the
// window shows the voucher as stored.
TEST_F(VoucherWindowTest, ALineAnotherStationChangedOrRemovedIsShownAsStored) {
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  ASSERT_TRUE(saveLine(win.get(), [](QWidget* d) {
    ctl(d, "178")->setText("6011101");
    ctl(d, "177")->setText("100.00");
  }));
  ASSERT_TRUE(saveLine(win.get(), [](QWidget* d) {
    ctl(d, "178")->setText("1041101");
    ctl(d, "179")->setText("100.00");
  }));
  std::vector<std::string> keys;
  for (auto r = db().query("SELECT mtv FROM vkt_vou ORDER BY mtv"); !r->eof(); r->next()) keys.push_back(r->str("mtv"));
  ASSERT_EQ(keys.size(), 2u);

  // The other station corrects the first line's description while its dialog is open here.
  browse()->setCurrentIndex(browse()->model()->index(0, 0));
  browse()->setFocus();
  bool seen = false;
  whenDialog("DATOSVOU2", [&](QWidget* d) {
    seen = true;
    Database(db().path()).execute("UPDATE vkt_vou SET glosa = 'CORREGIDA EN LA OTRA' WHERE mtv = ?", {keys[0]});
    type(d, "177", "120.00");
    prompts.clear();
    click(d, "111");
    EXPECT_FALSE(d->isVisible());
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  QTest::keyClick(browse(), Qt::Key_Return);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(prompts.saw("otra estación la cambió")) << prompts.texts();
  EXPECT_EQ(lineCol(keys[0], "debe"), "10000");
  EXPECT_EQ(lineCol(keys[0], "glosa"), "CORREGIDA EN LA OTRA");
  EXPECT_EQ(browse()->model()->index(0, 11).data().toString().toStdString(), "CORREGIDA EN LA OTRA");
  EXPECT_EQ(total("171").toStdString(), "100.00");

  // The other station removes the second line: "Borrar Línea" on it says so.
  Database(db().path()).execute("DELETE FROM vkt_vou WHERE mtv = ?", {keys[1]});
  browse()->setCurrentIndex(browse()->model()->index(1, 0));
  browse()->setFocus();
  prompts.clear();
  prompts.answers = {1};
  QTest::keyClick(browse(), Qt::Key_Delete);
  EXPECT_TRUE(prompts.saw("otra estación la borró")) << prompts.texts();
  EXPECT_EQ(browse()->model()->rowCount(), 1);
  EXPECT_EQ(total("172").toStdString(), "");
  EXPECT_TRUE(win->isEnabled());
}

// "Nueva Línea" in header mode takes the date on screen only when it follows the voucher's
// date rule.
TEST_F(VoucherWindowTest, NewLineInHeaderModeRefusesADateOutsideTheWorkingMonth) {
  ctl(win.get(), "178")->setText("14/12/2015");
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->objectName() == "DATOSVOU2") {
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

// A date that keeps "Iniciar" grey, or that the field refuses, is explained in the message bar.
TEST_F(VoucherWindowTest, MessageBarSaysWhyTheDateIsRefused) {
  struct Case {
    const char* date;
    bool startEnabled;
    bool leaves;          // the field lets the focus go
    const char* message;  // part of the message bar's text; "" for an empty bar
  } cases[] = {
      {"14/12/2026", false, false, "La fecha debe caer en el mes de trabajo (MAYO 2015)"},
      {"10/05/2014", true, false, "La fecha debe ser del año de trabajo de la empresa (2015)"},
      {"31/02/2015", false, false, "La fecha 31/02/2015 no existe"},
      {"10-05-2015", false, false, "escríbala como dd/mm/aaaa"},
      {"10/05/2015", true, true, ""},
  };
  auto* date = ctl(win.get(), "178");
  auto* message = ctl<QLabel>(win.get(), "message");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    date->setText(c.date);
    EXPECT_EQ(ctl<QPushButton>(win.get(), "175")->isEnabled(), c.startEnabled);
    EXPECT_EQ(app::exitChecksPass(win.get()), c.leaves);
    if (*c.message) EXPECT_TRUE(message->text().contains(QString::fromUtf8(c.message))) << message->text().toStdString();
    else EXPECT_EQ(message->text(), "");
  }
  // Starting the entry empties the bar.
  click(win.get(), "175");
  ASSERT_TRUE(win->lineMode());
  EXPECT_EQ(message->text(), "");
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

// The F3 question of the line dialog: a code typed and Enter accept it.
TEST_F(VoucherWindowTest, PartyQuestionAcceptsWithEnter) {
  bool open = false;
  whenDialog("DATORUT", [&](QWidget* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QTest::keyClicks(ctl(d, "116"), "20100070970");
    QTest::keyClick(ctl(d, "116"), Qt::Key_Return);
    open = d->isVisible();
    if (open) d->close();
  });
  PickerSlots sl;
  EXPECT_EQ(app::askParty(win.get(), sl), "20100070970");
  EXPECT_FALSE(open);
}

// "Iniciar" and "Nueva Línea" by their keys straight from "Número:" or "Origen :", the field
// not left: each takes the number or origin typed as leaving the field would (the voucher
// loaded, the origin's number proposed) before it starts or adds the line.
TEST_F(VoucherWindowTest, HeaderKeysTakeTheNumberOrOriginTypedWithoutLeavingIt) {
  S().WCFECHA = Date(2015, 5, 12);
  ASSERT_TRUE(addLine("05", 3, "6011101", M("10.00"), "S", R("3.15")));
  // A voucher of "02" under the number on screen: "02" typed must not start on it.
  ASSERT_TRUE(addLine("02", 3, "6011101", M("20.00"), "S", R("3.15")));
  struct Case {
    const char* why;
    const char* origin;  // typed in "Origen :" after "3" in "Número:" (nullptr: the keys stay there)
    Qt::Key button;      // Alt+I "Iniciar", Alt+N "Nueva Línea"
    const char* shown;   // the voucher the window is on afterwards: origin, number, lines
    int64_t number;
    int lines;
  } cases[] = {
      {"a number, then Iniciar", nullptr, Qt::Key_I, "05", 3, 1},
      {"an origin, then Iniciar", "02", Qt::Key_I, "02", 1, 0},
      {"a number, then Nueva Línea", nullptr, Qt::Key_N, "05", 3, 2},
      {"an origin, then Nueva Línea", "02", Qt::Key_N, "02", 2, 1},  // 1 was taken above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 8);
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "178");
    keys("12052015");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focusId(), "177");
    keys("3");
    if (c.origin) {
      key(Qt::Key_Backtab, Qt::ShiftModifier);
      ASSERT_EQ(focusId(), "179");
      ASSERT_GT(browse()->model()->rowCount(), 0) << "voucher 3 loaded on leaving the number";
      keys(c.origin);
    }
    bool added = false;
    if (c.button == Qt::Key_N) whenLineDialogTypeADebit(added);
    key(c.button, Qt::AltModifier);
    EXPECT_EQ(added, c.button == Qt::Key_N);
    EXPECT_EQ(win->lineMode(), c.button == Qt::Key_I);
    EXPECT_EQ(ctl<QComboBox>(win.get(), "179")->currentText().left(2).toStdString(), c.shown);
    EXPECT_EQ(VV().NCOMP, c.number);
    EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), c.number);
    EXPECT_EQ(db().query("SELECT COUNT(*) AS n FROM vkt_vou WHERE t = ? AND vou = ?", {std::string(c.shown), c.number})
                  ->integer("n"),
              c.lines);
    EXPECT_EQ(browse()->model()->rowCount(), c.lines);
  }
}

// Another station's line under number `vou` of origin 05, written on its own connection.
void otherStationPosts(Database& other, int64_t vou, const char* key, Money debe) {
  other.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, fecha, cuenta, debe, moneda, tc, glosa) "
                "VALUES (?, '05', '05', ?, '2015-05-12', '4011101', ?, 'S', 10000000, 'OTRA ESTACION')",
                {std::string(key), vou, debe});
}

// Two stations on origin 05, the window on its proposal 8 and the date typed: the other
// station takes 8 (its "Iniciar") and posts under it before the window's "Nueva Línea" in
// header mode or "Iniciar". The window says so, shows 9 with what is stored there, and its
// line goes under 9 only.
TEST_F(VoucherWindowTest, ANumberTakenElsewhereMovesTheWindowToTheNumberItReserves) {
  struct Case {
    const char* why;
    bool shownFirst;  // the other station's line was under 8 already, loaded on leaving "Número:"
    Qt::Key button;   // Alt+N "Nueva Línea", Alt+I "Iniciar"
  } cases[] = {
      {"Nueva Línea in header mode", false, Qt::Key_N},
      {"Iniciar", false, Qt::Key_I},
      {"Iniciar with the other station's line on screen", true, Qt::Key_I},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_to SET numero05 = 7 WHERE tov = '05'");
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 8);
    Database other(db().path());
    if (c.shownFirst) otherStationPosts(other, 8, "OTRA 05000001", M("50.00"));
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "178");
    EXPECT_EQ(browse()->model()->rowCount(), c.shownFirst ? 1 : 0);
    keys("10052015");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focusId(), "177");
    other.execute("UPDATE vkt_to SET numero05 = numero05 + 1 WHERE tov = '05'");
    if (!c.shownFirst) otherStationPosts(other, 8, "OTRA 05000001", M("50.00"));
    prompts.clear();

    bool added = false;
    int shownInDialog = -1, rowsInDialog = -1;
    whenDialog("DATOSVOU2", [&](QWidget* d) {
      shownInDialog = ctl<QSpinBox>(win.get(), "177")->value();
      rowsInDialog = browse()->model()->rowCount();
      ASSERT_TRUE(activeNow(d));
      added = true;
      keys("6011101");
      key(Qt::Key_Return);
      keys("100");
      key(Qt::Key_G, Qt::AltModifier);
      if (d->isVisible()) static_cast<QDialog*>(d)->reject();
    });
    key(c.button, Qt::AltModifier);
    EXPECT_TRUE(prompts.saw(kNumberTakenElsewhere)) << prompts.texts();
    EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 9);
    if (c.button == Qt::Key_I) {
      ASSERT_TRUE(win->lineMode());
      EXPECT_EQ(browse()->model()->rowCount(), 0) << "nothing of 8 shown under 9";
      EXPECT_EQ(total("171"), "");
      EXPECT_EQ(focusId(), "181");
      key(Qt::Key_Insert);
    } else {
      EXPECT_EQ(shownInDialog, 9);
      EXPECT_EQ(rowsInDialog, 0) << "nothing of 8 shown under 9";
    }
    EXPECT_TRUE(added);
    std::vector<std::string> vouchers;
    for (auto r = db().query("SELECT vou, cuenta FROM vkt_vou ORDER BY vou, mtv"); !r->eof(); r->next())
      vouchers.push_back(r->str("vou") + " " + r->str("cuenta"));
    EXPECT_EQ(vouchers, (std::vector<std::string>{"8 4011101", "9 6011101"})) << "each station's lines alone";
    EXPECT_EQ(browse()->model()->rowCount(), 1);
    EXPECT_EQ(total("171"), "100.00");
    EXPECT_EQ(counter("05"), 9);
  }
}

// "Terminar" by its key reads the voucher's stored lines: a line another station added or
// removed meanwhile reloads the window, which says so and stays on the lines; the totals it
// then shows decide.
TEST_F(VoucherWindowTest, TerminarFollowsWhatAnotherStationStoredMeanwhile) {
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(win->lineMode());
  bool added = false;
  whenLineDialogTypeADebit(added);
  key(Qt::Key_Insert);
  ASSERT_TRUE(added);
  lineDialog([] { key(Qt::Key_Insert); }, [](QWidget* d) {
    type(d, "178", "6011101");
    type(d, "179", "100.00");
  });
  ASSERT_EQ(total("171"), "100.00");
  ASSERT_EQ(total("172"), "100.00");
  Database other(db().path());
  otherStationPosts(other, 8, "OTRA 05000001", M("25.00"));
  struct Step {
    const char* why;
    const char* otherSql;  // what the other station does first ("" nothing)
    bool told;             // the window said the voucher changed elsewhere
    bool unbalanced;       // the "Descuadrado" box
    int rows;
    const char* debit;     // "Totales Moneda Local", debit
  } steps[] = {
      {"a line added elsewhere", "", true, false, 3, "125.00"},
      {"the reloaded voucher does not balance", "", false, true, 3, "125.00"},
      {"the line removed elsewhere", "DELETE FROM vkt_vou WHERE mtv = 'OTRA 05000001'", true, false, 2, "100.00"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    if (*s.otherSql) other.execute(s.otherSql);
    prompts.clear();
    ASSERT_TRUE(activeNow(win.get()));
    key(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(prompts.saw(kVoucherChangedElsewhere), s.told) << prompts.texts();
    EXPECT_EQ(prompts.saw("El Voucher se Encuentra Descuadrado en S/"), s.unbalanced) << prompts.texts();
    EXPECT_TRUE(win->lineMode());
    EXPECT_EQ(browse()->model()->rowCount(), s.rows);
    EXPECT_EQ(total("171"), s.debit);
    EXPECT_EQ(focusId(), "181");
  }
  prompts.clear();
  key(Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(prompts.log.empty()) << prompts.texts();
  EXPECT_FALSE(win->lineMode());
  EXPECT_EQ(ctl<QSpinBox>(win.get(), "177")->value(), 9);
}

}  // namespace
}  // namespace talmero::test
