// The main window: title, menu with its captions, status texts and rights gates, the
// button bar, the background picture and the company name.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include <SQLiteCpp/SQLiteCpp.h>

#include "company_fixture.h"
#include "fixture.h"
#include "keyboard.h"
#include "modal.h"
#include "platform/qt_prompts.h"
#include "session/mainwindow.h"
#include "session/menu.h"
#include "session/program.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"
#include "session/sql.h"
#include "session/workmonth.h"

namespace talmero::test {
namespace {

using app::MainWindow;
namespace fs = std::filesystem;

// Every entry of the menu as built: "top|caption|status|function|enabled", submenus as
// "top>sub|caption|...", separators as "top|-".
std::vector<std::string> walk(QMenu* menu, const std::string& path) {
  // The pull-down is opened before its actions are read, because the window enables entries then.
  std::vector<std::string> out;
  // Emitting aboutToShow stands in for the person opening the menu, so the enabled flags read
  // below are the refreshed ones.
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out.push_back(path + "|-");
    } else if (a->menu()) {
      // A submenu yields a header line ending in "|>", followed by its own entries under the path
      // "top>sub".
      out.push_back(path + "|" + app::ss(a->text()) + "|>");
      auto sub = walk(a->menu(), path + ">" + app::ss(a->text()));
      out.insert(out.end(), sub.begin(), sub.end());
    } else {
      // A leaf entry yields "top|caption|status tip|function|on", or "off" at the end, with its
      // function read from the action's "function" property.
      out.push_back(path + "|" + app::ss(a->text()) + "|" + app::ss(a->statusTip()) + "|" +
                    app::ss(a->property("function").toString()) + "|" + (a->isEnabled() ? "on" : "off"));
    }
  }
  return out;
}

// Each top-level action of the bar is walked as a pull-down, with its caption as the path, so
// every bar action must carry a menu.
std::vector<std::string> walk(QMenuBar* bar) {
  std::vector<std::string> out;
  for (QAction* a : bar->actions()) {
    auto sub = walk(a->menu(), app::ss(a->text()));
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

class MainWindowTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The month is padded to nine characters, and the title below is built from it.
    S().MES = "MARZO    ";
    S().WTIT = mainTitle();
  }
  void TearDown() override {
    // The three functions that tests in this fixture register are removed, so the next test starts
    // without them.
    for (const char* f : {"P_VOU", "R_LDT", "U_MANT"}) app::unregisterEntry(f);
    TempFolderTest::TearDown();
  }
};

TEST_F(MainWindowTest, TitleIsProgramNameBlanksAndMonth) {
  MainWindow w;
  const std::string title = app::ss(w.windowTitle());
  // 11 characters for " AppKR520  ", plus 48 blanks, plus the 9-character month make 68.
  EXPECT_EQ(title, " AppKR520  " + std::string(48, ' ') + "MARZO    ");
  EXPECT_EQ(title.size(), 11u + 48u + 9u);
  EXPECT_FALSE(w.windowIcon().isNull());
}

