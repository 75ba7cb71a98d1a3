/*
 * Edits the lines of the two statement formats and the links of chart accounts to those lines, all
 * through CSQL against the company tables. A format number picks the table: 1 selects vkt_fb and
 * anything else vkt_fb2. A link character picks the vkt_plan column: "1" selects bg and anything
 * else bg2. fillAccountLinks joins the chart to the chosen format's table and copies the result
 * into the vkt_plan2 work table, whose layout is registered here. Saving a line takes its kind
 * from the code's first letter, not from the kind that was shown.
 */
#include "statements/formats.h"

#include "books/worktable.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workfolder.h"

namespace talmero {

namespace {

// The link window's table, with its order plan1 on the account code.
const WorkTableRegistrar regPlan2({"vkt_plan2",
                                   {{"cuenta", 'C', 10, 0},
                                    {"nombre", 'C', 30, 0},
                                    {"rnf", 'C', 1, 0},
                                    {"bd", 'C', 1, 0},
                                    {"bg", 'C', 4, 0},
                                    {"bgnom", 'C', 40, 0}},
                                   {{"plan1", "cuenta"}},
                                   "vkt_plan2"});

// Any value other than "1", including "0" and "2", selects bg2.
std::string linkColumn(const std::string& tfb) { return tfb == "1" ? "bg" : "bg2"; }

}  // namespace

int formatFromAnswer(int answer) { return answer == 1 ? 1 : 2; }

std::string formatTable(int format) { return format == 1 ? "vkt_fb" : "vkt_fb2"; }

std::string lineKind(const std::string& code) {
  // An empty code reads as a blank, so it yields " ". For example, "A101" gives "B" and "N20"
  // gives "R".
  const char c = code.empty() ? ' ' : code[0];
  if (c == 'A' || c == 'P') return "B";
  if (c == 'N' || c == 'F') return "R";
  return " ";
}

bool loadFormatCache(int format) { return format == 1 ? LLENAXFB() : LLENAXFB2(); }

RowChange saveFormatLine(int format, const FormatLine& shown, const FormatLine& line, bool adding) {
  // The code is trimmed and upper-cased before it serves as both key and kind source, so " a10" is
  // stored as "A10" with kind "B".
  const std::string code = upperEs(trim(line.cuenta));
  const std::string table = formatTable(format);
  if (adding)
    return CSQL("INSERT INTO " + table + " (cuenta, nombre, tc, sbs) VALUES (?, ?, ?, ?)",
                {code, line.nombre, lineKind(code), upperEs(line.sbs)})
               ? RowChange::Written
               : RowChange::Failed;
  const RowValues before = {{"nombre", shown.nombre}, {"tc", shown.tc}, {"sbs", upperEs(shown.sbs)}};
  // The kind is compared as well: before holds the kind as read, and after holds the kind the code
  // gives.
  const RowValues after = {{"nombre", line.nombre}, {"tc", lineKind(code)}, {"sbs", upperEs(line.sbs)}};
  return updateChangedColumns(table, before, after, "cuenta", code, "la línea " + code);
}

bool deleteFormatLine(int format, const std::string& cuenta) {
  return CSQL("DELETE FROM " + formatTable(format) + " WHERE cuenta = ?", {trim(cuenta)});
}

std::string linkFormatFromAnswer(int answer) { return answer == 1 ? "1" : answer == 2 ? "2" : "0"; }

std::filesystem::path accountLinksTablePath() { return workFile("vkt_plan2.dbf"); }

long fillAccountLinks(const std::string& tfb) {
  const std::string link = linkColumn(tfb);
  // Pairs with linkColumn's rule, so "1" joins bg to vkt_fb and any other value joins bg2 to
  // vkt_fb2.
  const std::string table = tfb == "1" ? "vkt_fb" : "vkt_fb2";
  // The writer exists before the query runs, so on failure finish still leaves an empty vkt_plan2.
  WorkTableWriter w(accountLinksTablePath(), workTableFields("vkt_plan2"));
  // The outer join keeps accounts whose link is blank or names no line; their bgnom comes out as
  // ''.
  const bool ok = CSQL("SELECT p.cuenta AS cuenta, p.nombre AS nombre, p.bd AS bd, p.rnf AS rnf, p." + link +
                           " AS bg, COALESCE(f.nombre, '') AS bgnom FROM vkt_plan p LEFT OUTER JOIN " + table +
                           " f ON p." + link + " = f.cuenta",
                       {});
  if (ok) {
    const int fCuenta = w.field("cuenta"), fNombre = w.field("nombre"), fBd = w.field("bd"),
              fRnf = w.field("rnf"), fBg = w.field("bg"), fBgnom = w.field("bgnom");
    // CSQL leaves its result in the session's ODBF recordset, which this loop walks.
    for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next()) {
      w.begin();
      w.setText(fCuenta, rs.str("cuenta"));
      w.setText(fNombre, rs.str("nombre"));
      w.setText(fBd, rs.str("bd"));
      w.setText(fRnf, rs.str("rnf"));
      w.setText(fBg, rs.str("bg"));
      w.setText(fBgnom, rs.str("bgnom"));
    }
  }
  w.finish();
  return ok ? w.count() : -1;
}

bool saveAccountLink(const std::string& tfb, const std::string& cuenta, const std::string& link) {
  // The link is trimmed and upper-cased, and the account code is trimmed.
  return CSQL("UPDATE vkt_plan SET " + linkColumn(tfb) + " = ? WHERE cuenta = ?",
              {upperEs(trim(link)), trim(cuenta)});
}

}  // namespace talmero
