// List windows over a work table: search, buttons and keys, printer round trip, the simple
// report as PDF, the Excel export, and the master record and delete functions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QLabel>
#include <QPrinter>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "fixture.h"
#include "keyboard.h"
#include "zip_entry.h"
#include "platform/dbf.h"
#include "session/listwindow.h"
#include "session/session.h"
#include "session/workareas.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::app;

namespace {

// Fixture: a four-row table ordered on cuenta, so the browse runs 10, 20, 30, 40; each test opens
// one window over it in w.
class ListWindowTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    file = dir / "tmpbc.dbf";
    DbfTable::create(file, {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 30, 0}, {"debe", 'N', 17, 2},
                            {"fecha", 'D', 8, 0}});
    auto t = DbfTable::open(file, DbfMode::Exclusive);
    // Amounts in cents: 10 shows 1,234,567.89, 20 shows -50.50, 30 shows 1.00 and 40 is zero,
    // which the @Z picture shows blank.
    const std::vector<std::tuple<const char*, const char*, int64_t>> rows = {
        {"40", "TRIBUTOS", 0}, {"10", "CAJA Y BANCOS", 123456789}, {"20", "MERCADERIAS", -5050},
        {"30", "VALORES", 100}};
    for (const auto& [c, n, d] : rows) {
      t->appendFast();
      t->set("cuenta", c);
      t->set("nombre", n);
      t->set("debe", Money::fromCents(d));
      t->set("fecha", Date(2024, 3, 5));
    }
    t->close();
    open();
  }
  void TearDown() override {
    if (w) w->closeList();
    closeAllTables();
    TempFolderTest::TearDown();
  }
  // Opens the table as TMPBC under the index on cuenta and puts it on the first key; tests call it
  // again after a window closes the table.
  void open() {
    DbfTable& t = USE("TMPBC", file);
    t.addOrder("k", "cuenta");
    t.setOrder("k");
    t.goTop();
  }
  // Debe is the only column with a picture and the flag set to true; the footers place an amount
  // under Debe and the text TOTALES under Nombre.
  ListWindowConfig config(ListVariant v = ListVariant::Report) {
    ListWindowConfig c;
    c.title = "BALANCE DE COMPROBACION SOLES DEL MES DE MARZO";
    c.alias = "TMPBC";
    c.columns = {{"Cuenta", "cuenta", {}, "", false, 0},
                 {"Nombre", "nombre", {}, "", false, 0},
                 {"Debe", "debe", {}, "@Z 999,999,999.99", true, 0},
                 {"Fecha", "fecha", {}, "", false, 0}};
    // The footer amount comes from the config as given and is only formatted, not taken from the
    // rows.
    c.footers = {{"Debe", Money::fromCents(123351839), {}}, {"Nombre", {}, "TOTALES"}};
    c.variant = v;
    return c;
  }
  // Names the record the window's table is on, or "<eof>" once it has run past the last key.
  std::string current() {
    DbfTable* t = w->table();
    return t->eof() ? "<eof>" : t->str("cuenta");
  }
  QStringList barButtons() {
    QStringList names;
    // Unnamed tool buttons and Qt's own, whose names start with "qt_", are left out so only the
    // bar's buttons are listed.
    for (QToolButton* b : w->findChildren<QToolButton*>())
      if (!b->objectName().isEmpty() && !b->objectName().startsWith("qt_")) names << b->objectName();
    return names;
  }
  // The simple report of the window as the text of its PDF pages.
  QString simplePdfText(const char* name) {
    fs::path pdf = dir / name;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    w->printSimple(&printer);
    // Sentinel strings instead of failing here, so a test's contains checks fail with the output
    // printed rather than stopping.
    if (!fs::exists(pdf)) return "<no pdf>";
    QProcess p;
    // pdftotext with -layout keeps each row on one line; "-" sends the text to standard output,
    // which is read once the process ends, with up to 20 seconds allowed.
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    if (!p.waitForFinished(20000)) return "<pdftotext failed>";
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  fs::path file;
  ListWindow* w = nullptr;
};

