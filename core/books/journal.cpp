#include "books/journal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "books/bookquery.h"
#include "books/worktable.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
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

namespace {
const WorkTableRegistrar regLda({"tmplda", tmpldaFields(), {}, "TMPLDA"});
const WorkTableRegistrar regLdo({"tmpldo", tmpldoFields(), {}, "TMPLDO"});
// Its rows are written in the order of origin + account already, so it needs no order.
const WorkTableRegistrar regLdr({"tmpldr", tmpldrFields(), {}, "TMPLDR"});
}  // namespace

Money lineAmountIn(int currency, Money amount, std::string_view moneda, Rate tc) {
  if (currency == kDollars) return moneda == "S" ? divRate(amount, tc) : amount;
  return moneda == "D" ? mulRate(amount, tc) : amount;
}

namespace {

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

namespace {

// Names the journal shows beside a line, read once per build instead of joined per line.
struct Party {
  std::string rs, zona, vend;
};
struct Lookups {
  std::unordered_map<std::string, std::string> accounts;  // cuenta -> nombre
  std::unordered_map<std::string, Party> parties;         // rut -> name, zone, salesman
  std::unordered_map<std::string, std::string> origins;   // tov -> origen

  static Lookups load(bool withParties, bool withOrigins) {
    Lookups l;
    forEachBookRow("SELECT cuenta, nombre FROM vkt_plan", {}, [&](SQLite::Statement& st) {
      l.accounts.emplace(colText(st, 0), colText(st, 1));
    });
    if (withParties)
      forEachBookRow("SELECT rut, rs, zona, vend FROM vkt_pc", {}, [&](SQLite::Statement& st) {
        l.parties.emplace(colText(st, 0), Party{colText(st, 1), colText(st, 2), colText(st, 3)});
      });
    if (withOrigins)
      forEachBookRow("SELECT tov, origen FROM vkt_to", {}, [&](SQLite::Statement& st) {
        l.origins.emplace(colText(st, 0), colText(st, 1));
      });
    return l;
  }
  const std::string& account(const std::string& cuenta) const { return find(accounts, cuenta); }
  const std::string& origin(const std::string& tov) const { return find(origins, tov); }
  const Party& party(const std::string& rut) const {
    static const Party none;
    auto it = parties.find(rut);
    return it == parties.end() ? none : it->second;
  }