// The whole menu with every right granted; entries whose functions are registered are
// enabled, the rest stay disabled until their module registers them.
TEST_F(MainWindowTest, MenuCaptionsStatusTextsAndFunctions) {
  // R_LDT is the one function registered here, and its line reads "on". SALIR, U_TRAB, U_EMP and
  // ABOUT read "on" without being registered in this test. U_RUTA22's state is taken from the
  // registry at run time, so its line holds either way.
  app::registerEntry("R_LDT", [] {});
  MainWindow w;
  const std::vector<std::string> expected = {
      "&Contabilidad|&Voucher|Proceso de creación y mantención de voucher (comprobantes)|P_VOU|off",
      "&Contabilidad|&Borrar Voucher|Proceso de Borrado de Voucher|P_BORRA|off",
      "&Contabilidad|-",
      "&Contabilidad|&Consistencia|Opción para verificar la información registrada|R_VD|off",
      "&Contabilidad|-",
      "&Contabilidad|Actualización Mensual de Moneda Extranjera|>",
      "&Contabilidad>Actualización Mensual de Moneda Extranjera|&Parámetros Actualización de Moneda "
      "Extranjera|Indices de corrección monetaria|A_MTC|off",
      "&Contabilidad>Actualización Mensual de Moneda Extranjera|Actualización de Moneda Extranjera|Proceso de "
      "actualización de moneda extranjera|P_ACME|off",
      "&Contabilidad|Amarres Automáticos Mensuales|>",
      "&Contabilidad>Amarres Automáticos Mensuales|&Análisis Naturaleza vs Función|Análisis de gastos clase 6 "
      "vs clase 9|R_AG|off",
      "&Contabilidad>Amarres Automáticos Mensuales|&Amarres Automáticos|Proceso de creación de voucher de "
      "amarres|P_TRA|off",
      "&Contabilidad|&Salir de Talmero|Salir del Programa|SALIR|on",
      "&Informes Contables|Libro &Diario|Listasdo del libro diario analítico|R_LDT|on",
      "&Informes Contables|Libro &Diario Simplificado|Listasdo del libro diario simplificado|R_LDS2|off",
      "&Informes Contables|Libro &Mayor|Listado del libro mayor analítico|R_LMP|off",
      "&Informes Contables|&Libro Caja Banco|Listado del libro caja banco|R_LCB|off",
      "&Informes Contables|-",
      "&Informes Contables|Registro de &Compras|Registro de compras del mes de trabajo|R_LC2|off",
      "&Informes Contables|Registro de &Ventas|Registro de ventas del mes de trabajo|R_LV2|off",
      "&Informes Contables|Libro de &Honorarios|Libro de Honorarios del mes de trabajo|R_LH|off",
      "&Informes Contables|Conciliación Bancaria|Proceso de conciliación de bancos.|P_CONCI|off",
      "&Informes Contables|-",
      "&Informes Contables|&Balance de Comprobación de Sumas y Saldos|Balance de Comprobación de Sumas y "
      "Saldos|C_SPLAN|off",
      "&Informes Contables|Hoja de Trabajo de &10 Columnas|Hoja de Trabajo de diez columnas para nivel "
      "Balance/Registro)|C_BT|off",
      "&Informes Contables|Balance y Estado de Resultado |>",
      "&Informes Contables>Balance y Estado de Resultado |&Formato de Balance |Opción para crear el formato "
      "del balance general y resultados|U_FB|off",
      "&Informes Contables>Balance y Estado de Resultado |&Enlace Plan de Cuentas|Area de enlace del formato "
      "en plan de cuentas|A_PFB1|off",
      "&Informes Contables>Balance y Estado de Resultado |Balance &Clasificado|Balance Clasificado|C_BG|off",
      "&Informes Contables|-",
      "&Informes Contables|&Análisis de Documentos|Análisis de documentos pendientes a la fecha|C_CRD|off",
      "&SUNAT|Libro &Diario Simplificado|Listado del libro diario simplificado|R_LDS2|off",
      "&SUNAT|Libro &Compras|Listado del libro compras|R_LC5|off",
      "&SUNAT|Libro &Ventas|Listado del libro ventas|R_LV5|off",
      "&SUNAT|&DAOT Compra|Opción para exportar al DAOT Compras|DAOTC|off",
      "&SUNAT|&DAOT Ventas|Opción para exportar al DAOT Ventas|DAOTV|off",
      "&SUNAT|-",
      "&SUNAT|&PDT 0601|Información de Comprobantes de Renta de cuarta categoria|PDT0601|off",
      "&SUNAT|-",
      "&SUNAT|PLE 5|Opción para exportar los Libros Electronicos|LIBROE520|off",
      "Caja Egreso|&Caja Egreso|Caja|P_CAJAE|off",
      "&Tablas|&Plan de Cuentas|Area de creación y mantención del plan de cuentas de la empresa|A_PLAN|off",
      "&Tablas|&Origenes|Opción pra definer los diferentes Orígenes para los Voucher |U_TL|off",
      "&Tablas|Tipo de &Documentos|Area de creación y mantención de tipos de documento|A_TD|off",
      "&Tablas|P&roveedores / Clientes /....|Area de creación y mantención de los proveedores y clientes|A_PRO|off",
      "&Tablas|&Tipo de Cambio Diario|Area de creación y mantención de la tabla de tipo de cambio|A_TC|off",
      "&Tablas|-",
      "&Tablas|&Parámetros de &Cuentas|Cuentas Especiales|U_PARA|off",
      "&Utilitarios|&Cambio de Mes de Trabajo |Opción para cambiar de meses|U_TRAB|on",
      "&Utilitarios|&Mantenimiento de Archivos|Opción de mantenimiento de archivos|U_MANT|off",
      "&Utilitarios|&Selección de Empresas|Opción de seleccion de empresas|U_RUTA22|" +
          std::string(app::hasEntry("U_RUTA22") ? "on" : "off"),
      "&Utilitarios|-",
      "&Utilitarios|&Datos Generales de la Empresa|Parámetros de Empresa|U_EMP|on",
      "&Utilitarios|-",
      "&Utilitarios|Cier&re de Cuentas|Realiza el cierre de cuentas|U_CIERRE|off",
      "&Utilitarios|Cierre Datos|Genera el archivo de cierre|U_CIERRE2|off",
      "&Utilitarios|Apertura de año|Genera la apertura de año|U_APER|off",
      "&Utilitarios|-",
      "&Utilitarios|&BackUp|Realiza una copia de seguridad|BACKUP|off",
      "&Utilitarios|&Reparar DB|Repara la base de datos|REPAIRUM|off",
      "&Utilitarios|-",
      "&Utilitarios|&Caracteres no aceptados |Opción que borra caracteres no aceptados en el PLE5|B_DATO|off",
      "&Utilitarios|-",
      "&Utilitarios|&Acerca de Talmero||ABOUT|on",
  };
  // The whole vector is compared, so captions, order, separators and submenu placement all have to
  // match.
  EXPECT_EQ(walk(w.menuBar()), expected);
}