TEST_F(ListWindowTest, SearchLandsOnTheNextGreaterKey) {
  w = ListWindow::open(config(ListVariant::Master));
  EXPECT_FALSE(S().softSeek);
  // One queued answer per search: "15", "99", a cancel, then "30".
  prompts.values = {std::string("15"), std::string("99"), std::nullopt, std::string("30")};
  w->searchSoft();
  EXPECT_TRUE(S().softSeek);
  EXPECT_EQ(prompts.of(BoxKind::Value).at(0).title, "Buscar por");
  // 15 is not a key, so the soft seek lands on the next greater one, 20, which is the browse's
  // second row.
  EXPECT_EQ(current(), "20");
  EXPECT_EQ(w->browse()->currentIndex().row(), 1);
  w->searchSoft();  // beyond the last key: at the end
  EXPECT_EQ(current(), "<eof>");
  // At end of file the browse has no current row.
  EXPECT_FALSE(w->browse()->currentIndex().isValid());
  w->seekValue("20");
  w->searchSoft();  // cancelled: nothing moves
  EXPECT_EQ(current(), "20");
  w->searchSoft();
  EXPECT_EQ(current(), "30");
}

TEST_F(ListWindowTest, ButtonBarOfEachVariant) {
  w = ListWindow::open(config());
  // A report list gets only Reporte, Excel and Salir; without a message the label repeats the
  // title.
  EXPECT_EQ(barButtons(), (QStringList{"Reporte", "Excel", "Salir"}));
  EXPECT_EQ(w->windowTitle(), "BALANCE DE COMPROBACION SOLES DEL MES DE MARZO");
  EXPECT_EQ(w->findChild<QLabel*>("message")->text(), w->windowTitle());
  w->closeList();
  w = nullptr;
  // Closing the list also closes its table, so open() must run again before the next window.
  EXPECT_EQ(area("TMPBC"), nullptr);  // Salir closed the table

  open();
  ListWindowConfig c = config(ListVariant::Master);
  c.message = " Plan de Cuentas ";
  c.edit = [](ListWindow&, bool) {};
  c.remove = [](ListWindow&) {};
  c.searchButton = true;
  w = ListWindow::open(c);
  // The edit, remove and search entries each bring their own buttons to the bar, which then has
  // seven buttons in this order.
  EXPECT_EQ(barButtons(), (QStringList{"Reporte", "Excel", "Agregar", "Modificar", "Borrar", "Buscar", "Salir"}));
  EXPECT_EQ(w->findChild<QToolButton*>("Modificar")->text(), "Modifcar");
  EXPECT_EQ(w->findChild<QLabel*>("message")->text(), " Plan de Cuentas ");
}

// From the keyboard alone: Tab reaches the bar's buttons, Enter presses them; Esc and the
// window's close (Alt+F4) do what Salir does.
TEST_F(ListWindowTest, KeyboardReachesTheBarAndClosesTheWindow) {
  // Each pass opens a fresh window and closes it one way; the QPointer goes null if the window is
  // deleted when it closes.
  for (const char* how : {"Esc", "close", "Tab to Salir"}) {
    SCOPED_TRACE(how);
    bool closedTables = false;
    ListWindowConfig c = config();
    c.onClose = [&closedTables] { closedTables = true; };
    QPointer<ListWindow> lw = ListWindow::open(c);
    w = lw;
    ASSERT_TRUE(test::activeNow(lw));
    ASSERT_EQ(QApplication::focusWidget(), lw->browse());
    if (std::string(how) == "Esc") {
      test::key(Qt::Key_Escape);
    } else if (std::string(how) == "close") {
      lw->close();
    } else {
      QStringList reached;
      // At most four Tabs: focus must pass Reporte and Excel and stop on Salir.
      for (int i = 0; i < 4 && test::focusId() != "Salir"; ++i) {
        test::key(Qt::Key_Tab);
        reached << QString::fromStdString(test::focusId());
      }
      EXPECT_EQ(reached, (QStringList{"Reporte", "Excel", "Salir"}));
      test::key(Qt::Key_Return);
    }
    // Events are processed so the close and the onClose callback take effect before the checks.
    QApplication::processEvents();
    EXPECT_TRUE(closedTables);
    EXPECT_EQ(area("TMPBC"), nullptr);
    EXPECT_TRUE(!lw || !lw->isVisible());
    w = nullptr;
    // The close released TMPBC, so it is reopened for the next pass.
    open();
  }
}

