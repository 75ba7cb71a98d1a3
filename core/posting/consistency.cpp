#include "posting/consistency.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "books/bookquery.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const std::vector<DbfField>& tmpconFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},     {"DEBE", 'N', 17, 2}, {"HABER", 'N', 17, 2},
      {"GLOSA", 'C', 60, 0},  {"T", 'C', 2, 0},     {"MESV", 'C', 2, 0},
      {"DEBED", 'N', 17, 2},  {"HABERD", 'N', 17, 2}};
  return f;
}

namespace {

// Listed in the order the rows were appended: no order of its own.
const WorkTableRegistrar regCon({"tmpcon", tmpconFields(), {}, "TMPCON"});

bool blank(const std::string& s) { return trim(s).empty(); }

// A setting that names an account or origin: blank matches nothing, otherwise the text
// must begin with it.
bool matchesSetting(const std::string& text, const std::string& setting) {
  const std::string p = trim(setting);
  return !p.empty() && equalsPrefix(text, p);
}

// The running sums of the voucher being read.
struct VoucherSums {
  std::string mesv, t;
  int64_t vou = 0;
  Money solD, solH, dolD, dolH, rev70, sales;
  bool hasSales = false;
};

}  // namespace

std::vector<ConsistencyRow> consistencyRows(int period) {
  const Session& s = S();
  std::vector<ConsistencyRow> out;
  const std::string sql =
      "SELECT v.mesv, v.t, v.vou, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.tl, v.neto,"
      " v.neto2, v.neto5, v.neto6, v.rut, v.cc, p.bd, p.cta, p.cru,"
      " (SELECT c.nom FROM vkt_cc c WHERE c.codigo = v.cc LIMIT 1), o.origen"
      " FROM vkt_vou v LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
      " LEFT JOIN vkt_to o ON o.tov = v.t WHERE v.mesv " +
      std::string(period == 1 ? "= ?" : "<= ?") + " ORDER BY v.mesv, v.t, v.vou";

  auto lineRow = [&](const std::string& mesv, const std::string& t, int64_t vou, std::string glosa) {
    out.push_back({mesv, t, vou, std::move(glosa), Money(), Money(), Money(), Money()});
  };
  VoucherSums cur;
  bool any = false;
  auto close = [&](const VoucherSums& v) {
    const bool solOff = v.solD != v.solH, dolOff = v.dolD != v.dolH;
    if (solOff || dolOff) {
      std::string msg = "VOUCHER DESCUADRADO  ";
      if (solOff && dolOff) msg += s.CMONEDAS + "  Y  US$";
      else if (solOff) msg += s.CMONEDAS;
      else msg += "US$";
      out.push_back({v.mesv, v.t, v.vou, msg, v.solD, v.solH, v.dolD, v.dolH});
    }
    // Revenue against the register: compared in exact cents, more than 0.05 apart.
    if (v.hasSales && !v.rev70.isZero() && (v.rev70 - v.sales).abs() > Money::fromCents(5))
      out.push_back({v.mesv, v.t, v.vou, "CTA 70 DIF A LIBRO ", v.rev70, v.sales, Money(), Money()});
  };

  forEachBookRow(sql, {s.W_MMES}, [&](SQLite::Statement& st) {
    const std::string mesv = colText(st, 0), t = colText(st, 1), cuenta = colText(st, 3),
                      moneda = colText(st, 4), tl = colText(st, 8), rut = colText(st, 13),
                      cc = colText(st, 14), bd = colText(st, 15), cta = colText(st, 16),
                      cru = colText(st, 17), ccName = colText(st, 18), origen = colText(st, 19);
    const int64_t vou = colInt(st, 2);
    const Money debe = colMoney(st, 5), haber = colMoney(st, 6);
    const Rate tc = colRate(st, 7);
    const std::string code = trim(cuenta);
    const std::string first3 = leftChars(cuenta, 3);
    const bool exchange = matchesSetting(first3, s.VAUDC) || matchesSetting(first3, s.VAPDC);

    if (tc.isZero() && moneda == "D" && !exchange && !matchesSetting(t, s.VTOA))
      lineRow(mesv, t, vou, "TIPO DE CAMBIO 0 PARA CUENTA " + code);
    if (!tc.isZero() && exchange) lineRow(mesv, t, vou, "TIPO DE CAMBIO DIFERENTE A 0 PARA " + code);
    if (exchange && moneda != "S")
      lineRow(mesv, t, vou, "MONEDA DISTINTA A " + trim(s.CMONEDAS) + " " + code);
    if (!blank(cc) && blank(ccName)) lineRow(mesv, t, vou, "C.COSTO " + trim(cc) + " NO DEFINIDO");
    if (blank(origen)) lineRow(mesv, t, vou, "Origen " + trim(t) + " NO DEFINIDO");
    if (bd == "3") {
      if (cta == "S" && blank(rut) && !tc.isZero())
        lineRow(mesv, t, vou, "NO DEFINIDO CODIGO  CTA " + cuenta);
      if (!blank(cru) && blank(cc)) lineRow(mesv, t, vou, "FALTA C.C. PARA CTA " + cuenta);
      if (blank(cru) && !blank(cc)) lineRow(mesv, t, vou, "C.C. MAL DEF. PARA CTA " + cuenta);
    } else {
      lineRow(mesv, t, vou, "LA CUENTA " + code + " NO ES CORRECTA " + (bd.empty() ? " " : leftChars(bd, 1)));
    }

    if (!any || mesv != cur.mesv || t != cur.t || vou != cur.vou) {
      if (any) close(cur);
      cur = VoucherSums();
      cur.mesv = mesv;
      cur.t = t;
      cur.vou = vou;
      any = true;
    }
    const bool dollars = moneda == "D";
    cur.solD += dollars ? mulRate(debe, tc) : debe;
    cur.solH += dollars ? mulRate(haber, tc) : haber;
    cur.dolD += dollars ? debe : divRate(debe, tc);
    cur.dolH += dollars ? haber : divRate(haber, tc);
    if (leftChars(cuenta, 2) == "70") cur.rev70 += dollars ? mulRate(haber + debe, tc) : haber + debe;
    if (tl == "V" && !blank(s.VALIVAV) && code == trim(s.VALIVAV)) {
      const Money reg = colMoney(st, 9) + colMoney(st, 10) + colMoney(st, 11) + colMoney(st, 12);
      cur.sales += dollars ? mulRate(reg, tc) : reg;
    }
    if (tl == "V") cur.hasSales = true;
  });
  if (any) close(cur);
  return out;
}

