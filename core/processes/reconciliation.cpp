#include "processes/reconciliation.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "books/bookquery.h"
#include "books/ledgers.h"
#include "books/worktable.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const char* const kReconciliationTitle = "CONCILIACION DE BANCOS";
const char* const kReconciliationAlias = "TMPCONCI";
const char* const kBadReconciliationMonth =
    "El mes de conciliación debe quedar en blanco o ser un mes de 00 a 13 no anterior al mes del movimiento.";

const std::vector<DbfField>& tmpcbFields() {
  static const std::vector<DbfField> f = {
      {"VOU", 'N', 5, 0},     {"DEBE", 'N', 17, 2},  {"HABER", 'N', 17, 2}, {"GLOSA", 'C', 60, 0},
      {"T", 'C', 2, 0},       {"FECHA", 'D', 8, 0},  {"MESV", 'C', 2, 0},   {"MESC", 'C', 2, 0},
      {"SALDO", 'N', 17, 2},  {"SERIE", 'C', 20, 0}, {"NUMERO", 'C', 40, 0}, {"DOC", 'C', 2, 0},
      {"RUT", 'C', 15, 0},    {"RS", 'C', 60, 0},    {"FECHAV", 'D', 8, 0}, {"MONEDA", 'C', 1, 0},
      {"ECAR", 'C', 1, 0},    {"TIPO", 'C', 1, 0}};
  return f;
}

namespace {

// The list keeps the ledger line layout in a table of its own (an open ledger or petty cash
// window keeps its rows), in the three orders of the window.
const WorkTableRegistrar regList({"tmpconci",
                                  tmplmaFields(),
                                  {{"fecha", "DTOS(fecha)"}, {"documento", "doc+numero"}, {"codigo", "rut"}},
                                  kReconciliationAlias});
// The statement reads by kind and due date; a summary row has no due date and comes first.
const WorkTableRegistrar regStatement({"tmpcb", tmpcbFields(), {{"tmpcb", "tipo+DTOS(fechav)"}}, "TMPCB"});

// Lower case with the Spanish Windows-1252 rules (Ñ -> ñ, Á -> á ...).
std::string lowerEs(std::string_view utf8) {
  std::string cp = toCp1252(utf8);
  for (auto& ch : cp) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
    else if (c == 0x8A || c == 0x8C || c == 0x8E) c += 0x10;  // Š Œ Ž
    else if (c == 0x9F) c = 0xFF;                              // Ÿ
    ch = static_cast<char>(c);
  }
  return fromCp1252(cp);
}

bool isMonthCode(const std::string& m) {
  return m.size() == 2 && m[0] >= '0' && m[0] <= '1' && m[1] >= '0' && m[1] <= '9' &&
         (m[0] - '0') * 10 + (m[1] - '0') <= 13;
}

}  // namespace

bool reconciliationAllowed() { return trim(S().FLAGMES) == "N"; }

std::filesystem::path reconciliationListPath() { return workFile("tmpconci.dbf"); }
std::filesystem::path statementTablePath() { return workFile("tmpcb.dbf"); }