TEST_F(ListWindowTest, MasterKeysCallTheRecordFunctions) {
  std::vector<std::string> calls;
  ListWindowConfig c = config(ListVariant::Master);
  c.edit = [&](ListWindow& lw, bool adding) {
    calls.push_back((adding ? "add " : "edit ") + (lw.table()->eof() ? "" : lw.table()->str("cuenta")));
  };
  c.remove = [&](ListWindow& lw) { calls.push_back("del " + lw.table()->str("cuenta")); };
  w = ListWindow::open(c);
  QTableView* v = w->browse();
  // Down moves to 20; Return edits it, Insert adds while still on 20, and Delete removes 20, so
  // each key reaches exactly one record function.
  QTest::keyClick(v, Qt::Key_Down);
  QTest::keyClick(v, Qt::Key_Return);
  QTest::keyClick(v, Qt::Key_Insert);
  QTest::keyClick(v, Qt::Key_Delete);
  EXPECT_EQ(calls, (std::vector<std::string>{"edit 20", "add 20", "del 20"}));
}

TEST_F(ListWindowTest, BrowseShowsPicturesAndFooters) {
  w = ListWindow::open(config());
  auto rows = w->displayRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (QStringList{"10", "CAJA Y BANCOS", "1,234,567.89", "05/03/2024"}));
  EXPECT_EQ(rows[1][2], "-50.50");
  EXPECT_EQ(rows[3][2], "");  // @Z: zero shows blank
  EXPECT_EQ(w->headers(), (QStringList{"Cuenta", "Nombre", "Debe", "Fecha"}));
  // An amount footer goes through the column's picture; under a text column it is the plain
  // number; a text footer shows as it is.
  EXPECT_EQ(w->footerTexts(), (QStringList{"", "TOTALES", "1,233,518.39", ""}));
  // -5 cents under the text column Cuenta shows as the plain number -0.05; a zero amount under
  // Debe goes through @Z and shows blank.
  w->setFooters({{"Cuenta", Money::fromCents(-5), {}}, {"Debe", Money(), {}}});
  EXPECT_EQ(w->footerTexts(), (QStringList{"-0.05", "", "", ""}));
}

TEST_F(ListWindowTest, PrinterStartsOnTheFirstRecordAndComesBack) {
  std::string seen;
  ListWindowConfig c = config();
  // The printer callback sees the table on its first record, 10, although the window sits on 30;
  // it also closes another area and runs the table to end of file.
  c.printer = [&](ListWindow& lw) {
    seen = lw.table()->str("cuenta");
    CERRAR("OTHER");
    for (lw.table()->goTop(); !lw.table()->eof(); lw.table()->skip()) {}
  };
  w = ListWindow::open(c);
  w->seekValue("30");
  w->runPrinter();
  // After runPrinter the window is back on 30, on browse row 2, with TMPBC as the current alias
  // again.
  EXPECT_EQ(seen, "10");
  EXPECT_EQ(current(), "30");
  EXPECT_EQ(w->browse()->currentIndex().row(), 2);
  EXPECT_EQ(currentAlias(), "TMPBC");
}

TEST_F(ListWindowTest, SimpleReportRendersTitleHeaderAndRows) {
  w = ListWindow::open(config());
  QString text = simplePdfText("simple.pdf");
  for (const char* s : {"BALANCE DE COMPROBACION SOLES DEL MES DE MARZO", "Cuenta", "Nombre", "CAJA Y BANCOS",
                        "1,234,567.89", "MERCADERIAS", "TRIBUTOS", "Page : 1"})
    EXPECT_TRUE(text.contains(s)) << s << "\n" << text.toStdString();
}

TEST_F(ListWindowTest, SimpleReportPagesALongList) {
  {
    // 150 more rows make 154 in all, too many for one page.
    DbfTable& t = *area("TMPBC");
    for (int i = 0; i < 150; ++i) {
      ASSERT_TRUE(t.append());
      t.set("cuenta", "9" + std::to_string(1000 + i));
      t.set("nombre", "FILA " + std::to_string(i));
      // Each appended record is unlocked before the next append.
      t.unlockRecord();
    }
  }
  w = ListWindow::open(config());
  QString text = simplePdfText("long.pdf");
  EXPECT_TRUE(text.contains("Page : 2"));
  EXPECT_TRUE(text.contains("FILA 149"));
  // Every page repeats the title, so there is one title per "Page : " mark.
  EXPECT_EQ(text.count("BALANCE DE COMPROBACION"), text.count("Page : "));
}

