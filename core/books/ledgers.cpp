/*
 * Builds the three ledger work tables from voucher lines in vkt_vou: the analytic ledger with
 * per-account running balances and, in monthly ledgers, opening rows from vkt_plan; the summary
 * grouped by month, account and origin; and the cash-and-banks book with one running balance and
 * its totals in W_TD and W_TH. Each public builder runs through build, which sets MA, closes the
 * book's alias, opens a WorkTableWriter on the registered layout, lets the CALL routine append
 * rows in listing order and finishes the table. Every amount is converted line by line with
 * lineAmountIn, and the session's W_MES, NOMCIA4 and W_MMES fix the month and the opening date.
 */
#include "books/ledgers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "books/bookquery.h"
#include "books/journal.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/listtable.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

// Built once on first call and returned by reference; the order here is the column order of
// tmplma, and the builders look columns up by these names through WorkTableWriter::field.
const std::vector<DbfField>& tmplmaFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},       {"CUENTA", 'C', 10, 0},   {"DEBE", 'N', 17, 2},
      {"HABER", 'N', 17, 2},    {"GLOSA", 'C', 60, 0},    {"T", 'C', 2, 0},
      {"FECHA", 'D', 8, 0},     {"MESV", 'C', 2, 0},      {"MSALDO", 'N', 17, 2},
      {"SALDO", 'N', 17, 2},    {"SERIE", 'C', 20, 0},    {"NUMERO", 'C', 40, 0},
      {"DOC", 'C', 2, 0},       {"TDOC", 'C', 1, 0},      {"FECHAD", 'D', 8, 0},
      {"RNUMERO", 'C', 40, 0},  {"RUT", 'C', 15, 0},      {"RS", 'C', 60, 0},
      {"TC", 'N', 10, 5},       {"FECHAV", 'D', 8, 0},    {"MONEDA", 'C', 1, 0},
      {"CC", 'C', 10, 0},       {"PRE", 'C', 10, 0},      {"AUSER", 'C', 5, 0},
      {"AFECHA", 'D', 8, 0},    {"AHORA", 'C', 8, 0},     {"MESC", 'C', 2, 0},
      {"FE", 'C', 4, 0},        {"ECAR", 'C', 1, 0},      {"MPAGO", 'C', 3, 0},
      {"NOMBRE", 'C', 30, 0},   {"BANCOEF", 'C', 3, 0},   {"BCTACTE", 'C', 30, 0},
      {"NETO", 'N', 17, 2},     {"NETO2", 'N', 17, 2},    {"NETO3", 'N', 15, 2},
      {"DEBED", 'N', 17, 2},    {"HABERD", 'N', 17, 2},   {"MSALDOD", 'N', 17, 2},
      {"SALDOD", 'N', 17, 2},   {"MTV", 'C', 13, 0},      {"TBIEN", 'C', 1, 0}};
  return f;
}

// CUENTA2 holds the account's first two characters, the same group CALLMG sorts by.
const std::vector<DbfField>& tmplmgFields() {
  static const std::vector<DbfField> f = {
      {"CUENTA", 'C', 10, 0}, {"CUENTA2", 'C', 10, 0}, {"DEBE", 'N', 17, 2},
      {"HABER", 'N', 17, 2},  {"GLOSA", 'C', 60, 0},   {"T", 'C', 2, 0},
      {"MESV", 'C', 2, 0},    {"NOMBRE", 'C', 30, 0},  {"ORIGEN", 'C', 15, 0}};
  return f;
}

// There is one SALDO column because CALLCB keeps a single running balance over every "10" account.
const std::vector<DbfField>& tmplcbFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},    {"CUENTA", 'C', 10, 0}, {"DEBE", 'N', 17, 2},
      {"HABER", 'N', 17, 2}, {"GLOSA", 'C', 60, 0},  {"T", 'C', 2, 0},
      {"FECHA", 'D', 8, 0},  {"SALDO", 'N', 17, 2},  {"SERIE", 'C', 20, 0},
      {"NUMERO", 'C', 40, 0}, {"DOC", 'C', 2, 0},    {"FECHAD", 'D', 8, 0},
      {"FE", 'C', 4, 0}};
  return f;
}

