#include "session/menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <exception>
#include <map>

#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/style.h"
#include "session/mainwindow.h"
#include "session/session.h"

namespace talmero::app {

bool Gate::granted(const std::string& datos) const {
  if (any.empty()) return true;
  for (int p : any)
    if (p >= 1 && static_cast<size_t>(p) <= datos.size() && datos[p - 1] == 'S') return true;
  return false;
}

namespace {

MenuItem entry(const char* caption, const char* status, const char* fn, Gate built = {},
               Gate enabled = {}) {
  MenuItem m;
  m.caption = caption;
  m.status = status;
  m.function = fn;
  m.built = std::move(built);
  m.enabled = std::move(enabled);
  return m;
}

MenuItem separator(Gate built = {}) {
  MenuItem m;
  m.kind = MenuItem::Separator;
  m.built = std::move(built);
  return m;
}

MenuItem submenu(const char* caption, Gate built, std::vector<MenuItem> items) {
  MenuItem m;
  m.kind = MenuItem::Submenu;
  m.caption = caption;
  m.built = std::move(built);
  m.items = std::move(items);
  return m;
}

std::vector<TopMenu> makeTable() {
  const Gate always;
  const Gate p12{{12}};
  return {
      {"&Contabilidad",
       always,
       {entry("&Voucher", "Proceso de creación y mantención de voucher (comprobantes)", "P_VOU",
              {{1, 2}}, {{1, 2}}),
        entry("&Borrar Voucher", "Proceso de Borrado de Voucher", "P_BORRA", {{4}}, {{4}}),
        separator({{4}}),
        entry("&Consistencia", "Opción para verificar la información registrada", "R_VD", {{1}}),
        separator({{1}}),
        submenu("Actualización Mensual de Moneda Extranjera", {{10}},
                {entry("&Parámetros Actualización de Moneda Extranjera", "Indices de corrección monetaria",
                       "A_MTC", always, {{10}}),
                 entry("Actualización de Moneda Extranjera", "Proceso de actualización de moneda extranjera",
                       "P_ACME", always, {{10}})}),
        submenu("Amarres Automáticos Mensuales", {{9}},
                {entry("&Análisis Naturaleza vs Función", "Análisis de gastos clase 6 vs clase 9", "R_AG",
                       always, {{9}}),
                 entry("&Amarres Automáticos", "Proceso de creación de voucher de amarres", "P_TRA", always,
                       {{9}})}),
        entry("&Salir de Talmero", "Salir del Programa", "SALIR")}},
      {"&Informes Contables",
       p12,
       {entry("Libro &Diario", "Listasdo del libro diario analítico", "R_LDT", always, p12),
        entry("Libro &Diario Simplificado", "Listasdo del libro diario simplificado", "R_LDS2", always, p12),
        entry("Libro &Mayor", "Listado del libro mayor analítico", "R_LMP", always, p12),
        entry("&Libro Caja Banco", "Listado del libro caja banco", "R_LCB", always, p12),
        separator(),
        entry("Registro de &Compras", "Registro de compras del mes de trabajo", "R_LC2", always, p12),
        entry("Registro de &Ventas", "Registro de ventas del mes de trabajo", "R_LV2", always, p12),
        entry("Libro de &Honorarios", "Libro de Honorarios del mes de trabajo", "R_LH", always, p12),
        entry("Conciliación Bancaria", "Proceso de conciliación de bancos.", "P_CONCI", always, {{11, 12}}),
        separator(),
        entry("&Balance de Comprobación de Sumas y Saldos", "Balance de Comprobación de Sumas y Saldos",
              "C_SPLAN", always, p12),
        entry("Hoja de Trabajo de &10 Columnas",
              "Hoja de Trabajo de diez columnas para nivel Balance/Registro)", "C_BT", always, p12),
        submenu("Balance y Estado de Resultado ", always,
                {entry("&Formato de Balance ", "Opción para crear el formato del balance general y resultados",
                       "U_FB", always, {{11}}),
                 entry("&Enlace Plan de Cuentas", "Area de enlace del formato en plan de cuentas", "A_PFB1",
                       always, {{11}}),
                 entry("Balance &Clasificado", "Balance Clasificado", "C_BG", always, p12)}),
        separator(),
        entry("&Análisis de Documentos", "Análisis de documentos pendientes a la fecha", "C_CRD", always,
              p12)}},
      {"&SUNAT",
       always,
       {entry("Libro &Diario Simplificado", "Listado del libro diario simplificado", "R_LDS2", always, p12),
        entry("Libro &Compras", "Listado del libro compras", "R_LC5", always, p12),
        entry("Libro &Ventas", "Listado del libro ventas", "R_LV5", always, p12),
        entry("&DAOT Compra", "Opción para exportar al DAOT Compras", "DAOTC"),
        entry("&DAOT Ventas", "Opción para exportar al DAOT Ventas", "DAOTV"),
        separator(),
        entry("&PDT 0601", "Información de Comprobantes de Renta de cuarta categoria", "PDT0601"),
        separator(),
        entry("PLE 5", "Opción para exportar los Libros Electronicos", "LIBROE520")}},
      {"Caja Egreso", always, {entry("&Caja Egreso", "Caja", "P_CAJAE", always, {{27}})}},
      {"&Tablas",
       {{5, 6, 7, 8}},
       {entry("&Plan de Cuentas", "Area de creación y mantención del plan de cuentas de la empresa", "A_PLAN",
              {{5, 6}}, {{5, 6}}),
        entry("&Origenes", "Opción pra definer los diferentes Orígenes para los Voucher ", "U_TL", {{7, 8}},
              {{7, 8}}),
        entry("Tipo de &Documentos", "Area de creación y mantención de tipos de documento", "A_TD", {{7, 8}},
              {{7, 8}}),
        entry("P&roveedores / Clientes /....", "Area de creación y mantención de los proveedores y clientes",
              "A_PRO", {{7, 8}}, {{7, 8}}),
        entry("&Tipo de Cambio Diario", "Area de creación y mantención de la tabla de tipo de cambio", "A_TC",
              {{7, 8}}, {{7, 8}}),
        separator({{7, 8}}),
        entry("&Parámetros de &Cuentas", "Cuentas Especiales", "U_PARA", {{7}}, {{7}})}},
      {"&Utilitarios",
       always,
       {entry("&Cambio de Mes de Trabajo ", "Opción para cambiar de meses", "U_TRAB"),
        entry("&Mantenimiento de Archivos", "Opción de mantenimiento de archivos", "U_MANT"),
        entry("&Selección de Empresas", "Opción de seleccion de empresas", "U_RUTA22"),
        separator(),
        entry("&Datos Generales de la Empresa", "Parámetros de Empresa", "U_EMP", {{7}}, {{7}}),
        separator({{7}}),
        entry("Cier&re de Cuentas", "Realiza el cierre de cuentas", "U_CIERRE"),
        entry("Cierre Datos", "Genera el archivo de cierre", "U_CIERRE2"),
        entry("Apertura de año", "Genera la apertura de año", "U_APER"),
        separator(),
        entry("&BackUp", "Realiza una copia de seguridad", "BACKUP"),
        entry("&Reparar DB", "Repara la base de datos", "REPAIRUM"),
        separator(),
        entry("&Caracteres no aceptados ", "Opción que borra caracteres no aceptados en el PLE5", "B_DATO"),
        separator(),
        entry("&Acerca de Talmero", "", "ABOUT")}},
  };
}

std::map<std::string, EntryFn>& entries() {
  static std::map<std::string, EntryFn> m;
  return m;
}

void addItems(QMenu* menu, const std::vector<MenuItem>& items, const std::string& datos) {
  // Each action keeps the gate it is enabled by; evaluated each time the pull-down opens.
  std::vector<std::pair<QAction*, Gate>> gated;
  for (const MenuItem& it : items) {
    if (!it.built.granted(datos)) continue;
    if (it.kind == MenuItem::Separator) {
      menu->addSeparator();
    } else if (it.kind == MenuItem::Submenu) {
      QMenu* sub = menu->addMenu(qs(it.caption));
      addItems(sub, it.items, datos);
    } else {
      QAction* a = menu->addAction(qs(it.caption));
      a->setStatusTip(qs(it.status));
      a->setProperty("function", qs(it.function));
      const std::string fn = it.function;
      QObject::connect(a, &QAction::triggered, a, [fn] { runEntry(fn); });
      gated.emplace_back(a, it.enabled);
    }
  }
  auto refresh = [gated] {
    for (const auto& [a, gate] : gated)
      a->setEnabled(gate.granted(S().W_DATOS) && hasEntry(ss(a->property("function").toString())));
  };
  refresh();
  QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
}

}  // namespace

const std::vector<TopMenu>& menuTable() {
  static const std::vector<TopMenu> t = makeTable();
  return t;
}

void registerEntry(const std::string& function, EntryFn fn) { entries()[function] = std::move(fn); }
void unregisterEntry(const std::string& function) { entries().erase(function); }
bool hasEntry(const std::string& function) { return entries().count(function) > 0; }

bool runEntry(const std::string& function) {
  auto it = entries().find(function);
  if (it == entries().end()) return false;
  EntryFn fn = it->second;  // a copy: the function may re-register entries
  const quint64 since = windowShows();
  // A failure that escapes an entry function is shown; the main window goes on.
  try {
    fn();
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo completar la opción: ") + e.what());
  }
  // A window the entry left open (a list) is in front with the keyboard; otherwise the
  // keyboard goes back to the main window once the entry's dialogs have closed.
  if (bringForwardShownSince(since)) return true;
  QWidget* main = OWND();
  if (main && main->isVisible() && !QApplication::activeModalWidget() && QApplication::activeWindow() != main)
    main->activateWindow();
  return true;
}

void BUILDMENUPP(QMenuBar* bar) {
  const std::string datos = S().W_DATOS;
  for (const TopMenu& top : menuTable()) {
    if (!top.built.granted(datos)) continue;
    QMenu* menu = bar->addMenu(qs(top.caption));
    addItems(menu, top.items, datos);
  }
}

}  // namespace talmero::app