// Which entries exist and which are enabled for a rights string: a table of cases, each
// a string with "N" at the given positions.
struct GateCase {
  const char* name;
  // These are 1-based positions in the rights string that are set to 'N'.
  std::vector<int> denied;
  std::vector<std::string> absent;    // "top|caption" not built
  std::vector<std::string> disabled;  // "top|caption" built but disabled
  // This says whether the button bar should hold the voucher button BTN_ON.
  bool voucherButton;
};

class MenuGateTest : public MainWindowTest, public ::testing::WithParamInterface<GateCase> {};

// The first menu line that starts with prefix plus "|" counts as built. The trailing "|" keeps
// "Libro &Diario" from matching "Libro &Diario Simplificado". A submenu header ends in "|>", so it
// reads as disabled. When nothing matches, *enabled is left untouched.
bool builtIn(const std::vector<std::string>& menu, const std::string& prefix, bool* enabled) {
  for (const auto& line : menu)
    if (line.rfind(prefix + "|", 0) == 0) {
      *enabled = line.size() >= 3 && line.substr(line.size() - 3) == "|on";
      return true;
    }
  return false;
}

TEST_P(MenuGateTest, BuildsAndEnablesByRights) {
  const GateCase& c = GetParam();
  // Every function registered, so only the rights decide.
  for (const auto& top : app::menuTable())
    for (const auto& it : top.items) {
      // Top-level items with an empty function are skipped, but submenu functions are registered
      // without that check.
      if (!it.function.empty() && !app::hasEntry(it.function)) app::registerEntry(it.function, [] {});
      for (const auto& sub : it.items)
        if (!app::hasEntry(sub.function)) app::registerEntry(sub.function, [] {});
    }
  // For example, denied {9, 10} sets indices 8 and 9 of the 50-character string to 'N'.
  std::string datos(50, 'S');
  for (int p : c.denied) datos[p - 1] = 'N';
  S().W_DATOS = datos;
  MainWindow w;
  const auto menu = walk(w.menuBar());
  bool enabled = false;
  // An absent entry must not be built at all.
  for (const auto& a : c.absent) EXPECT_FALSE(builtIn(menu, a, &enabled)) << a;
  for (const auto& d : c.disabled) {
    // A disabled entry must be built; ASSERT stops the test here, because reading enabled for a
    // missing entry would mean nothing.
    ASSERT_TRUE(builtIn(menu, d, &enabled)) << d;
    EXPECT_FALSE(enabled) << d;
  }
  EXPECT_EQ(w.buttonBar()->findChild<QToolButton*>("BTN_ON") != nullptr, c.voucherButton);
  // Top-level functions are unregistered again, except U_TRAB, U_EMP, SALIR, ABOUT and U_RUTA22.
  // The first four are expected "on" by MenuCaptionsStatusTextsAndFunctions without being
  // registered there.
  for (const auto& top : app::menuTable())
    for (const auto& it : top.items)
      if (!it.function.empty() && it.function != "U_TRAB" && it.function != "U_EMP" &&
          it.function != "SALIR" && it.function != "ABOUT" && it.function != "U_RUTA22")
        app::unregisterEntry(it.function);
}

