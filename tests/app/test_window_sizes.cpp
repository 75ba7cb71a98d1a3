// Every window and dialog fits a 1366 x 768 screen with a title bar and a taskbar; list
// windows open wide enough for their columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <functional>
#include <memory>

#include "masters/masters.h"
#include "masters/parameters_dialogs.h"
#include "masters/party_window.h"
#include "posting/copy_dialog.h"
#include "posting/line_dialog.h"
#include "posting/range_delete_dialog.h"
#include "posting/register_dialog.h"
#include "posting/voucher_window.h"
#include "posting/voucherline.h"
#include "posting/wizard.h"
#include "posting/wizard_dialog.h"
#include "session/company_dialog.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/report_dialog.h"
#include "session/workmonth_dialog.h"
#include "statements/formats_window.h"
#include "platform/style.h"
#include "keyboard.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

const QSize kRoom(1366, 700);

class WindowSizeTest : public VoucherTest {};

TEST_F(WindowSizeTest, DialogsAndWindowsFitTheScreen) {
  Account account;
  account.cuenta = "1041101";
  account.nombre = "BANCO";
  account.bd = "3";
  Origin origin;
  origin.tov = "05";
  DailyRate rate;
  DocType doc;
  app::ReportChoices choices;
  S().NOMCIA4 = "2015";
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
      {"main window", [] { return new app::MainWindow; }},
      {"voucher entry", [] { return new app::VoucherWindow; }},
      {"document wizard",
       [] {
         openWizard();
         return new app::WizardDialog;
       }},
      {"voucher line", [] { return new app::LineDialog(true); }},
      {"register data", [] { return new app::RegisterDialog(VV().L, true); }},
      {"account", [&account] { return app::makeAccountDialog(account, false); }},
      {"account parameters", [] { return new app::AccountParamsDialog(AccountParams{}); }},
      {"month-end rates", [] { return new app::MonthRatesDialog(MonthEndRates{}); }},
      {"company data", [] { return new app::CompanyDialog; }},
      {"origin", [&origin] { return app::makeOriginDialog(origin, false); }},
      {"daily rate", [&rate] { return app::makeDailyRateDialog(rate, true); }},
      {"document type", [&doc] { return app::makeDocTypeDialog(doc, true); }},
      {"party", [] { return new app::PartyDialog(true, PartyValues{}, "pc"); }},
  };
  auto check = [](const char* name, QWidget* w) {
    SCOPED_TRACE(name);
    w->show();
    QApplication::processEvents();
    EXPECT_LE(w->frameGeometry().width(), kRoom.width());
    EXPECT_LE(w->frameGeometry().height(), kRoom.height());
    // What the layout needs fits too: nothing is squeezed out of sight.
    EXPECT_LE(w->minimumSizeHint().height(), w->height());
    w->close();
  };
  for (const auto& [name, make] : windows) {
    std::unique_ptr<QWidget> w(make());
    check(name, w.get());
  }
  for (const char* templ : {"seleimp1", "seleimp3", "seleimp99", "seleimp8", "seleimp5", "seleimp7", "seleimp2",
                            "seleimp11", "seleimp93"}) {
    app::ReportDialog d(templ, "REPORTE", choices);
    check(templ, &d);
  }
}

// A dialog without a caption shows a blank title bar, not the program's name.
TEST_F(WindowSizeTest, DialogsWithoutCaptionShowABlankTitle) {
  Account account;
  DailyRate rate;
  app::ReportChoices choices;
  const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs = {
      {"party", [] { return new app::PartyDialog(true, PartyValues{}, "pc"); }},
      {"account parameters", [] { return new app::AccountParamsDialog(AccountParams{}); }},
      {"month-end rates", [] { return new app::MonthRatesDialog(MonthEndRates{}); }},
      {"range deletion", [] { return new app::RangeDeleteDialog; }},
      {"voucher copy", [] { return new app::CopyDialog; }},
      {"consistency period", [&choices] { return new app::ReportDialog("seleimp93", "", choices); }},
      {"account", [&account] { return app::makeAccountDialog(account, true); }},
      {"daily rate", [&rate] { return app::makeDailyRateDialog(rate, true); }},
  };
  for (const auto& [name, make] : dialogs) {
    std::unique_ptr<QDialog> d(make());
    EXPECT_EQ(d->windowTitle(), " ") << name;
  }
}

// A narrow dialog is widened to its title, so that the title bar does not cut it.
TEST_F(WindowSizeTest, DialogsAreAsWideAsTheirTitle) {
  app::installProgramStyle();
  app::ReportChoices choices;
  const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs = {
      {"working month", [] { return new app::WorkMonthDialog(5); }},
      {"register report", [&choices] { return new app::ReportDialog("seleimp5", "REGISTRO DE COMPRAS", choices); }},
      {"long title", [] {
         auto* d = new QDialog;
         d->setWindowTitle("Ruta o archivo de la base de datos de la otra empresa");
         return d;
       }},
  };
  for (const auto& [name, make] : dialogs) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> d(make());
    d->show();
    QApplication::processEvents();
    EXPECT_GE(d->width(), app::titleWidth(*d));
    d->close();
  }
}