TEST_F(ListWindowTest, EmptyBrowseMakesNoReportAndNoWorkbook) {
  // The area is closed before the file is created again so the empty table replaces the one
  // holding rows.
  area("TMPBC")->close();
  CERRAR("TMPBC");
  DbfTable::create(file, {{"cuenta", 'C', 10, 0}});
  open();
  ListWindowConfig c = config();
  // Only cuenta exists in the new table, so one column is kept and the footers are dropped.
  c.columns.resize(1);
  c.footers.clear();
  w = ListWindow::open(c);
  EXPECT_EQ(w->rowCount(), 0);
  // With no rows, exportExcel returns an empty name and simpleReport shows nothing at all.
  EXPECT_TRUE(w->exportExcel().isEmpty());
  w->simpleReport();  // returns at once: no preview is opened
  EXPECT_TRUE(prompts.log.empty());
}

// The workbook goes where the person keeps files: the documents folder the desktop names,
// or the home folder when there is none; never the temporary folder, which may be emptied.
TEST_F(ListWindowTest, ExcelWritesTheVisibleColumnsWithHeadersAndValues) {
  w = ListWindow::open(config());
  {
    SCOPED_TRACE("no documents folder: the home folder");
    // TALMERO_OPEN_COMMAND set to "true" stands for an opener that succeeds, so no notice is
    // expected.
    test::ScopedEnv opener("TALMERO_OPEN_COMMAND", "true");
    const fs::path xlsx = w->exportExcel().toStdString();
    EXPECT_EQ(xlsx.parent_path(), home);
    EXPECT_TRUE(fs::exists(xlsx));
    EXPECT_TRUE(prompts.log.empty()) << prompts.texts();
  }
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Documentos");
  // A desktop directories file in the usual XDG format now names Documentos under home as the
  // documents folder.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
  {
    SCOPED_TRACE("nothing opens it: the notice names the file, in the documents folder");
    // An opener that fails ("false") makes the export tell where the file was written.
    test::ScopedEnv opener("TALMERO_OPEN_COMMAND", "false");
    const fs::path xlsx = w->exportExcel().toStdString();
    EXPECT_EQ(xlsx.parent_path(), home / "Documentos");
    EXPECT_TRUE(fs::exists(xlsx));
    EXPECT_TRUE(prompts.saw("El archivo se encuentra en:\n" + xlsx.string())) << prompts.texts();
  }
  prompts.clear();
  setenv("TALMERO_OPEN_COMMAND", "true", 1);
  // Column 1 is Nombre, so its heading and its text must be missing from the workbook.
  w->browse()->setColumnHidden(1, true);  // a hidden column is not exported
  QString file = w->exportExcel();
  unsetenv("TALMERO_OPEN_COMMAND");
  ASSERT_FALSE(file.isEmpty());
  fs::path xlsx = file.toStdString();
  ASSERT_TRUE(fs::exists(xlsx));
  std::string strings = test::zipEntry(xlsx, "xl/sharedStrings.xml");
  for (const char* s : {"Cuenta", "Debe", "Fecha", "10", "40"})
    EXPECT_NE(strings.find(std::string(">") + s + "<"), std::string::npos) << s;
  EXPECT_EQ(strings.find("Nombre"), std::string::npos);
  EXPECT_EQ(strings.find("CAJA Y BANCOS"), std::string::npos);
  std::string sheet = test::zipEntry(xlsx, "xl/worksheets/sheet1.xml");
  // Amounts are written as plain numbers without grouping and without trailing zeros, and the
  // display format comes from the styles.
  EXPECT_NE(sheet.find("<v>1234567.89</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>-50.5</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>45356</v>"), std::string::npos);  // 05/03/2024 as a date serial
  EXPECT_NE(test::zipEntry(xlsx, "xl/styles.xml").find("#,##0.00"), std::string::npos);
  fs::remove(xlsx);
  EXPECT_TRUE(prompts.log.empty());
}