// The name lambda turns each case into a test name such as
// Rights/MenuGateTest.BuildsAndEnablesByRights/NoFormats. NoReports shows both outcomes: denying
// 12 drops Libro &Diario from the reports menu but leaves the SUNAT books built and disabled.
INSTANTIATE_TEST_SUITE_P(
    Rights, MenuGateTest,
    ::testing::Values(
        GateCase{"AllGranted", {}, {}, {}, true},
        GateCase{"NoVoucherRights", {1, 2}, {"&Contabilidad|&Voucher", "&Contabilidad|&Consistencia"}, {}, false},
        GateCase{"NoConsistency", {1}, {"&Contabilidad|&Consistencia"}, {}, true},
        GateCase{"NoVoucherDeletion", {4}, {"&Contabilidad|&Borrar Voucher"}, {}, true},
        GateCase{"NoCurrencyOrTransfers", {9, 10},
                 {"&Contabilidad|Actualización Mensual de Moneda Extranjera",
                  "&Contabilidad|Amarres Automáticos Mensuales"},
                 {},
                 true},
        GateCase{"NoFormats", {11},
                 {},
                 {"&Informes Contables>Balance y Estado de Resultado |&Formato de Balance ",
                  "&Informes Contables>Balance y Estado de Resultado |&Enlace Plan de Cuentas"},
                 true},
        GateCase{"NoReports", {12},
                 {"&Informes Contables|Libro &Diario"},
                 {"&SUNAT|Libro &Diario Simplificado", "&SUNAT|Libro &Compras", "&SUNAT|Libro &Ventas"},
                 true},
        GateCase{"NoPettyCash", {27}, {}, {"Caja Egreso|&Caja Egreso"}, true},
        GateCase{"NoChartOfAccounts", {5, 6}, {"&Tablas|&Plan de Cuentas"}, {}, true},
        GateCase{"NoCompanyData", {7},
                 {"&Tablas|&Parámetros de &Cuentas", "&Utilitarios|&Datos Generales de la Empresa"},
                 {},
                 true},
        GateCase{"NoTables", {5, 6, 7, 8}, {"&Tablas|&Origenes"}, {}, true}),
    [](const ::testing::TestParamInfo<GateCase>& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, ConciliationNeedsRightElevenOrTwelve) {
  app::registerEntry("P_CONCI", [] {});
  std::string datos(50, 'S');
  // Index 11 is right 12 in the 1-based numbering.
  datos[11] = 'N';  // 12 denied: the reports menu is not built at all
  S().W_DATOS = datos;
  {
    MainWindow w;
    bool enabled = false;
    // With the whole menu missing, the registered P_CONCI entry has nowhere to appear.
    EXPECT_FALSE(builtIn(walk(w.menuBar()), "&Informes Contables|Conciliación Bancaria", &enabled));
  }
  app::unregisterEntry("P_CONCI");
}

TEST_F(MainWindowTest, RegisteringAnEntryEnablesItWhenThePullDownOpens) {
  MainWindow w;
  bool enabled = true;
  ASSERT_TRUE(builtIn(walk(w.menuBar()), "&Informes Contables|Libro &Diario", &enabled));
  // Before registration, the entry is built but off.
  EXPECT_FALSE(enabled);
  int runs = 0;
  app::registerEntry("R_LDT", [&] { ++runs; });
  // The second walk opens the pull-down again, and that is when the new registration is picked up.
  ASSERT_TRUE(builtIn(walk(w.menuBar()), "&Informes Contables|Libro &Diario", &enabled));
  EXPECT_TRUE(enabled);
  // Every action bound to R_LDT is triggered, and runs == 1 shows that exactly one such action
  // exists.
  for (QAction* a : w.menuBar()->findChildren<QAction*>())
    if (a->property("function").toString() == "R_LDT") a->trigger();
  EXPECT_EQ(runs, 1);
}

// After a process dialog of a menu entry closes, the keyboard is the main window's again,
// also when the dialog had no window to belong to (a box had just closed); a window the
// entry leaves open keeps it.
TEST_F(MainWindowTest, KeyboardReturnsToTheMainWindowAfterAnEntrysDialog) {
  MainWindow w;
  w.show();
  // The window must be active first, otherwise the later activeWindow checks prove nothing.
  ASSERT_TRUE(activeNow(&w));
  QDialog* left = nullptr;
  app::registerEntry("U_MANT", [] {
    // The dialog has no parent window.
    QDialog d;  // as a dialog opened while no window was active
    d.setWindowTitle("PROCESANDO");
    // Once the dialog is modal and active, it is accepted, so exec() returns and the entry ends.
    whenModal([](QWidget* m) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(m));
      static_cast<QDialog*>(m)->accept();
    });
    d.exec();
  });
  app::registerEntry("R_LDT", [&left] {
    // This window outlives the entry, and WA_DeleteOnClose deletes it when it is closed at the
    // end.
    left = new QDialog;
    left->setAttribute(Qt::WA_DeleteOnClose);
    left->show();
  });
  // Triggering only runs once the pull-downs have enabled the two registered actions.
  walk(w.menuBar());  // the pull-downs enable the registered entries
  for (const char* entry : {"U_MANT", "R_LDT"}) {
    SCOPED_TRACE(entry);
    for (QAction* a : w.menuBar()->findChildren<QAction*>())
      if (a->property("function").toString() == entry) a->trigger();
    // The short wait lets activation events settle before activeWindow is checked.
    QTest::qWait(50);
    if (std::string(entry) == "U_MANT") {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 1000));
      // After U_MANT's dialog closes, activation goes back to the main window.
      EXPECT_EQ(QApplication::activeWindow(), &w);
    } else {
      ASSERT_NE(left, nullptr);
      EXPECT_TRUE(QTest::qWaitForWindowActive(left, 1000));
      // After R_LDT, the window it left open keeps activation instead of the main window.
      EXPECT_NE(QApplication::activeWindow(), &w);
      left->close();
    }
  }
}