TEST_F(WindowSizeTest, ListWindowsOpenWideEnoughForTheirColumns) {
  // A line name longer than the 300 pixels the format window gives its "Nombre".
  db().execute("INSERT INTO vkt_fb (cuenta, nombre, tc) VALUES ('P999', 'TOTAL PASIVO Y PATRIMONIO NETO EJERCICIO', 'B')");
  const auto formats = [this] {
    prompts.answers.push_back(1);  // "UNO"
    return app::U_FB();
  };
  for (const auto& [name, open] : std::vector<std::pair<const char*, std::function<app::ListWindow*()>>>{
           {"chart", app::A_PLAN}, {"document types", app::A_TD}, {"statement format", formats}}) {
    SCOPED_TRACE(name);
    app::ListWindow* w = open();
    ASSERT_NE(w, nullptr);
    QTableView* view = w->browse();
    const QFontMetrics fm(view->font());
    int columns = 0;
    for (int i = 0; i < view->model()->columnCount(); ++i) {
      columns += view->columnWidth(i);
      // No heading is cut ("AMARRE HABER" was), nor a text of the rows ("RECIBO POR ...").
      EXPECT_GE(view->columnWidth(i), view->horizontalHeader()->sectionSizeHint(i)) << i;
      for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QString text = view->model()->index(r, i).data().toString();
        EXPECT_GE(view->columnWidth(i), fm.horizontalAdvance(text) + 8) << text.toStdString();
      }
    }
    const QSize size = w->openingSize();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_GE(size.width(), std::min(columns, screen.width()));
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LE(size.height(), screen.height() - 68);
    EXPECT_GT(size.height(), 305);

    // Shown at that size, every column is in sight.
    w->showNormal();
    w->resize(size);
    QApplication::processEvents();
    if (columns < screen.width() - 40) {
      EXPECT_GE(view->viewport()->width(), columns);
    }
    w->closeList();
    QApplication::processEvents();
  }
}

// Voucher entry on a 1024 x 768 and on a 1366 x 768 screen: the window, its close box and its
// bar lie on the screen; the grid scrolls sideways to every column; its headings and the long
// names of its lines are whole.
TEST_F(WindowSizeTest, VoucherEntryFitsTheScreenAndShowsLongNamesWhole) {
  db().execute("UPDATE vkt_plan SET nombre = 'IGV CUENTA PROPIA - COMPRAS' WHERE cuenta = '4011101'");
  db().execute("UPDATE vkt_pc SET rs = 'DISTRIBUIDORA LIMA NORTE S.A.C.' WHERE rut = '20100070970'");
  for (const char* name : {"screen-1024x768", "screen-1366x768"}) {
    SCOPED_TRACE(name);
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
      if (s->name() == name) screen = s;
    ASSERT_NE(screen, nullptr) << "the widget tests' screens are missing";
    const QRect room = screen->availableGeometry();
    // The main window the voucher window opens over, on that screen.
    QWidget desk;
    desk.setScreen(screen);
    desk.setGeometry(room);
    desk.show();
    closeVoucherEntry();
    app::VoucherWindow w(&desk);
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().width();
    EXPECT_LE(w.minimumSizeHint().width(), w.width());

    // A purchase with a long account name and a long party name.
    ASSERT_TRUE(activeNow(&w));
    ASSERT_EQ(focusId(), "179");
    keys("05");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "178");
    keys("10052015");
    key(Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(w.lineMode());
    ASSERT_TRUE(newLine("6011101", M("100.00"), M("0"), 1, R("3.100")));
    ASSERT_TRUE(newLine("4011101", M("18.00"), M("0"), 1, R("3.100")));
    ASSERT_TRUE(newLine("4212101", M("0"), M("118.00"), 1, R("3.100"), "20100070970", "01", "F001-7"));
    w.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().width();

    auto* grid = w.findChild<QTableView*>("181");
    const QFontMetrics fm(grid->font());
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)) << c;
      for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QString text = grid->model()->index(r, c).data().toString();
        EXPECT_GE(grid->columnWidth(c), fm.horizontalAdvance(text) + 8) << text.toStdString();
      }
    }
    // The grid lies inside the window, and scrolling sideways brings every column whole into sight.
    EXPECT_LE(grid->mapTo(&w, QPoint(grid->width(), 0)).x(), w.width());
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      const QModelIndex cell = grid->model()->index(0, c);
      grid->scrollTo(cell);
      EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(cell))) << c;
    }
    const int vou = w.findChild<QSpinBox*>("177")->value();
    key(Qt::Key_T, Qt::AltModifier);  // "Terminar": balanced, back to the header
    ASSERT_FALSE(w.lineMode());

    // Loaded again for viewing, before "Iniciar": the keys take the lines sideways to
    // "Razón Social", "Glosa" and "Mesc".
    ASSERT_TRUE(activeNow(&w));
    ASSERT_EQ(focusId(), "179");
    key(Qt::Key_Tab);
    keys(QString::number(vou));
    key(Qt::Key_Tab);
    ASSERT_FALSE(w.lineMode());
    ASSERT_EQ(grid->model()->rowCount(), 3);
    QScrollBar* side = grid->horizontalScrollBar();
    if (std::string(name) == "screen-1024x768") {
      EXPECT_GT(side->maximum(), 0);
    }
    EXPECT_TRUE(side->isEnabled());
    ASSERT_EQ(focusId(), "178");
    key(Qt::Key_Tab);
    ASSERT_EQ(focusId(), "181");
    for (int c = 1; c < grid->model()->columnCount(); ++c) key(Qt::Key_Right);
    EXPECT_EQ(side->value(), side->maximum());
    for (int c = 10; c < grid->model()->columnCount(); ++c) {
      const QRect cell = grid->visualRect(grid->model()->index(0, c));
      EXPECT_TRUE(grid->viewport()->rect().intersects(cell)) << c;
    }
    w.close();
  }
}

}  // namespace
}  // namespace talmero::test