DbfTable& FILTRO(const std::string& account, int order) {
  CERRAR(kReconciliationAlias);
  const std::string mm = S().W_MMES;
  {
    WorkTableWriter w(reconciliationListPath(), tmplmaFields());
    const char* names[] = {"MTV", "VOU", "MESV", "CUENTA", "DEBE", "HABER", "GLOSA", "T", "TC", "FECHA",
                           "NUMERO", "RNUMERO", "DOC", "FECHAD", "FECHAV", "RUT", "RS", "MONEDA", "MESC"};
    int f[19];
    for (int i = 0; i < 19; ++i) f[i] = w.field(names[i]);
    forEachBookRow(
        "SELECT v.mtv, v.vou, v.mesv, v.cuenta, v.debe, v.haber, v.glosa, v.t, v.tc, v.fecha, v.numero,"
        " v.rnumero, v.doc, v.fechad, v.fechav, v.rut, c.rs, v.moneda, v.mesc"
        " FROM vkt_vou v LEFT JOIN vkt_pc c ON c.rut = v.rut"
        " WHERE v.cuenta = ? AND TRIM(COALESCE(v.doc, '')) <> '' AND v.tc <> 0 AND (v.mesv = ?"
        " OR (v.mesv < ? AND (TRIM(COALESCE(v.mesc, '')) = '' OR v.mesc = ?)))"
        " ORDER BY v.fecha, v.mesv, v.mtv",
        {trim(account), mm, mm, mm}, [&](SQLite::Statement& st) {
          w.begin();
          for (int i : {0, 2, 3, 6, 7, 10, 11, 12, 15, 16, 17, 18}) w.setText(f[i], colText(st, i));
          w.setInt(f[1], colInt(st, 1));
          w.setMoney(f[4], colMoney(st, 4));
          w.setMoney(f[5], colMoney(st, 5));
          w.setRate(f[8], colRate(st, 8));
          w.setDate(f[9], colDate(st, 9));
          w.setIsoDate(f[13], colView(st, 13), true);
          w.setIsoDate(f[14], colView(st, 14), true);
        });
    w.finish();
  }
  DbfTable& list = useWorkTable("tmpconci", DbfMode::Shared, kReconciliationAlias);
  list.setOrder(order == 2 ? "documento" : order == 3 ? "codigo" : "fecha");
  list.goTop();
  return list;
}

bool reconciliationMonthValid(const std::string& month, const std::string& mesv) {
  const std::string m = trim(month);
  if (m.empty()) return true;
  return isMonthCode(m) && m >= trim(mesv);
}

bool setReconciliationMonth(DbfTable& list, const std::string& month, bool* listReread) {
  if (list.eof()) return false;
  const std::string m = trim(month);
  if (!reconciliationMonthValid(m, list.str("MESV"))) {
    ui().warning(kBadReconciliationMonth, "Alert");
    return false;
  }
  if (!S().OCON) return false;
  const std::string key = list.str("MTV");
  std::string changed;  // why the stored line is not the one listed
  try {
    Database& db = *S().OCON;
    Database::Transaction txn(db);
    auto r = db.query("SELECT cuenta, debe, haber, moneda, mesc FROM vkt_vou WHERE mtv = ?", {key});
    const std::string shownMonth = trim(list.str("MESC"));
    if (r->eof())
      changed = "La línea ya no está en la base de datos (otra estación o el ingreso de vouchers la borró).";
    else if (trim(r->str("cuenta")) != trim(list.str("CUENTA")) || r->money("debe") != list.money("DEBE") ||
             r->money("haber") != list.money("HABER") || trim(r->str("moneda")) != trim(list.str("MONEDA")))
      changed = "La línea cambió en la base de datos desde que se leyó la lista (otra estación o el ingreso de "
                "vouchers la modificó).";
    else if (const std::string stored = trim(r->str("mesc")); stored != shownMonth && stored != m)
      changed = "El mes de conciliación de la línea pasó a " + stored +
                " desde que se leyó la lista (otra estación lo cambió).";
    r.reset();
    if (changed.empty()) {
      if (!CSQL("UPDATE vkt_vou SET mesc = ? WHERE mtv = ?", {m, key})) return false;
      txn.commit();
    }
  } catch (const std::exception& e) {
    ui().info(e.what());
    return false;
  }
  if (!changed.empty()) {
    ui().stop(changed + "\nNo se grabó el mes de conciliación: la lista se volvió a leer.");
    const std::string account = trim(list.str("CUENTA")), order = upperEs(list.order());
    DbfTable& again = FILTRO(account, order == "DOCUMENTO" ? 2 : order == "CODIGO" ? 3 : 1);
    for (again.goTop(); !again.eof() && again.str("MTV") != key;) again.skip();
    if (again.eof()) again.goTop();
    if (listReread) *listReread = true;
    return false;
  }
  const std::string current = currentAlias();
  SELECT(kReconciliationAlias);
  if (REC_LOCK()) {
    list.set("MESC", m);
    list.unlockRecord();
    list.flush();
  }
  if (!current.empty()) SELECT(current);
  return true;
}

