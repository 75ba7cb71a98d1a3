// The company list over the registry: search, add, delete, opening a company, and the
// record locks that let two running copies share the registry.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QTest>
#include <filesystem>

#include "keyboard.h"
#include "company_fixture.h"
#include "modal.h"
#include "platform/paths.h"
#include "platform/qt_prompts.h"
#include "session/companies.h"
#include "session/company.h"
#include "session/company_list.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workmonth.h"
#include "maintenance/import.h"

namespace talmero::test {
namespace {

namespace fs = std::filesystem;
using app::ListWindow;
using app::MainWindow;

class CompanyListTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    // Creates the database files that the registry rows added below name.
    makeCompany("PX7043.mdb");
    makeCompany("OTRA.MDB");
    ASSERT_GT(addCompany("DEMO1", "C:\\KR520\\", "PX7043.mdb"), 0);
    openRegistry();
    ASSERT_TRUE(SELEEMP(false));
    // These four rows are added after SELEEMP, so the registry holds DEMO1, XYZ SRL, ABD, ABCDEF
    // SAC, ABC2 in that order, and the row-order expectations below rely on it.
    for (const char* d : {"XYZ SRL", "ABD", "ABCDEF SAC", "ABC2"})
      ASSERT_GT(addCompany(d, "C:\\KR520\\", "OTRA.MDB"), 0);
    S().WTIT = mainTitle();
    window = std::make_unique<MainWindow>();
    // The list is held in a QPointer, so once it has been deleted after closing, the pointer reads
    // null; the checks use list.isNull() || !list->isVisible() for that reason.
    list = app::U_RUTA(window.get());
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    // The list is deleted only while the QPointer still holds it, so a list that has already been
    // deleted is not deleted twice; it goes before the main window it was made for.
    if (list) {
      list->closeList();
      delete list.data();
    }
    window.reset();
    CompanyFolderTest::TearDown();
  }
  // Reads the registry file itself through its own shared handle rather than the list's cursor, so
  // it reports the rows as written, in file order, whatever row is highlighted.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto t = DbfTable::open(registryPath(), DbfMode::Shared);
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->str("des"));
    return out;
  }
  // The description of the highlighted row ("" at the end).
  std::string current() {
    // Moves the table's record to the browse's highlighted row first; without this the answer
    // would be wherever the cursor last stood.
    list->syncTableToBrowse();
    DbfTable* t = list->table();
    return !t || t->eof() ? "" : t->str("des");
  }
  // Walks from the top to the first row with that description and then moves the browse to the
  // table's record; a description that is absent leaves the table at eof.
  void highlight(const std::string& des) {
    DbfTable* t = list->table();
    for (t->goTop(); !t->eof() && t->str("des") != des; t->skip()) {
    }
    list->syncBrowseToTable();
  }
  std::unique_ptr<MainWindow> window;
  QPointer<ListWindow> list;
};

TEST_F(CompanyListTest, ShowsTheRegistryWithItsColumnsAndCloseBox) {
  EXPECT_EQ(list->windowTitle(), "EMPRESAS");
  EXPECT_EQ(list->headers(), (QStringList{"Empresa", "Servidor / Ruta", "Base de Datos"}));
  EXPECT_EQ(list->rowCount(), 5);
  EXPECT_TRUE(list->windowFlags() & Qt::WindowCloseButtonHint);
  // DEMO1 is highlighted at first because it is the first row of the registry.
  EXPECT_EQ(current(), "DEMO1");
}

TEST_F(CompanyListTest, BarKeysPrintoutAndCloseBox) {
  auto* bar = list->findChild<QToolBar*>("bar");
  ASSERT_NE(bar, nullptr);
  QStringList visible;
  for (QAction* a : bar->actions())
    if (a->isVisible())
      if (QWidget* b = bar->widgetForAction(a)) visible << b->objectName();
  EXPECT_EQ(visible, (QStringList{"Reporte", "Excel", "Agregar", "Borrar", "Buscar", "Salir"}));
  EXPECT_EQ(list->findChild<QLabel*>("message")->text(), " Empresas ");

  // Insert opens the record dialog; Delete asks before deleting.
  bool dialogShown = false;
  // The next modal dialog is checked by name and closed through 112, the cancel button (see the
  // Alt-letter test), so Insert adds nothing.
  whenModal([&](QWidget* d) {
    dialogShown = d->objectName() == "DatosRuta";
    d->findChild<QPushButton*>("112")->click();
  });
  QTest::keyClick(list->browse(), Qt::Key_Insert);
  EXPECT_TRUE(dialogShown);
  highlight("ABD");
  // Answer 0 is No to the one yes/no question, so the five rows remain and ABD stays highlighted.
  prompts.answers.push_back(0);
  QTest::keyClick(list->browse(), Qt::Key_Delete);
  EXPECT_EQ(prompts.of(BoxKind::YesNo).size(), 1u);
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_EQ(current(), "ABD");

  // "Reporte " prints the registry with "utsce" and comes back to the same row.
  bool previewShown = false;
  whenModal([&](QWidget* d) {
    previewShown = true;
    d->close();
  });
  list->runPrinter();
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(current(), "ABD");
  // After the printout the registry's work area, alias EMP, is current again.
  EXPECT_EQ(currentAlias(), "EMP");

  // The close box closes it like Salir; the registry stays open.
  list->close();
  QApplication::processEvents();
  EXPECT_TRUE(list.isNull() || !list->isVisible());
  EXPECT_NE(area("emp"), nullptr);
}