TEST_F(MainWindowTest, ButtonBarHasEightButtonsInOrderWithTooltips) {
  MainWindow w;
  std::vector<std::string> tips;
  // qobject_cast yields null for actions without a tool button, such as separators, so only the
  // buttons are collected.
  for (QAction* a : w.buttonBar()->actions())
    if (auto* b = qobject_cast<QToolButton*>(w.buttonBar()->widgetForAction(a))) {
      tips.push_back(app::ss(b->toolTip()));
      EXPECT_EQ(b->size(), QSize(30, 30));
      EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
      EXPECT_FALSE(b->icon().isNull()) << tips.back();
    }
  const std::vector<std::string> expected = {"Voucher",
                                             "Cambio de Mes de Trabajo",
                                             "Llamar a la Calculadora de Windows",
                                             "Selección de Impresora",
                                             "Seleccione la web",
                                             "Mantenimiento de Archivos",
                                             "Selección y Creación de Empresa",
                                             "Salir de Talmero"};
  EXPECT_EQ(tips, expected);
  // Voucher entry and file maintenance wait for their modules.
  EXPECT_FALSE(w.buttonBar()->findChild<QToolButton*>("BTN_ON")->isEnabled());
  EXPECT_FALSE(w.buttonBar()->findChild<QToolButton*>("BTN_mantencion")->isEnabled());
  EXPECT_TRUE(w.buttonBar()->findChild<QToolButton*>("BTN_calendar")->isEnabled());
  int runs = 0;
  app::registerEntry("P_VOU", [&] { ++runs; });
  // The bar is not refreshed by opening a menu, so refreshBar must run after registering for
  // BTN_ON to become enabled.
  w.refreshBar();
  auto* on = w.buttonBar()->findChild<QToolButton*>("BTN_ON");
  ASSERT_TRUE(on->isEnabled());
  on->click();
  EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, CompanyNameLabelIsSixteenPixelsPerCharacter) {
  struct Case {
    std::string name;
    int width;
  } cases[] = {{"ABC", 48}, {"  ABC  ", 48}, {"COMERCIAL ÑANDÚ S.A.C.", 16 * 22}, {"WWWWWW", 96}};
  for (const auto& c : cases) {
    S().NOMCIA = c.name;
    MainWindow w;
    // The label is placed and filled when U_NOMBRE is called on the window.
    app::U_NOMBRE(&w);
    QLabel* l = w.nameLabel();
    EXPECT_EQ(l->geometry(), QRect(105, 120, c.width, 40)) << c.name;
    // The text keeps the name as given, blanks included, even though the width ignores them.
    EXPECT_EQ(app::ss(l->text()), c.name);
    EXPECT_EQ(l->font().pixelSize(), 30);
    EXPECT_TRUE(l->font().bold());
    EXPECT_TRUE(l->styleSheet().contains("rgb(88, 176, 0)"));
    EXPECT_TRUE(l->isVisible());
    // The whole name shows inside the label, whatever font stood in.
    EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), c.width + 1) << c.name;
  }
}

