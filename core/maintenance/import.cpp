#include "maintenance/import.h"

#include <stdexcept>
#include <vector>

#include "maintenance/exclusive.h"
#include "maintenance/rebuild.h"
#include "session/company.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

enum class Kind { Text, Text10, Int, Rate2, Rate3, Rate4 };

struct Column {
  std::string name;
  Kind kind;
};

// One step of the import: the target rows are replaced by the source's (replace), or the
// target settings row(s) take the first source row's values (update, with an optional
// condition).
struct Step {
  std::string table;
  std::string label;
  std::vector<Column> columns;
  bool replace;
  std::string where;  // update only
};

std::vector<Column> texts(std::initializer_list<const char*> names) {
  std::vector<Column> out;
  for (const char* n : names) out.push_back({n, Kind::Text});
  return out;
}

Step replacing(std::string table, std::string label, std::vector<Column> columns) {
  return Step{std::move(table), std::move(label), std::move(columns), true, ""};
}
Step updating(std::string label, std::vector<Column> columns, std::string where) {
  return Step{"vkt_var", std::move(label), std::move(columns), false, std::move(where)};
}

std::string two(int m) { return std::string(1, char('0' + m / 10)) + char('0' + m % 10); }

std::vector<Step> steps() {
  const std::vector<Column> format = texts({"cuenta", "nombre", "cta3", "tc", "sbs"});
  std::vector<Column> rates;
  for (const char* k : {"tcc", "tcv"})
    for (int m = 0; m <= 12; ++m) rates.push_back({k + two(m), Kind::Rate3});
  rates.push_back({"var81", Kind::Text10});
  rates.push_back({"var82", Kind::Text10});
  std::vector<Column> plan = texts({"cuenta", "cuenta2", "nombre", "bd", "rnf", "cta", "tdebe", "thaber", "sd",
                                    "bbanco", "bmoneda", "bctacte", "bancoef", "cru", "bg", "bg2"});
  plan.push_back({"debesab", Kind::Int});
  plan.push_back({"habersab", Kind::Int});
  std::vector<Column> params = texts({"toa", "var21", "var22", "var25", "var91", "var92", "var95", "var93",
                                      "var94", "var96", "var23", "var28", "var26", "var3"});
  for (const char* r : {"pigv", "pimp4", "pimp42"}) params.push_back({r, Kind::Rate2});
  for (const char* c : {"cta11", "cta12", "cta13", "cta14", "cta15", "cta16", "cta17", "cta18", "cta19",
                        "origen1", "origen2", "origen3", "origen4", "origen5"})
    params.push_back({c, Kind::Text});
  return {
      replacing("vkt_fb", "Formato de balance", format),
      replacing("vkt_fb2", "Formato de resultados", format),
      updating("Tipos de cambio de cierre", rates, ""),
      replacing("vkt_plan", "Plan de cuentas", plan),
      replacing("vkt_to", "Orígenes", texts({"tov", "origen"})),
      replacing("vkt_td", "Tipos de documento", texts({"td", "doc"})),
      replacing("vkt_pc", "Proveedores y clientes",
                texts({"rut", "rs", "nom1", "nom2", "ape1", "ape2", "tipo", "di", "fono", "codigo", "aten",
                       "ciudad", "arut", "ars", "adi", "afono", "vend", "zona", "pnj", "bcocta"})),
      replacing("vkt_tc", "Tipo de cambio diario", {{"fecha", Kind::Text}, {"tc", Kind::Rate4}, {"tv", Kind::Rate4}}),
      updating("Parámetros de cuentas", params, "var0 = 'VAR'"),
      updating("Datos de la empresa",
               texts({"var1", "var5", "var30", "var31", "var32", "var33", "monedad", "monedas", "codtrib",
                      "codimp", "var24"}),
               ""),
  };
}

SqlValue valueOf(const Recordset& r, const Column& c) {
  switch (c.kind) {
    case Kind::Text: return r.str(c.name);
    case Kind::Text10: return leftChars(r.str(c.name), 10);
    case Kind::Int: return r.integer(c.name);
    case Kind::Rate2: return r.rate(c.name).rounded(2);
    case Kind::Rate3: return r.rate(c.name).rounded(3);
    case Kind::Rate4: return r.rate(c.name).rounded(4);
  }
  return SqlNull{};
}

// Reads the source rows of a step (only the first one for an update) through CSQL2.
std::vector<SqlParams> readSource(const Step& st) {
  std::string cols;
  for (const Column& c : st.columns) cols += (cols.empty() ? "" : ", ") + c.name;
  CSQL2("SELECT " + cols + " FROM " + st.table + (st.replace ? " ORDER BY rowid" : " ORDER BY rowid LIMIT 1"));
  std::vector<SqlParams> rows;
  for (Recordset& r = *S().ODBF2; !r.eof(); r.next()) {
    SqlParams row;
    for (const Column& c : st.columns) row.push_back(valueOf(r, c));
    rows.push_back(std::move(row));
  }
  S().ODBF2.reset();
  return rows;
}

void writeTarget(Database& db, const Step& st, const std::vector<SqlParams>& rows) {
  if (st.replace) {
    db.execute("DELETE FROM " + st.table);
    std::string cols, marks;
    for (const Column& c : st.columns) {
      cols += (cols.empty() ? "" : ", ") + c.name;
      marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT INTO " + st.table + " (" + cols + ") VALUES (" + marks + ")";
    for (const SqlParams& row : rows) db.execute(sql, row);
    return;
  }
  if (rows.empty()) return;  // a source without a settings row leaves ours alone
  std::string set;
  for (const Column& c : st.columns) set += (set.empty() ? "" : ", ") + c.name + " = ?";
  db.execute("UPDATE " + st.table + " SET " + set + (st.where.empty() ? "" : " WHERE " + st.where), rows.front());
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

bool U_IMPO2() {
  std::optional<std::string> answer = ui().getValue(" ", "Ruta o archivo", "", 50);
  const std::string path = trim(answer.value_or(""));
  if (path.size() < 4 || upperEs(path.substr(path.size() - 4)) != ".MDB") return false;
  const fs::path file = mapPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    ui().alert("No esta el archivo");
    return false;
  }
  return FIMPO(file);
}

void offerImportToNewCompanies() { companyHooks().importInto = [] { return U_IMPO2(); }; }

bool FIMPO(const fs::path& source) {
  Session& s = S();
  if (!s.OCON) {
    ui().stop("No hay una empresa abierta.");
    return false;
  }
  if (sameFile(source, companyFile())) {
    ui().stop("No se puede importar una empresa en sí misma: elija la base de datos de otra empresa.");
    return false;
  }
  closeAllTablesBut("nopaso");  // the work folder stays this copy's
  bool copied = false;
  try {
    s.OCON2 = Database::openReadOnly(source);
    Database& db = *s.OCON;
    Database::Transaction txn(db);
    for (const Step& st : steps()) {
      ui().progress(" Importando " + st.label);
      const std::vector<SqlParams> rows = readSource(st);  // read whole before the target changes
      writeTarget(db, st, rows);
    }
    txn.commit();
    copied = true;
  } catch (const std::exception& e) {
    ui().stop("La importación no se realizó (" + std::string(e.what()) +
              "): las tablas de la empresa quedaron como estaban.");
  }
  closeImportDatabase();
  std::error_code ec;
  const bool registry = fs::exists(registryPath(), ec);
  if (registry) openRegistry();
  if (!copied) return false;
  ui().dialog(kMaintenanceDialog);
  if (registry) openRegistry();
  ui().alert(" Salir y reingresar para que los cambios se validen");
  return true;
}

}  // namespace talmero
