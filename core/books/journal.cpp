#include "books/journal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

#include "books/bookquery.h"
#include "books/worktable.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/workfolder.h"

#include <cstdio>

namespace talmero {

const std::vector<DbfField>& tmpldaFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},      {"MESV", 'C', 2, 0},     {"CUENTA", 'C', 10, 0},
      {"NOMBRE", 'C', 30, 0},  {"DEBE", 'N', 17, 2},    {"HABER", 'N', 17, 2},
      {"GLOSA", 'C', 60, 0},   {"T", 'C', 2, 0},        {"TONOM", 'C', 20, 0},
      {"FECHA", 'D', 8, 0},    {"SERIE", 'C', 20, 0},   {"NUMERO", 'C', 40, 0},
      {"DOC", 'C', 2, 0},      {"FECHAD", 'D', 8, 0},   {"RUT", 'C', 15, 0},
      {"RS", 'C', 60, 0},      {"TC", 'N', 10, 5},      {"FECHAV", 'D', 8, 0},
      {"MONEDA", 'C', 1, 0},   {"CC", 'C', 10, 0},      {"PRE", 'C', 10, 0},
      {"FE", 'C', 4, 0},       {"NCC", 'C', 30, 0},     {"RFECHA", 'D', 8, 0},
      {"RTDOC", 'C', 2, 0},    {"RSERIE", 'C', 20, 0},  {"RNUMERO", 'C', 40, 0},
      {"ZONA", 'C', 4, 0},     {"VEND", 'C', 4, 0}};
  return f;
}

const std::vector<DbfField>& tmpldoFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},      {"T", 'C', 2, 0},        {"CUENTA", 'C', 10, 0},
      {"NOMBRE", 'C', 30, 0},  {"DEBE", 'N', 17, 2},    {"HABER", 'N', 17, 2},
      {"GLOSA", 'C', 60, 0},   {"FECHA", 'D', 8, 0},    {"MESV", 'C', 2, 0},
      {"SERIE", 'C', 20, 0},   {"NUMERO", 'C', 40, 0},  {"DOC", 'C', 2, 0},
      {"FECHAD", 'D', 8, 0},   {"RUT", 'C', 15, 0},     {"RS", 'C', 60, 0},
      {"TC", 'N', 10, 5},      {"FECHAV", 'D', 8, 0},   {"MONEDA", 'C', 1, 0},
      {"CC", 'C', 10, 0},      {"PRE", 'C', 10, 0},     {"FE", 'C', 4, 0},
      {"NCC", 'C', 30, 0},     {"RFECHA", 'D', 8, 0},   {"RTDOC", 'C', 2, 0},
      {"RSERIE", 'C', 20, 0},  {"RNUMERO", 'C', 40, 0}, {"ZONA", 'C', 4, 0},
      {"VEND", 'C', 4, 0}};
  return f;
}

const std::vector<DbfField>& tmpldrFields() {
  static const std::vector<DbfField> f = {
      {"CUENTA", 'C', 10, 0}, {"DEBE", 'N', 17, 2}, {"HABER", 'N', 17, 2}, {"NOMBRE", 'C', 30, 0},
      {"T", 'C', 2, 0},       {"ORIGEN", 'C', 20, 0}, {"MESV", 'C', 2, 0}};
  return f;
}

Money lineAmountIn(int currency, Money amount, std::string_view moneda, Rate tc) {
  if (currency == kDollars) return moneda == "S" ? divRate(amount, tc) : amount;
  return moneda == "D" ? mulRate(amount, tc) : amount;
}

namespace {

// The period's month condition on vkt_vou.mesv (alias v).
std::string monthCondition(int period) { return period == 1 ? "v.mesv = ?" : "v.mesv <= ?"; }

std::string periodWords(int currency, int period) {
  std::string w = period == 1 ? "DEL MES DE " : "AL MES DE ";
  return currency == kDollars ? w : " " + w;
}

std::string currencyWord(int currency) {
  return currency == kDollars ? "DOLARES " : trim(S().CMONEDAD);
}

}  // namespace

std::string journalTitle(JournalKind kind, int currency, int period, const std::string& originText) {
  std::string head = kind == JournalKind::ByOrigin ? "LIBRO " + originText + " " : "LIBRO DIARIO ";
  return head + currencyWord(currency) + periodWords(currency, period) + S().MES;
}

std::string journalOriginText(const std::string& origin) {
  std::string name;
  bool found = false;
  forEachBookRow("SELECT origen FROM vkt_to WHERE tov = ?", {origin}, [&](SQLite::Statement& st) {
    if (found) return;
    found = true;
    name = colText(st, 0);
  });
  if (!found || trim(name).empty()) return std::string(10, ' ');
  return origin + " " + name;
}