 private:
  static const std::string& find(const std::unordered_map<std::string, std::string>& m,
                                 const std::string& k) {
    static const std::string none;
    auto it = m.find(k);
    return it == m.end() ? none : it->second;
  }
};

// Appends the voucher lines that `where` selects, in voucher order, converted into the
// currency, and adds them to the totals. The analytic journal also carries the referenced
// document and the party's zone and salesman; the journal by origin carries the month.
void appendLines(WorkTableWriter& w, int currency, bool analytic, const std::string& where,
                 const SqlParams& params, const Lookups& names, Money& td, Money& th) {
  const std::string sql =
      "SELECT mesv, t, vou, cuenta, moneda, debe, haber, tc, cc, pre, fe, fecha, fechad, fechav,"
      " glosa, doc, numero, rut, rtdoc, rnumero FROM vkt_vou WHERE " + where +
      " ORDER BY mesv, t, vou, mtv";
  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fNombre = w.field("NOMBRE"),
            fDebe = w.field("DEBE"), fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"),
            fT = w.field("T"), fFecha = w.field("FECHA"), fNumero = w.field("NUMERO"),
            fDoc = w.field("DOC"), fFechad = w.field("FECHAD"), fRut = w.field("RUT"),
            fRs = w.field("RS"), fTc = w.field("TC"), fFechav = w.field("FECHAV"),
            fMoneda = w.field("MONEDA"), fCc = w.field("CC"), fPre = w.field("PRE"),
            fFe = w.field("FE"), fMesv = w.field("MESV"), fRtdoc = w.field("RTDOC"),
            fRnumero = w.field("RNUMERO"), fZona = w.field("ZONA"), fVend = w.field("VEND");
  forEachBookRow(sql, params, [&](SQLite::Statement& st) {
    const std::string moneda = colText(st, 4), cuenta = colText(st, 3), rut = colText(st, 17);
    const Rate tc = colRate(st, 7);
    const Money debe = lineAmountIn(currency, colMoney(st, 5), moneda, tc);
    const Money haber = lineAmountIn(currency, colMoney(st, 6), moneda, tc);
    td += debe;
    th += haber;
    const Party& party = names.party(rut);
    w.begin();
    w.setInt(fVou, colInt(st, 2));
    w.setText(fCuenta, cuenta);
    w.setText(fNombre, names.account(cuenta));
    w.setMoney(fDebe, debe);
    w.setMoney(fHaber, haber);
    w.setText(fGlosa, colText(st, 14));
    w.setText(fT, colText(st, 1));
    w.setIsoDate(fFecha, colView(st, 11), false);
    w.setText(fNumero, colText(st, 16));
    w.setText(fDoc, colText(st, 15));
    w.setIsoDate(fFechad, colView(st, 12), true);
    w.setText(fRut, rut);
    w.setText(fRs, party.rs);
    w.setRate(fTc, tc);
    w.setIsoDate(fFechav, colView(st, 13), true);
    w.setText(fMoneda, moneda);
    w.setText(fCc, colText(st, 8));
    w.setText(fPre, colText(st, 9));
    w.setText(fFe, colText(st, 10));
    if (analytic) {
      w.setText(fRtdoc, colText(st, 18));
      w.setText(fRnumero, colText(st, 19));
      w.setText(fZona, party.zona);
      w.setText(fVend, party.vend);
    } else {
      w.setText(fMesv, colText(st, 0));
    }
  });
}

// Lines of one origin in the months first..last (codes), appended to tmpldo.
void appendByOrigin(WorkTableWriter& w, int currency, const std::string& origin,
                    const std::string& first, const std::string& last, const Lookups& names) {
  appendLines(w, currency, false, "mesv >= ? AND mesv <= ? AND t = ?", {first, last, origin},
              names, S().W_TD, S().W_TH);
}

std::string monthCode(int m) {
  char code[3];
  std::snprintf(code, sizeof code, "%02d", m);
  return code;
}

}  // namespace

void CALLD(WorkTableWriter& w, int currency, int period) {
  S().W_TD = Money();
  S().W_TH = Money();
  appendLines(w, currency, true, period == 1 ? "mesv = ?" : "mesv <= ?", {S().W_MMES},
              Lookups::load(true, false), S().W_TD, S().W_TH);
}

void CALLDO(WorkTableWriter& w, int currency, int period, const std::string& origin,
            const std::string& month) {
  appendByOrigin(w, currency, origin, month, month, Lookups::load(true, false));
}

void CALLDR(WorkTableWriter& w, int currency, int period) {
  S().W_TD = Money();
  S().W_TH = Money();
  const Lookups names = Lookups::load(false, true);
  const std::string sql =
      "SELECT mesv, t, cuenta, moneda, debe, haber, tc FROM vkt_vou" +
      std::string(period == 1 ? " WHERE mesv = ?" : " NOT INDEXED WHERE mesv <= ?");
  struct Group {
    std::string cuenta, t, mesv;
    Money debe, haber;
  };
  // One group per month, account and origin, taken in that order.
  std::map<std::tuple<std::string, std::string, std::string>, Group> byKey;
  forEachBookRow(sql, {S().W_MMES}, [&](SQLite::Statement& st) {
    std::string mesv = colText(st, 0), t0 = colText(st, 1), cuenta = colText(st, 2);
    auto [it, fresh] = byKey.try_emplace({mesv, cuenta, t0});
    Group& g = it->second;
    if (fresh) g = Group{cuenta, t0, mesv, Money(), Money()};
    const std::string moneda = colText(st, 3);
    const Rate tc = colRate(st, 6);
    g.debe += lineAmountIn(currency, colMoney(st, 4), moneda, tc);
    g.haber += lineAmountIn(currency, colMoney(st, 5), moneda, tc);
  });
  std::vector<Group> groups;
  groups.reserve(byKey.size());
  for (auto& [k, g] : byKey) groups.push_back(std::move(g));
  // The table is kept in the order of its index, origin + account; rows of one origin and
  // account (different months) stay in month order.
  auto key = [](const Group& g) { return padRight(g.t, 2) + padRight(g.cuenta, 10); };
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const Group& a, const Group& b) { return key(a) < key(b); });
  const int fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"), fHaber = w.field("HABER"),
            fNombre = w.field("NOMBRE"), fT = w.field("T"), fOrigen = w.field("ORIGEN"),
            fMesv = w.field("MESV");
  Money td, th;
  for (const Group& g : groups) {
    w.begin();
    w.setText(fCuenta, g.cuenta);
    w.setMoney(fDebe, g.debe);
    w.setMoney(fHaber, g.haber);
    w.setText(fNombre, names.account(g.cuenta));
    w.setText(fT, g.t);
    w.setText(fOrigen, names.origin(g.t));
    w.setText(fMesv, g.mesv);
    td += g.debe;
    th += g.haber;
  }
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
  CERRAR(journalAlias(kind));
  WorkTableWriter w(journalTablePath(kind), journalFields(kind));
  switch (kind) {
    case JournalKind::Analytic: CALLD(w, currency, period); break;
    case JournalKind::Summary: CALLDR(w, currency, period); break;
    case JournalKind::ByOrigin:
      S().W_TD = Money();
      S().W_TH = Money();
      appendByOrigin(w, currency, origin, monthCode(period == 1 ? S().W_MES : 0),
                     monthCode(S().W_MES), Lookups::load(true, false));
      break;
  }
  w.finish();
  return title;
}

}  // namespace talmero
