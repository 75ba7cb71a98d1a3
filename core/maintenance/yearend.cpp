#include "maintenance/yearend.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "maintenance/exclusive.h"
#include "maintenance/rebuild.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/money.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "platform/workfile.h"
#include "posting/posting.h"
#include "posting/voucher.h"
#include "processes/monthend.h"
#include "processes/revaluation.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/sql.h"

namespace fs = std::filesystem;

namespace talmero {

const char* const kClosingOnlyMonth13 = "Este proceso solo se realiza en el mes 13 Cierre";
const char* const kHandOffOnlyMonth12 = "Este proceso solo se realiza en el mes 12 Diciembre";
const char* const kOpeningOnlyMonth00 = "Este proceso solo se realiza en el mes 00 Apertura";
const char* const kHandOffMissing = "Primero tiene que realizar el cierre de datos";

namespace {

const char* const kClosingGlosa = "Cierre de Periodo";
const char* const kOpeningGlosa = "ASIENTO DE APERTURA";
const char* const kOpeningUser = "APERT";
const char* const kDone = "Proceso concluido";
// Fields of the hand-off rows that name the company and year the file comes from.
const char* const kTaxIdField = "tdnom";
const char* const kYearField = "tonom";

// Freezes the dialog for the duration of a process.
class Busy {
 public:
  explicit Busy(const ProcessHooks& h) : h_(h) {
    if (h_.busy) h_.busy(true);
  }
  ~Busy() {
    if (h_.busy) h_.busy(false);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  const ProcessHooks& h_;
};

void status(const ProcessHooks& h, const std::string& text) {
  if (h.status) h.status(text);
}

// The company year: the last two digits of NOMCIA4 with the 1970 epoch; 0 when they are
// not digits.
int companyYear() {
  const std::string y = trim(S().NOMCIA4);
  if (y.size() < 2) return 0;
  const char a = y[y.size() - 2], b = y[y.size() - 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  return expandYear((a - '0') * 10 + (b - '0'));
}

bool yearUsable() {
  if (companyYear() != 0) return true;
  ui().stop("El año de trabajo de la empresa (\"" + trim(S().NOMCIA4) +
            "\") no es válido: corríjalo en Datos Generales de la Empresa.");
  return false;
}

bool monthIs(const char* mm, const char* refusal) {
  if (S().W_MMES == mm) return true;
  ui().alert(refusal, "ALERTA");
  return false;
}

bool haveCompany() {
  if (S().OCON) return true;
  ui().stop("No hay una empresa abierta.");
  return false;
}

// The sum of a month column over months 00 to 12 ("debe00 + debe01 + ... + debe12").
std::string sumTo12(const char* kind) {
  std::string out;
  char col[16];
  for (int m = 0; m <= 12; ++m) {
    std::snprintf(col, sizeof col, "%s%02d", kind, m);
    out += (m ? " + " : "") + std::string(col);
  }
  return out;
}

// |a ÷ b| with 7 decimals; 0 when b is 0 (a huge ratio saturates).
Rate absRatio(Money a, Money b) {
  if (b.isZero()) return Rate();
  __int128 num = static_cast<__int128>(a.cents()) * Rate::kScale;
  __int128 den = b.cents();
  if (num < 0) num = -num;
  if (den < 0) den = -den;
  const __int128 q = (num + den / 2) / den;
  return Rate::fromUnits(q > LLONG_MAX ? LLONG_MAX : static_cast<int64_t>(q));
}

// a ÷ b with 7 decimals and its sign; 0 when b is 0.
Rate signedRatio(Money a, Money b) {
  const Rate r = absRatio(a, b);
  return ((a.cents() < 0) != (b.cents() < 0)) ? Rate::fromUnits(-r.units()) : r;
}

// A balance split into its sides: debit when positive, credit otherwise.
struct Sides {
  Money debit, credit;
};
Sides sidesOf(Money balance) {
  return balance > Money() ? Sides{balance, Money()} : Sides{Money(), -balance};
}

std::string settingsText(Database& db, const char* column) {
  auto r = db.query(std::string("SELECT ") + column + " AS v FROM vkt_var LIMIT 1");
  return r->eof() ? "" : trim(r->str("v"));
}

std::string nowHms() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

Date dbfDate(const Date& d) { return d.isBlank() ? Date() : d; }

}  // namespace

fs::path handOffFile() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path("vkt_v99.dbf") : here / "vkt_v99.dbf";
}

Date closingDate() {
  const int y = companyYear();
  return y ? Date(y, 12, 31) : Date();
}

Date openingDate() {
  const int y = companyYear();
  return y ? Date(y, 1, 1) : Date();
}

bool closingAllowed() { return monthIs("13", kClosingOnlyMonth13); }
bool handOffAllowed() { return monthIs("12", kHandOffOnlyMonth12); }

bool openingAllowed() {
  if (!monthIs("00", kOpeningOnlyMonth00)) return false;
  std::error_code ec;
  if (fs::exists(handOffFile(), ec)) return true;
  ui().alert(kHandOffMissing, "ALERTA");
  return false;
}

std::string openingRemainingNote(long remaining) {
  return "Faltan " + padLeft(std::to_string(remaining), 10) + " registros ";
}

// ---------------------------------------------------------------------------------------
// Account closing

namespace {

// The closing voucher already posted in month 13, if any (0 when none).
int64_t earlierClosing(Database& db, const std::string& origin) {
  auto prev = db.query(
      "SELECT vou FROM vkt_vou WHERE mesv = '13' AND t = ? AND glosa = ? ORDER BY vou LIMIT 1",
      {origin, kClosingGlosa});
  return prev->eof() ? 0 : prev->integer("vou");
}

// One line per account with a balance of months 00 to 12; accounts whose closing rate is
// above 100 go to `skipped` instead.
std::vector<IvArgs> closingLines(Database& db, const std::string& origin, const Date& closing,
                                 std::vector<std::string>& skipped) {
  std::vector<IvArgs> lines;
  auto r = db.query("SELECT cuenta, " + sumTo12("debe") + " AS d, " + sumTo12("haber") + " AS h, " +
                    sumTo12("debed") + " AS dd, " + sumTo12("haberd") + " AS hd FROM vkt_plan WHERE bd = '3'");
  for (; !r->eof(); r->next()) {
    const Money d = r->money("d"), h = r->money("h"), dd = r->money("dd"), hd = r->money("hd");
    const bool debitBalance = d - h > Money();
    const Money amount = debitBalance ? d - h : h - d;
    const Money dollars = debitBalance ? dd - hd : hd - dd;
    if (amount <= Money()) continue;
    const Rate rate = absRatio(amount, dollars);
    const std::string cuenta = r->str("cuenta");
    if (rate > Rate::fromInt(100)) {
      skipped.push_back(cuenta);
      continue;
    }
    IvArgs a;
    a.t = origin;
    a.tc = rate;
    a.cuenta = cuenta;
    (debitBalance ? a.haber : a.debe) = amount;
    a.moneda = "S";
    a.cta = " ";
    a.fechad = a.fechav = a.rfecha = closing;
    a.glosa = kClosingGlosa;
    for (std::string* t : {&a.ecar, &a.numero, &a.doc, &a.tl, &a.rut, &a.cc, &a.pre, &a.fe, &a.rtdoc, &a.rnumero,
                           &a.rdoc, &a.rcoddes, &a.rnumdes, &a.rcodtasa, &a.rindret})
      *t = " ";
    lines.push_back(std::move(a));
  }
  return lines;
}

}  // namespace

bool CIERRE13(const ProcessHooks& dialog) {
  Session& s = S();
  if (!haveCompany() || !yearUsable()) return false;
  Database& db = *s.OCON;
  const std::string origin = trim(s.VTOA);
  const Date closing = closingDate();
  s.WMTV = " ";
  s.WCFECHA = closing;
  std::string refusal;
  std::vector<std::string> skipped;
  {
    Busy busy(dialog);
    try {
      // The earlier closing, the balances and the voucher in one write transaction: another
      // copy closing at the same time waits here and then finds this voucher.
      Database::Transaction txn(db);
      const std::optional<int64_t> number = origin.empty() ? std::nullopt : takeNextNumber(db, origin, "13");
      if (!number) {
        refusal = "El origen de los vouchers automáticos (\"" + origin +
                  "\") no está en la tabla de orígenes: revise los Parámetros de Cuentas.";
      } else if (const int64_t earlier = earlierClosing(db, origin)) {
        refusal = "El cierre de cuentas ya se realizó: es el voucher " + std::to_string(earlier) + " del origen " +
                  origin + " en el mes 13. Bórrelo (Borrar Voucher) antes de volver a procesar el cierre.";
      } else {
        for (IvArgs& a : closingLines(db, origin, closing, skipped)) {
          a.vou = *number;
          s.WMTV = " ";
          if (!IV(a)) throw std::runtime_error("la cuenta " + a.cuenta + " no se pudo grabar");
        }
        txn.commit();
      }
    } catch (const std::exception& e) {
      refusal = std::string("El cierre de cuentas no se realizó (") + e.what() + "): el mes 13 quedó como estaba.";
    }
  }
  if (!refusal.empty()) {
    ui().stop(refusal);
    return false;
  }
  for (const std::string& cuenta : skipped) ui().alert("Verificar TC de cierre para la cuenta: " + cuenta);
  ui().alert(kDone);
  return true;
}

// ---------------------------------------------------------------------------------------
// Hand-off file

namespace {

// Writes the hand-off rows into a fresh table.
class HandOffWriter {
 public:
  HandOffWriter(const fs::path& file, const Date& fecha, std::string taxId, std::string year)
      : fecha_(fecha), taxId_(std::move(taxId)), year_(std::move(year)) {
    DbfTable::create(file, voucherLineFields());
    t_ = DbfTable::open(file, DbfMode::Exclusive, "v99");
  }
  DbfTable& add() {
    t_->appendFast();
    t_->set("mesv", "00");
    t_->set("vou", 1);
    t_->set("fecha", fecha_);
    t_->set(kTaxIdField, taxId_);
    t_->set(kYearField, year_);
    return *t_;
  }
  // A balance row: "00", "ASIENTO DE APERTURA".
  DbfTable& addBalance(const std::string& cuenta, const std::string& moneda, Sides amount, Rate tc) {
    DbfTable& t = add();
    t.set("t", "00");
    t.set("glosa", kOpeningGlosa);
    t.set("cuenta", cuenta);
    t.set("moneda", moneda);
    t.set("debe", amount.debit);
    t.set("haber", amount.credit);
    t.set("tc", tc);
    return t;
  }
  void close() { t_->close(); }