// A copy whose opening was refused, the work folder held by another copy (a second start by
// mistake) or a cache of it that cannot be made once this copy holds it, has no company open:
// the main window shows no company's name, and a step that needs the company ("Contabilidad ->
// Voucher") says once that none is open and opens nothing.
class NoCompanyOpenTest : public CompanyFolderTest {
 protected:
  void TearDown() override {
    // Only the functions that registerProgramEntries added are removed; ones registered before it
    // are left alone.
    for (const std::string& f : registered) app::unregisterEntry(f);
    CompanyFolderTest::TearDown();
  }
  // The program's own entry functions, removed again after the test.
  void registerProgramEntries() {
    // Functions are collected before registerSessionEntries runs, and kept afterwards only if that
    // call registered them.
    std::vector<std::string> functions;
    // A std::function is used so the lambda can call itself for nested submenus.
    std::function<void(const std::vector<app::MenuItem>&)> add = [&](const std::vector<app::MenuItem>& items) {
      for (const auto& it : items) {
        if (!it.function.empty() && !app::hasEntry(it.function)) functions.push_back(it.function);
        add(it.items);
      }
    };
    for (const auto& top : app::menuTable()) add(top.items);
    app::registerSessionEntries();
    for (const std::string& f : functions)
      if (app::hasEntry(f)) registered.push_back(f);
  }
  std::vector<std::string> registered;
};

