/*
 * Lays out the balance sheet and the function and nature income statements from a statement
 * format. CALBG reads the format's lines, the posting accounts' balances and the result account's
 * link through CSQL, whose rows arrive in the session recordset ODBF. layoutStatements adds each
 * balance onto its linked line, puts asset lines on the left and liability lines on the right of
 * shared rows, and adds the year's result. It then appends the two income statements below. CALBG
 * reports unplaced accounts and writes tmpbg, tmpbg2 and one sorted index table per statement.
 */
#include "statements/financial.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "books/journal.h"
#include "books/worktable.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workfolder.h"
#include "statements/formats.h"

namespace talmero {

const std::vector<DbfField>& tmpbgFields() {
  static const std::vector<DbfField> f = {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 40, 0},
                                          {"monto", 'N', 17, 2},   {"cta2", 'C', 4, 0},
                                          {"cta3", 'C', 100, 0},   {"sbs", 'C', 6, 0}};
  return f;
}

const std::vector<DbfField>& tmpbg2Fields() {
  static const std::vector<DbfField> f = {
      {"cuenta", 'C', 10, 0},  {"nombre", 'C', 40, 0},  {"monto", 'N', 17, 2}, {"cuenta2", 'C', 10, 0},
      {"nombre2", 'C', 40, 0}, {"monto2", 'N', 17, 2},  {"cta22", 'C', 4, 0},  {"cta2", 'C', 4, 0},
      {"sbs", 'C', 6, 0},      {"sbs2", 'C', 6, 0}};
  return f;
}

namespace {

const WorkTableRegistrar regBg({"tmpbg", tmpbgFields(), {}, "TMPBG"});
const WorkTableRegistrar regBg2({"tmpbg2", tmpbg2Fields(), {}, "TMPBG2"});

// The code as four characters, so that its 2nd to 4th characters can be read.
std::string code4(const std::string& code) { return padRight(code, 4); }
// "A199" is a subtotal (3rd and 4th characters 99) and "A999" a total (last three 999); a total
// also passes the subtotal test.
bool isSubtotal(const std::string& code) { return code4(code).substr(2, 2) == "99"; }
bool isTotal(const std::string& code) { return code4(code).substr(1, 3) == "999"; }
char first(const std::string& code) { return code.empty() ? ' ' : code[0]; }

// First line (from the top) whose code begins with `sought`; -1 when none.
long findLine(const std::vector<FormatLineSum>& lines, const std::string& sought) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (equalsPrefix(lines[i].cuenta, sought)) return static_cast<long>(i);
  return -1;
}

// The statement table being laid out: a current row that moves down, with a blank row
// appended whenever it passes the end.
struct Layout {
  std::vector<StatementRow>& rows;
  size_t cur = 0;
  void appendBlank() {
    rows.emplace_back();
    cur = rows.size() - 1;
  }
  // Moving past the end appends a blank row, so cur always names an existing row.
  void next() {
    if (++cur >= rows.size()) appendBlank();
  }
  void left(const FormatLineSum& l, Money shown) {
    StatementRow& r = rows[cur];
    r.cuenta = l.cuenta;
    r.nombre = l.nombre;
    r.monto = shown;
    r.sbs = l.sbs;
  }
  void right(const FormatLineSum& l, Money shown) {
    StatementRow& r = rows[cur];
    r.cuenta2 = l.cuenta;
    r.nombre2 = l.nombre;
    r.monto2 = shown;
    r.sbs2 = l.sbs;
  }
  StatementRow* firstRight(const std::string& prefix) {
    for (StatementRow& r : rows)
      if (equalsPrefix(r.cuenta2, prefix)) return &r;
    return nullptr;
  }
};

// One income statement: the lines beginning with `letter` from `pos` on; subtotals and
// totals show the running sum from the statement's first line.
void incomeStatement(const std::vector<FormatLineSum>& lines, size_t& pos, char letter, Layout& out) {
  Money running;
  // Stops at the first line of another letter, leaving pos there for the next statement; running
  // is never reset, so after F100 50 and F200 30 a line F299 shows 80 plus its own amount.
  for (; pos < lines.size() && first(lines[pos].cuenta) == letter; ++pos) {
    const FormatLineSum& l = lines[pos];
    running += l.monto;
    out.left(l, isSubtotal(l.cuenta) || isTotal(l.cuenta) ? running : l.monto);
    out.next();
  }
}

}  // namespace