 private:
  Date fecha_;
  std::string taxId_, year_;
  std::unique_ptr<DbfTable> t_;
};

const Rate kHandOffRateLimit = Rate::fromUnits(999900000);  // 99.99

// Whether a rate can be written in the hand-off's tc field (as wide as a voucher line's).
bool fitsRateField(Rate rate) { return fitsNumericField(voucherLineField("tc"), rate.units(), 7); }

// The rate of a carried account balance; above 99.99 the account is to be checked and 1 is used.
Rate carriedRate(const std::string& cuenta, Money soles, Money dollars) {
  const Rate rate = absRatio(soles, dollars);
  if (rate <= kHandOffRateLimit) return rate;
  ui().alert("Verificar operaciones cuenta " + cuenta + " TC=" + rate.toString(2));
  return Rate::fromInt(1);
}

// A hand-off that cannot be made as things stand: its text is shown and nothing is written.
class HandOffRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The December month-end rates at which open documents are carried.
struct DecemberRates {
  Rate buying, selling;
  // Refuses the hand-off when a rate that open documents need is 0, naming each such rate.
  void require(bool buyingNeeded, bool sellingNeeded) const {
    const bool noBuying = buyingNeeded && buying.isZero(), noSelling = sellingNeeded && selling.isZero();
    if (!noBuying && !noSelling) return;
    const std::string month = " del mes 12 (" + trim(monthName("12")) + ")";
    const char* const where = " en Parámetros Actualización de Moneda Extranjera. No se generó el archivo de cierre.";
    if (noBuying && noSelling)
      throw HandOffRefused("Los tipos de cambio de cierre de Compra y de Venta" + month + " son 0: ingréselos" + where);
    throw HandOffRefused("El tipo de cambio de cierre de " + std::string(noSelling ? "Venta" : "Compra") + month +
                         " es 0: ingréselo" + where);
  }
  // The rate of an open line, in either currency: buying for accounts below "4", else
  // selling; a rate of 0 refuses the hand-off (the line would open at 0 and be lost).
  Rate of(const std::string& cuenta) const {
    const bool sellingRate = cuenta.empty() || cuenta[0] >= '4';
    require(!sellingRate, sellingRate);
    return sellingRate ? selling : buying;
  }
};

// Each revaluation run takes this many consecutive numbers of the automatic origin.
constexpr int64_t kRevaluationVouchers = 4;

const char* const kOpenLines =
    "FROM vkt_vou v JOIN vkt_plan p ON p.cuenta = v.cuenta "
    "WHERE p.cta = 'S' AND TRIM(v.mesc) = '' AND v.mesv < '13' AND v.tc > 0";

// Whether the revaluation ran in December: its lines, or, for a run that found nothing to
// post, the four consecutive numbers it takes of the automatic origin left without lines.
bool decemberRevalued(Database& db) {
  if (!earlierRunVouchers(db, revaluationGlosas()).empty()) return true;
  const std::string origin = trim(S().VTOA);
  auto counter = db.query("SELECT numero12 AS n FROM vkt_to WHERE tov = ?", {origin});
  const int64_t taken = counter->eof() ? 0 : counter->integer("n");
  counter.reset();
  int64_t previous = 0;  // the last number below that holds lines
  for (auto used = db.query("SELECT DISTINCT vou FROM vkt_vou WHERE mesv = '12' AND t = ? AND vou BETWEEN 1 AND ? "
                            "ORDER BY vou",
                            {origin, taken});
       !used->eof(); used->next()) {
    if (used->integer("vou") - previous > kRevaluationVouchers) return true;
    previous = used->integer("vou");
  }
  return taken - previous >= kRevaluationVouchers;
}

// Before anything is written: the December rates that the open documents need, and a
// question when December was not revalued while dollar documents are open (they would
// open out of balance). Answers false when the person chose to stop.
bool handOffMayGo(Database& db, const DecemberRates& rates) {
  auto open = db.query(std::string("SELECT MAX(substr(v.cuenta, 1, 1) < '4') AS buying, "
                                   "MAX(substr(v.cuenta, 1, 1) >= '4') AS selling, "
                                   "MAX(v.moneda = 'D') AS dollars ") +
                       kOpenLines);
  const bool buying = open->integer("buying") != 0, selling = open->integer("selling") != 0,
             dollars = open->integer("dollars") != 0;
  open.reset();
  rates.require(buying, selling);
  if (!dollars || decemberRevalued(db)) return true;
  return ui().noYes(
      "No se realizó la diferencia de cambio de Diciembre: los documentos pendientes en dólares pasarán al "
      "nuevo año al tipo de cambio de cierre, y la diferencia con el saldo de sus cuentas irá en la apertura a "
      "la cuenta de resultado del ejercicio. Ejecute primero la Actualización de Moneda Extranjera del mes "
      "12.\n\n¿ Desea generar el archivo de cierre de todos modos ?",
      " ");
}

}  // namespace

bool CIERRE2(const ProcessHooks& dialog) {
  Session& s = S();
  if (!haveCompany() || !yearUsable()) return false;
  Database& db = *s.OCON;
  const Date fecha(companyYear(), 1, 1);
  const std::string result = trim(s.VAUPD);
  DecemberRates december;
  std::string differenceNote;  // the accounts carried otherwise than booked, squared by the balancing row
  std::string dollarNote;  // what the opening will lack in dollars, when it cannot be squared
  try {
    if (result.empty() || db.query("SELECT cuenta FROM vkt_plan WHERE cuenta = ?", {result})->eof()) {
      ui().stop("La cuenta de resultado del ejercicio (\"" + result +
                "\") no está en el plan de cuentas: revise los Parámetros de Cuentas.");
      return false;
    }
    auto rates = db.query("SELECT tcc12, tcv12 FROM vkt_var LIMIT 1");
    if (!rates->eof()) december = {rates->rate("tcc12"), rates->rate("tcv12")};
    rates.reset();
    if (!handOffMayGo(db, december)) return false;

    Busy busy(dialog);
    // Written under a name of its own, then put in place whole.
    WorkFile tmp("v99");
    HandOffWriter out(tmp.path(), fecha, settingsText(db, "var33"), settingsText(db, "var5"));

    // Soles and dollars of the rows written, debits less credits, as the opening converts
    // them: the balancing row squares the opening in both currencies against these, not
    // against the booked balances. Answers the row as converted.
    Money writtenSoles, writtenDollars;
    auto written = [&](const std::string& moneda, Money debe, Money haber, Rate tc) {
      const LineAmounts c = convertLine(debe, haber, tc, moneda);
      writtenSoles += c.debe - c.haber;
      writtenDollars += c.debed - c.haberd;
      return c;
    };
    // Soles and dollars of the accounts kept by document: booked, and as their open lines
    // are written.
    std::map<std::string, LineAmounts> bookedDocuments, writtenDocuments;
    // Each account the file carries otherwise than booked, named in the closing message:
    // "cuenta: saldo S/ … / US$ …, <what the file carries>".
    std::string differences;
    auto both = [](Money soles, Money dollars) { return "S/ " + soles.format() + " / US$ " + dollars.format(); };
    // Open documents, in their own currency, at the December rate.
    auto v = db.query(std::string("SELECT v.* ") + kOpenLines + " ORDER BY v.rowid");
    for (; !v->eof(); v->next()) {
      DbfTable& t = out.add();
      const std::string cuenta = v->str("cuenta");
      const Rate tc = december.of(cuenta);
      t.set("tc", tc);
      writtenDocuments[cuenta] += written(v->str("moneda"), v->money("debe"), v->money("haber"), tc);
      for (const char* f : {"cuenta", "moneda", "glosa", "numero", "doc", "rut", "cc", "pre", "fe", "tl",
                            "rtdoc", "rnumero", "rdoc", "rcoddes", "rnumdes", "rcodtasa", "rindret"})
        t.set(f, v->str(f));
      for (const char* f : {"debe", "haber", "neto", "neto2", "neto3", "neto4", "neto5", "neto6", "neto7",
                            "neto8", "igv", "rmonto"})
        t.set(f, v->money(f));
      for (const char* f : {"fechad", "fechav", "rfecha"}) t.set(f, dbfDate(v->date(f)));
    }
    v.reset();

    // Balances of months 00 to 12.
    Money dollarDebit, dollarCredit;
    auto p = db.query("SELECT cuenta, cta, sd, rnf, " + sumTo12("debe") + " AS d, " + sumTo12("haber") + " AS h, " +
                      sumTo12("debed") + " AS dd, " + sumTo12("haberd") +
                      " AS hd FROM vkt_plan WHERE bd = '3' ORDER BY cuenta");
    for (; !p->eof(); p->next()) {
      const std::string cuenta = p->str("cuenta"), rnf = p->str("rnf");
      const bool byDocument = p->str("cta") == "S";
      if (!byDocument && rnf != "A" && rnf != "P") continue;
      const Money soles = p->money("d") - p->money("h"), dollars = p->money("dd") - p->money("hd");
      const Sides ss = sidesOf(soles), ds = sidesOf(dollars);
      dollarDebit += ds.debit;
      dollarCredit += ds.credit;
      if (byDocument) {  // its open lines are carried instead
        bookedDocuments[cuenta] = {ss.debit, ss.credit, ds.debit, ds.credit};
        continue;
      }
      const Rate rate = carriedRate(cuenta, soles, dollars);
      LineAmounts carried;  // what the file carries of it
      if (!soles.isZero()) {
        const bool inDollars = p->str("sd") == "S";
        auto addRow = [&](const std::string& moneda, Sides sides, Rate tc) {
          DbfTable& t = out.addBalance(cuenta, moneda, sides, tc);
          if (cuenta.rfind("10", 0) == 0) {
            for (const char* f : {"rut", "doc", "numero"}) t.set(f, "-");
            t.set("mpago", "999");
          }
          carried += written(moneda, sides.debit, sides.credit, tc);
        };
        addRow(inDollars ? "D" : "S", inDollars ? ds : ss, rate);
        // The soles that the dollars at a 7-decimal rate (or at 1 or 0) do not give follow in
        // soles at rate 0, as an exchange difference is posted: the account opens as booked.
        if (const Money rest = soles - (carried.debe - carried.haber); !rest.isZero())
          addRow("S", sidesOf(rest), Rate());
      }
      // Kept in soles, its dollars follow from the soles at the rate and may end a few cents
      // (at rate 1 or 0, wholly) apart from the booked ones; a soles balance of 0 carries none.
      if (const Money carriedDollars = carried.debed - carried.haberd; carriedDollars != dollars)
        differences += "\n" + cuenta + ": saldo " + both(soles, dollars) + ", pasa como " +
                       both(carried.debe - carried.haber, carriedDollars) +
                       (soles.isZero() ? " (su saldo en soles es 0)" : " (tipo de cambio " + rate.toString(7) + ")");
    }
    p.reset();
    for (const auto& [cuenta, w] : writtenDocuments) bookedDocuments.try_emplace(cuenta);
    for (const auto& [cuenta, booked] : bookedDocuments) {
      const auto w = writtenDocuments.find(cuenta);
      const LineAmounts carried = w == writtenDocuments.end() ? LineAmounts{} : w->second;
      // Named when either currency differs: soles-kept documents at the December rate give
      // other dollars than booked, though their soles agree (also a soles balance of 0).
      if (carried.debe - carried.haber != booked.debe - booked.haber ||
          carried.debed - carried.haberd != booked.debed - booked.haberd)
        differences += "\n" + cuenta + ": saldo " + both(booked.debe - booked.haber, booked.debed - booked.haberd) +
                       ", documentos " + both(carried.debe - carried.haber, carried.debed - carried.haberd);
    }
    if (!differences.empty())
      differenceNote = "\n\nLa cuenta " + result +
                       " recibe en la apertura la diferencia entre el saldo de estas cuentas y lo que el archivo de "
                       "cierre lleva de ellas (sus documentos pendientes al tipo de cambio de cierre, o su saldo en "
                       "soles a su tipo de cambio), para que la apertura cuadre:" +
                       differences;

    // The balancing row on the result of the year: the soles difference of the rows written,
    // at the rate that also squares them in dollars. When a difference of a few cents makes
    // that rate too large for the file, the rate of the booked dollar balances is used (0
    // when that does not fit either). Whenever the rows written do not square in dollars
    // (that, or a soles result of 0 beside a dollar one), the person is told what the opening
    // will lack.
    const bool credit = writtenSoles > Money();
    const Sides row = credit ? Sides{Money(), writtenSoles} : Sides{-writtenSoles, Money()};
    const Money amount = credit ? row.credit : row.debit;
    const Money dollarDiff = credit ? writtenDollars : -writtenDollars;
    Rate rate = signedRatio(amount, dollarDiff);
    std::string why;
    if (!fitsRateField(rate)) {
      const Rate squaring = rate;
      rate = signedRatio(amount, credit ? dollarDebit - dollarCredit : dollarCredit - dollarDebit);
      if (!fitsRateField(rate)) rate = Rate();
      why = "el tipo de cambio que la cuadra (" + squaring.toString(7) + ") no cabe en el archivo de cierre, y la cuenta " +
            result + " pasa al tipo de cambio " + rate.toString(7) + ".";
    } else if (amount.isZero()) {
      why = "el resultado del ejercicio es 0 en soles y no en dólares, y ningún tipo de cambio pasa dólares a la "
            "cuenta " + result + " sin soles.";
    } else {
      why = "la cuenta " + result + " pasa al tipo de cambio " + rate.toString(7) +
            ", que no la cuadra al centavo.";
    }
    written("S", row.debit, row.credit, rate);
    if (!writtenDollars.isZero())
      dollarNote = "\n\nLa apertura no cuadrará en dólares por US$ " + writtenDollars.abs().format(false) + ": " + why;
    out.addBalance(result, "S", row, rate);
    out.close();
    std::error_code ec;
    fs::rename(tmp.path(), handOffFile(), ec);
    if (ec)
      throw std::runtime_error("no se pudo reemplazar " + handOffFile().string() + ": " + systemReason(ec.value()));
    tmp.release();
  } catch (const HandOffRefused& e) {
    ui().stop(e.what());
    return false;
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo generar el archivo de cierre vkt_v99.dbf: ") + e.what());
    return false;
  }
  ui().alert(kDone + differenceNote + dollarNote);
  return true;
}

// ---------------------------------------------------------------------------------------
// Year opening

namespace {

struct OpeningRow {
  std::string moneda, cuenta, ecar, numero, doc, rut, glosa, pre, fe;
  Money debe, haber;
  Rate tc;
  Date fechad, fechav;
};

struct HandOff {
  std::vector<OpeningRow> rows;  // in account order
  std::string taxId, year;       // of the company and year it comes from
  bool mixed = false;            // rows of more than one company or year
  LineAmounts total;             // of the rows, as the opening posts them
};

// An opening that cannot go as things stand: its text is shown and nothing was changed.
class OpeningRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the hand-off file that cannot be read: the whole file is refused.
[[noreturn]] void unreadable(const DbfTable& t, const char* field, const char* what) {
  throw std::runtime_error("el registro " + std::to_string(t.recno()) + " (cuenta " + t.str("cuenta") +
                           ") tiene en el campo " + field + " el valor \"" + trim(t.raw(field)) + "\", que no es " +
                           what + ". No se cambió nada");
}

// A number as the hand-off writes it: digits, a point and at most `decimals` decimals, a
// leading minus sign, no thousands separator.
bool plainNumber(std::string_view text, size_t decimals) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto digits = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
  return !whole.empty() && digits(whole) && digits(fraction) && fraction.size() <= decimals;
}

Money amountOf(const DbfTable& t, const char* field) {
  const std::string text = trim(t.raw(field));
  const std::optional<Money> v = Money::parse(text);
  if (!v || !fitsAmountPicture(*v) || (!text.empty() && !plainNumber(text, 2)))
    unreadable(t, field, "un importe válido (con dos decimales y sin separador de miles)");
  return *v;
}

// A rate read exactly as written (blank reads 0), of either sign.
Rate rateOf(const DbfTable& t, const char* field) {
  const std::string text = trim(t.raw(field));
  const std::optional<Rate> v = Rate::parse(text);
  if (!v || (!text.empty() && !plainNumber(text, 7)))
    unreadable(t, field,
               "un tipo de cambio válido (con punto decimal, hasta siete decimales y sin separador de miles)");
  return *v;
}

std::string currencyOf(const DbfTable& t) {
  const std::string moneda = t.str("moneda");
  if (moneda != "S" && moneda != "D") unreadable(t, "moneda", "una moneda válida (S o D)");
  return moneda;
}

Date dateOf(const DbfTable& t, const char* field) {
  const Date d = t.date(field);
  if (d.isEmpty() && !trim(t.raw(field)).empty()) unreadable(t, field, "una fecha");
  return d;
}

// A row of the opening voucher (t "00") with nothing in either currency carries nothing: it
// is no balancing row and is not posted.
bool emptyOpeningRow(const DbfTable& t) {
  auto zero = [&t](const char* field) {
    const std::optional<Money> v = Money::parse(trim(t.raw(field)));
    return v && v->isZero();
  };
  return t.str("t") == "00" && zero("debe") && zero("haber");
}

// The record of the balancing row: the hand-off writes it after every other row of the
// opening voucher (t "00"), on the closing company's result account, so the file itself
// tells it, whatever result account the opening company has; 0 when there is none.
long balancingRecord(DbfTable& t) {
  t.setOrder("");
  for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1))
    if (t.str("t") == "00" && !emptyOpeningRow(t)) return t.recno();
  return 0;
}

