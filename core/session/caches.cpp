#include "session/caches.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/textfiles.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

std::string two(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// name + "00" .. name + "13"
void addMonthly(std::vector<DbfField>& f, const std::string& name, char type, int len, int dec) {
  for (int m = 0; m <= 13; ++m) f.push_back({name + two(m), type, len, dec});
}

std::vector<DbfField> makeChartFields() {
  std::vector<DbfField> f = {
      {"cuenta", 'C', 10, 0}, {"cuenta2", 'C', 10, 0}, {"nombre", 'C', 30, 0}, {"rnf", 'C', 1, 0},
      {"bd", 'C', 1, 0},      {"cta", 'C', 1, 0},      {"cru", 'C', 1, 0},     {"rei", 'C', 10, 0},
      {"bg", 'C', 4, 0},      {"bg2", 'C', 4, 0},      {"pre", 'C', 4, 0},     {"numero", 'C', 40, 0},
      {"origen", 'C', 2, 0},  {"tdebe", 'C', 10, 0},   {"thaber", 'C', 10, 0}, {"bctacte", 'C', 20, 0},
      {"bancoef", 'C', 2, 0}, {"bancomo", 'C', 1, 0},  {"bbanco", 'C', 1, 0},  {"bmoneda", 'C', 2, 0},
      {"sd", 'C', 1, 0},      {"total", 'N', 17, 2}};
  addMonthly(f, "debe", 'N', 17, 2);
  addMonthly(f, "debed", 'N', 17, 2);
  addMonthly(f, "haber", 'N', 17, 2);
  addMonthly(f, "haberd", 'N', 17, 2);
  return f;
}

std::vector<DbfField> makeVoucherLineFields() {
  std::vector<DbfField> f = {
      {"mtv", 'C', 13, 0},      {"vou", 'N', 5, 0},        {"mesv", 'C', 2, 0},
      {"cuenta", 'C', 10, 0},   {"debe", 'N', 17, 2},      {"haber", 'N', 17, 2},
      {"debed", 'N', 17, 2},    {"haberd", 'N', 17, 2},    {"glosa", 'C', 60, 0},
      {"t", 'C', 2, 0},         {"tl", 'C', 1, 0},         {"serie", 'C', 20, 0},
      {"tbien", 'C', 1, 0},     {"cdi", 'C', 2, 0},        {"trenta", 'C', 2, 0},
      {"tmoda", 'C', 1, 0},     {"numero", 'C', 40, 0},    {"fecha", 'D', 8, 0},
      {"saldo", 'N', 17, 2},    {"doc", 'C', 2, 0},        {"fechad", 'D', 8, 0},
      {"rut", 'C', 15, 0},      {"fechav", 'D', 8, 0},     {"tc", 'N', 12, 7},
      {"moneda", 'C', 1, 0},    {"neto", 'N', 17, 2}};
  for (int i = 2; i <= 10; ++i) f.push_back({"neto" + std::to_string(i), 'N', 17, 2});
  std::vector<DbfField> rest = {
      {"igv", 'N', 17, 2},      {"ccnom", 'C', 20, 0},     {"cc", 'C', 10, 0},
      {"fe", 'C', 4, 0},        {"prenom", 'C', 20, 0},    {"pre", 'C', 10, 0},
      {"codigo", 'C', 15, 0},   {"rs", 'C', 60, 0},        {"zonanom", 'C', 20, 0},
      {"zona", 'C', 4, 0},      {"cobnom", 'C', 20, 0},    {"cobrador", 'C', 4, 0},
      {"mesc", 'C', 2, 0},      {"ecar", 'C', 1, 0},       {"mpago", 'C', 3, 0},
      {"nombre", 'C', 30, 0},   {"auser", 'C', 5, 0},      {"afecha", 'D', 8, 0},
      {"ahora", 'C', 8, 0},     {"rserie", 'C', 20, 0},    {"rnumero", 'C', 40, 0},
      {"rtdoc", 'C', 2, 0},     {"rfecha", 'D', 8, 0},     {"snumero", 'C', 40, 0},
      {"sfecha", 'D', 8, 0},    {"rigv", 'N', 17, 2},      {"rmonto", 'N', 17, 2},
      {"rcoddes", 'C', 1, 0},   {"rnumdes", 'C', 1, 0},    {"rcodtasa", 'C', 5, 0},
      {"rindret", 'C', 1, 0},   {"rdoc", 'C', 2, 0},       {"cta", 'C', 1, 0},
      {"tdnom", 'C', 30, 0},    {"tonom", 'C', 30, 0},     {"entfi", 'C', 3, 0},
      {"numcta", 'C', 20, 0},   {"tdocide", 'C', 1, 0},    {"bcomoneda", 'C', 3, 0},
      {"bctacte", 'C', 20, 0},  {"bmoneda", 'C', 2, 0},    {"bbanco", 'C', 2, 0},
      {"pnj", 'C', 1, 0},       {"enlace", 'C', 15, 0}};
  f.insert(f.end(), rest.begin(), rest.end());
  addMonthly(f, "tot", 'N', 15, 2);
  f.push_back({"tot99", 'N', 15, 2});
  addMonthly(f, "pre", 'N', 15, 2);
  f.push_back({"pre99", 'N', 15, 2});
  return f;
}

std::vector<DbfField> formatFields() {
  return {{"cuenta", 'C', 4, 0}, {"nombre", 'C', 40, 0}, {"tc", 'C', 1, 0},
          {"cta2", 'C', 4, 0},   {"cta3", 'C', 100, 0},  {"sbs", 'C', 6, 0}};
}

std::vector<WorkTableDef> builtInTables() {
  std::vector<DbfField> to = {{"tov", 'C', 2, 0}, {"origen", 'C', 15, 0}};
  addMonthly(to, "numero", 'N', 5, 0);
  return {
      {"vkt_plan", chartCacheFields(), {{"plan1", "cuenta"}, {"plan2", "bd"}}, "plan"},
      {"vkt_to", to, {{"to1", "tov"}}, "to"},
      {"vkt_td", {{"td", 'C', 2, 0}, {"doc", 'C', 20, 0}}, {{"td1", "td"}}, "td"},
      {"vkt_tc", {{"fecha", 'D', 8, 0}, {"tc", 'N', 12, 7}, {"tv", 'N', 12, 7}}, {{"tc1", "DTOS(fecha)"}}, "tc"},
      {"vkt_pc",
       {{"rut", 'C', 15, 0},      {"rs", 'C', 60, 0},       {"nom1", 'C', 20, 0},    {"nom2", 'C', 20, 0},
        {"ape1", 'C', 20, 0},     {"ape2", 'C', 20, 0},     {"tipo", 'C', 15, 0},    {"dscto", 'C', 2, 0},
        {"fono", 'C', 15, 0},     {"codigo", 'C', 15, 0},   {"aten", 'C', 15, 0},    {"di", 'C', 40, 0},
        {"fax", 'C', 4, 0},       {"ciudad", 'C', 15, 0},   {"dcred", 'C', 2, 0},    {"arut", 'C', 15, 0},
        {"ars", 'C', 60, 0},      {"adi", 'C', 40, 0},      {"afono", 'C', 40, 0},   {"vend", 'C', 4, 0},
        {"zona", 'C', 4, 0},      {"pnj", 'C', 1, 0},       {"bcocta", 'C', 20, 0},  {"bcotp", 'C', 1, 0},
        {"bcomoneda", 'C', 3, 0}, {"bctacte", 'C', 20, 0},  {"bbco", 'C', 1, 0},     {"saldod", 'N', 17, 2},
        {"saldos", 'N', 17, 2},   {"conta2", 'C', 10, 0}},
       {{"pc1", "rut"}, {"pc2", "UPPER(rs)"}},
       "pc"},
      {"vkt_fb", formatFields(), {{"fb11", "cuenta"}, {"fb12", "tc+cuenta"}}, "fb"},
      {"vkt_fb2", formatFields(), {{"fb21", "cuenta"}, {"fb22", "tc+cuenta"}}, "fb2"},
      {"tmptxt", {{"ltxt", 'C', static_cast<int>(kTextLineWidth), 0}}, {}, "txt"},
      {"NoPaso", nopasoFields(), {}, "nopaso"},
      {"var",
       {{"var5", 'C', 4, 0},   {"var30", 'C', 60, 0},  {"var31", 'C', 30, 0},   {"var32", 'C', 30, 0},
        {"var33", 'C', 30, 0}, {"var34", 'C', 30, 0},  {"varmes", 'C', 32, 0},  {"titulo1", 'C', 65, 0},
        {"titulo2", 'C', 65, 0}, {"titulo3", 'C', 65, 0}},
       {},
       "var"},
      {"vkt_vou", voucherLineFields(), {}, "vkt_vou"},
      {"vkt_tmp", chartCacheFields(), {}, "vkt_tmp"},
      {"vkt_plan2",
       {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 30, 0}, {"rnf", 'C', 1, 0}, {"bd", 'C', 1, 0},
        {"bg", 'C', 4, 0}, {"bgnom", 'C', 40, 0}},
       {},
       "vkt_plan2"},
  };
}

