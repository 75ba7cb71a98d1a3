// The parties window and its record dialog DATOSPC driven through their control ids; "*" in a
// party field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "masters/party_window.h"
#include "controls.h"
#include "modal.h"
#include "party_fixture.h"
#include "platform/dbf.h"
#include "platform/report_template.h"
#include "session/listwindow.h"
#include "session/pickers.h"
#include "session/qt_pickers.h"
#include "session/workfolder.h"

namespace talmero::test {
namespace {

// Selects the combo item whose text matches exactly, trailing spaces included; findText gives -1
// for no match, which leaves the combo with no current item.
void choose(QWidget* d, const char* id, const QString& text) {
  auto* c = ctl<QComboBox>(d, id);
  c->setCurrentIndex(c->findText(text));
}

// Fixture opening the parties window for each test; TearDown removes the environment variables and
// party adder that some tests set, so they do not reach the next test.
class PartiesWindowTest : public PartyCompanyTest {
 protected:
  void SetUp() override {
    PartyCompanyTest::SetUp();
    w = app::A_PRO();
  }
  void TearDown() override {
    if (w) w->closeList();
    unsetenv("TALMERO_OPEN_COMMAND");
    unsetenv("TALMERO_SUNAT_URL");
    setPartyAdder(nullptr);
    PartyCompanyTest::TearDown();
  }
  // Opens DATOSPC through the window and runs `fill` on it; `fill` answers whether the dialog
  // should be closed with Cancelar afterwards (when a refused save left it open).
  void dialog(bool adding, const std::function<void(QDialog*)>& fill) {
    bool seen = false;
    whenModal([&](QWidget* m) {
      ASSERT_EQ(m->objectName(), "DATOSPC");
      seen = true;
      auto* d = static_cast<QDialog*>(m);
      fill(d);
      if (d->isVisible()) ctl<QPushButton>(d, "112")->click();
    });
    // config().edit runs the same add or change the window's buttons run, with adding choosing
    // between them.
    w->config().edit(*w, adding);
    EXPECT_TRUE(seen);
  }
  void selectRow(const QString& rut) {
    // Matches on column 0, the code; with no match the current row stays as it was.
    for (int r = 0; r < w->rowCount(); ++r)
      if (w->displayRows()[r][0] == rut) w->browse()->setCurrentIndex(w->browse()->model()->index(r, 0));
  }
  QStringList column(int c) {
    QStringList out;
    for (const auto& row : w->displayRows()) out << row[c];
    return out;
  }
  QString currentRut() {
    QModelIndex i = w->browse()->currentIndex();
    return i.isValid() ? w->displayRows()[i.row()][0] : QString("<none>");
  }
  app::ListWindow* w = nullptr;
};

// The four fixture parties appear in code order with the class shown by name in column 4, and each
// of the seven buttons is found by object name.
TEST_F(PartiesWindowTest, ListsThePartiesWithTheirColumns) {
  EXPECT_EQ(w->windowTitle(), " Proveedores / Clientes ");
  EXPECT_EQ(w->headers(), (QStringList{"Código", "Cod.Tributario", "Razón Social", "Nombre", "Tipo", "Dirección",
                                       "Teléfono"}));
  EXPECT_EQ(column(0), (QStringList{"10203040", "20100070970", "20512345678", "X1"}));
  EXPECT_EQ(w->displayRows()[0][3], "JUAN PEREZ");
  EXPECT_EQ(column(4), (QStringList{"CLIENTES", "PROVEEDORES", "CLIENTES", "PROVEEDORES"}));
  for (const char* b : {"Reporte", "Excel", "Agregar", "Modificar", "Borrar", "Buscar", "Salir"})
    EXPECT_NE(w->findChild<QWidget*>(b), nullptr) << b;
}

TEST_F(PartiesWindowTest, AddsAPartyFromTheDialog) {
  dialog(true, [](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), " ");  // blank, not the program's name
    EXPECT_FALSE(ctl(d, "173")->isReadOnly());
    EXPECT_FALSE(ctl(d, "178")->isEnabled()) << "the other fields wait for a code";
    EXPECT_TRUE(ctl<QComboBox>(d, "193")->isEnabled());
    EXPECT_EQ(ctl<QComboBox>(d, "193")->count(), 6);
    EXPECT_EQ(ctl<QComboBox>(d, "180")->count(), 9);
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ctl(d, "173")->setFocus();
    // Setting a code enables the dependent fields at once.
    ctl(d, "173")->setText("20600000001");
    EXPECT_TRUE(ctl(d, "178")->isEnabled());
    // Leaving the code runs its check on a frozen dialog; the focus then is where it went.
    ctl(d, "178")->setFocus();
    QTest::qWait(20);
    // The code is copied to the clipboard as the field is left.
    EXPECT_EQ(QApplication::clipboard()->text(), "20600000001");
    EXPECT_EQ(QApplication::focusWidget(), ctl(d, "178"));
    ctl(d, "178")->setText("10000000006");
    ctl(d, "177")->setText("NUEVA SAC");
    ctl(d, "189")->setText("ANA");
    ctl(d, "182")->setText("4445566");
    // Combo texts carry trailing spaces and must be matched as shown.
    choose(d, "193", "6 RUC        ");
    choose(d, "180", "HONORARIOS");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(prompts.log.empty());
  EXPECT_EQ(stored("20600000001", "rs"), "NUEVA SAC");
  // tipo and ciudad are compared as stored strings, padding included.
  EXPECT_EQ(stored("20600000001", "tipo"), "3");
  EXPECT_EQ(stored("20600000001", "ciudad"), " 0");
  // Four fixture parties plus the new one, which becomes the current row.
  EXPECT_EQ(w->rowCount(), 5);
  EXPECT_EQ(currentRut(), "20600000001");
}

// Enter in the code moves to the next field, past the "SUNAT" button; Enter on a button presses it.
TEST_F(PartiesWindowTest, EnterMovesToTheNextFieldPastTheButtons) {
  QString reached;  // the name only: the dialog and its fields are gone once it closes
  bool open = false;
  dialog(true, [&](QDialog* d) {
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QLineEdit* code = ctl(d, "173");
    code->setFocus();
    QTest::keyClicks(code, "20600000001");
    QTest::keyClick(code, Qt::Key_Return);
    QTest::qWait(20);
    // Only the object name is kept, since the widget is destroyed with the dialog.
    if (QWidget* at = QApplication::focusWidget()) reached = at->objectName();
    open = d->isVisible();
    auto* cancel = ctl<QPushButton>(d, "112");
    cancel->setFocus();
    // Enter on the focused Cancelar presses it, closing the dialog without saving.
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  EXPECT_EQ(reached, "178");
  EXPECT_TRUE(open);
  EXPECT_EQ(w->rowCount(), 4);  // "Cancelar" pressed with Enter stored nothing
}

// A stored code is refused silently; a RUC that fails its check is refused with two warnings;
// switching the document type to DNI lets the same identifier save.
TEST_F(PartiesWindowTest, RefusedSavesKeepTheDialogOpen) {
  dialog(true, [&](QDialog* d) {
    ctl(d, "173")->setText("20100070970");  // an existing code: no message, the cursor stays
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(prompts.log.empty());
    ctl(d, "173")->setText("20600000001");
    // 10000000001 fails the RUC check, where the 10000000006 typed in the add test passes it.
    ctl(d, "178")->setText("10000000001");
    choose(d, "193", "6 RUC        ");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(prompts.of(BoxKind::Warning).size(), 2u);
    // The first warning's text is the document type code "6", the second the RUC refusal.
    EXPECT_EQ(prompts.of(BoxKind::Warning)[0].text, "6");
    EXPECT_EQ(prompts.of(BoxKind::Warning)[1].text, "R.U.C. no es valido");
    EXPECT_EQ(stored("20600000001", "rs"), "<none>");
    choose(d, "193", "1 DNI        ");  // a DNI takes any identifier
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  // pnj stores "1" from the DNI choice and codigo the identifier typed in 178.
  EXPECT_EQ(stored("20600000001", "pnj"), "1");
  EXPECT_EQ(stored("20600000001", "codigo"), "10000000001");
}

// Changing the highlighted party opens it with the code read-only and its stored values, and saves
// the new name to the database and the list row, while stored fields the dialog did not change
// keep their values.
TEST_F(PartiesWindowTest, ChangesThePartyOnTheHighlightedRow) {
  selectRow("20100070970");
  dialog(false, [](QDialog* d) {
    EXPECT_TRUE(ctl(d, "173")->isReadOnly());
    EXPECT_EQ(ctl(d, "173")->text(), "20100070970");
    EXPECT_EQ(ctl(d, "177")->text(), "NORTE SA");
    EXPECT_EQ(ctl<QComboBox>(d, "193")->currentText(), "6 RUC        ");
    EXPECT_EQ(ctl<QComboBox>(d, "180")->currentText(), "PROVEEDORES");
    ctl(d, "177")->setText("NORTE SOCIEDAD ANONIMA");
    ctl<QPushButton>(d, "111")->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(stored("20100070970", "rs"), "NORTE SOCIEDAD ANONIMA");
  // ciudad keeps its stored "30".
  EXPECT_EQ(stored("20100070970", "ciudad"), "30");
  EXPECT_EQ(currentRut(), "20100070970");
  EXPECT_EQ(w->displayRows()[1][2], "NORTE SOCIEDAD ANONIMA");
}

TEST_F(PartiesWindowTest, SunatButtonCopiesTheIdentifierAndOpensTheLookUpPage) {
  // A shell script set as TALMERO_OPEN_COMMAND writes its first argument to abierto.txt, so the
  // test can read which address the button opened.
  const auto script = dir / "abre.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf %s \"$1\" > '" << (dir / "abierto.txt").string() << "'\n";
  // owner_all includes owner execute permission, without which the script could not run.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("TALMERO_OPEN_COMMAND", script.c_str(), 1);
  setenv("TALMERO_SUNAT_URL", "https://consulta.example/ruc", 1);
  selectRow("20512345678");
  dialog(false, [](QDialog* d) {
    ctl(d, "178")->setText("20512345678");
    // Once fill returns, the helper closes the still-open dialog with Cancelar, so nothing is
    // saved.
    ctl<QPushButton>(d, "4005")->click();
  });
  std::string opened;
  std::getline(std::ifstream(dir / "abierto.txt"), opened);
  EXPECT_EQ(opened, "https://consulta.example/ruc");
  EXPECT_EQ(QApplication::clipboard()->text(), "20512345678");
}

// Deleting asks first and then refuses a party with movement, keeping it in the database and the
// list; a party without movement leaves both.
TEST_F(PartiesWindowTest, DeleteIsRefusedForAPartyWithMovement) {
  selectRow("20512345678");
  prompts.answers = {1};
  app::DELPC(*w);
  ASSERT_EQ(prompts.of(BoxKind::YesNo).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::YesNo)[0].text,
            "Atención:\n¿ Está seguro de querer borrar este código ?\n\n20512345678 ANDES SRL");
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].text, "Esta código tiene movimiento");
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].title, "Atención");
  EXPECT_EQ(stored("20512345678", "rs"), "ANDES SRL");
  EXPECT_EQ(w->rowCount(), 4);

  selectRow("20100070970");
  prompts.answers = {1};
  app::DELPC(*w);
  EXPECT_EQ(stored("20100070970", "rs"), "<none>");
  // Four fixture rows less the deleted one.
  EXPECT_EQ(w->rowCount(), 3);
}

// Answering no to "Por Código" searches by name: the soft seek on "ande" lands on the first name
// at or after it, and the list re-sorts by name, placing Ñ between N and Z.
TEST_F(PartiesWindowTest, SearchByNameListsByNameAndPrintsInThatOrder) {
  prompts.answers = {0};  // not by code
  prompts.values = {std::string("ande")};
  app::SEEKPC(*w);
  EXPECT_TRUE(S().softSeek);
  ASSERT_FALSE(prompts.of(BoxKind::Value).empty());
  ASSERT_FALSE(prompts.of(BoxKind::YesNo).empty());
  EXPECT_EQ(prompts.of(BoxKind::YesNo)[0].text, "Por Código");
  EXPECT_EQ(prompts.of(BoxKind::YesNo)[0].title, "Orden de Busqueda");
  EXPECT_EQ(prompts.of(BoxKind::Value)[0].text, "R.Social");
  EXPECT_EQ(currentRut(), "20512345678");
  EXPECT_EQ(column(2), (QStringList{"ANDES SRL", "NORTE SA", "ÑANDÚ EIRL", "ZETA"}));

  // The printout: class dialog, then the report's preview.
  bool classes = false;
  // Printing opens the class selector TIPOPC; a second whenModal set inside it rejects the report
  // preview that the print button opens.
  whenModal([&](QWidget* m) {
    ASSERT_EQ(m->objectName(), "TIPOPC");
    classes = true;
    EXPECT_EQ(m->windowTitle(), "SELECCION DE IMPRESION");
    auto* list = ctl<QListWidget>(m, "174");
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(9)->text(), "Todos");
    list->setCurrentRow(1);
    whenModal([](QWidget* preview) { static_cast<QDialog*>(preview)->reject(); });
    ctl<QPushButton>(m, "175")->click();
  });
  w->runPrinter();
  EXPECT_TRUE(classes);
  EXPECT_EQ(partyPrintClass(), 2);
  auto t = DbfTable::open(workFile("tmpctac.dbf"));
  std::vector<std::string> ruts;
  // tmpctac holds only the parties of the chosen class, in the name order the list was sorted by.
  for (t->goTop(); !t->eof(); t->skip()) ruts.push_back(t->str("rut"));
  EXPECT_EQ(ruts, (std::vector<std::string>{"20512345678", "10203040"}));
  EXPECT_EQ(currentRut(), "20512345678") << "back on the row of before";

  // The shipped template reads fields of the printout's table.
  app::ReportTemplate tpl;
  std::string error;
  ASSERT_TRUE(app::loadTemplate(resourcesPath() / "reportes" / "tapro.rpt", tpl, &error)) << error;
  for (const auto& c : tpl.columns) {
    // Columns without a field name are skipped; every named one must exist in tmpctac.
    if (!c.field.empty()) {
      EXPECT_GE(t->fieldIndex(c.field), 0) << c.field;
    }
  }
}

// TearDown clears the party adder so the editor a test installs does not reach later tests.
class PartyStarTest : public PartyCompanyTest {
 protected:
  void TearDown() override {
    setPartyAdder(nullptr);
    PartyCompanyTest::TearDown();
  }
};

// With the editor installed, "*" in the code opens DATOSPC blank; a save puts the new code and
// name into the field and label, a cancel blanks both; either way HELPRUCN returns false, and the
// stored code then passes.
TEST_F(PartyStarTest, StarInAPartyFieldAddsThePartyOrLeavesTheFieldBlank) {
  app::installPartyEditor();
  QDialog host;
  auto* code = new QLineEdit(&host);
  auto* name = new QLabel(&host);
  host.show();
  // sl receives the accepted code in W_RUT once HELPRUCN accepts it.
  PickerSlots sl;
  struct Case { bool save; QString field; QString label; };
  for (const Case& c : {Case{true, "20600000001", "NUEVA SAC"}, Case{false, "", ""}}) {
    code->setText("*");
    // "ANTES" shows that the label is rewritten in both cases, even to blank.
    name->setText("ANTES");
    whenModal([&](QWidget* m) {
      ASSERT_EQ(m->objectName(), "DATOSPC");
      EXPECT_EQ(ctl(m, "173")->text(), "");
      if (!c.save) {
        ctl<QPushButton>(m, "112")->click();
        return;
      }
      ctl(m, "173")->setText("20600000001");
      ctl(m, "177")->setText("NUEVA SAC");
      ctl<QPushButton>(m, "111")->click();
    });
    EXPECT_FALSE(app::HELPRUCN(code, name, sl)) << "leaving the field again accepts the new code";
    EXPECT_EQ(code->text(), c.field);
    EXPECT_EQ(name->text(), c.label);
  }
  code->setText("20600000001");
  // The code saved in the first case is now stored, so HELPRUCN accepts it.
  EXPECT_TRUE(app::HELPRUCN(code, name, sl));
  EXPECT_EQ(sl.W_RUT, "20600000001");
}

}  // namespace
}  // namespace talmero::test