StatementLayout layoutStatements(std::vector<FormatLineSum> lines, const std::vector<StatementAccount>& accounts,
                                 int format, int period, const std::string& resultLink) {
  StatementLayout res;
  const bool month = period == 1;

  // Each account's amount onto its line.
  for (const StatementAccount& a : accounts) {
    // An account with no movement in the month or before is skipped and so is never reported as
    // unplaced.
    if (a.D.isZero() && a.C.isZero() && a.AD.isZero() && a.AC.isZero()) continue;
    std::string link = trim(format == 1 ? a.bg : a.bg2);
    Money amount = a.D - a.C;
    if (!month) amount += a.AD - a.AC;
    // A bank account ("B") with a credit balance is shown among the liabilities.
    if (amount < Money() && trim(a.cta) == "B") link = link.empty() ? "P" : "P" + link.substr(1);
    // By here a credit-balance B account linked to "A105" is relinked to "P105", and an empty link
    // becomes "P", which matches the first line starting with P.
    const char kind = first(link);
    if (kind == 'P' || kind == 'F' || kind == 'N' || kind == 'R') {
      // P, F, N and R links take credit minus debit, so a normal credit balance is positive.
      amount = a.C - a.D;
      if (!month) amount += a.AC - a.AD;
    }
    long last = -1;
    if (kind == 'R') {
      // Link "R300" adds the same amount to the first F300 and N300 lines, so it shows in both
      // statements; last ends on the N line when one exists.
      for (const char* side : {"F", "N"}) {
        const long i = findLine(lines, side + link.substr(1));
        if (i >= 0) {
          lines[i].monto += amount;
          last = i;
        }
      }
    } else {
      last = findLine(lines, link);
      if (last >= 0) lines[last].monto += amount;
    }
    // An account landing on a line starting with A000 is listed for CALBG to report.
    if (last >= 0 && equalsPrefix(lines[last].cuenta, "A000")) res.unplaced.push_back(trim(a.cuenta));
  }

  // Balance sheet: assets on the left, liabilities and equity on the right from the top.
  Layout out{res.rows};
  out.appendBlank();
  Money S, G, TA, TP;
  size_t pos = 0;
  bool rightSide = false;
  // Only the leading run of A and P lines forms the balance sheet; readLines orders lines by tc
  // and then by code.
  for (; pos < lines.size() && (first(lines[pos].cuenta) == 'A' || first(lines[pos].cuenta) == 'P'); ++pos) {
    const FormatLineSum& l = lines[pos];
    const std::string c = code4(l.cuenta);
    const Money M = l.monto;
    // Lines whose second character is not A or P feed both S and G; S is shown and reset at a
    // subtotal, G at a total, and on a total G wins because it is assigned last.
    if (c[1] != 'A' && c[1] != 'P') {
      S += M;
      G += M;
    }
    // TA leaves out asset lines whose second character is A, and TP leaves out liability lines
    // whose second character is P; the result below is TA minus TP.
    if (c[0] == 'A' && c[1] != 'A') TA += M;
    if (c[0] == 'P' && c[1] != 'P') TP += M;
    Money shown = M;
    if (isSubtotal(c)) {
      shown = S;
      S = Money();
    }
    if (isTotal(c)) {
      shown = G;
      G = Money();
    }
    if (c[0] == 'A') {
      out.left(l, shown);
    } else {
      // The first liability line sends the cursor back to row 0, so liabilities fill the right
      // side from the top and rows are appended only if they outnumber the assets.
      if (!rightSide) out.cur = 0;
      rightSide = true;
      out.right(l, shown);
    }
    out.next();
  }

  // The year's result on the result account's line (beside what that line already holds, so
  // that the printed lines add up to their subtotal), its subtotal and the grand total. The
  // grand total takes it also when the result account has no line.
  const Money result = TA - TP;
  const std::string link = trim(resultLink);
  StatementRow* resultRow = link.empty() ? nullptr : out.firstRight(link);
  if (resultRow) {
    resultRow->monto2 += result;
    // With link "P320" the result lands on the first right-hand row starting with P320 and on its
    // subtotal row P399.
    if (StatementRow* r = out.firstRight(leftChars(link, 2) + "99")) r->monto2 += result;
  } else {
    res.resultWithoutLine = true;
  }
  if (StatementRow* r = out.firstRight("P999")) r->monto2 += result;
  // Each incomeStatement call takes lines from pos onward, so the function lines used are those
  // directly after the balance lines and the nature lines those directly after them.
  out.appendBlank();

  incomeStatement(lines, pos, 'F', out);
  out.appendBlank();
  incomeStatement(lines, pos, 'N', out);

  res.lines = std::move(lines);
  return res;
}