struct Registry {
  std::mutex mu;
  std::deque<WorkTableDef> defs;  // in creation order; references stay valid
  bool builtIns = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Registered definitions, built-in ones first. Callers hold the mutex.
std::deque<WorkTableDef>& defsLocked(Registry& r) {
  if (!r.builtIns) {
    r.builtIns = true;
    auto reports = std::move(r.defs);  // registered before the built-ins were made
    r.defs.clear();
    for (auto& d : builtInTables()) r.defs.push_back(std::move(d));
    for (auto& d : reports) {
      auto it = std::find_if(r.defs.begin(), r.defs.end(),
                             [&](const WorkTableDef& x) { return upperEs(x.name) == upperEs(d.name); });
      if (it != r.defs.end()) *it = std::move(d);
      else r.defs.push_back(std::move(d));
    }
  }
  return r.defs;
}

std::string fileOf(const WorkTableDef& d) { return d.name + ".dbf"; }

}  // namespace

const std::vector<DbfField>& chartCacheFields() {
  static const std::vector<DbfField> f = makeChartFields();
  return f;
}

const std::vector<DbfField>& voucherLineFields() {
  static const std::vector<DbfField> f = makeVoucherLineFields();
  return f;
}

const DbfField& voucherLineField(std::string_view name) {
  static const std::unordered_map<std::string_view, const DbfField*> byName = [] {
    std::unordered_map<std::string_view, const DbfField*> m;
    for (const DbfField& f : voucherLineFields()) m.emplace(f.name, &f);
    return m;
  }();
  const auto it = byName.find(name);
  if (it == byName.end()) throw std::logic_error("campo de línea desconocido: " + std::string(name));
  return *it->second;
}