TEST(FormatPicture, NumbersThroughPictures) {
  struct Case {
    const char *picture, *value, *shown;
  };
  // Rounding is half up to the picture's decimals: 3.4565 gives 3.457, and 999.995 carries to
  // 1,000.00 with a new group; -0.004 rounds to zero and @Z blanks it; text that is not a number
  // passes through.
  const Case cases[] = {
      {"9999,999,999.99", "1234567.891", "1,234,567.89"}, {"@Z 999,999,999.99", "0.00", ""},
      {"@Z 999,999,999.99", "-0.004", ""},                 {"999,999,999.99", "0", "0.00"},
      {"999.99999", "3.4567", "3.45670"},                  {"99.999", "3.4565", "3.457"},
      {"999,999,999.99", "-1000", "-1,000.00"},            {"99999", "42", "42"},
      {"999,999,999.99", "999.995", "1,000.00"},           {"999,999,999.99", "ABC", "ABC"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPicture(c.picture, c.value), QString(c.shown)) << c.picture << " " << c.value;
}

// --- master record and delete functions ---

TEST_F(ListWindowTest, MasterEditAddsUpdatesAndRefusesAnEmptyKey) {
  std::vector<std::string> sql;
  MasterSpec spec;
  // rightsPos 7 is checked through S().W_DATOS[6], so setting that character to 'N' further down
  // takes the right away.
  spec.rightsPos = 7;
  spec.keyField = "cuenta";
  spec.emptyKeyMessage = "Debe ingresar una Cuenta para que el registro se valide";
  std::string typedKey = "50";
  bool blankWhenAdding = false;
  // When adding, the record must arrive blank; the key comes from typedKey, and "12.5" is stored
  // in debe as 1250 cents.
  spec.dialog = [&](Record& rec, bool adding) {
    if (adding) blankWhenAdding = rec["cuenta"].empty() && rec["nombre"].empty();
    if (adding) rec["cuenta"] = typedKey;
    rec["nombre"] = "CAPITAL";
    rec["debe"] = "12.5";
    return true;
  };
  spec.writeDatabase = [&](const Record& rec, bool adding) {
    sql.push_back((adding ? "INSERT " : "UPDATE ") + rec.at("cuenta"));
  };
  ListWindowConfig c = config(ListVariant::Master);
  c.edit = [&](ListWindow& lw, bool adding) { masterEdit(lw, spec, adding); };
  w = ListWindow::open(c);

  w->seekValue("20");
  // Adding while on 20 writes 50, inserts it into the table and moves the window onto the new
  // record.
  masterEdit(*w, spec, true);
  EXPECT_TRUE(blankWhenAdding);
  EXPECT_EQ(current(), "50");
  EXPECT_EQ(w->table()->str("nombre"), "CAPITAL");
  EXPECT_EQ(w->table()->money("debe"), Money::fromCents(1250));
  EXPECT_EQ(w->rowCount(), 5);

  w->seekValue("30");
  // Editing keeps the key, and the change reaches both the table and writeDatabase as an UPDATE.
  masterEdit(*w, spec, false);
  EXPECT_EQ(current(), "30");
  EXPECT_EQ(w->table()->str("nombre"), "CAPITAL");
  EXPECT_EQ(sql, (std::vector<std::string>{"INSERT 50", "UPDATE 30"}));

  // An empty key: the table's message, nothing written, back on the remembered record.
  typedKey = "";
  w->seekValue("40");
  // The empty key is refused before anything is written: a warning titled "Alert", no new row, and
  // the window back on 40.
  masterEdit(*w, spec, true);
  ASSERT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].text, spec.emptyKeyMessage);
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].title, "Alert");
  EXPECT_EQ(w->rowCount(), 5);
  EXPECT_EQ(current(), "40");
  EXPECT_EQ(sql.size(), 2u);

  // Without the right nothing happens at all.
  S().W_DATOS[6] = 'N';
  typedKey = "60";
  // No dialog result is used and nothing is written or added while the right is missing.
  masterEdit(*w, spec, true);
  EXPECT_EQ(w->rowCount(), 5);
  EXPECT_EQ(sql.size(), 2u);
}

TEST_F(ListWindowTest, InsertOnAnEmptyTableOpensBlankFields) {
  area("TMPBC")->close();
  CERRAR("TMPBC");
  DbfTable::create(file, {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 30, 0}});
  open();
  Record seen;
  MasterSpec spec;
  spec.keyField = "cuenta";
  // The dialog only records what it was given and cancels, so the table must stay empty.
  spec.dialog = [&](Record& rec, bool) {
    seen = rec;
    return false;
  };
  ListWindowConfig c = config(ListVariant::Master);
  c.columns.resize(2);
  c.footers.clear();
  c.edit = [&](ListWindow& lw, bool adding) { masterEdit(lw, spec, adding); };
  w = ListWindow::open(c);
  QTest::keyClick(w->browse(), Qt::Key_Insert);
  // Inserting into an empty table gives one blank entry per field of the table.
  EXPECT_EQ(seen, (Record{{"cuenta", ""}, {"nombre", ""}}));
  EXPECT_EQ(w->rowCount(), 0);
}