namespace {

std::vector<FormatLineSum> readLines(int format) {
  std::vector<FormatLineSum> lines;
  // A failed query yields no lines; tc only orders the lines and is not kept.
  if (!CSQL("SELECT cuenta, nombre, cta2, tc, sbs FROM " + formatTable(format) + " ORDER BY tc, cuenta", {}))
    return lines;
  for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next())
    lines.push_back({rs.str("cuenta"), rs.str("nombre"), rs.str("sbs"), Money()});
  return lines;
}

std::vector<StatementAccount> readAccounts(const std::string& currency) {
  const bool dollars = currency == "D";
  const std::string d = dollars ? "debed" : "debe", h = dollars ? "haberd" : "haber";
  std::string sql = "SELECT cuenta, nombre, cta, rnf, bg, bg2";
  for (const std::string& col : {d, h})
    for (int m = 0; m <= 13; ++m) {
      char mm[3];
      std::snprintf(mm, sizeof mm, "%02d", m);
      sql += ", " + col + mm;
    }
  sql += " FROM vkt_plan WHERE bd = '3' AND TRIM(COALESCE(rnf, '')) <> '' ORDER BY cuenta";
  std::vector<StatementAccount> accounts;
  if (!CSQL(sql, {})) return accounts;
  const std::string colD = d + S().W_MMES, colH = h + S().W_MMES;
  for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next()) {
    StatementAccount a;
    a.cuenta = rs.str("cuenta");
    a.cta = rs.str("cta");
    a.bg = rs.str("bg");
    a.bg2 = rs.str("bg2");
    // A working-month code that names no selected column leaves D and C at zero.
    a.D = rs.hasColumn(colD) ? rs.money(colD) : Money();
    a.C = rs.hasColumn(colH) ? rs.money(colH) : Money();
    // A_DEBE and A_HABER are zeroed before each CALCULO or CALCULOD call and read right after it;
    // that is how each account's accumulated amounts arrive.
    S().A_DEBE = Money();
    S().A_HABER = Money();
    if (dollars) CALCULOD();
    else CALCULO();
    a.AD = S().A_DEBE;
    a.AC = S().A_HABER;
    accounts.push_back(std::move(a));
  }
  return accounts;
}

std::string resultLinkOf(int format) {
  const std::string account = trim(S().VAUPD);
  if (account.empty()) return "";
  // No result account, a failed query or an unknown account all give an empty link, which
  // layoutStatements reports as a result without a line.
  if (!CSQL("SELECT bg, bg2 FROM vkt_plan WHERE cuenta = ?", {account}) || S().ODBF->eof()) return "";
  return S().ODBF->str(format == 1 ? "bg" : "bg2");
}

void writeRows(const std::filesystem::path& file, const std::vector<const StatementRow*>& rows) {
  WorkTableWriter w(file, tmpbg2Fields());
  const int fC = w.field("cuenta"), fN = w.field("nombre"), fM = w.field("monto"), fC2 = w.field("cuenta2"),
            fN2 = w.field("nombre2"), fM2 = w.field("monto2"), fS = w.field("sbs"), fS2 = w.field("sbs2");
  for (const StatementRow* r : rows) {
    w.begin();
    w.setText(fC, r->cuenta);
    w.setText(fN, r->nombre);
    w.setMoney(fM, r->monto);
    w.setText(fC2, r->cuenta2);
    w.setText(fN2, r->nombre2);
    w.setMoney(fM2, r->monto2);
    w.setText(fS, r->sbs);
    w.setText(fS2, r->sbs2);
  }
  w.finish();
}