void registerWorkTable(WorkTableDef def) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  if (!r.builtIns) {  // keep it until the built-ins exist, then merge
    r.defs.push_back(std::move(def));
    return;
  }
  auto& defs = r.defs;
  auto it = std::find_if(defs.begin(), defs.end(),
                         [&](const WorkTableDef& x) { return upperEs(x.name) == upperEs(def.name); });
  if (it != defs.end()) *it = std::move(def);
  else defs.push_back(std::move(def));
}

const WorkTableDef& workTableDef(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  std::string key = upperEs(name);
  for (const auto& d : defsLocked(r))
    if (upperEs(d.name) == key) return d;
  throw DbfError("tabla de trabajo desconocida: " + name);
}

const std::vector<DbfField>& workTableFields(const std::string& name) { return workTableDef(name).fields; }

namespace {
std::string aliasOf(const WorkTableDef& d, const std::string& alias) {
  return !alias.empty() ? alias : d.alias.empty() ? d.name : d.alias;
}
void setUpOrders(DbfTable& t, const WorkTableDef& d) {
  for (const auto& [tag, expr] : d.orders) t.addOrder(tag, expr);
  if (!d.orders.empty()) t.setOrder(d.orders.front().first);
  t.goTop();
}
}  // namespace

std::unique_ptr<DbfTable> openWorkTable(const std::string& name, DbfMode mode, const std::string& alias) {
  const WorkTableDef& d = workTableDef(name);
  auto t = DbfTable::open(workFile(fileOf(d)), mode, aliasOf(d, alias));
  setUpOrders(*t, d);
  return t;
}