TEST_F(NoCompanyOpenTest, ARefusedStartShowsNoNameAndCompanyStepsOpenNothing) {
  makeCompany("ACME.MDB");
  const fs::path folder = mapPath("c:\\kr520\\DEMO");
  fs::create_directories(folder);
  // The folder gets a NoPaso.dbf that the first case locks.
  DbfTable::create(folder / "NoPaso.dbf", nopasoFields());
  registerProgramEntries();
  std::unique_ptr<DbfTable> otherCopy;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"another copy holds the folder", [&] { otherCopy = DbfTable::open(folder / "NoPaso.dbf", DbfMode::Exclusive); }},
      {"a cache of the folder cannot be made", [&] { fs::create_directories(folder / "vkt_plan.dbf" / "x"); }},
  };
  for (const auto& [name, refuse] : cases) {
    SCOPED_TRACE(name);
    refuse();
    // As the program starts: the registry's company, then the main window.
    prompts.clear();
    // The start must fail and raise exactly one Stop box.
    EXPECT_FALSE(openCompany({"ACME", "C:\\KR520\\", "ACME.MDB"}, false));
    ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u) << prompts.texts();
    // The title and window are built after the failed open, in the same order as at program start.
    S().WTIT = mainTitle();
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.nameLabel()->isVisible()) << app::ss(w.nameLabel()->text());

    QAction* voucher = nullptr;
    for (QAction* a : w.menuBar()->findChildren<QAction*>())
      if (a->property("function").toString() == "P_VOU") voucher = a;
    ASSERT_NE(voucher, nullptr);
    // The existing top-level widgets are recorded, so any newly shown one can be caught.
    const auto before = QApplication::topLevelWidgets();
    prompts.clear();
    voucher->trigger();
    QApplication::processEvents();
    // The only message is the kNoCompanyOpen text, and it appears once.
    EXPECT_EQ(prompts.texts(), kNoCompanyOpen) << "said once, nothing else";
    for (QWidget* t : QApplication::topLevelWidgets())
      EXPECT_TRUE(before.contains(t) || !t->isVisible()) << "opened " << app::ss(t->objectName());
    // No vkt_vou work area may be opened.
    EXPECT_EQ(area("vkt_vou"), nullptr);
    // The exclusive handle is released before the next case.
    otherCopy.reset();
  }
}

TEST_F(MainWindowTest, BackgroundPictureDecodedFromProgramFolder) {
  {
    MainWindow w;  // no talmero.png here: no picture, the rest works
    // Without the file, the picture is null and the window still builds.
    EXPECT_TRUE(w.picture()->pixmap().isNull());
  }
  std::filesystem::copy_file(resourcesPath() / "talmero.png", dir / "talmero.png");
  const QImage img = app::decodePicture((dir / "talmero.png").string());
  ASSERT_FALSE(img.isNull());
  // The decoded image keeps the file's 1600×1000 size.
  EXPECT_EQ(img.size(), QSize(1600, 1000));
  // Top-down and in colour order: the top-left pixel is the light end of the gradient.
  const QColor tl = img.pixelColor(0, 0), bl = img.pixelColor(0, img.height() - 1);
  // A lighter top-left than bottom-left shows the rows were not flipped.
  EXPECT_GT(tl.lightness(), bl.lightness());
  MainWindow w;
  w.resize(800, 600);
  EXPECT_FALSE(w.picture()->pixmap().isNull());
  // Scaled contents let the picture follow the window's size.
  EXPECT_TRUE(w.picture()->hasScaledContents());
  std::ofstream(dir / "roto.png") << "not a picture";
  // A file that is not a picture decodes to a null image.
  EXPECT_TRUE(app::decodePicture((dir / "roto.png").string()).isNull());
}