// In file order ABCDEF SAC comes before ABC2, so "abc" finds ABCDEF SAC. The search takes the
// first row in that order whose description begins with the input; blanks are trimmed and the
// input is upper-cased. An empty input matches the first row, DEMO1.
TEST_F(CompanyListTest, SearchFindsTheFirstRowBeginningWithTheUpperCasedInput) {
  struct Case {
    const char* input;
    const char* found;  // "" = at the end
  } cases[] = {{"abc", "ABCDEF SAC"}, {"  abc  ", "ABCDEF SAC"}, {"", "DEMO1"}, {"abd", "ABD"},
               {"zzz", ""}};
  for (const auto& c : cases) {
    prompts.values.push_back(std::string(c.input));
    app::SEEKEMP(*list);
    EXPECT_EQ(current(), c.found) << c.input;
    // Each search leaves the session's soft-seek flag set.
    EXPECT_TRUE(S().softSeek);
  }
  highlight("ABD");
  // A cancelled prompt returns nullopt, and the highlight does not move.
  prompts.values.push_back(std::nullopt);  // cancelled: nothing moves
  app::SEEKEMP(*list);
  EXPECT_EQ(current(), "ABD");
  ASSERT_FALSE(prompts.log.empty());
  EXPECT_EQ(prompts.log.back().title, "Buscar por");
}

TEST_F(CompanyListTest, AddWithBlankDescriptionWarnsAndWritesNothing) {
  highlight("ABD");
  // Description 121 is left blank while the other two fields are filled, so only the missing
  // description is refused.
  whenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("174")->setText("C:\\KR520\\");
    d->findChild<QLineEdit*>("122")->setText("NUEVA.MDB");
    d->findChild<QPushButton*>("111")->click();
  });
  app::EDITEMP(*list, true);
  auto w = prompts.of(BoxKind::Warning);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].title, "Alert");
  EXPECT_EQ(w[0].text, "Debe ingresar una Código para que el registro se valide");
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_EQ(current(), "ABD");
}

TEST_F(CompanyListTest, AddUpperCasesAndStaysOnTheNewRow) {
  // The text is typed in lower case, and the new row is stored in upper case, appended at the end
  // and highlighted.
  whenModal([](QWidget* d) {
    QTest::keyClicks(d->findChild<QLineEdit*>("121"), "nueva sa");
    QTest::keyClicks(d->findChild<QLineEdit*>("174"), "C:\\Datos\\");
    QTest::keyClicks(d->findChild<QLineEdit*>("122"), "nueva.mdb");
    // The lengths match the registry columns: description 30, server or path 50, database 20.
    EXPECT_EQ(d->findChild<QLineEdit*>("121")->maxLength(), 30);
    EXPECT_EQ(d->findChild<QLineEdit*>("174")->maxLength(), 50);
    EXPECT_EQ(d->findChild<QLineEdit*>("122")->maxLength(), 20);
    d->findChild<QPushButton*>("111")->click();
  });
  app::EDITEMP(*list, true);
  EXPECT_EQ(rows().back(), "NUEVA SA");
  EXPECT_EQ(current(), "NUEVA SA");
  EXPECT_EQ(list->table()->str("servidor"), "C:\\Datos\\");
  EXPECT_EQ(list->table()->str("datos"), "NUEVA.MDB");
  EXPECT_EQ(list->rowCount(), 6);
}

// Enter in an earlier field moves to the next one; in the last it saves, as in the record dialogs.
TEST_F(CompanyListTest, EnterMovesThroughTheFieldsAndSavesInTheLast) {
  whenModal([](QWidget* d) {
    // The dialog must be the active window for key() to reach its focused field.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    const struct {
      const char* id;
      const char* typed;
      const char* next;
    } steps[] = {{"121", "por enter", "174"}, {"174", "C:\\Datos\\", "122"}, {"122", "enter.mdb", nullptr}};
    for (const auto& s : steps) {
      ASSERT_EQ(focusId(), s.id);
      keys(s.typed);
      key(Qt::Key_Return);
      // The last field's Return saves and closes the dialog, so there is no next field to check.
      if (!s.next) break;
      EXPECT_EQ(QApplication::focusWidget(), d->findChild<QLineEdit*>(s.next)) << s.id;
      EXPECT_TRUE(d->isVisible()) << s.id;
    }
  });
  app::EDITEMP(*list, true);
  EXPECT_EQ(rows().back(), "POR ENTER");
  EXPECT_EQ(list->table()->str("servidor"), "C:\\Datos\\");
  EXPECT_EQ(list->table()->str("datos"), "ENTER.MDB");
}