DbfTable& useWorkTable(const std::string& name, DbfMode mode, const std::string& alias) {
  const WorkTableDef& d = workTableDef(name);
  DbfTable& t = USE(aliasOf(d, alias), workFile(fileOf(d)), mode);
  setUpOrders(t, d);
  return t;
}

void createWorkTable(const std::string& name) {
  const WorkTableDef& d = workTableDef(name);
  DbfTable::create(workFile(fileOf(d)), d.fields);
}

void CREATMP(const std::string& folder) {
  fs::path dir = mapPath(folder);
  fs::create_directories(dir);
  std::deque<WorkTableDef> defs;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    defs = defsLocked(r);
  }
  for (const auto& d : defs) {
    // an existing file with another letter case is the same table: replace it
    fs::path file = mapPath(joinProgramPath(folder, fileOf(d)));
    // The folder's hold (a table this copy has open for itself alone) is emptied in place:
    // replaced, it would be let go.
    DbfTable* held = area(aliasOf(d, ""));
    std::error_code ec;
    if (held && held->mode() == DbfMode::Exclusive && fs::equivalent(held->path(), file, ec)) {
      held->zap();
      continue;
    }
    DbfTable::create(file, d.fields);
  }
}

// ---------------------------------------------------------------------------------------
// Loaders

namespace {

// Runs the source query. After a failure (already shown to the person) ODBF still holds
// the rows of some other query: the cache is left empty rather than filled with those.
std::shared_ptr<Recordset> sourceRows(const std::string& sql) {
  if (!S().OCON || !CSQL(sql)) return nullptr;
  return S().ODBF;
}

enum class Kind { Text, Money, Rate, Int, Date };

struct Copy {
  std::string column;  // result column = cache field
  Kind kind;
  int pos = -1;        // position of the column in the result
  int len = 0;         // the cache field's width
};

// The largest amount of that sign a numeric field of two decimals shows.
Money largestShown(int len, bool negative) {
  int64_t cents = 1;
  for (int digits = len - 1 - (negative ? 1 : 0); digits > 0 && cents < INT64_MAX / 10; --digits) cents *= 10;
  return Money::fromCents(negative ? -(cents - 1) : cents - 1);
}

// An amount that does not fit its cache field (or any amount) keeps the company usable: the
// field shows the largest amount of its sign and the person is told which row it is.
void copyMoney(DbfTable& t, const std::string& table, const Copy& c, Recordset& rs, const std::string& keyColumn) {
  std::optional<Money> m;
  bool negative = false;
  try {
    m = rs.money(c.column);
    negative = *m < Money();
  } catch (const MoneyOverflow&) {
    negative = rs.value(c.pos).value_or("").starts_with("-");
  }
  if (m && m->isZero()) return;
  if (m) {
    try {
      t.set(c.column, *m);
      return;
    } catch (const DbfError&) {
    }
  }
  t.set(c.column, largestShown(c.len, negative));
  ui().warning("El importe \"" + c.column + "\" de " + keyColumn + " " + trim(rs.str(keyColumn)) +
                   " no cabe en la tabla de trabajo " + table +
                   ": se muestra el mayor importe que cabe. Revise los saldos de esa cuenta.",
               "Alert");
}

Kind kindOf(const DbfField& f) {
  if (f.type == 'D') return Kind::Date;
  if (f.type == 'N') return f.dec == 0 ? Kind::Int : (f.dec == 2 ? Kind::Money : Kind::Rate);
  return Kind::Text;
}

// Empties the cache and fills it with the selected columns of every row.
// `row` may change the copy of a row (after the columns were set); it gets the table and
// the recordset.
template <class RowFn>
bool loadCache(const std::string& name, const std::string& sql, const std::vector<std::string>& columns,
               RowFn row) {
  auto rs = sourceRows(sql);
  const WorkTableDef& d = workTableDef(name);
  std::vector<Copy> plan;
  for (const auto& c : columns) {
    auto it = std::find_if(d.fields.begin(), d.fields.end(),
                           [&](const DbfField& f) { return upperEs(f.name) == upperEs(c); });
    if (it != d.fields.end()) plan.push_back({c, kindOf(*it), -1, it->len});
  }
  CERRAR(d.alias);  // wherever it is open
  auto t = DbfTable::open(workFile(fileOf(d)), DbfMode::Exclusive, d.alias);
  t->zap();
  if (rs && !rs->bof()) {
    for (auto& c : plan)
      for (int i = 0; i < rs->columnCount(); ++i)
        if (upperEs(rs->columnName(i)) == upperEs(c.column)) c.pos = i;
    for (; !rs->eof(); rs->next()) {
      t->appendFast();
      for (const auto& c : plan) {
        // the appended record is blank: empty texts and zeros need no writing
        switch (c.kind) {
          case Kind::Text: {
            auto v = rs->value(c.pos);
            if (v && !v->empty()) t->set(c.column, *v);
            break;
          }
          case Kind::Money: copyMoney(*t, name, c, *rs, columns.front()); break;
          case Kind::Rate:
            if (Rate r = rs->rate(c.column); !r.isZero()) t->set(c.column, r);
            break;
          case Kind::Int:
            if (int64_t n = rs->integer(c.column)) t->set(c.column, n);
            break;
          case Kind::Date: t->set(c.column, rs->date(c.column)); break;
        }
      }
      row(*t, *rs);
    }
  }
  t->close();
  return true;
}

void noRowFix(DbfTable&, Recordset&) {}

std::string joined(const std::vector<std::string>& cols) {
  std::string s;
  for (const auto& c : cols) s += (s.empty() ? "" : ", ") + c;
  return s;
}

std::vector<std::string> monthlyColumns(const std::string& name) {
  std::vector<std::string> v;
  for (int m = 0; m <= 13; ++m) v.push_back(name + two(m));
  return v;
}

bool loadFormat(const std::string& table) {
  std::vector<std::string> cols = {"cuenta", "nombre", "tc", "cta2", "cta3", "sbs"};
  return loadCache(table, "SELECT " + joined(cols) + " FROM " + table, cols, noRowFix);
}

}  // namespace

