/*
 * Supplies the core side of report printing. makeVarRow gathers the session's company names,
 * period text and titles into a header row, fillVarTable stores it as the single row of the work
 * table var, and openReportData opens the report's data table. It tries the installed opener
 * first, then the work-table layer, then a plain open. g_opener is process-wide state set by
 * setReportTableOpener.
 */
#include "session/report.h"

#include "platform/paths.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workfolder.h"

namespace talmero {

namespace {
ReportTableOpener g_opener = nullptr;
}

std::string periodText() {
  return (S().MA == 1 ? " DEL MES DE " : " AL MES DE ") + S().MES;
}

VarRow makeVarRow(const std::string& title1, const std::string& title2, const std::string& title3) {
  const Session& s = S();
  VarRow r;
  r.var5 = leftChars(s.NOMCIA4, 4);
  r.var30 = leftChars(s.NOMCIA30, 60);
  r.var31 = leftChars(s.NOMCIA31, 30);
  r.var32 = leftChars(s.NOMCIA32, 30);
  // The "R.U.C.: " prefix counts toward the 30 characters, so at most 22 characters of the trimmed
  // NOMCIA33 survive.
  r.var33 = leftChars("R.U.C.: " + trim(s.NOMCIA33), 30);
  r.var34 = "";
  r.varmes = leftChars(periodText(), 32);
  r.titulo1 = leftChars(trim(title1), 65);
  r.titulo2 = leftChars(trim(title2), 65);
  r.titulo3 = leftChars(trim(title3), 65);
  return r;
}

void fillVarTable(const VarRow& row) {
  if (!std::filesystem::exists(workFile("var.dbf"))) createWorkTable("var");
  auto t = openWorkTable("var", DbfMode::Exclusive);
  // Emptying before the append leaves exactly one row after every call, whatever earlier reports
  // wrote.
  t->zap();
  t->appendFast();
  t->set("var5", row.var5);
  t->set("var30", row.var30);
  t->set("var31", row.var31);
  t->set("var32", row.var32);
  t->set("var33", row.var33);
  t->set("var34", row.var34);
  t->set("varmes", row.varmes);
  t->set("titulo1", row.titulo1);
  t->set("titulo2", row.titulo2);
  t->set("titulo3", row.titulo3);
  t->close();
}

void setReportTableOpener(ReportTableOpener opener) { g_opener = opener; }
ReportTableOpener reportTableOpener() { return g_opener; }

namespace {

// An order given by number ("1" = the table's first order) or by tag.
void applyOrder(DbfTable& t, const std::string& index, const std::string& order,
                const std::vector<std::string>& tags) {
  if (index.empty() && order.empty()) {
    t.setOrder("");  // no index: record order
    return;
  }
  std::string tag = trim(order);
  // A numeric order picks from the tags by position. For example, "2" with tags {"a","b"} gives
  // "b", while "0" or "3" gives nothing and keeps the default order. The plain-open path passes no
  // tags, so a number never selects an order there.
  if (!tag.empty() && tag.find_first_not_of("0123456789") == std::string::npos) {
    size_t n = std::stoul(tag);
    tag = n >= 1 && n <= tags.size() ? tags[n - 1] : std::string();
  }
  if (tag.empty()) return;  // the table's default order stays
  try {
    t.setOrder(tag);
  } catch (const DbfError&) {
    // An order the table does not know: the default order stays.
  }
}

// A table of the work folder that the work-table layer knows, opened with its orders.
std::unique_ptr<DbfTable> openAsWorkTable(const std::filesystem::path& table, const std::string& index,
                                          const std::string& order) {
  std::error_code ec;
  // Only tables in the work folder qualify. A failed comparison, such as a missing path, counts as
  // not equivalent and falls back to the plain open.
  if (!std::filesystem::equivalent(table.parent_path(), workFile("x").parent_path(), ec)) return nullptr;
  std::string name = table.stem().string();
  // The stem is lower-cased so "VAR.DBF" finds the definition "var".
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const WorkTableDef* def = nullptr;
  try {
    // A name the work-table layer does not define throws DbfError, which here means "not a work
    // table".
    def = &workTableDef(name);
  } catch (const DbfError&) {
    return nullptr;
  }
  auto t = openWorkTable(name, DbfMode::Shared, "vou2");
  std::vector<std::string> tags;
  for (const auto& o : def->orders) tags.push_back(o.first);
  applyOrder(*t, index, order, tags);
  return t;
}

}  // namespace

std::unique_ptr<DbfTable> openReportData(const std::filesystem::path& table, const std::string& index,
                                         const std::string& order) {
  std::unique_ptr<DbfTable> t;
  // An opener that answers nullptr hands the table on to the next way of opening it.
  if (g_opener) t = g_opener(table, index, order);
  if (!t) t = openAsWorkTable(table, index, order);
  if (!t) {
    t = DbfTable::open(table, DbfMode::Shared, "vou2");
    applyOrder(*t, index, order, {});
  }
  // Every path ends here, so the table always starts on its first row in whatever order was
  // applied.
  t->goTop();
  return t;
}

bool designerMode() {
  std::string code = setting("TALMERO_DESIGNER_CODE", "qopqop");
  return S().WVKT.compare(0, code.size(), code) == 0;
}

std::filesystem::path reportTemplatePath(const std::string& name) {
  return std::filesystem::current_path() / "reportes" / (name + ".rpt");
}

}  // namespace talmero