// Reads the hand-off file and adds up its rows.
HandOff readHandOff() {
  HandOff h;
  auto t = DbfTable::open(handOffFile(), DbfMode::Shared, "v99");
  const long balancing = balancingRecord(*t);
  t->addOrder("cuenta", "cuenta");
  t->setOrder("cuenta");
  bool first = true;
  for (t->goTop(); !t->eof(); t->skip()) {
    const std::string tax = t->str(kTaxIdField), year = t->str(kYearField);
    if (first) {
      h.taxId = tax;
      h.year = year;
      first = false;
    } else if (tax != h.taxId || year != h.year) {
      h.mixed = true;
    }
    const std::string moneda = currencyOf(*t);
    const bool empty = emptyOpeningRow(*t);
    const bool balancingRow = t->recno() == balancing && moneda == "S";
    OpeningRow row{moneda, t->str("cuenta"), t->str("ecar"), t->str("numero"), t->str("doc"), t->str("rut"),
                   t->str("glosa"), t->str("pre"), t->str("fe"), amountOf(*t, "debe"), amountOf(*t, "haber"),
                   rateOf(*t, "tc"), dateOf(*t, "fechad"), dateOf(*t, "fechav")};
    if (empty) continue;
    // The rows of the opening voucher carry each balance on its side, positive; an open
    // document's line is copied as it was posted (a negative amount included).
    if (t->str("t") == "00")
      for (const auto& [field, amount] : {std::pair{"debe", row.debe}, std::pair{"haber", row.haber}})
        if (amount < Money())
          unreadable(*t, field,
                     "un importe válido: las filas del asiento de apertura llevan cada saldo en su lado, en positivo");
    // The rate of the balancing row has the sign of the year's dollar result against the
    // soles one; on any other row a negative rate turns soles into dollars of the other side.
    if (row.tc < Rate() && !balancingRow)
      throw std::runtime_error("el registro " + std::to_string(t->recno()) + " (cuenta " + row.cuenta +
                               ") tiene en el campo tc el valor \"" + trim(t->raw("tc")) +
                               "\", un tipo de cambio negativo: solo lo lleva la fila de cuadre, que debe ser la "
                               "última fila del origen 00 del archivo, en soles. Vuelva a realizar el Cierre Datos en "
                               "la empresa del año anterior. No se cambió nada");
    // dollars at a rate of 0 would open at S/ 0.00
    if (moneda == "D" && row.tc.isZero() && !(row.debe.isZero() && row.haber.isZero()))
      unreadable(*t, "tc", "un tipo de cambio válido para un importe en dólares (mayor que 0)");
    h.total += convertLine(row.debe, row.haber, row.tc, moneda);
    h.rows.push_back(std::move(row));
  }
  return h;
}

