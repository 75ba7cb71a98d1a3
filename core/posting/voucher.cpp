#include "posting/voucher.h"

#include <optional>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "posting/rates.h"
#include "posting/voucherline.h"
#include "session/caches.h"
#include "session/lookups.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace talmero {

const char* const kVoucherUnbalanced = "El Voucher se Encuentra Descuadrado en ";
const char* const kNumberNotReserved = "No se pudo reservar el número del voucher: ";
const char* const kNumberTakenElsewhere = "El número propuesto ya no está libre: ";
const char* const kVoucherChangedElsewhere =
    "Otra estación cambió las líneas de este voucher mientras estaba en pantalla: se volvió a "
    "cargar desde la base de datos. Revíselo antes de terminar.";

namespace {

const char* const kWorkAlias = "vou";

// The counter column of the working month ("numero05"); only a month code 00..13 gets here.
std::optional<std::string> counterColumn() {
  const std::string& mm = S().W_MMES;
  if (mm.size() != 2 || mm < "00" || mm > "13" || mm[0] < '0' || mm[1] < '0' || mm[1] > '9')
    return std::nullopt;
  return "numero" + mm;
}

int monthOf(const std::string& mm) {
  return mm.size() == 2 && mm[0] >= '0' && mm[0] <= '9' && mm[1] >= '0' && mm[1] <= '9'
             ? (mm[0] - '0') * 10 + (mm[1] - '0')
             : -1;
}

}  // namespace

VoucherVars& VV() {
  static VoucherVars v;
  return v;
}

void resetVoucherVars() {
  VV() = VoucherVars{};
  S().WCFECHA = Date::today();
  S().WMTV = " ";
}

DbfTable* workCopy() { return area(kWorkAlias); }

void readVoucherSettings() {
  VoucherVars& v = VV();
  if (!CSQL("SELECT var5, pigv, pimp4, pimp42, origen1, origen2, origen3, cta11, cta12, cta13, "
            "cta14, cta16, cta17, cta18 FROM vkt_var"))
    return;
  const Recordset& r = *S().ODBF;
  if (r.eof()) return;
  v.WVAR5 = r.str("var5");
  v.WPIGV = r.rate("pigv");
  v.WPIMP4 = r.rate("pimp4");
  v.WPIMP42 = r.rate("pimp42");
  v.WORIGEN1 = leftChars(r.str("origen1"), 2);
  v.WORIGEN2 = leftChars(r.str("origen2"), 2);
  v.WORIGEN3 = leftChars(r.str("origen3"), 2);
  v.WCTA11 = leftChars(r.str("cta11"), 10);
  v.WCTA12 = leftChars(r.str("cta12"), 10);
  v.WCTA13 = leftChars(r.str("cta13"), 10);
  v.WCTA14 = leftChars(r.str("cta14"), 10);
  v.WCTA16 = leftChars(r.str("cta16"), 10);
  v.WCTA17 = leftChars(r.str("cta17"), 10);
  v.WCTA18 = leftChars(r.str("cta18"), 10);
}

void loadOriginList() {
  Session& s = S();
  try {
    s.ARRTO = LLENATO();
  } catch (const DbfError&) {
    s.ARRTO = {std::string(6, ' ') + "Sin Datos"};
  }
  s.CTO = s.ARRTO.size() > 1 ? 1 : 0;
}

bool openVoucherEntry() {
  resetVoucherVars();
  Session& s = S();
  loadOriginList();
  TCAMBIO(s.WCFECHA);
  readVoucherSettings();
  try {
    DbfTable& vou = useWorkTable("vkt_vou", DbfMode::Shared, kWorkAlias);
    vou.zap();
  } catch (const DbfError& e) {
    CERRAR(kWorkAlias);
    ui().stop(std::string("No se puede abrir la copia de trabajo del voucher: ") + e.what());
    return false;
  }
  return true;
}

void closeVoucherEntry() { CERRAR(kWorkAlias); }

std::string chosenOriginItem() {
  const Session& s = S();
  if (s.CTO < 0 || s.CTO >= static_cast<int>(s.ARRTO.size())) return "  ";
  return s.ARRTO[s.CTO];
}

std::string chosenOrigin() { return padRight(leftChars(chosenOriginItem(), 2), 2); }

bool CUALNUM(const std::string& origin) {
  VoucherVars& v = VV();
  auto col = counterColumn();
  v.NCOMP = v.NCOMP2 = 0;
  if (!col || !S().OCON) return true;
  // A number this window reserved and has not finished stays its proposal.
  if (auto own = v.reserved.find(origin); own != v.reserved.end()) {
    v.NCOMP = v.NCOMP2 = own->second;
    return true;
  }
  CSQL3("SELECT " + *col + " AS n FROM vkt_to WHERE tov = ?", {origin});
  if (!S().ODBF3->eof()) v.NCOMP = v.NCOMP2 = S().ODBF3->integer("n") + 1;
  return true;
}