ReconciliationTotals CALCON(const std::string& account) {
  const Session& s = S();
  const std::string mm = s.W_MMES;
  const std::string cuenta = trim(account);
  ReconciliationTotals tot;

  // Book balance up to the end of the working month, in soles unless the account is adjusted
  // in dollars (flag "S").
  S().A_DEBE = Money();
  S().A_HABER = Money();
  if (CSQL("SELECT * FROM vkt_plan WHERE cuenta = ?", {cuenta}) && !S().ODBF->eof()) {
    const Recordset& r = *S().ODBF;
    const bool dollars = equalsPrefix(r.str("sd"), "S");
    if (dollars) CALCULOD();
    else CALCULO();
    tot.book = S().A_DEBE - S().A_HABER + r.money((dollars ? "debed" : "debe") + mm) -
               r.money((dollars ? "haberd" : "haber") + mm);
  }

  CERRAR("TMPCB");
  WorkTableWriter w(statementTablePath(), tmpcbFields());
  const int fVou = w.field("VOU"), fDebe = w.field("DEBE"), fGlosa = w.field("GLOSA"), fT = w.field("T"),
            fFecha = w.field("FECHA"), fMesv = w.field("MESV"), fMesc = w.field("MESC"),
            fNumero = w.field("NUMERO"), fDoc = w.field("DOC"), fRut = w.field("RUT"), fRs = w.field("RS"),
            fFechav = w.field("FECHAV"), fMoneda = w.field("MONEDA"), fTipo = w.field("TIPO");
  struct Detail {
    int64_t vou;
    Money amount;
    std::string glosa, t, mesv, mesc, numero, doc, rut, rs, moneda, tipo;
    Date fecha;
    std::string fechav;
  };
  std::vector<Detail> details;
  forEachBookRow(
      "SELECT v.vou, v.debe, v.haber, v.glosa, v.t, v.fecha, v.mesv, v.mesc, v.numero, v.doc, v.rut, c.rs,"
      " v.fechav, v.moneda FROM vkt_vou v LEFT JOIN vkt_pc c ON c.rut = v.rut"
      " WHERE v.cuenta = ? AND TRIM(COALESCE(v.doc, '')) <> '' AND v.tc <> 0 AND v.mesv <= ?"
      " AND (TRIM(COALESCE(v.mesc, '')) = '' OR v.mesc > ?) ORDER BY v.mesv, v.fecha, v.mtv",
      {cuenta, mm, mm}, [&](SQLite::Statement& st) {
        const Money debe = colMoney(st, 1), haber = colMoney(st, 2);
        std::string tipo = " ";
        if (debe > haber) {
          tot.receipts += debe;
          tipo = "1";
        } else if (haber > debe) {
          tot.payments += haber;
          tipo = "2";
        }
        details.push_back({colInt(st, 0), (debe - haber).abs(), " " + lowerEs(colText(st, 3)), colText(st, 4),
                           colText(st, 6), colText(st, 7), colText(st, 8), colText(st, 9), colText(st, 10),
                           colText(st, 11), colText(st, 13), tipo, colDate(st, 5), colText(st, 12)});
      });
  tot.reconciled = tot.book - tot.receipts + tot.payments;

  const std::pair<const char*, Money> summary[] = {{"SALDO CONTABLE", tot.book},
                                                   {"ING. NO CONCILIADOS", tot.receipts},
                                                   {"EGR. NO CONCILIADOS", tot.payments},
                                                   {"SALDO CONCILIADO", tot.reconciled}};
  for (int i = 0; i < 4; ++i) {
    w.begin();
    w.setText(fTipo, std::to_string(i));
    w.setText(fGlosa, summary[i].first);
    w.setMoney(fDebe, summary[i].second);
  }
  for (const Detail& d : details) {
    w.begin();
    w.setInt(fVou, d.vou);
    w.setText(fMesv, d.mesv);
    w.setDate(fFecha, d.fecha);
    w.setIsoDate(fFechav, d.fechav, true);
    w.setText(fGlosa, d.glosa);
    w.setMoney(fDebe, d.amount);
    w.setText(fNumero, d.numero);
    w.setText(fMesc, d.mesc);
    w.setText(fMoneda, d.moneda);
    w.setText(fT, d.t);
    w.setText(fDoc, d.doc);
    w.setText(fRut, d.rut);
    w.setText(fTipo, d.tipo);
    w.setText(fRs, d.rs);
  }
  w.finish();
  return tot;
}

}  // namespace talmero