// "S/ 12.34 más en el Debe que en el Haber"; `sign` is "S/" or "US$".
std::string excessText(const char* sign, Money debe, Money haber) {
  return std::string(sign) + " " + (debe - haber).abs().format() + " más en el " + (debe > haber ? "Debe" : "Haber") +
         " que en el " + (debe > haber ? "Haber" : "Debe");
}

// A file that does not square in soles would open the year out of balance: refused, naming
// the difference. Answers what is said after the opening of one that does not square in
// dollars (empty when it does).
std::string requireSquare(const HandOff& h) {
  const LineAmounts& t = h.total;
  if (t.debe != t.haber)
    throw OpeningRefused("El archivo de cierre vkt_v99.dbf no cuadra: tiene " + excessText("S/", t.debe, t.haber) +
                         (t.debed == t.haberd ? "" : " (y " + excessText("US$", t.debed, t.haberd) + ")") +
                         ". Fue modificado o lo generó otra versión del programa: vuelva a realizar el Cierre Datos "
                         "en el mes 12 de la empresa del año anterior y luego la apertura. No se cambió nada.");
  if (t.debed == t.haberd) return "";
  return "\n\nEl mes 00 no cuadra en dólares: el archivo de cierre tiene " + excessText("US$", t.debed, t.haberd) +
         ". Los saldos en soles abren completos.";
}