void CALLD(DbfTable& t, int currency, int period) {
  S().W_TD = Money();
  S().W_TH = Money();
  const std::string sql =
      "SELECT v.mesv, v.t, v.vou, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.cc, v.pre, v.fe,"
      " v.fecha, v.fechad, v.fechav, v.glosa, v.doc, v.numero, v.rut, v.ecar, v.mesc, v.rtdoc,"
      " v.rnumero, plan0.nombre, pc0.zona, pc0.vend, pc0.rs"
      " FROM vkt_vou v LEFT JOIN vkt_plan plan0 ON plan0.cuenta = v.cuenta"
      " LEFT JOIN vkt_pc pc0 ON pc0.rut = v.rut"
      " WHERE " + monthCondition(period) + " ORDER BY v.mesv, v.t, v.vou, v.mtv";
  WorkTableWriter w(t);
  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"),
            fDebe = w.field("DEBE"), fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"),
            fT = w.field("T"), fFecha = w.field("FECHA"), fNumero = w.field("NUMERO"),
            fDoc = w.field("DOC"), fFechad = w.field("FECHAD"), fRut = w.field("RUT"),
            fRs = w.field("RS"), fTc = w.field("TC"), fFechav = w.field("FECHAV"),
            fMoneda = w.field("MONEDA"), fCc = w.field("CC"), fPre = w.field("PRE"),
            fFe = w.field("FE"), fRtdoc = w.field("RTDOC"), fRnumero = w.field("RNUMERO"),
            fZona = w.field("ZONA"), fVend = w.field("VEND");
  Money td, th;
  forEachBookRow(sql, {S().W_MMES}, [&](SQLite::Statement& st) {
    const std::string moneda = colText(st, 4);
    const Rate tc = colRate(st, 7);
    const Money debe = lineAmountIn(currency, colMoney(st, 5), moneda, tc);
    const Money haber = lineAmountIn(currency, colMoney(st, 6), moneda, tc);
    td += debe;
    th += haber;
    w.begin();
    w.setInt(fVou, colInt(st, 2));
    w.setText(fCuenta, colText(st, 3));
    w.setText(fNombre, colText(st, 22));
    w.setMoney(fDebe, debe);
    w.setMoney(fHaber, haber);
    w.setText(fGlosa, colText(st, 14));
    w.setText(fT, colText(st, 1));
    w.setDate(fFecha, colDate(st, 11));
    w.setText(fNumero, colText(st, 16));
    w.setText(fDoc, colText(st, 15));
    w.setDate(fFechad, colDateBlank(st, 12));
    w.setText(fRut, colText(st, 17));
    w.setText(fRs, colText(st, 25));
    w.setRate(fTc, tc);
    w.setDate(fFechav, colDateBlank(st, 13));
    w.setText(fMoneda, moneda);
    w.setText(fCc, colText(st, 8));
    w.setText(fPre, colText(st, 9));
    w.setText(fFe, colText(st, 10));
    w.setText(fRtdoc, colText(st, 20));
    w.setText(fRnumero, colText(st, 21));
    w.setText(fZona, colText(st, 23));
    w.setText(fVend, colText(st, 24));
    w.end();
  });
  w.finish();
  S().W_TD = td;
  S().W_TH = th;
}

void CALLDO(DbfTable& t, int currency, int period, const std::string& origin,
            const std::string& month) {
  const std::string sql =
      "SELECT v.mesv, v.t, v.vou, v.mtv, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.cc, v.pre,"
      " v.fe, v.fecha, v.fechad, v.fechav, v.glosa, v.doc, v.numero, v.rut, v.ecar, v.mesc,"
      " plan0.nombre, pc0.rs"
      " FROM vkt_vou v LEFT JOIN vkt_pc pc0 ON pc0.rut = v.rut"
      " LEFT JOIN vkt_plan plan0 ON plan0.cuenta = v.cuenta"
      " WHERE v.mesv = ? AND v.t = ? ORDER BY v.mesv, v.t, v.vou, v.mtv";
  WorkTableWriter w(t);
  const int fMesv = w.field("MESV"), fVou = w.field("VOU"), fT = w.field("T"),
            fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"), fRs = w.field("RS"),
            fTc = w.field("TC"), fFecha = w.field("FECHA"), fNumero = w.field("NUMERO"),
            fDoc = w.field("DOC"), fFechad = w.field("FECHAD"), fFechav = w.field("FECHAV"),
            fRut = w.field("RUT"), fMoneda = w.field("MONEDA"), fCc = w.field("CC"),
            fPre = w.field("PRE"), fFe = w.field("FE");
  Money td, th;
  forEachBookRow(sql, {month, origin}, [&](SQLite::Statement& st) {
    const std::string moneda = colText(st, 5);
    const Rate tc = colRate(st, 8);
    const Money debe = lineAmountIn(currency, colMoney(st, 6), moneda, tc);
    const Money haber = lineAmountIn(currency, colMoney(st, 7), moneda, tc);
    td += debe;
    th += haber;
    w.begin();
    w.setText(fMesv, colText(st, 0));
    w.setInt(fVou, colInt(st, 2));
    w.setText(fT, colText(st, 1));
    w.setText(fCuenta, colText(st, 4));
    w.setText(fNombre, colText(st, 21));
    w.setMoney(fDebe, debe);
    w.setMoney(fHaber, haber);
    w.setText(fGlosa, colText(st, 15));
    w.setText(fRs, colText(st, 22));
    w.setRate(fTc, tc);
    w.setDate(fFecha, colDate(st, 12));
    w.setText(fNumero, colText(st, 17));
    w.setText(fDoc, colText(st, 16));
    w.setDate(fFechad, colDateBlank(st, 13));
    w.setDate(fFechav, colDateBlank(st, 14));
    w.setText(fRut, colText(st, 18));
    w.setText(fMoneda, moneda);
    w.setText(fCc, colText(st, 9));
    w.setText(fPre, colText(st, 10));
    w.setText(fFe, colText(st, 11));
    w.end();
  });
  w.finish();
  S().W_TD += td;
  S().W_TH += th;
}