TEST_F(MainWindowTest, MessageBarShowsWebAddressAndTodaysDateOnceOpen) {
  // The message text comes from TALMERO_WEB, which is unset again at the end of the test.
  setenv("TALMERO_WEB", "www.ejemplo.pe", 1);
  MainWindow w;
  auto* text = w.statusBar()->findChild<QLabel*>("MSGTEXT");
  auto* date = w.statusBar()->findChild<QLabel*>("MSGDATE");
  EXPECT_EQ(text->text(), "www.ejemplo.pe");
  EXPECT_EQ(text->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  w.show();
  // The date label is checked only after show(), when the window is open.
  EXPECT_EQ(app::ss(date->text()), Date::today().toString());
  unsetenv("TALMERO_WEB");
}

TEST_F(MainWindowTest, SalirClosesAndAboutBoxHasItsTitle) {
  MainWindow w;
  w.show();
  bool closed = false;
  QObject::connect(&w, &MainWindow::closed, [&] { closed = true; });
  app::runEntry("ABOUT");
  ASSERT_EQ(prompts.of(BoxKind::Alert).size(), 1u);
  // The About box is an Alert carrying its own title.
  EXPECT_EQ(prompts.of(BoxKind::Alert)[0].title, " 170.427.17");
  // OWND returns the main window while it is open, and nullptr once BTN_Salir has closed it.
  EXPECT_EQ(app::OWND(), &w);
  w.buttonBar()->findChild<QToolButton*>("BTN_Salir")->click();
  EXPECT_TRUE(closed);
  EXPECT_EQ(app::OWND(), nullptr);
}

TEST_F(MainWindowTest, AFailingEntryFunctionIsReportedAndTheWindowGoesOn) {
  app::registerEntry("R_LDT", [] { throw std::runtime_error("disco lleno"); });
  MainWindow w;
  w.show();
  // runEntry catches the thrown error and still returns true, and the error text reaches a single
  // Stop box.
  EXPECT_TRUE(app::runEntry("R_LDT"));
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_NE(prompts.of(BoxKind::Stop)[0].text.find("disco lleno"), std::string::npos);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, BackUpEndsTheProgramAfterItsAttempt) {
  bool ran = false, closedAfter = false;
  app::registerEntry("BACKUP", [&] { ran = true; });
  MainWindow w;
  w.show();
  // closedAfter copies ran when the closed signal fires, so it ends true only if the window closed
  // after the BACKUP function had run.
  QObject::connect(&w, &MainWindow::closed, [&] { closedAfter = ran; });
  for (QAction* a : w.menuBar()->findChildren<QAction*>())
    if (a->property("function").toString() == "BACKUP") a->trigger();
  app::unregisterEntry("BACKUP");
  EXPECT_TRUE(ran);
  EXPECT_TRUE(closedAfter);
}

// In a shared folder the program ends the reads its result slots left open whenever it
// waits for the person: another workstation can commit meanwhile.
class IdleReadsTest : public TempFolderTest {};

TEST_F(IdleReadsTest, EndWhenTheEventLoopWaits) {
  const std::filesystem::path file = dir / "empresa.mdb";
  std::filesystem::copy_file(templatePath(), file);
  // TALMERO_SHARED is set only for this test's scope; it is what makes the program end idle reads.
  ScopedEnv shared("TALMERO_SHARED", "1");
  S().OCON = std::make_shared<Database>(file);
  // Three rows are inserted, so the later UPDATE must report 3.
  for (const char* td : {"01", "03", "07"}) S().OCON->execute("INSERT INTO vkt_td (td) VALUES (?)", {td});
  // CSQL leaves its read on vkt_td open in the result slot.
  ASSERT_TRUE(CSQL("SELECT td FROM vkt_td ORDER BY td"));
  Database other(file);
  // With a 200 ms busy timeout, the writer fails with DbBusyError while that read is still open.
  other.raw().setBusyTimeout(200);
  EXPECT_THROW(other.execute("UPDATE vkt_td SET doc = 'X'"), DbBusyError);

  app::endOpenReadsWhenIdle();
  QEventLoop loop;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  // A 20 ms event loop gives the idle handler a chance to end the open read.
  loop.exec();
  EXPECT_EQ(other.execute("UPDATE vkt_td SET doc = 'X'"), 3);
  // The result slot still reports its first row, "01", after its read has ended.
  EXPECT_EQ(S().ODBF->str("td"), "01");
  // The result slot is released before the connection it reads from.
  S().ODBF.reset();
  S().OCON.reset();
}

}  // namespace
}  // namespace talmero::test