int yearNumber(const std::string& y) {
  if (y.size() != 4) return 0;
  for (char c : y)
    if (c < '0' || c > '9') return 0;
  return std::stoi(y);
}

// The file must come from this company (same tax id) and from the year before this one.
bool handOffFits(const HandOff& h, Database& db) {
  const std::string taxId = settingsText(db, "var33"), year = settingsText(db, "var5");
  const int thisYear = yearNumber(year);
  if (h.rows.empty() || h.mixed) {
    ui().stop("El archivo de cierre vkt_v99.dbf no es válido (está vacío o mezcla empresas): vuelva a "
              "realizar el cierre de datos en la empresa del año anterior.");
    return false;
  }
  if (h.taxId == taxId && thisYear != 0 && yearNumber(h.year) + 1 == thisYear) return true;
  ui().stop("El archivo de cierre vkt_v99.dbf es de la empresa con RUC \"" + h.taxId + "\" del año " +
            (h.year.empty() ? "(sin año)" : h.year) + ", y esta empresa tiene RUC \"" + taxId + "\" y año " +
            (year.empty() ? "(sin año)" : year) + ". La apertura necesita el cierre de datos del año " +
            (thisYear ? std::to_string(thisYear - 1) : "anterior") +
            " de esta misma empresa: no se cambió nada.");
  return false;
}

