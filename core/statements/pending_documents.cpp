/*
 * Builds the analysis of documents into the tmpadp work table. One query over vkt_vou, joined to
 * the chart (only accounts with cta 'S') and to vkt_pc for the party name, selects lines by the
 * mode's condition on the month codes mesv and mesc. The lines are ordered by account, party,
 * document, number and due date. CALADP walks them as groups of one account and one party. It
 * converts dollar lines at their own rate and keeps running balances in soles and dollars. Each
 * row is held back one step so the group's last row can be marked. Totals land in session fields,
 * and T_IVA1 uses whatever rates readClosingRates last stored.
 */
#include "statements/pending_documents.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "books/bookquery.h"
#include "platform/db.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmpadpFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},      {"CUENTA", 'C', 10, 0},  {"DEBE", 'N', 17, 2},
      {"HABER", 'N', 17, 2},   {"GLOSA", 'C', 60, 0},   {"T", 'C', 2, 0},
      {"FECHA", 'D', 8, 0},    {"MESV", 'C', 2, 0},     {"SALDO", 'N', 17, 2},
      {"SERIE", 'C', 20, 0},   {"NUMERO", 'C', 40, 0},  {"DOC", 'C', 2, 0},
      {"FECHAD", 'D', 8, 0},   {"RUT", 'C', 15, 0},     {"RS", 'C', 60, 0},
      {"TC", 'N', 10, 5},      {"FECHAV", 'D', 8, 0},   {"MONEDA", 'C', 1, 0},
      {"CLASE9", 'C', 10, 0},  {"CC", 'C', 10, 0},      {"DEBED", 'N', 17, 2},
      {"HABERD", 'N', 17, 2},  {"SALDOS", 'N', 17, 2},  {"SALDOD", 'N', 17, 2},
      {"AUSER", 'C', 5, 0},    {"MESC", 'C', 2, 0},     {"CONCI", 'C', 1, 0},
      {"DIF", 'C', 1, 0},      {"NOMBRE", 'C', 30, 0}};
  return f;
}

namespace {

const WorkTableRegistrar regAdp({"tmpadp", tmpadpFields(), {}, "TMPADP"});

// One row of the list, held until its group is complete (the last one may get the mark).
struct PendingRow {
  std::string mesv, t, cuenta, nombre, glosa, numero, doc, rut, rs, moneda, mesc, dif;
  int64_t vou = 0;
  Money debe, haber, debed, haberd, saldo, saldod;
  Rate tc;
  Date fecha;
  std::string fechad, fechav;  // as stored (ISO)
};

}  // namespace

// A function-local static: one state shared by every caller for the life of the program.
PendingState& pendingState() {
  static PendingState s;
  return s;
}

void readClosingRates() {
  PendingState& p = pendingState();
  // Both rates are reset before any early return, so rates from an earlier month never survive.
  p.W_TC = Rate();
  p.W_TV = Rate();
  const std::string mm = S().W_MMES;
  // Needs an open connection and a two-character month other than "13"; otherwise the rates stay
  // at zero.
  if (!S().OCON || mm.size() != 2 || mm == "13") return;
  try {
    // The column names come from the month: W_MMES "04" reads tcc04 and tcv04 from the first row.
    auto rs = S().OCON->query("SELECT tcc" + mm + ", tcv" + mm + " FROM vkt_var LIMIT 1");
    if (!rs->eof()) {
      p.W_TC = rs->rate("tcc" + mm);
      p.W_TV = rs->rate("tcv" + mm);
    }
  } catch (const std::exception&) {
    // No such month column: the rates stay 0 and so does the closing footer.
  }
}

std::string pendingModeName(PendingMode mode) {
  switch (mode) {
    case PendingMode::Monthly: return " MENSUAL";
    case PendingMode::History: return "HISTORICO";
    case PendingMode::Settled: return "CANCELADOS";
    case PendingMode::Summary: return "RESUMEN";
    default: return "PENDIENTE";
  }
}