TEST_F(ListWindowTest, MasterDeleteAsksRefusesAndDeletes) {
  std::vector<std::string> deleted;
  DeleteSpec spec;
  spec.keyField = "cuenta";
  spec.descField = "nombre";
  // The refuse check runs before the question; 10 is refused with its own text.
  spec.refuse = [](const Record& rec) { return rec.at("cuenta") == "10" ? std::string("Cuenta con movimiento") : ""; };
  // 20 gains movement between the question and the delete: the delete's own check refuses it
  spec.deleteDatabase = [&](const Record& rec) {
    if (rec.at("cuenta") == "20") return std::string("Cuenta con movimiento desde la pregunta");
    deleted.push_back(rec.at("cuenta"));
    return std::string();
  };
  w = ListWindow::open(config(ListVariant::Master));

  w->seekValue("30");
  // Answer 0 is No and 1 is Yes in the queued answers.
  prompts.answers = {0};  // No
  masterDelete(*w, spec);
  EXPECT_EQ(w->rowCount(), 4);
  ASSERT_EQ(prompts.of(BoxKind::YesNo).size(), 1u);
  // The question quotes the key and the description field of the current record.
  EXPECT_EQ(prompts.of(BoxKind::YesNo)[0].text,
            "Atención:\n¿ Está seguro de querer borrar este código ?\n\n30 VALORES");
  EXPECT_EQ(prompts.of(BoxKind::YesNo)[0].title, " ");

  prompts.answers = {1};
  masterDelete(*w, spec);
  EXPECT_EQ(w->rowCount(), 3);
  EXPECT_EQ(deleted, (std::vector<std::string>{"30"}));
  // After 30 goes, the list is 10, 20, 40 and the window lands on 20.
  EXPECT_EQ(current(), "20");  // the browse moves up one row

  w->seekValue("10");
  prompts.answers = {1};
  masterDelete(*w, spec);
  EXPECT_EQ(w->rowCount(), 3);
  // A refusal shows as a Stop box with the refuse text, and nothing is deleted.
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].text, "Cuenta con movimiento");
  EXPECT_EQ(deleted.size(), 1u);

  w->seekValue("20");
  prompts.answers = {1};
  masterDelete(*w, spec);
  EXPECT_EQ(w->rowCount(), 3);
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 2u);
  EXPECT_EQ(prompts.of(BoxKind::Stop)[1].text, "Cuenta con movimiento desde la pregunta");
  // A refusal from deleteDatabase also leaves the row and the window's position as they were.
  EXPECT_EQ(current(), "20");
  EXPECT_EQ(deleted.size(), 1u);
}

// --- column widths ---

// A list of 45 rows whose 40th holds a long name; the rows after the 40th are not measured.
class ListWidthTest : public ListWindowTest {
 protected:
  // The row at index 39 holds kLong and the last row, index 44, holds 58 W's; codes "00" to "44"
  // keep the rows in that order.
  void SetUp() override {
    ListWindowTest::SetUp();
    CERRAR("TMPBC");
    file = dir / "wide.dbf";
    DbfTable::create(file, {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 60, 0}});
    auto t = DbfTable::open(file, DbfMode::Exclusive);
    for (int i = 0; i < 45; ++i) {
      t->appendFast();
      t->set("cuenta", QString::asprintf("%02d", i).toStdString());
      t->set("nombre", i == 39 ? kLong : i == 44 ? std::string(58, 'W') : "FILA " + std::to_string(i));
    }
    t->close();
    open();
  }
  ListWindowConfig withColumns(std::vector<ListColumn> columns) {
    ListWindowConfig c = config();
    c.columns = std::move(columns);
    c.footers.clear();
    return c;
  }
  // The headings and the cells of the first rows (and of the extra rows) that the browse cuts.
  std::string cut(std::initializer_list<int> extraRows = {}) {
    // A heading counts as cut when its column is narrower than the header's size hint.
    QTableView* v = w->browse();
    const QFontMetrics fm(v->font());
    QStringList found;
    std::vector<int> rows;
    // Only the first 40 rows are measured, plus any extra rows asked for.
    for (int r = 0; r < std::min(40, v->model()->rowCount()); ++r) rows.push_back(r);
    rows.insert(rows.end(), extraRows);
    for (int i = 0; i < v->model()->columnCount(); ++i) {
      if (v->columnWidth(i) < v->horizontalHeader()->sectionSizeHint(i))
        found << "heading " + w->headers()[i];
      for (int r : rows) {
        const QString text = v->model()->index(r, i).data().toString();
        // A cell counts as cut when its text plus 8 pixels does not fit the column.
        if (v->columnWidth(i) < fm.horizontalAdvance(text) + 8) found << text;
      }
    }
    return found.join(" | ").toStdString();
  }
  static inline const std::string kLong = "DISTRIBUIDORA LIMA NORTE S.A.C. SUCURSAL NORTE";
};