const char* const kOpeningInsert =
    "INSERT INTO vkt_vou (auser, afecha, ahora, moneda, t, mtv, vou, cuenta, debe, haber, tc, ecar, "
    "numero, mesv, doc, fecha, fechad, rut, fechav, glosa, pre, fe) "
    "VALUES (?, ?, ?, ?, '00', ?, 1, ?, ?, ?, ?, ?, ?, '00', ?, ?, ?, ?, ?, ?, ?, ?)";

// Every account of the file must be in the chart: a line of an account the chart lacks would
// be counted by no balance. Names each missing account.
void requireAccounts(Database& db, const HandOff& h) {
  std::set<std::string> chart;
  for (auto c = db.query("SELECT cuenta FROM vkt_plan"); !c->eof(); c->next()) chart.insert(c->str("cuenta"));
  std::vector<std::string> missing;
  std::set<std::string> asked;
  for (const OpeningRow& r : h.rows) {
    const std::string cuenta = trim(r.cuenta);
    if (!chart.count(cuenta) && asked.insert(cuenta).second) missing.push_back(cuenta);
  }
  if (missing.empty()) return;
  std::string names;
  for (const std::string& c : missing) names += (names.empty() ? "" : ", ") + (c.empty() ? "(en blanco)" : c);
  throw OpeningRefused(std::string(missing.size() == 1 ? "La cuenta " + names + " del archivo de cierre vkt_v99.dbf no está"
                                                       : "Las cuentas " + names + " del archivo de cierre vkt_v99.dbf no están") +
                       " en el plan de cuentas de esta empresa. Créelas en el Plan de Cuentas, o vuelva a importar el "
                       "plan de la empresa del año anterior, y realice otra vez la apertura: no se cambió nada.");
}