namespace {
// Each builder writes its rows in the order its window lists them, so the tables need no
// order of their own (tmplma keeps none: its other users list it their own way).
const WorkTableRegistrar regLma({"tmplma", tmplmaFields(), {}, "TMPLMA"});
const WorkTableRegistrar regLmg({"tmplmg", tmplmgFields(), {}, "TMPLMG"});
const WorkTableRegistrar regLcb({"tmplcb", tmplcbFields(), {}, "TMPLCB"});

// The first day of the working month in the company's year; empty in months 00 and 13 and
// when the year is not a number.
Date firstDayOfMonth() {
  const int m = S().W_MES;
  if (m < 1 || m > 12) return Date();
  int year = 0;
  // NOMCIA4 is read as the year and must be digits only after trimming; any other character gives
  // an empty date.
  for (char c : trim(S().NOMCIA4)) {
    if (c < '0' || c > '9') return Date();
    year = year * 10 + (c - '0');
  }
  // A blank NOMCIA4 trims to nothing, leaves year 0 and so also yields an empty date.
  if (year < 1) return Date();
  return Date(year, m, 1);
}

// Sort key of a ledger row: account, date as yyyymmdd (blanks when empty, sorting first),
// origin; as the ledger's index orders it.
std::string rowKey(const std::string& cuenta, const Date& fecha, const std::string& t) {
  // Keys are 20 characters: account padded to 10, 8 date characters, origin padded to 2. Blanks
  // sort below digits, so a dateless line precedes the dated lines of its account; e.g. account
  // 1011, origin 05, no date gives "1011", 6 blanks, 8 blanks, "05".
  return padRight(cuenta, 10) + (fecha.isEmpty() ? std::string(8, ' ') : fecha.toDbf()) +
         padRight(t, 2);
}

// Period 1 restricts to the working month; any other period takes every month up to and including
// it. Callers bind the placeholder to W_MMES.
std::string monthFilter(int period) { return period == 1 ? "mesv = ?" : "mesv <= ?"; }

// One account's opening row; at most one of debe and haber is non-zero.
struct Opening {
  std::string cuenta, nombre;
  Money debe, haber;
};

// Opening rows of the posting accounts from..to in a monthly ledger: the movement of the
// months before the working month, as a debit or a credit balance; zero balances are left out.
std::vector<Opening> openingBalances(const std::string& from, const std::string& to, int currency) {
  std::vector<Opening> out;
  // Dollar books read the debed and haberd month columns, local books debe and haber.
  const std::string d = currency == kDollars ? "debed" : "debe";
  const std::string h = currency == kDollars ? "haberd" : "haber";
  std::string sql = "SELECT cuenta, nombre, cru";
  // Appends the 14 month columns 00 through 13 of each side: debe00 to debe13, then haber00 to
  // haber13.
  for (const std::string& col : {d, h})
    for (int m = 0; m <= 13; ++m) {
      char mm[3];
      std::snprintf(mm, sizeof mm, "%02d", m);
      sql += ", " + col + mm;
    }
  sql += " FROM vkt_plan WHERE bd = '3' AND cuenta >= ? AND cuenta <= ? ORDER BY cuenta";
  // If CSQL fails no openings are returned, and the ledger lists its lines without opening rows.
  if (!CSQL(sql, {from, to})) return out;
  for (Recordset& rs = *S().ODBF; !rs.eof(); rs.next()) {
    // A_DEBE and A_HABER are zeroed before each row so that only this row's CALCULO or CALCULOD
    // result is read after the call.
    S().A_DEBE = Money();
    S().A_HABER = Money();
    if (currency == kDollars) CALCULOD();
    else CALCULO();
    const Money ad = S().A_DEBE, ah = S().A_HABER;
    Opening o{rs.str("cuenta"), rs.str("nombre"), Money(), Money()};
    // Nets the two sides: 500 debit and 200 credit make a 300 debit row, 200 and 500 a 300 credit
    // row, and equal sides leave both zero so the row is skipped.
    if (ad > ah) o.debe = ad - ah;
    else o.haber = ah - ad;
    if (o.debe.isZero() && o.haber.isZero()) continue;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

std::filesystem::path ledgerTablePath(LedgerKind kind) {
  switch (kind) {
    case LedgerKind::Summary: return workFile("tmplmg.dbf");
    case LedgerKind::CashBook: return workFile("tmplcb.dbf");
    default: return workFile("tmplma.dbf");
  }
}

std::string ledgerAlias(LedgerKind kind) {
  switch (kind) {
    case LedgerKind::Summary: return "TMPLMG";
    case LedgerKind::CashBook: return "TMPLCB";
    default: return "TMPLMA";
  }
}

std::string ledgerTitle(LedgerKind kind, int currency, int period) {
  switch (kind) {
    case LedgerKind::Summary: return reportTitle("LIBRO MAYOR GENERAL", currency, period);
    case LedgerKind::CashBook: return reportTitle("LIBRO CAJA BANCO", currency, period);
    default: return reportTitle("LIBRO MAYOR", currency, period);
  }
}

void CALLMA(WorkTableWriter& w, const std::string& from, const std::string& to, int currency,
            int period) {
  const Date first = firstDayOfMonth();
  std::vector<Opening> openings;
  // Opening rows exist only in a monthly ledger; an accumulated ledger starts every account at
  // zero.
  if (period == 1) openings = openingBalances(from, to, currency);

  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"), fT = w.field("T"),
            fFecha = w.field("FECHA"), fSaldo = w.field("SALDO"), fNumero = w.field("NUMERO"),
            fDoc = w.field("DOC"), fFechad = w.field("FECHAD"), fRut = w.field("RUT"),
            fRs = w.field("RS"), fTc = w.field("TC"), fFechav = w.field("FECHAV"),
            fMoneda = w.field("MONEDA"), fCc = w.field("CC"), fMpago = w.field("MPAGO"),
            fNombre = w.field("NOMBRE"), fBancoef = w.field("BANCOEF"),
            fBctacte = w.field("BCTACTE");

  // Running balance, restarted at each account.
  std::string account;
  Money saldo;
  // Relies on rows arriving grouped by account, which the query's ORDER BY v.cuenta and the merged
  // opening rows give; an opening row, coming first in its account, seeds the balance with its
  // net.
  auto balance = [&](const std::string& cuenta, Money debe, Money haber) {
    if (cuenta != account) {
      account = cuenta;
      saldo = Money();
    }
    saldo += debe - haber;
    return saldo;
  };
  // Index of the next opening not yet written; openings arrive sorted by account, so one forward
  // pass merges them with the lines.
  size_t next = 0;
  // Same blank-for-empty rule as rowKey, so opening keys and line keys compare in one shape.
  const std::string openingDate = first.isEmpty() ? std::string(8, ' ') : first.toDbf();
  auto writeOpening = [&](const Opening& o) {
    w.begin();
    w.setInt(fVou, 0);
    w.setText(fCuenta, o.cuenta);
    w.setMoney(fDebe, o.debe);
    w.setMoney(fHaber, o.haber);
    w.setText(fNombre, o.nombre);
    w.setText(fGlosa, "SALDO INICIAL ");
    w.setDate(fFecha, first);
    w.setMoney(fSaldo, balance(o.cuenta, o.debe, o.haber));
  };
  // Opening rows go where the index puts them: before the first line with a greater key
  // (a line with an equal key was appended first, so it stays first).
  auto openingsBefore = [&](const std::string& key) {
    // Writes each pending opening whose key (origin two blanks) is strictly below the line's; an
    // account with no lines gets its opening row as soon as a later account's line arrives.
    while (next < openings.size() &&
           padRight(openings[next].cuenta, 10) + openingDate + "  " < key)
      writeOpening(openings[next++]);
  };

  const std::string sql =
      "SELECT v.vou, v.t, v.cc, v.cuenta, v.mpago, v.glosa, v.moneda, v.debe, v.haber, v.tc,"
      " p.nombre, p.bancoef, p.bctacte, v.doc, v.numero, v.fecha, v.fechad, v.fechav, v.rut,"
      " c.rs FROM vkt_vou v LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
      " LEFT JOIN vkt_pc c ON c.rut = v.rut"
      " WHERE v.cuenta >= ? AND v.cuenta <= ? AND v." + monthFilter(period) +
      " ORDER BY v.cuenta, v.fecha, v.t, v.mesv, v.vou, v.mtv";
  // Binds the account range and W_MMES for monthFilter's placeholder.
  forEachBookRow(sql, {from, to, S().W_MMES}, [&](SQLite::Statement& st) {
    const std::string cuenta = colText(st, 3), t = colText(st, 1), moneda = colText(st, 6);
    const Date fecha = colDate(st, 15);
    openingsBefore(rowKey(cuenta, fecha, t));
    const Rate tc = colRate(st, 9);
    // Debit and credit are converted separately with the line's own currency and rate, so SALDO
    // runs in the chosen currency.
    const Money debe = lineAmountIn(currency, colMoney(st, 7), moneda, tc);
    const Money haber = lineAmountIn(currency, colMoney(st, 8), moneda, tc);
    w.begin();
    w.setInt(fVou, colInt(st, 0));
    w.setText(fCuenta, cuenta);
    w.setMoney(fDebe, debe);
    w.setMoney(fHaber, haber);
    w.setText(fGlosa, colText(st, 5));
    w.setText(fT, t);
    w.setDate(fFecha, fecha);
    w.setMoney(fSaldo, balance(cuenta, debe, haber));
    w.setText(fNumero, colText(st, 14));
    w.setText(fDoc, colText(st, 13));
    w.setIsoDate(fFechad, colView(st, 16), true);
    w.setText(fRut, colText(st, 18));
    w.setText(fRs, colText(st, 19));
    w.setRate(fTc, tc);
    w.setIsoDate(fFechav, colView(st, 17), true);
    w.setText(fMoneda, moneda);
    w.setText(fCc, colText(st, 2));
    w.setText(fMpago, colText(st, 4));
    w.setText(fNombre, colText(st, 10));
    w.setText(fBancoef, colText(st, 11));
    w.setText(fBctacte, colText(st, 12));
  });
  while (next < openings.size()) writeOpening(openings[next++]);
}

void CALLMG(WorkTableWriter& w, const std::string& from, const std::string& to, int currency,
            int period) {
  // Names are taken from the first row of each group.
  struct Group {
    std::string mesv, cuenta, t, nombre, origen;
    Money debe, haber;
  };
  // One group per month, account and origin, in that order.
  std::map<std::tuple<std::string, std::string, std::string>, Group> byKey;
  const std::string sql =
      "SELECT v.mesv, v.t, v.cuenta, v.moneda, v.debe, v.haber, v.tc, p.nombre, o.origen"
      " FROM vkt_vou v LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
      " LEFT JOIN vkt_to o ON o.tov = v.t"
      " WHERE v.cuenta >= ? AND v.cuenta <= ? AND v." + monthFilter(period);
  forEachBookRow(sql, {from, to, S().W_MMES}, [&](SQLite::Statement& st) {
    // try_emplace creates a group only for a new month, account and origin triple; fresh tells
    // whether its fixed fields still need filling.
    auto [it, fresh] = byKey.try_emplace({colText(st, 0), colText(st, 2), colText(st, 1)});
    Group& g = it->second;
    if (fresh) {
      g.mesv = std::get<0>(it->first);
      g.cuenta = std::get<1>(it->first);
      g.t = std::get<2>(it->first);
      g.nombre = colText(st, 7);
      g.origen = colText(st, 8);
    }
    const std::string moneda = colText(st, 3);
    const Rate tc = colRate(st, 6);
    g.debe += lineAmountIn(currency, colMoney(st, 4), moneda, tc);
    g.haber += lineAmountIn(currency, colMoney(st, 5), moneda, tc);
  });
  std::vector<Group> groups;
  groups.reserve(byKey.size());
  // Map iteration yields the groups ascending by month, account and origin; the map is not read
  // again after the move.
  for (auto& [k, g] : byKey) groups.push_back(std::move(g));
  // Listed by two-digit account + month + origin; equal keys stay in account order.
  auto key = [](const Group& g) {
    // Example: accounts 1011 and 1021 in month 03, origin 01 both key as "100301", and the stable
    // sort keeps 1011 before 1021 from the map order.
    return padRight(leftChars(g.cuenta, 2), 2) + padRight(g.mesv, 2) + padRight(g.t, 2);
  };
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const Group& a, const Group& b) { return key(a) < key(b); });
  const int fCuenta = w.field("CUENTA"), fCuenta2 = w.field("CUENTA2"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fT = w.field("T"), fMesv = w.field("MESV"),
            fNombre = w.field("NOMBRE"), fOrigen = w.field("ORIGEN");
  for (const Group& g : groups) {
    w.begin();
    w.setText(fCuenta, g.cuenta);
    w.setText(fCuenta2, leftChars(g.cuenta, 2));
    w.setMoney(fDebe, g.debe);
    w.setMoney(fHaber, g.haber);
    w.setText(fT, g.t);
    w.setText(fMesv, g.mesv);
    w.setText(fNombre, g.nombre);
    w.setText(fOrigen, g.origen);
  }
}

void CALLCB(WorkTableWriter& w, int currency, int period) {
  // Totals are reset first so an empty book reports zeros.
  S().W_TD = Money();
  S().W_TH = Money();
  const Date first = firstDayOfMonth();
  // The opening row is dated the day before the month starts, or blank when there is no first day.
  const Date openingDate = first.isEmpty() ? Date() : first.addDays(-1);
  // A text range: every account starting with "10", such as 10, 101 or 1041, and none starting
  // with 11.
  const std::string cash = "cuenta >= '10' AND cuenta < '11'";  // the "10" accounts
  const std::string cols = "SELECT vou, t, cuenta, moneda, debe, haber, tc, glosa, fecha, numero,"
                           " doc, fe FROM vkt_vou WHERE " + cash;

  // Monthly book: the lines of the earlier months only make the opening row.
  Money openD, openH;
  // Only monthly books sum the earlier months' lines (mesv below W_MMES), converted line by line,
  // into the opening debit and credit.
  if (period == 1)
    forEachBookRow(cols + " AND mesv < ?", {S().W_MMES}, [&](SQLite::Statement& st) {
      const std::string moneda = colText(st, 3);
      const Rate tc = colRate(st, 6);
      openD += lineAmountIn(currency, colMoney(st, 4), moneda, tc);
      openH += lineAmountIn(currency, colMoney(st, 5), moneda, tc);
    });

  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"), fT = w.field("T"),
            fFecha = w.field("FECHA"), fSaldo = w.field("SALDO"), fNumero = w.field("NUMERO"),
            fDoc = w.field("DOC"), fFe = w.field("FE");
  Money saldo, listedD, listedH;
  // Accumulated books have no opening row, so it counts as already written.
  bool openingDone = period != 1;
  auto writeOpening = [&] {
    openingDone = true;
    // The opening net seeds the single running balance before any listed line adds to it.
    saldo += openD - openH;
    w.begin();
    w.setInt(fVou, 0);
    w.setText(fCuenta, "10");
    w.setMoney(fDebe, openD);
    w.setMoney(fHaber, openH);
    w.setText(fGlosa, "Saldo Inicial");
    w.setDate(fFecha, openingDate);
    w.setMoney(fSaldo, saldo);
  };
  // In date order; the opening row, appended last, follows the lines of its own date.
  forEachBookRow(cols + " AND " + monthFilter(period) + " ORDER BY fecha, mesv, t, vou, mtv",
                 {S().W_MMES}, [&](SQLite::Statement& st) {
    const Date fecha = colDate(st, 8);
    // yyyymmdd text compares in date order, so the opening row goes in before the first line dated
    // after the opening date; with a blank opening date it goes before the first line.
    if (!openingDone && (openingDate.isEmpty() || openingDate.toDbf() < fecha.toDbf()))
      writeOpening();
    const std::string moneda = colText(st, 3);
    const Rate tc = colRate(st, 6);
    const Money debe = lineAmountIn(currency, colMoney(st, 4), moneda, tc);
    const Money haber = lineAmountIn(currency, colMoney(st, 5), moneda, tc);
    listedD += debe;
    listedH += haber;
    saldo += debe - haber;
    w.begin();
    w.setInt(fVou, colInt(st, 0));
    w.setText(fCuenta, colText(st, 2));
    w.setMoney(fDebe, debe);
    w.setMoney(fHaber, haber);
    w.setText(fGlosa, colText(st, 7));
    w.setText(fT, colText(st, 1));
    w.setDate(fFecha, fecha);
    w.setMoney(fSaldo, saldo);
    w.setText(fNumero, colText(st, 9));
    w.setText(fDoc, colText(st, 10));
    w.setText(fFe, colText(st, 11));
  });
  // With no listed lines, or none after the opening date, the opening row is still written, last.
  if (!openingDone) writeOpening();
  // Totals cover the listed lines plus the opening amounts; in accumulated books the opening
  // amounts are zero.
  S().W_TD = listedD + openD;
  S().W_TH = listedH + openH;
}

namespace {

std::string build(LedgerKind kind, int currency, int period,
                  const std::function<void(WorkTableWriter&)>& fill) {
  // MA is set before the title is built and stays set in the session afterwards.
  S().MA = period;
  const std::string title = ledgerTitle(kind, currency, period);
  // The book's alias is closed before its file is rewritten.
  CERRAR(ledgerAlias(kind));
  // The layout comes from the registry entry named by the file stem, e.g. tmplma for the analytic
  // ledger.
  WorkTableWriter w(ledgerTablePath(kind), workTableFields(ledgerTablePath(kind).stem().string()));
  fill(w);
  // finish completes the table once the builder has appended every row.
  w.finish();
  return title;
}

}  // namespace

std::string buildAnalyticLedger(const std::string& from, const std::string& to, int currency,
                                int period) {
  // The lambda captures by reference; build calls it before returning, while from, to and the rest
  // are alive.
  return build(LedgerKind::Analytic, currency, period,
               [&](WorkTableWriter& w) { CALLMA(w, from, to, currency, period); });
}

std::string buildLedgerSummary(const std::string& from, const std::string& to, int currency,
                               int period) {
  return build(LedgerKind::Summary, currency, period,
               [&](WorkTableWriter& w) { CALLMG(w, from, to, currency, period); });
}

std::string buildCashBook(int currency, int period) {
  // CALLCB zeroes these again and then sets them from its rows.
  S().W_TD = Money();
  S().W_TH = Money();
  return build(LedgerKind::CashBook, currency, period,
               [&](WorkTableWriter& w) { CALLCB(w, currency, period); });
}

}  // namespace talmero
