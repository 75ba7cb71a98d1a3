#include "books/fees_register.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

#include "books/bookquery.h"
#include "books/journal.h"
#include "books/worktable.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmplhFields() {
  static const std::vector<DbfField> f = {
      {"CORR", 'N', 4, 0},     {"GLOSA", 'C', 60, 0},   {"VOU", 'N', 5, 0},
      {"T", 'C', 2, 0},        {"TL", 'C', 1, 0},       {"SERIE", 'C', 20, 0},
      {"NUMERO", 'C', 40, 0},  {"DOC", 'C', 2, 0},      {"FECHAD", 'D', 8, 0},
      {"RUT", 'C', 15, 0},     {"TC", 'N', 10, 5},      {"MONEDA", 'C', 1, 0},
      {"RS", 'C', 60, 0},      {"CONTA2", 'C', 10, 0},  {"NOMBRE", 'C', 30, 0},
      {"NETO1", 'N', 17, 2},   {"NETO3", 'N', 17, 2},   {"NETO4", 'N', 17, 2},
      {"NETO7", 'N', 17, 2},   {"IGV", 'N', 17, 2},     {"TOTAL", 'N', 17, 2},
      {"BCOCTA", 'C', 20, 0}};
  return f;
}

namespace {
const WorkTableRegistrar regLh({"tmplh", tmplhFields(), {{kFeesOrder, "CONTA2+RUT+NUMERO"}}, "tmplh"});

struct Fee {
  long corr = 0;
  std::string glosa, t, numero, fechad, rut, rs, nombre, bcocta, key;
  int64_t vou = 0;
  Money pago, aporte, comision, seguro, retencion, total;
};
}  // namespace

std::filesystem::path feesTablePath() { return workFile("tmplh.dbf"); }

long CALLH(const std::string& currency, int period) {
  Session& s = S();
  for (Money* m : {&s.T_NETO1, &s.T_NETO3, &s.T_NETO4, &s.T_NETO7, &s.T_IGV, &s.T_TOTAL}) *m = Money();
  const std::string prefix = trimRight(s.VALIH);
  const std::string sql =
      "SELECT v.t, v.vou, v.moneda, v.tc, v.fechad, v.numero, v.doc, pc0.codigo,"
      " pc0.rut IS NOT NULL, pc0.rs, pc0.bcocta, v.glosa, v.igv, v.neto, v.neto3, v.neto4,"
      " v.neto7, pl.nombre, pl.cuenta IS NOT NULL"
      " FROM vkt_vou v LEFT JOIN vkt_pc pc0 ON pc0.rut = v.rut"
      " LEFT JOIN vkt_plan pl ON pl.cuenta = pc0.bcocta"
      " WHERE v.tl = 'H' AND " + std::string(period == 1 ? "v.mesv = ?" : "v.mesv <= ?") +
      " AND substr(v.cuenta, 1, ?) = ? ORDER BY v.fechad, v.rowid";
  const int cur = currency == "D" ? kDollars : kLocal;
  std::vector<Fee> fees;
  forEachBookRow(sql, {s.W_MMES, static_cast<int64_t>(prefix.size()), prefix},
                 [&](SQLite::Statement& st) {
    Fee r;
    r.corr = static_cast<long>(fees.size()) + 1;
    r.t = colText(st, 0);
    r.vou = colInt(st, 1);
    const std::string moneda = colText(st, 2);
    const Rate tc = colRate(st, 3);
    r.fechad = colText(st, 4);
    r.numero = colText(st, 5);
    const std::string doc = colText(st, 6);
    const bool hasParty = colInt(st, 8) != 0;
    r.rut = hasParty ? colText(st, 7) : "NO DEFINIDO";
    r.rs = hasParty ? colText(st, 9) : "NO DEFINIDO";
    r.bcocta = hasParty ? colText(st, 10) : "NO DEFINIDO";
    r.glosa = colText(st, 11);
    r.nombre = colInt(st, 18) != 0 ? colText(st, 17) : "NO DEFINIDO";
    // Only "NC" and "07" are credit notes here.
    const bool credit = doc == "NC" || doc == "07";
    auto conv = [&](int col) {
      const Money m = colMoney(st, col);
      return lineAmountIn(cur, credit ? -m : m, moneda, tc);
    };
    r.aporte = conv(12);     // the line's igv
    r.pago = conv(13);       // neto
    r.retencion = conv(14);  // neto3
    r.comision = conv(15);
    r.seguro = conv(16);
    r.total = r.pago + r.retencion + r.aporte + r.comision + r.seguro;
    r.key = std::string(10, ' ') + padRight(r.rut, 15) + padRight(r.numero, 40);
    fees.push_back(std::move(r));
  });
  std::stable_sort(fees.begin(), fees.end(), [](const Fee& a, const Fee& b) { return a.key < b.key; });

  CERRAR("tmplh");
  WorkTableWriter w(feesTablePath(), tmplhFields());
  const int fCorr = w.field("CORR"), fGlosa = w.field("GLOSA"), fVou = w.field("VOU"),
            fT = w.field("T"), fNumero = w.field("NUMERO"), fFechad = w.field("FECHAD"),
            fRut = w.field("RUT"), fRs = w.field("RS"), fNombre = w.field("NOMBRE"),
            fNeto1 = w.field("NETO1"), fNeto3 = w.field("NETO3"), fNeto4 = w.field("NETO4"),
            fNeto7 = w.field("NETO7"), fIgv = w.field("IGV"), fTotal = w.field("TOTAL"),
            fBcocta = w.field("BCOCTA");
  for (const Fee& r : fees) {
    w.begin();
    w.setInt(fCorr, r.corr);
    w.setText(fGlosa, r.glosa);
    w.setInt(fVou, r.vou);
    w.setText(fT, r.t);
    w.setText(fNumero, r.numero);
    w.setIsoDate(fFechad, r.fechad, true);
    w.setText(fRut, r.rut);
    w.setText(fRs, r.rs);
    w.setText(fNombre, r.nombre);
    w.setMoney(fNeto1, r.pago);
    w.setMoney(fNeto3, r.aporte);
    w.setMoney(fNeto4, r.comision);
    w.setMoney(fNeto7, r.seguro);
    w.setMoney(fIgv, r.retencion);
    w.setMoney(fTotal, r.total);
    w.setText(fBcocta, r.bcocta);
    s.T_NETO1 += r.pago;
    s.T_IGV += r.retencion;
    s.T_NETO3 += r.aporte;
    s.T_NETO4 += r.comision;
    s.T_NETO7 += r.seguro;
    s.T_TOTAL += r.total;
  }
  w.finish();
  return w.count();
}

std::string feesTitle(int currency, int period) {
  std::string head = "LIBRO DE HONORARIOS ";
  head += currency == kDollars ? "DOLARES" : trim(S().CMONEDAD);
  return head + (period == 1 ? " DEL MES DE " : " AL MES DE ") + S().MES;
}

}  // namespace talmero