bool LLENAXPLAN() {
  std::vector<std::string> cols = {"cuenta", "cuenta2", "nombre", "bd",  "rnf",     "cta",     "tdebe", "thaber",
                                   "sd",     "bbanco",  "bmoneda", "bctacte", "cru", "bancoef", "bancomo"};
  std::string total;
  for (int m = 1; m <= 12; ++m) total += (m > 1 ? " + " : "") + ("debe" + two(m)) + " + haber" + two(m);
  std::string sql = "SELECT " + total + " AS total, " + joined(cols) + " FROM vkt_plan ORDER BY cuenta";
  cols.push_back("total");
  return loadCache("vkt_plan", sql, cols, noRowFix);
}

bool LLENAXTL() {
  std::vector<std::string> cols = {"tov", "origen"};
  for (const auto& c : monthlyColumns("numero")) cols.push_back(c);
  return loadCache("vkt_to", "SELECT " + joined(cols) + " FROM vkt_to", cols, noRowFix);
}

bool LLENAXTD() {
  std::vector<std::string> cols = {"td", "doc"};
  return loadCache("vkt_td", "SELECT td, doc FROM vkt_td", cols, noRowFix);
}

bool LLENAXTC() {
  std::vector<std::string> cols = {"fecha", "tc", "tv"};
  const Rate limit = Rate::fromInt(99);
  return loadCache("vkt_tc", "SELECT fecha, tc, tv FROM vkt_tc", cols, [&](DbfTable& t, Recordset& rs) {
    if (rs.rate("tc") > limit || rs.rate("tv") > limit) {
      ui().warning("el tipo de cambio es muy grande", rs.date("fecha").toString());
      t.set("tc", Rate());
      t.set("tv", Rate());
    }
  });
}

bool LLENAXPC() {
  std::vector<std::string> cols = {"rut",  "codigo", "rs",   "nom1", "nom2", "ape1", "ape2",
                                   "tipo", "di",     "fax",  "fono", "ciudad", "aten", "arut",
                                   "ars",  "adi",    "afono", "vend", "zona", "pnj",  "bcocta"};
  return loadCache("vkt_pc", "SELECT " + joined(cols) + " FROM vkt_pc", cols, noRowFix);
}

bool LLENAXFB() { return loadFormat("vkt_fb"); }
bool LLENAXFB2() { return loadFormat("vkt_fb2"); }

}  // namespace talmero