std::optional<int64_t> takeNextNumber(Database& db, const std::string& origin,
                                      const std::string& mm) {
  if (monthOf(mm) < 0 || monthOf(mm) > 13) return std::nullopt;
  const std::string col = "numero" + mm;
  auto r = db.query("SELECT " + col + " AS n FROM vkt_to WHERE tov = ?", {origin});
  if (r->eof()) return std::nullopt;
  const int64_t next = r->integer("n") + 1;
  r.reset();
  db.execute("UPDATE vkt_to SET " + col + " = ? WHERE tov = ?", {next, origin});
  return next;
}

bool reserveVoucherNumber(const std::string& origin) {
  VoucherVars& v = VV();
  if (!S().OCON) {
    ui().info(kNoCompanyOpen);
    return false;
  }
  if (!counterColumn()) {
    ui().info(kNumberNotReserved + std::string("el mes de trabajo ") + S().W_MMES + " no tiene contador.");
    return false;
  }
  try {
    Database& db = *S().OCON;
    Database::Transaction txn(db);  // BEGIN IMMEDIATE: nobody else reads the counter meanwhile
    const std::optional<int64_t> next = takeNextNumber(db, origin, S().W_MMES);
    txn.commit();
    if (!next) {
      v.NCOMP = v.NCOMP2 = 0;
      ui().info(kNumberNotReserved + std::string("el origen \"") + trim(origin) + "\" no tiene contador.");
      return false;
    }
    v.NCOMP = v.NCOMP2 = *next;
    v.reserved[origin] = *next;
    return true;
  } catch (const DbError& e) {
    ui().info(kNumberNotReserved + std::string(e.what()));
    return false;
  }
}

bool reserveProposal() {
  VoucherVars& v = VV();
  const std::string origin = chosenOrigin();
  if (v.NCOMP != v.NCOMP2) return true;  // typed: a stored voucher to correct
  if (auto own = v.reserved.find(origin); own != v.reserved.end() && own->second == v.NCOMP) return true;
  const int64_t shown = v.NCOMP;
  if (!reserveVoucherNumber(origin)) return false;
  if (v.NCOMP != shown) {
    // The window shows only what is stored under the number it now holds.
    VOUCHER(v.NCOMP);
    ui().info(kNumberTakenElsewhere + std::string("el ") + std::to_string(shown) + " del origen " + trim(origin) +
                  " lo tomó otra estación (o una copia de voucher) mientras este voucher estaba en "
                  "pantalla. El voucher pasa al número " + std::to_string(v.NCOMP) +
                  " y muestra lo que está grabado en él.",
              "Alerta");
  }
  return true;
}

void clearTotals() {
  VoucherVars& v = VV();
  v.VDEBS = v.VHABS = v.VDEBD = v.VHABD = v.VSALS = v.VSALD = Money();
}

void addToTotals(Money debe, Money haber, Rate tc, const std::string& moneda, int sign) {
  VoucherVars& v = VV();
  LineAmounts a = convertLine(debe, haber, tc, moneda);
  if (sign < 0) a = {-a.debe, -a.haber, -a.debed, -a.haberd};
  v.VDEBS += a.debe;
  v.VHABS += a.haber;
  v.VDEBD += a.debed;
  v.VHABD += a.haberd;
  v.VSALS = v.VDEBS - v.VHABS;
  v.VSALD = v.VDEBD - v.VHABD;
}

Money equivalent(Money debe, Money haber, Rate tc, const std::string& moneda) {
  const Money a = (debe - haber).abs();
  return equalsPrefix(moneda, "D") ? mulRate(a, tc) : divRate(a, tc);
}