// Month 00 replaced by the hand-off rows, then the rebuild; answers the last key used.
std::string loadOpening(Database& db, const HandOff& h, const Date& opening, const ProcessHooks& dialog) {
  Database::Transaction txn(db);
  requireAccounts(db, h);
  status(dialog, "Borrando Datos");
  db.execute("DELETE FROM vkt_vou WHERE mesv = '00'");
  const std::string prefix = padRight(S().W_USER, 5) + "00";
  std::string key = prefix + "200000";
  const Date today = Date::today();
  const std::string now = nowHms();
  long remaining = static_cast<long>(h.rows.size()), counter = 1;
  for (const OpeningRow& r : h.rows) {
    --remaining;
    if (++counter > 500) {
      status(dialog, openingRemainingNote(remaining));
      counter = 1;
    }
    key = nextLineKey(key);
    if (key.empty()) throw std::runtime_error(kLineKeysExhausted);
    db.execute(kOpeningInsert, {kOpeningUser, today, now, r.moneda, key, r.cuenta, r.debe, r.haber,
                                r.tc.rounded(7), r.ecar, r.numero, r.doc, FECHASQL(opening), FECHASQL(r.fechad),
                                r.rut, FECHASQL(r.fechav), r.glosa, r.pre, r.fe});
  }
  rebuildBalances(db);
  txn.commit();
  return key;
}

}  // namespace