void writeConsistencyRows(WorkTableWriter& w, const std::vector<ConsistencyRow>& rows) {
  const int fVou = w.field("VOU"), fDebe = w.field("DEBE"), fHaber = w.field("HABER"),
            fGlosa = w.field("GLOSA"), fT = w.field("T"), fMesv = w.field("MESV"),
            fDebed = w.field("DEBED"), fHaberd = w.field("HABERD");
  for (const ConsistencyRow& r : rows) {
    w.begin();
    w.setInt(fVou, r.vou);
    w.setMoney(fDebe, r.debe);
    w.setMoney(fHaber, r.haber);
    w.setText(fGlosa, r.glosa);
    w.setText(fT, r.t);
    w.setText(fMesv, r.mesv);
    w.setMoney(fDebed, r.debed);
    w.setMoney(fHaberd, r.haberd);
  }
}

std::filesystem::path consistencyTablePath() { return workFile("tmpcon.dbf"); }

std::string consistencyTitle() { return "CONSISTENCIA / " + std::string(17, ' '); }

std::string buildConsistency(int period) {
  CERRAR("TMPCON");
  WorkTableWriter w(consistencyTablePath(), tmpconFields());
  if (period == 1 || period == 2) writeConsistencyRows(w, consistencyRows(period));
  w.finish();
  return consistencyTitle();
}

}  // namespace talmero