void CALLDR(DbfTable& t, int currency, int period) {
  S().W_TD = Money();
  S().W_TH = Money();
  const std::string sql =
      "SELECT v.mesv, v.t, v.vou, v.cuenta, v.moneda, v.debe, v.haber, v.tc, plan0.nombre,"
      " to0.origen"
      " FROM vkt_vou v LEFT JOIN vkt_plan plan0 ON plan0.cuenta = v.cuenta"
      " LEFT JOIN vkt_to to0 ON to0.tov = v.t"
      " WHERE " + monthCondition(period) + " ORDER BY v.mesv, v.cuenta, v.t, v.vou, v.mtv";
  struct Group {
    std::string cuenta, nombre, t, mesv, origen;
    Money debe, haber;
  };
  std::vector<Group> groups;
  forEachBookRow(sql, {S().W_MMES}, [&](SQLite::Statement& st) {
    std::string cuenta = colText(st, 3), t0 = colText(st, 1), mesv = colText(st, 0);
    if (groups.empty() || groups.back().cuenta != cuenta || groups.back().t != t0 ||
        groups.back().mesv != mesv)
      groups.push_back({cuenta, colText(st, 8), t0, mesv, colText(st, 9), Money(), Money()});
    const std::string moneda = colText(st, 4);
    const Rate tc = colRate(st, 7);
    groups.back().debe += lineAmountIn(currency, colMoney(st, 5), moneda, tc);
    groups.back().haber += lineAmountIn(currency, colMoney(st, 6), moneda, tc);
  });
  // The table is kept in the order of its index, origin + account; rows of one origin and
  // account (different months) stay in month order.
  auto key = [](const Group& g) { return padRight(g.t, 2) + padRight(g.cuenta, 10); };
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const Group& a, const Group& b) { return key(a) < key(b); });
  WorkTableWriter w(t);
  const int fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"), fHaber = w.field("HABER"),
            fNombre = w.field("NOMBRE"), fT = w.field("T"), fOrigen = w.field("ORIGEN"),
            fMesv = w.field("MESV");
  Money td, th;
  for (const Group& g : groups) {
    w.begin();
    w.setText(fCuenta, g.cuenta);
    w.setMoney(fDebe, g.debe);
    w.setMoney(fHaber, g.haber);
    w.setText(fNombre, g.nombre);
    w.setText(fT, g.t);
    w.setText(fOrigen, g.origen);
    w.setText(fMesv, g.mesv);
    w.end();
    td += g.debe;
    th += g.haber;
  }
  w.finish();
  S().W_TD = td;
  S().W_TH = th;
}

std::filesystem::path journalTablePath(JournalKind kind) {
  switch (kind) {
    case JournalKind::ByOrigin: return workFile("tmpldo.dbf");
    case JournalKind::Summary: return workFile("tmpldr.dbf");
    default: return workFile("tmplda.dbf");
  }
}

std::string journalAlias(JournalKind kind) {
  switch (kind) {
    case JournalKind::ByOrigin: return "TMPLDO";
    case JournalKind::Summary: return "TMPLDR";
    default: return "TMPLDA";
  }
}

static const std::vector<DbfField>& journalFields(JournalKind kind) {
  switch (kind) {
    case JournalKind::ByOrigin: return tmpldoFields();
    case JournalKind::Summary: return tmpldrFields();
    default: return tmpldaFields();
  }
}

std::string buildJournal(JournalKind kind, int currency, int period, const std::string& origin) {
  std::string title;
  std::string originText;
  if (kind == JournalKind::ByOrigin) {
    originText = journalOriginText(origin);
    title = journalTitle(kind, currency, period, originText);
  } else {
    title = journalTitle(kind, currency, period);
  }
  auto t = openEmptyWorkTable(journalTablePath(kind), journalFields(kind), journalAlias(kind));
  switch (kind) {
    case JournalKind::Analytic: CALLD(*t, currency, period); break;
    case JournalKind::Summary: CALLDR(*t, currency, period); break;
    case JournalKind::ByOrigin: {
      S().W_TD = Money();
      S().W_TH = Money();
      const int last = S().W_MES;
      for (int m = period == 1 ? last : 0; m <= last; ++m) {
        char code[3];
        std::snprintf(code, sizeof code, "%02d", m);
        CALLDO(*t, currency, period, origin, code);
      }
      break;
    }
  }
  t->close();
  return title;
}

}  // namespace talmero