bool VOUCHER(int64_t number) {
  Session& s = S();
  VoucherVars& v = VV();
  DbfTable* vou = workCopy();
  if (!vou) return false;
  vou->zap();
  clearTotals();
  if (!s.OCON) return true;
  const bool ran = CSQL(
      "SELECT v.tc, v.mtv, v.vou, v.mesv, v.t, v.cuenta, v.moneda, v.debe, v.haber, v.fecha, "
      "v.fechad, v.fechav, v.glosa, v.doc, v.numero, v.rut, v.ecar, v.mesc, p.nombre AS nombre, "
      "p.cta AS cta, c.rs AS rs, c.codigo AS codigo, v.neto, v.neto2, v.neto3, v.neto4, v.neto5, "
      "v.neto6, v.neto7, v.neto8, v.igv, v.tl, v.rtdoc, v.rnumero, v.rfecha, v.rmonto, v.rigv, "
      "v.rdoc, v.rcoddes, v.rnumdes, v.rcodtasa, v.rindret, v.mpago, v.snumero, v.sfecha, "
      "v.serie, '' AS enlace FROM vkt_vou v LEFT JOIN vkt_pc c ON c.rut = v.rut "
      "LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta "
      "WHERE v.mesv = ? AND v.t = ? AND v.vou = ? ORDER BY v.vou, v.mtv",
      {s.W_MMES, chosenOrigin(), number});
  if (!ran) return false;
  Recordset& r = *s.ODBF;
  bool first = true;
  std::string lastDoc, lastRut, lastGlosa;
  for (; !r.eof(); r.next()) {
    if (first) {
      s.WCFECHA = r.date("fecha");
      v.L.CGLOSA = r.str("glosa");
      first = false;
    }
    auto orBlank = [&r](const char* col) { return r.isNull(col) ? std::string(" ") : r.str(col); };
    vou->appendFast();
    for (const char* col : {"mtv", "mesv", "cuenta", "glosa", "numero", "doc", "rut", "moneda", "mesc",
                            "tl", "rtdoc", "rnumero", "rdoc", "rcoddes", "mpago", "snumero", "enlace"})
      vou->set(col, r.str(col));
    for (const char* col : {"nombre", "cta", "rs", "codigo"}) vou->set(col, orBlank(col));
    vou->set("vou", r.integer("vou"));
    for (const char* col : {"debe", "haber", "neto", "neto2", "neto3", "neto4", "neto5", "neto6",
                            "neto7", "neto8", "igv"})
      vou->set(col, r.money(col));
    vou->set("tc", r.rate("tc"));
    for (const char* col : {"fecha", "fechad", "fechav", "rfecha", "sfecha"}) vou->set(col, r.date(col));
    const std::string serie = padRight(r.str("serie"), 9);
    vou->set("serie", r.str("serie"));
    vou->set("tbien", serie.substr(0, 1));
    vou->set("cdi", serie.substr(2, 2));
    vou->set("trenta", serie.substr(5, 2));
    vou->set("tmoda", serie.substr(8, 1));
    addToTotals(r.money("debe"), r.money("haber"), r.rate("tc"), r.str("moneda"), +1);
    lastDoc = r.str("doc");
    lastRut = r.str("rut");
    lastGlosa = r.str("glosa");
  }
  vou->flush();
  if (!first) {
    v.L.W_DOC = lastDoc;
    v.L.W_RUT = lastRut;
    v.W_GLOSA = lastGlosa;
  }
  vou->goTop();
  return true;
}

const std::string kLineDateRefused =
    "La fecha del voucher debe ser del mes y año de trabajo (enero para el mes 00, diciembre para el 13): ";

bool dateMonthFits(const Date& d) {
  if (d.isEmpty()) return false;
  const int wm = monthOf(S().W_MMES);
  return d.month() == wm || (d.month() == 1 && wm == 0) || (d.month() == 12 && wm == 13);
}

bool dateAccepted(const Date& d) {
  if (!dateMonthFits(d)) return false;
  int year = 0;
  try {
    year = std::stoi(trim(VV().WVAR5));
  } catch (const std::exception&) {
    return false;
  }
  return d.year() == year && d.year() < 2099;
}

bool wizardOrigin(const std::string& origin) {
  const VoucherVars& v = VV();
  return origin == v.WORIGEN1 || origin == v.WORIGEN2 || origin == v.WORIGEN3;
}

bool HABILITAR(bool lineMode) {
  VoucherVars& v = VV();
  TCAMBIO(S().WCFECHA);
  if (DbfTable* vou = workCopy()) vou->goTop();
  if (!lineMode) {
    v.WDATO = true;
    v.L.CNUMERO.clear();
    v.L.CFECHAD = Date::today();
    v.L.CFECHAV = Date::today();
    v.L.CMONEDA = 1;
    return true;
  }
  if (!reserveProposal()) return false;  // said why; header mode stays
  v.WDATO = false;
  return true;
}

bool entryRefused() {
  const Session& s = S();
  return equalsPrefix(s.FLAGMES, "S") || s.W_DATOS.size() < 2 || s.W_DATOS[1] != 'S';
}