bool APER2(const ProcessHooks& dialog, const Date& opening) {
  Session& s = S();
  if (!haveCompany()) return false;
  HandOff handOff;
  try {
    handOff = readHandOff();
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo leer el archivo de cierre vkt_v99.dbf: ") + e.what());
    return false;
  }
  std::string dollarNote;  // what month 00 lacks in dollars
  try {
    if (!handOffFits(handOff, *s.OCON)) return false;
    dollarNote = requireSquare(handOff);
    auto manual = s.OCON->query("SELECT COUNT(*) AS n FROM vkt_vou WHERE mesv = '00' AND auser <> ?", {kOpeningUser});
    const int64_t n = manual->integer("n");
    manual.reset();
    if (n > 0 && !ui().noYes("El mes 00 tiene " + std::to_string(n) +
                                 " líneas ingresadas a mano. La apertura las borrará y pondrá en su lugar el "
                                 "archivo de cierre.\n¿Desea continuar?",
                             "Apertura de año"))
      return false;
  } catch (const OpeningRefused& e) {
    ui().stop(e.what());
    return false;
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo leer la empresa: ") + e.what());
    return false;
  }

  // The opening ends with the rebuild: the company must be ours alone before anything goes.
  auto lock = takeExclusiveUse();
  if (!lock) {
    ui().alert("DEBEN SALIR TODOS LOS USUARIOS, la BD no se encuentra en forma exclusiva");
    reconnectCompany();
    return false;
  }
  std::string lastKey;
  {
    Busy busy(dialog);
    try {
      Database work(companyFile(), true);
      lastKey = loadOpening(work, handOff, opening, dialog);
    } catch (const OpeningRefused& e) {
      ui().stop(e.what());
    } catch (const std::exception& e) {
      ui().stop(std::string("La apertura no se realizó (") + e.what() + "): la empresa quedó como estaba.");
    }
  }
  lock.reset();
  const bool connected = reconnectCompany();
  std::error_code ec;
  if (fs::exists(registryPath(), ec)) openRegistry();
  if (lastKey.empty() || !connected) return false;
  if (s.W_MMES == "00") s.VKT_MTV = lastKey;
  ui().alert(kDone + dollarNote);
  return true;
}

}  // namespace talmero