long CALADP(WorkTableWriter& w, const std::string& account, const std::string& party,
            PendingMode mode, const Date& from, const Date& to) {
  Session& s = S();
  s.softSeek = true;
  const std::string mm = s.W_MMES;
  const std::string acc = trim(account), rut = trim(party);
  pendingState().W_GD = pendingModeName(mode);

  std::string where;
  SqlParams params;
  switch (mode) {
    // Lines of the month, plus earlier ones still unsettled. With mm "05", a line of mesv "03" and
    // blank mesc is listed, but one with mesc "04" is not. Months compare as two-character text.
    case PendingMode::Monthly:
      where = "(v.mesv = ? OR (v.mesv < ? AND v.mesc = ''))";
      params = {mm, mm};
      break;
    case PendingMode::History:
      where = "v.mesv <= ? AND v.fecha >= ? AND v.fecha <= ?";
      params = {mm, from.toIso(), to.toIso()};
      break;
    case PendingMode::Settled:
      where = "v.mesv <= ? AND v.mesc <> '' AND v.mesc <= ?";
      params = {mm, mm};
      break;
    // Lines up to the month that are unsettled, or settled only after it: with mm "05", mesc "06"
    // still counts as pending.
    default:  // pending and summary
      where = "v.mesv <= ? AND (v.mesc = '' OR v.mesc > ?) AND v.fecha <= ?";
      params = {mm, mm, to.toIso()};
      break;
  }
  // The filters hold for every branch of the mode's condition.
  if (!acc.empty()) {
    where += " AND v.cuenta = ?";
    params.push_back(acc);
  }
  if (!rut.empty()) {
    where += " AND v.rut = ?";
    params.push_back(rut);
  }
  const std::string sql =
      "SELECT v.vou, v.mesv, v.t, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.fecha, v.fechad,"
      " v.fechav, v.glosa, v.doc, v.numero, v.rut, v.ecar, v.mesc, p.cta, c.rs, p.nombre"
      " FROM vkt_vou v JOIN vkt_plan p ON p.cuenta = v.cuenta LEFT JOIN vkt_pc c ON c.rut = v.rut"
      " WHERE p.cta = 'S' AND " + where + " ORDER BY v.cuenta, v.rut, v.doc, v.numero, v.fechav";

  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"), fT = w.field("T"),
            fFecha = w.field("FECHA"), fMesv = w.field("MESV"), fSaldo = w.field("SALDO"),
            fNumero = w.field("NUMERO"), fDoc = w.field("DOC"), fFechad = w.field("FECHAD"),
            fRut = w.field("RUT"), fRs = w.field("RS"), fTc = w.field("TC"),
            fFechav = w.field("FECHAV"), fMoneda = w.field("MONEDA"), fDebed = w.field("DEBED"),
            fHaberd = w.field("HABERD"), fSaldod = w.field("SALDOD"), fMesc = w.field("MESC"),
            fDif = w.field("DIF"), fNombre = w.field("NOMBRE");
  long count = 0;
  // Counts every row written, so the returned total includes the summary's exchange-difference
  // rows.
  auto write = [&](const PendingRow& r) {
    ++count;
    w.begin();
    w.setInt(fVou, r.vou);
    w.setText(fCuenta, r.cuenta);
    w.setMoney(fDebe, r.debe);
    w.setMoney(fHaber, r.haber);
    w.setText(fGlosa, r.glosa);
    w.setText(fT, r.t);
    w.setDate(fFecha, r.fecha);
    w.setText(fMesv, r.mesv);
    w.setMoney(fSaldo, r.saldo);
    w.setText(fNumero, r.numero);
    w.setText(fDoc, r.doc);
    w.setIsoDate(fFechad, r.fechad, true);
    w.setText(fRut, r.rut);
    w.setText(fRs, r.rs);
    w.setRate(fTc, r.tc);
    w.setIsoDate(fFechav, r.fechav, true);
    w.setText(fMoneda, r.moneda);
    w.setMoney(fDebed, r.debed);
    w.setMoney(fHaberd, r.haberd);
    w.setMoney(fSaldod, r.saldod);
    w.setText(fMesc, r.mesc);
    w.setText(fDif, r.dif);
    w.setText(fNombre, r.nombre);
  };

  // B and BD hold the group's running balance in soles and in dollars. XD and XC hold the
  // summary's unlisted exchange differences. TS and TD are totals over all groups and are never
  // reset.
  Money B, BD, XD, XC, TS, TD;
  bool pending = false;  // a row waits for the next one (it may be the group's last)
  PendingRow held;
  std::string groupAcc, groupRut;
  PendingRow last;  // the group's last line (for the exchange-difference row)
  bool inGroup = false;
  auto endGroup = [&] {
    // The held row is the group's last listed one; it gets "*" when the group's soles balance is
    // not zero.
    if (pending && !B.isZero()) held.dif = "*";
    if (pending) write(held);
    pending = false;
    if (mode == PendingMode::Summary && (!XD.isZero() || !XC.isZero())) {
      PendingRow x;
      x.mesv = last.mesv;
      x.vou = last.vou;
      x.t = last.t;
      x.fecha = last.fecha;
      x.cuenta = last.cuenta;
      x.rut = last.rut;
      x.debe = XD;
      x.haber = XC;
      // The difference row's balance is the group's balance with the differences applied. TS takes
      // the same net just below, so the differences count in the soles total.
      x.saldo = B + XD - XC;
      x.glosa = "DIFERENCIA DE CAMBIO";
      x.moneda = "S";
      write(x);
    }
    TS += XD - XC;
    B = BD = XD = XC = Money();
  };

  forEachBookRow(sql, params, [&](SQLite::Statement& st) {
    const std::string cuenta = colText(st, 3), lineRut = colText(st, 14);
    // Parties compare trimmed. Because the query orders by account then party, each pair forms one
    // contiguous group.
    if (inGroup && (cuenta != groupAcc || trim(lineRut) != groupRut)) endGroup();
    inGroup = true;
    groupAcc = cuenta;
    groupRut = trim(lineRut);

    PendingRow r;
    r.vou = colInt(st, 0);
    r.mesv = colText(st, 1);
    r.t = colText(st, 2);
    r.cuenta = cuenta;
    r.moneda = colText(st, 4);
    r.tc = colRate(st, 7);
    r.fecha = colDate(st, 8);
    r.fechad = colText(st, 9);
    r.fechav = colText(st, 10);
    r.glosa = colText(st, 11);
    r.doc = colText(st, 12);
    r.numero = colText(st, 13);
    r.rut = lineRut;
    r.mesc = colText(st, 16);
    r.rs = colText(st, 18);
    r.nombre = colText(st, 19);
    const Money debe = colMoney(st, 5), haber = colMoney(st, 6);
    bool listed = true;
    // Dollar lines are shown in soles at their own rate: with debe 100 and tc 3.5, debe becomes
    // 350, debed stays 100, B rises by 350 and BD by 100.
    if (r.moneda == "D") {
      r.debe = mulRate(debe, r.tc);
      r.haber = mulRate(haber, r.tc);
      r.debed = debe;
      r.haberd = haber;
      B += r.debe - r.haber;
      TS += r.debe - r.haber;
      BD += debe - haber;
      TD += debe - haber;
    } else {
      r.debe = debe;
      r.haber = haber;
      // In the summary, soles lines with a zero rate are set aside as exchange differences and
      // reach the listing only through endGroup.
      if (mode == PendingMode::Summary && r.moneda == "S" && r.tc.isZero()) {
        XD += debe;
        XC += haber;
        listed = false;
      } else {
        B += debe - haber;
        TS += debe - haber;
      }
    }
    // last is set before the early return, so the difference row takes the voucher and date of the
    // group's final line even when that line is unlisted.
    last = r;
    if (!listed) return;
    // A new listed row proves the held one is not the group's last, so the held row is written
    // unmarked.
    if (pending) write(held);
    // The balances stored are those after this row's amounts.
    r.saldo = B;
    r.saldod = BD;
    held = std::move(r);
    pending = true;
  });
  if (inGroup) endGroup();

  s.T_NETO1 = TS;
  s.T_NETO3 = TD;
  // The buying rate applies when no account is given or the code's first character sorts below
  // '4'; otherwise the selling rate applies.
  const bool buying = acc.empty() || acc[0] < '4';
  s.T_IVA1 = mulRate(TD, buying ? pendingState().W_TC : pendingState().W_TV);
  return count;
}

std::filesystem::path pendingTablePath() { return workFile("tmpadp.dbf"); }

std::string buildPendingDocuments(const std::string& account, const std::string& party,
                                  PendingMode mode, const Date& from, const Date& to) {
  // The alias is closed before the writer rewrites its file.
  CERRAR("TMPADP");
  WorkTableWriter w(pendingTablePath(), tmpadpFields());
  CALADP(w, account, party, mode, from, to);
  w.finish();
  return "ANALISIS DE DOCUMENTOS " + pendingModeName(mode);
}

}  // namespace talmero