StoredTotals storedVoucherTotals(const std::string& origin, int64_t number) {
  StoredTotals t;
  if (!S().OCON) return t;
  auto r = S().OCON->query("SELECT debe, haber, tc, moneda FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ?",
                           {S().W_MMES, origin, number});
  for (; !r->eof(); r->next()) {
    const LineAmounts a = convertLine(r->money("debe"), r->money("haber"), r->rate("tc"), r->str("moneda"));
    t.debe += a.debe;
    t.haber += a.haber;
    ++t.lines;
  }
  return t;
}

bool finishVoucher() {
  VoucherVars& v = VV();
  if (S().OCON) {
    // The stored lines decide: another station may have changed this voucher meanwhile.
    const StoredTotals stored = storedVoucherTotals(chosenOrigin(), v.NCOMP);
    DbfTable* vou = workCopy();
    const long shown = vou ? vou->count() : 0;
    if (stored.debe != v.VDEBS || stored.haber != v.VHABS || stored.lines != shown) {
      VOUCHER(v.NCOMP);
      ui().info(kVoucherChangedElsewhere, "Alerta");
      return false;
    }
  }
  if (v.VDEBS != v.VHABS) {
    ui().info(kVoucherUnbalanced + trim(S().CMONEDAS), "Alerta");
    return false;
  }
  if (auto own = v.reserved.find(chosenOrigin()); own != v.reserved.end() && own->second == v.NCOMP)
    v.reserved.erase(own);
  CUALNUM(chosenOrigin());
  VOUCHER(v.NCOMP);
  HABILITAR(false);
  return true;
}

namespace {

// Loads the voucher on screen again from the database and shows `text` with what came of it:
// `reloaded` ends the sentence that it was loaded again, `notReloaded` begins the one that it
// could not be ("No", "Tampoco").
void showAndReload(std::string text, const char* reloaded, const char* notReloaded) {
  try {
    VOUCHER(VV().NCOMP);
    text += std::string("\nEl voucher se volvió a cargar desde la base de datos") + reloaded;
  } catch (const std::exception& e) {
    text += "\n" + std::string(notReloaded) + " se pudo volver a cargar el voucher (" + e.what() +
            "). Corrija la causa, salga del ingreso de vouchers y vuelva a entrar.";
  }
  ui().stop(text, "Stop");
}

}  // namespace

const char* const kLineGoneElsewhere = "La línea ya no está en la base de datos (otra estación la borró).";
const char* const kLineChangedElsewhere =
    "La línea ya no es la que se muestra (otra estación la cambió): no se hizo ningún cambio.";

void afterPosting(const std::string& what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    showAndReload(what + ", pero no se pudo actualizar la copia de trabajo del voucher: " + e.what(), ".",
                  "Tampoco");
  }
}

void reloadChangedVoucher(const std::string& why) { showAndReload(why, ": revíselo y vuelva a intentarlo.", "No"); }

bool BORRAAPUNTE() {
  DbfTable* vou = workCopy();
  if (!vou || vou->eof() || vou->bof()) return false;
  if (entryRefused()) return false;
  const std::string key = vou->str("mtv");
  const Money debe = vou->money("debe"), haber = vou->money("haber");
  const Rate tc = vou->rate("tc");
  const std::string moneda = vou->str("moneda");
  const std::string text = "Atención:\n¿ Está seguro de querer borrar este registro ?\n\n" +
                           vou->raw("cuenta") + " " + vou->str("nombre") +
                           (debe + haber).formatWidth(17);
  if (!ui().yesNo(text, " ")) return false;
  if (!S().OCON) {
    ui().info(kNoCompanyOpen);
    return false;
  }
  // The line goes only as the window shows it; the screen follows the database: a line that
  // could not be removed stays.
  const char* stale = nullptr;
  try {
    Database& db = *S().OCON;
    Database::Transaction txn(db);
    stale = staleLine(db, key, shownLine(*vou), vou->str("cuenta"), vou->str("cta"));
    if (!stale) {
      if (BV(key, vou->str("cuenta"), vou->str("rut"), vou->str("doc"), vou->str("numero"), debe, haber, tc,
             moneda, vou->str("mesc"), vou->str("cta")) != Unposted::Removed)
        return false;  // BV said why; nothing moved
      txn.commit();
    }
  } catch (const DbError& e) {
    ui().info(e.what());
    return false;
  }
  if (stale) {
    reloadChangedVoucher(stale);
    return false;
  }
  addToTotals(debe, haber, tc, moneda, -1);
  afterPosting("La línea quedó borrada de la base de datos", [vou] {
    vou->deleteRecord();
    vou->flush();
    vou->skip(1);
    if (vou->eof()) vou->goBottom();
  });
  return true;
}

}  // namespace talmero