TEST_F(ListWidthTest, HeadingsAndFirstRowsAreWholeWhenTheWindowHasRoom) {
  const auto name = [](const DbfTable& t) { return t.str("nombre"); };
  struct Case {
    const char* what;
    ListColumn column;
  };
  // Given widths of 100 and 40 are smaller than the heading or the long name, and the last case
  // gives no width at all; every case must still show whole.
  const Case cases[] = {
      {"a width given by the window", {"Nombre", "nombre", {}, "", false, 100}},
      {"a computed column with a width", {"Razón Social", "", name, "", false, 100}},
      {"no width", {"Nombre", "nombre", {}, "", false, 0}},
      {"a heading wider than the width", {"Nombre de la Cuenta del Plan", "nombre", {}, "", false, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w = ListWindow::open(withColumns({{"Cuenta", "cuenta", {}, "", false, 30}, c.column}));
    EXPECT_EQ(cut(), "");
    // The 45th row is not measured: a long text further down does not widen the list.
    EXPECT_LT(w->browse()->columnWidth(1), QFontMetrics(w->browse()->font()).horizontalAdvance(QString(58, 'W')));
    w->closeList();
    w = nullptr;
    // closeList released the table, so it is reopened for the next case.
    open();
  }
}

// A given width grows to what its column shows, also when the columns together are wider than
// the screen.
TEST_F(ListWidthTest, GivenWidthsGrowWhenTheListScrollsSideways) {
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  const auto filler = [](const DbfTable&) { return std::string(); };
  // Columns wider than the screen together: the list scrolls sideways, and the text is whole.
  w = ListWindow::open(withColumns({{"Nombre", "nombre", {}, "", false, 100}, {"Otro", "", filler, "", false, screen}}));
  EXPECT_GT(w->browse()->columnWidth(0), 100);
  EXPECT_EQ(cut(), "");
}

// A row added while the list is open is shown whole once the list is refreshed, also after the
// 40th row.
TEST_F(ListWidthTest, ARowAddedWhileOpenIsShownWhole) {
  // The computed column shows the code with a given width of 20, narrower than a ten-digit code.
  w = ListWindow::open(withColumns({{"Empresa", "nombre", {}, "", false, 0},
                                    {"Código", "", [](const DbfTable& t) { return t.str("cuenta"); }, "", false, 20}}));
  DbfTable& t = *w->table();
  ASSERT_TRUE(t.append());
  t.set("cuenta", "9999999999");
  // The new code, 9999999999, sorts after "44", so the row lands at index 45, past the 40 measured
  // rows.
  t.set("nombre", "MIEMPRESA2026 SOCIEDAD ANONIMA CERRADA DEL NORTE DEL PERU");
  t.unlockRecord();
  // Marked maximised but left at its size, as without a window manager.
  w->resize(300, w->height());
  w->setWindowState(Qt::WindowMaximized);
  w->resize(300, w->height());
  ASSERT_TRUE(w->isMaximized());
  // Refreshing must pick up the new row, measure it and widen the window even though it is marked
  // maximised.
  w->refresh();
  // The window widens with its columns, within the screen.
  EXPECT_EQ(w->width(), w->openingSize().width());
  EXPECT_GT(w->width(), 300);
  ASSERT_EQ(w->rowCount(), 46);
  EXPECT_EQ(w->browse()->currentIndex().row(), 45);
  // Row 45 is added to the measured rows so the new, longer name is checked as well.
  EXPECT_EQ(cut({45}), "");
}

}  // namespace