const std::pair<const char*, char> kIndexes[] = {{"aa", 'A'}, {"bb", 'N'}, {"cc", 'F'}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

StatementLayout CALBG(const std::string& currency, int format, int period) {
  std::vector<FormatLineSum> lines = readLines(format);
  const std::vector<StatementAccount> accounts = readAccounts(currency);
  const std::string resultLink = resultLinkOf(format);
  StatementLayout res = layoutStatements(std::move(lines), accounts, format, period, resultLink);
  for (const std::string& cuenta : res.unplaced)
    ui().choose("Cuenta sin destino en el Balance " + cuenta, {"&OK"}, "Attention");
  if (res.resultWithoutLine)
    ui().warning("La cuenta del resultado del ejercicio " + trim(S().VAUPD) +
                     " no tiene línea en este formato del Balance: el resultado solo se suma al total del "
                     "pasivo y patrimonio",
                 "Atención");

  WorkTableWriter w(balanceLinesPath(), tmpbgFields());
  const int fC = w.field("cuenta"), fN = w.field("nombre"), fM = w.field("monto"), fS = w.field("sbs");
  for (const FormatLineSum& l : res.lines) {
    w.begin();
    w.setText(fC, l.cuenta);
    w.setText(fN, l.nombre);
    w.setMoney(fM, l.monto);
    w.setText(fS, l.sbs);
  }
  w.finish();

  std::vector<const StatementRow*> all;
  for (const StatementRow& r : res.rows) all.push_back(&r);
  writeRows(balanceTablePath(), all);
  // Each statement's index: its rows in code order (equal codes keep their order). The balance
  // sheet's holds every row with a side of it; liability rows without an asset line last.
  for (const auto& [index, letter] : kIndexes) {
    std::vector<const StatementRow*> sel;
    // The asset index also takes rows that carry only a liability, so the whole right side of the
    // balance sheet is in it.
    for (const StatementRow* r : all)
      if (first(r->cuenta) == letter || (letter == 'A' && first(r->cuenta2) == 'P'))
        sel.push_back(r);
    std::stable_sort(sel.begin(), sel.end(), [](const StatementRow* a, const StatementRow* b) {
      // Rows with an empty left code sort after all others; stable_sort keeps the layout order
      // among equal codes.
      if (a->cuenta.empty() != b->cuenta.empty()) return b->cuenta.empty();
      return a->cuenta < b->cuenta;
    });
    writeRows(balanceIndexPath(index), sel);
  }
  return res;
}

std::string balanceTitle(int currency) {
  return currency == kDollars ? "BALANCE GENERAL DOLARES" : "BALANCE GENERAL " + trim(S().CMONEDAD);
}

std::string lastDayOfWorkingMonth() {
  // Months 00, 12 and 13 (and any other code) end on the 31st.
  const std::string& mm = S().W_MMES;
  const bool digits = mm.size() == 2 && std::isdigit(static_cast<unsigned char>(mm[0])) &&
                      std::isdigit(static_cast<unsigned char>(mm[1]));
  const int m = digits ? std::atoi(mm.c_str()) : 0;
  // Month "04" gives "30". Month "02" gives "29" when the NOMCIA4 year is divisible by 4 but not
  // by 100, or by 400. A non-numeric year reads as 0 and so counts as a leap year.
  if (m < 1 || m > 11) return "31";
  const int y = std::atoi(trim(S().NOMCIA4).c_str());
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int d = days[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) d = 29;
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", d);
  return buf;
}

std::string balancePeriodTitle(int period) {
  if (period == 1) return " DEL MES DE " + S().MES;
  return "DEL 1 DE ENERO AL " + lastDayOfWorkingMonth() + " DE " + S().MES;
}

std::filesystem::path balanceLinesPath() { return workFile("tmpbg.dbf"); }
std::filesystem::path balanceTablePath() { return workFile("tmpbg2.dbf"); }
std::filesystem::path balanceIndexPath(const std::string& index) {
  // Index tables sit in the process's current folder, not the work folder, under a lower-case
  // name.
  return std::filesystem::current_path() / (lower(index) + ".dbf");
}

std::unique_ptr<DbfTable> openBalanceIndex(const std::filesystem::path& table, const std::string& index,
                                           const std::string&) {
  // Only tmpbg2, in any letter case, is served; the index name is trimmed and lower-cased before
  // being matched against aa, bb and cc.
  if (lower(table.stem().string()) != "tmpbg2") return nullptr;
  const std::string ix = lower(trim(index));
  for (const auto& entry : kIndexes)
    if (ix == entry.first) return DbfTable::open(balanceIndexPath(ix), DbfMode::Shared, "vou2");
  return nullptr;
}

}  // namespace talmero