TEST_F(CompanyListTest, DeletingTheOpenCompanyKeepsItOpen) {
  // DEMO1 is the company opened in SetUp; its connection is recorded here to show that deleting
  // its row keeps it open.
  auto db = S().OCON;
  highlight("DEMO1");
  prompts.answers.push_back(1);
  app::DELEMP(*list);
  ASSERT_FALSE(prompts.of(BoxKind::YesNo).empty());
  const auto q = prompts.of(BoxKind::YesNo).back();
  EXPECT_EQ(q.title, " ");
  EXPECT_EQ(q.text, "Atención:\n¿ Está seguro de querer borrar esta Empresa ?\n\nDEMO1");
  EXPECT_EQ(rows(), (std::vector<std::string>{"XYZ SRL", "ABD", "ABCDEF SAC", "ABC2"}));
  EXPECT_EQ(list->rowCount(), 4);
  EXPECT_EQ(S().OCON, db);
  EXPECT_TRUE(S().companyOpen);
  // Deleting a row removes only the registry record; the database file it names stays on disk.
  EXPECT_TRUE(fs::exists(mapPath("C:\\KR520\\PX7043.mdb")));
  // Answered No: nothing goes.
  highlight("ABD");
  prompts.answers.push_back(0);
  app::DELEMP(*list);
  EXPECT_EQ(rows().size(), 4u);
}

// After Delete the row above the deleted one is current: Enter opens it at once. The last
// row left stands current likewise.
TEST_F(CompanyListTest, AfterDeleteEnterOpensTheRowThatIsLeftCurrent) {
  S().NOMCIA = "";
  ASSERT_TRUE(activeNow(list));
  // After ABD is deleted, the row above it, XYZ SRL, is current; after XYZ SRL, DEMO1. DEMO1 has
  // no row above it, so the check only asks that some row stays current.
  for (const char* gone : {"ABD", "XYZ SRL", "DEMO1", "ABCDEF SAC"}) {
    highlight(gone);
    // key() goes to the focused widget, so the browse must hold the focus for Delete to reach it.
    ASSERT_EQ(focusId(), list->browse()->objectName().toStdString());
    prompts.answers.push_back(1);
    key(Qt::Key_Delete);
    ASSERT_NE(current(), "") << "after deleting " << gone;
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"ABC2"}));
  ASSERT_TRUE(list->browse()->currentIndex().isValid());
  key(Qt::Key_Return);
  QApplication::processEvents();
  // The server column and the database name are joined by a backslash: "C:\KR520\" + "\" +
  // "OTRA.MDB" gives C:\KR520\\OTRA.MDB, the doubled separator included.
  EXPECT_EQ(S().W_RUTAACC, "C:\\KR520\\\\OTRA.MDB");
  EXPECT_TRUE(list.isNull() || !list->isVisible());
}

TEST_F(CompanyListTest, EnterOpensTheHighlightedCompanyAndClosesTheList) {
  S().NOMCIA = "";
  highlight("ABD");
  QTest::keyClick(list->browse(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(S().W_RUTAACC, "C:\\KR520\\\\OTRA.MDB");
  EXPECT_TRUE(list.isNull() || !list->isVisible());
  EXPECT_TRUE(window->nameLabel()->isVisible());
}

TEST_F(CompanyListTest, RefusedOpeningStillClosesTheList) {
  ASSERT_GT(addCompany("MALA", "C:\\KR520\\", "MALA.DBF"), 0);
  // MALA was written straight to the registry, so the list is refreshed to show it.
  list->refresh();
  highlight("MALA");
  const std::string before = S().W_RUTAACC;
  app::openCompanyFromList(*list, window.get());
  QApplication::processEvents();
  EXPECT_TRUE(prompts.saw("Tiene que seleccionar una base de datos Acces"));
  // The refused opening leaves the path of the open database unchanged, yet the list still closes.
  EXPECT_EQ(S().W_RUTAACC, before);
  EXPECT_TRUE(list.isNull() || !list->isVisible());
}

// "Ruta o archivo" of the import shows a usual path whole.
TEST_F(CompanyListTest, ImportPathFieldShowsAUsualPathWhole) {
  // The real prompts replace the scripted ones, so that U_IMPO2 shows an actual dialog whose field
  // can be measured.
  app::QtPrompts qt;
  setUi(&qt);
  const QString path = "C:\\CONTA\\MIEMPRESA\\MIEMPRESA2026.MDB";
  int width = 0, needed = 0, maxLength = 0;
  whenModal([&](QWidget* d) {
    auto* e = d->findChild<QLineEdit*>();
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, path);
    width = e->contentsRect().width();
    needed = e->fontMetrics().horizontalAdvance(path) + 8;  // the text margins
    maxLength = e->maxLength();
    // Rejecting the dialog makes U_IMPO2 return false.
    static_cast<QDialog*>(d)->reject();
  });
  EXPECT_FALSE(U_IMPO2());
  // The scripted prompts are put back before the checks run.
  setUi(&prompts);
  EXPECT_GE(width, needed);
  EXPECT_EQ(maxLength, 50);
}

}  // namespace
}  // namespace talmero::test
