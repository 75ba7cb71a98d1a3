#include "processes/pettycash.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <stdexcept>

#include "books/bookquery.h"
#include "books/ledgers.h"
#include "books/worktable.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "posting/rates.h"
#include "posting/taxsplit.h"
#include "posting/voucher.h"
#include "posting/vouchercopy.h"
#include "posting/wizard.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

const char* const kPettyCashTitle = "CAJA CHICA";
const char* const kPettyCashAlias = "TMPCAJA";
const char* const kForeignVoucher =
    "Este movimiento no es un egreso de caja chica: modifíquelo desde el ingreso de vouchers.";
const char* const kChangedInVoucherEntry =
    "Este documento fue modificado en el ingreso de vouchers y caja chica no puede grabarlo tal como "
    "está: modifíquelo desde el ingreso de vouchers.";
const char* const kDisbursementQuestion = "Atención:\n¿ Está seguro de querer borrar esta documento ?";

namespace {

// The book keeps the ledger line layout, in a table of its own so that an open ledger or
// reconciliation window keeps its rows; it is listed in date order.
const WorkTableRegistrar regBook({"tmpcaja", tmplmaFields(), {{"fecha", "DTOS(fecha)"}}, kPettyCashAlias});

constexpr int kFirstSaveSequence = 100000;

// A save or deletion stopped with a message for the person; the transaction rolls back.
struct Refused {
  std::string text;
};
// The same, because the stored voucher is no longer the one the window read: the book is read
// again.
struct NotAsRead {
  std::string text;
};

bool blank(const std::string& s) { return trim(s).empty(); }
bool dollars(const std::string& moneda) { return equalsPrefix(moneda, "D"); }
// A setting's account test: a blank setting matches no account.
bool onAccount(const std::string& cuenta, const std::string& setting) {
  return !blank(setting) && equalsPrefix(cuenta, trim(setting));
}

std::string cashCurrency() { return equalsPrefix(PC().W_SD, "S") ? "D" : "S"; }
std::string pettyOrigin() { return leftChars(trim(PC().set.W_ORIGEN4), 2); }

// An amount of currency `from` in currency `to` at the rate (two decimals).
Money convert(Money amount, const std::string& from, const std::string& to, Rate rate) {
  if (dollars(from) == dollars(to)) return amount;
  return dollars(from) ? mulRate(amount, rate) : divRate(amount, rate);
}

// Each line converts to the other currency on its own, so the cash line (the last) takes the
// other lines' sum in its own currency and, when its rate does not give their sum in the other
// one, the nearest rate that does: the voucher balances in soles and in dollars.
void squareCash(std::vector<IvArgs>& lines) {
  if (lines.size() < 2) return;
  IvArgs& cash = lines.back();
  Money soles, usd;  // the other lines' debits less credits
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const LineAmounts c = convertLine(lines[i].debe, lines[i].haber, lines[i].tc, lines[i].moneda);
    soles += c.debe - c.haber;
    usd += c.debed - c.haberd;
  }
  const bool inDollars = dollars(cash.moneda);
  const Money own = (inDollars ? usd : soles).abs(), other = (inDollars ? soles : usd).abs();
  cash.debe = (inDollars ? usd : soles) < Money() ? own : Money();
  cash.haber = (inDollars ? usd : soles) > Money() ? own : Money();
  cash.tc = squaringRate(own, inDollars, other, cash.tc);
}

int workingMonth() {
  const std::string& mm = S().W_MMES;
  if (mm.size() != 2 || mm[0] < '0' || mm[0] > '9' || mm[1] < '0' || mm[1] > '9') return -1;
  return (mm[0] - '0') * 10 + (mm[1] - '0');
}

// Puts a voucher date in force for the postings, and back afterwards.
class VoucherDate {
 public:
  explicit VoucherDate(const Date& d) : saved_(S().WCFECHA), wmtv_(S().WMTV) { S().WCFECHA = d; }
  ~VoucherDate() {
    S().WCFECHA = saved_;
    S().WMTV = wmtv_;
  }
  VoucherDate(const VoucherDate&) = delete;
  VoucherDate& operator=(const VoucherDate&) = delete;

 private:
  Date saved_;
  std::string wmtv_;
};

// A line of a stored voucher as the unposting read it.
struct PriorLine {
  std::string cuenta, mesc;
};

// Unposts every line of a voucher of the working month through BV inside the caller's
// transaction; a line left behind stops the save. Answers the lines it took, in key order.
std::vector<PriorLine> unpostVoucher(Database& db, const std::string& origin, int64_t vou) {
  struct Line {
    std::string mtv, cuenta, rut, doc, numero, moneda, mesc, cta;
    Money debe, haber;
    Rate tc;
  };
  std::vector<Line> lines;
  const SqlParams key{S().W_MMES, origin, vou};
  for (auto r = db.query("SELECT v.mtv, v.cuenta, v.rut, v.doc, v.numero, v.moneda, v.mesc, v.debe,"
                         " v.haber, v.tc, p.cta FROM vkt_vou v LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
                         " WHERE v.mesv = ? AND v.t = ? AND v.vou = ? ORDER BY v.mtv",
                         key);
       !r->eof(); r->next())
    lines.push_back({r->str("mtv"), r->str("cuenta"), r->str("rut"), r->str("doc"), r->str("numero"),
                     r->str("moneda"), r->str("mesc"), r->str("cta"), r->money("debe"), r->money("haber"),
                     r->rate("tc")});
  for (const Line& l : lines)
    BV(l.mtv, l.cuenta, l.rut, l.doc, l.numero, l.debe, l.haber, l.tc, l.moneda, l.mesc, l.cta);
  auto left = db.query("SELECT COUNT(*) AS n FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ?", key);
  if (left->integer("n") != 0)
    throw Refused{"No se pudieron retirar las líneas del voucher " + origin + "-" + std::to_string(vou) +
                  ": el voucher queda como estaba."};
  std::vector<PriorLine> former;
  for (const Line& l : lines) former.push_back({trim(l.cuenta), l.mesc});
  return former;
}

// The cash line of a posted disbursement: its key and amounts.
struct PostedCash {
  std::string key;
  Money debe, haber;
};

// Posts the disbursement's lines as voucher `vou` inside the caller's transaction (after
// VoucherDate); a line that does not pass stops the save. A change keeps the month other
// processes set on the former lines (a bank line's reconciliation month), line for line on
// the same account; a document's settlement month is worked out again by the posting.
PostedCash postDisbursement(const CashDocument& d, int64_t vou, const std::vector<PriorLine>* former) {
  Session& s = S();
  PostedCash cash;
  int seq = kFirstSaveSequence;
  std::map<std::string, size_t> seen;  // lines posted so far on each account
  for (IvArgs a : disbursementLines(d, vou)) {
    const size_t nth = seen[a.cuenta]++;
    if (former && !(equalsPrefix(a.cta, "S") && !blank(a.rut))) {
      size_t k = 0;
      for (const PriorLine& f : *former)
        if (f.cuenta == a.cuenta && k++ == nth) {
          a.mesc = f.mesc;
          break;
        }
    }
    s.WMTV = padRight(s.W_USER, 5) + s.W_MMES + std::to_string(++seq);
    if (!IV(a))
      throw Refused{std::string("No se grabó el documento: una de sus líneas no pasó.\n") +
                    (former ? "El voucher queda como estaba." : "No se grabó ninguna línea.")};
    if (a.cuenta == PC().account && a.mpago == "008") cash = {s.WWWMTV, a.debe, a.haber};
  }
  return cash;
}

// What petty cash writes on the voucher's lines, line by line in key order: every column but
// the line key and who stored it when (every save writes those anew), and the month that
// other processes keep there (a document's settlement, a bank line's reconciliation).
std::vector<std::string> storedLines(Database& db, const std::string& origin, int64_t vou) {
  std::vector<std::string> out;
  for (auto r = db.query("SELECT * FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ? ORDER BY mtv",
                         {S().W_MMES, origin, vou});
       !r->eof(); r->next()) {
    std::string line;
    for (int i = 0; i < r->columnCount(); ++i) {
      const std::string column = r->columnName(i);
      if (column != "mtv" && column != "auser" && column != "afecha" && column != "ahora" && column != "mesc")
        line += column + "=" + r->value(i).value_or("NULL") + "\x1f";
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Why the book's row cannot be changed here, naming its voucher.
void stopOnRow(const DbfTable& book, const char* why) {
  ui().stop(std::string(why) + "\n\nVoucher " + book.str("T") + "-" + std::to_string(book.integer("VOU")) + " " +
            book.str("GLOSA"));
}

// "08-4": a voucher of the working month.
std::string voucherName(const std::string& origin, int64_t vou) { return trim(origin) + "-" + std::to_string(vou); }

// Says why the window's document is not the stored one, reads the book again from the store
// and stands on the voucher's row where it is still listed.
void rereadBook(const std::string& why, const std::string& origin, int64_t vou, bool* bookReread) {
  ui().stop(why + "\nLa caja chica se volvió a leer.");
  DbfTable& book = openPettyCashBook(PC().account);
  for (; !book.eof(); book.skip())
    if (book.integer("VOU") == vou && trim(book.str("T")) == trim(origin)) break;
  if (book.eof()) book.goTop();
  if (bookReread) *bookReread = true;
}

}  // namespace

PettyCashState& PC() {
  static PettyCashState state;
  return state;
}

bool readPettyCashSettings() {
  if (!CSQL("SELECT cta19, var5, toa, codimp, var3, pimp4, origen4, cta15, pigv, pimp42 FROM vkt_var"))
    return false;
  const Recordset& r = *S().ODBF;
  PettyCashSettings& s = PC().set;
  s = PettyCashSettings{};
  if (r.eof()) return true;
  s.W_PLAN4 = r.str("cta19");
  s.W_VAR5 = r.str("var5");
  s.W_TOA = r.str("toa");
  s.W_CODIMP = r.str("codimp");
  s.W_VAR3 = r.str("var3");
  s.W_PIMP4 = r.rate("pimp4");
  s.W_ORIGEN4 = r.str("origen4");
  s.W_CTA15 = r.str("cta15");
  s.W_PIGV = r.rate("pigv");
  s.W_PIMP42 = r.rate("pimp42");
  return true;
}

bool cashAccountFits(const std::string& code) {
  const std::string prefix = trim(PC().set.W_PLAN4);
  return prefix.empty() || equalsPrefix(trim(code), prefix);
}

std::filesystem::path pettyCashBookPath() { return workFile("tmpcaja.dbf"); }

Date openingRowDate() {
  int year = 0;
  const std::string y = trim(PC().set.W_VAR5);
  if (y.empty() || y.size() > 4) return Date();
  for (char c : y) {
    if (c < '0' || c > '9') return Date();
    year = year * 10 + (c - '0');
  }
  int m = workingMonth();
  if (m < 0 || m > 13 || year < 1) return Date();
  if (m == 0) m = 1;
  if (m == 13) m = 12;
  return Date(year, m, 1).addDays(-1);
}

void FCAJA(const std::string& account) {
  PettyCashState& pc = PC();
  pc.account = trim(account);
  CERRAR(kPettyCashAlias);

  // Opening balance from the months before the working month, in the book currency.
  S().A_DEBE = Money();
  S().A_HABER = Money();
  std::string sd;
  if (CSQL("SELECT * FROM vkt_plan WHERE cuenta = ?", {pc.account}) && !S().ODBF->eof()) {
    sd = S().ODBF->str("sd");
    pc.accountName = S().ODBF->str("nombre");
    if (equalsPrefix(sd, "S")) CALCULOD();
    else CALCULO();
  }
  pc.W_SD = sd;
  pc.TMONEDA = equalsPrefix(sd, "S") ? "D" : "S";
  const Money ad = S().A_DEBE, ah = S().A_HABER;

  WorkTableWriter w(pettyCashBookPath(), tmplmaFields());
  const int fVou = w.field("VOU"), fCuenta = w.field("CUENTA"), fDebe = w.field("DEBE"),
            fHaber = w.field("HABER"), fGlosa = w.field("GLOSA"), fT = w.field("T"),
            fFecha = w.field("FECHA"), fNumero = w.field("NUMERO"), fDoc = w.field("DOC"),
            fFechad = w.field("FECHAD"), fFechav = w.field("FECHAV"), fRut = w.field("RUT"),
            fRs = w.field("RS"), fTc = w.field("TC"), fMoneda = w.field("MONEDA"),
            fTbien = w.field("TBIEN"), fMtv = w.field("MTV");
  const Date opening = openingRowDate();
  w.begin();
  w.setInt(fVou, 0);
  w.setText(fCuenta, pc.account);
  if (ad > ah) w.setMoney(fDebe, ad - ah);
  else w.setMoney(fHaber, ah - ad);
  w.setText(fGlosa, "Saldo Inicial");
  w.setDate(fFecha, opening);
  w.setDate(fFechad, opening);
  w.setDate(fFechav, opening);
  w.setText(fMoneda, pc.TMONEDA);

  // A blank excluded origin leaves nothing out. A disbursement shows its document's rate, the
  // rate of its other lines (the last one), not the one that squares its cash line.
  const std::string toa = leftChars(trim(pc.set.W_TOA), 2);
  const std::string sql =
      "SELECT v.vou, v.debe, v.haber, v.glosa, v.t, v.fecha, v.numero, v.doc, v.fechad, v.fechav,"
      " v.rut, c.rs, CASE WHEN v.t <> '' AND v.t = ? THEN COALESCE((SELECT o.tc FROM vkt_vou o"
      " WHERE o.mesv = v.mesv AND o.t = v.t AND o.vou = v.vou AND o.cuenta <> v.cuenta"
      " ORDER BY o.mtv DESC LIMIT 1), v.tc) ELSE v.tc END, v.moneda, v.serie, v.mtv"
      " FROM vkt_vou v LEFT JOIN vkt_pc c ON c.rut = v.rut"
      " WHERE v.mesv = ? AND v.cuenta = ? AND v.tc <> 0 AND (? = '' OR v.t <> ?) ORDER BY v.fecha, v.mtv";
  forEachBookRow(sql, {pettyOrigin(), S().W_MMES, pc.account, toa, toa}, [&](SQLite::Statement& st) {
    w.begin();
    w.setInt(fVou, colInt(st, 0));
    w.setText(fCuenta, pc.account);
    w.setMoney(fDebe, colMoney(st, 1));
    w.setMoney(fHaber, colMoney(st, 2));
    w.setText(fGlosa, colText(st, 3));
    w.setText(fT, colText(st, 4));
    w.setDate(fFecha, colDate(st, 5));
    w.setText(fNumero, colText(st, 6));
    w.setText(fDoc, colText(st, 7));
    w.setIsoDate(fFechad, colView(st, 8), true);
    w.setIsoDate(fFechav, colView(st, 9), true);
    w.setText(fRut, colText(st, 10));
    w.setText(fRs, colText(st, 11));
    w.setRate(fTc, colRate(st, 12));
    w.setText(fMoneda, colText(st, 13));
    w.setText(fTbien, leftChars(colText(st, 14), 1));
    w.setText(fMtv, colText(st, 15));
  });
  w.finish();
}

DbfTable& openPettyCashBook(const std::string& account) {
  FCAJA(account);
  DbfTable& book = useWorkTable("tmpcaja", DbfMode::Shared, kPettyCashAlias);
  balanceBook(book);
  book.goTop();
  return book;
}

void balanceBook(DbfTable& book) {
  const long here = book.eof() ? 0 : book.recno();
  Money saldo;
  long opening = 0;
  PC().NREPO = 0;
  for (book.goTop(); !book.eof(); book.skip()) {
    const Money debe = book.money("DEBE"), haber = book.money("HABER");
    saldo += debe - haber;
    book.set("SALDO", saldo);
    if (opening == 0) opening = book.recno();
    else if (debe > haber) PC().NREPO = book.recno();
  }
  if (PC().NREPO == 0) PC().NREPO = opening;
  book.flush();
  if (here != 0) book.goTo(here);
}

CashDocument newCashDocument() {
  CashDocument d;
  d.fecha = d.fechad = Date::today();
  d.moneda = PC().TMONEDA;
  d.ntc = PC().NTC;
  return d;
}

std::array<std::string, 5> taxCaptions(int kind) {
  const PettyCashSettings& s = PC().set;
  if (kind == 1) return {"B.I.A.G.E.", trim(s.W_CODIMP), "Ad.no Grav.", "A.G.sin C.F.", "I.G.V. (c)"};
  if (kind == 2) {
    const int64_t pct = divRoundHalfAway(static_cast<__int128>(s.W_PIMP4.units()) * 100, Rate::kScale);
    return {"AFECTO", "", trim(s.W_VAR3), "Ret. " + std::to_string(pct) + "%", ""};
  }
  return {"", "", "", "", ""};
}

void AFECTO2(CashDocument& d) {
  const PettyCashSettings& s = PC().set;
  const Money sum = d.monto[0] + d.monto[1] + d.monto[2];
  if (d.kind == 1) {
    d.W_AFECTO = sum;
    d.W_IGV = mulRate(sum, s.W_PIGV);
  } else if (d.kind == 2) {
    d.W_MONTO4 = mulRate(sum, s.W_PIMP42);
    // The threshold is in soles: a dollar fee counts at the document's rate.
    d.W_MONTO5 = feesWithheld(sum, d.moneda, d.ntc) ? mulRate(sum, s.W_PIMP4) : Money();
    d.W_AFECTO = sum - d.W_MONTO4 - d.W_MONTO5;
  }
}

bool voucherDateFits(const Date& d) {
  return d.isValid() && !d.isEmpty() && dateMonthFits(d) &&
         std::to_string(d.year()) == trim(PC().set.W_VAR5);
}

Money documentCashTotal(const CashDocument& d) {
  if (d.kind == 1) return d.W_AFECTO + d.W_MONTO4 + d.W_MONTO5 + d.W_MONTO6 + d.W_IGV;
  if (d.kind == 2) return d.W_AFECTO;
  return d.monto[0] + d.monto[1] + d.monto[2];
}

Money cashTotal(const CashDocument& d) {
  return convert(documentCashTotal(d), d.moneda, cashCurrency(), d.ntc);
}

std::vector<IvArgs> disbursementLines(const CashDocument& d, int64_t vou) {
  const Session& s = S();
  const PettyCashState& pc = PC();
  const Money total = cashTotal(d);
  auto line = [&](const std::string& cuenta, Money debe, Money haber, const std::string& moneda,
                  const std::string& tl) {
    IvArgs a;
    a.vou = vou;
    a.t = pettyOrigin();
    a.tc = d.ntc;
    a.cuenta = trim(cuenta);
    a.debe = debe;
    a.haber = haber;
    a.moneda = moneda;
    a.cta = postingKindOf(a.cuenta);  // a document's lines move its party and settle it
    a.ecar = " ";
    a.numero = d.numero;
    a.doc = d.doc;
    a.fechad = d.fechad;
    a.fechav = d.fechad;
    a.neto = d.W_AFECTO;
    a.neto2 = d.W_MONTO4;
    a.neto3 = d.W_MONTO5;
    a.neto4 = d.W_MONTO6;
    a.igv = d.W_IGV;
    a.tl = tl;
    a.rut = d.rut;
    a.glosa = d.glosa;
    return a;
  };
  // Register slots of the invoice's tax and cash lines.
  auto invoiceSlots = [&](IvArgs& a) {
    a.neto2 = a.neto3 = Money();
    a.neto4 = d.W_MONTO6;
    a.neto5 = d.W_MONTO5;
    a.neto6 = d.W_MONTO4;
  };
  std::vector<IvArgs> lines;
  for (int k = 0; k < 3; ++k)
    if (!blank(d.cuenta[k])) lines.push_back(line(d.cuenta[k], d.monto[k], Money(), d.moneda, "C"));
  if (d.kind == 1) {
    lines.push_back(line(s.VALIVAC, d.W_IGV, Money(), d.moneda, "C"));
    invoiceSlots(lines.back());
    lines.back().tbien = d.tbien.empty() ? " " : leftChars(d.tbien, 1);
    lines.push_back(line(pc.account, Money(), total, cashCurrency(), "C"));
    invoiceSlots(lines.back());
  } else if (d.kind == 2) {
    lines.push_back(line(s.VALIH, Money(), d.W_MONTO5, d.moneda, "H"));
    IvArgs& w = lines.back();
    w.neto = documentCashTotal(d);  // the net fee, in the line's currency
    w.neto4 = Money();
    w.igv = Money();
    if (!d.W_MONTO4.isZero()) lines.push_back(line(pc.set.W_CTA15, Money(), d.W_MONTO4, d.moneda, "C"));
    lines.push_back(line(pc.account, Money(), total, cashCurrency(), "C"));
  } else {
    lines.push_back(line(pc.account, Money(), total, cashCurrency(), "C"));
  }
  lines.back().mpago = "008";
  if (d.kind == 1 && trim(d.doc) == "07")
    for (IvArgs& a : lines) std::swap(a.debe, a.haber);
  squareCash(lines);
  return lines;
}

std::string disbursementRefusal(const CashDocument& d) {
  const Session& s = S();
  const PettyCashState& pc = PC();
  if (blank(pc.account)) return "No se eligió la cuenta de caja.";
  if (blank(pc.set.W_ORIGEN4))
    return "Falta el origen de caja chica en los parámetros de la empresa: no se puede grabar.";
  for (int k = 0; k < 3; ++k)
    if (!d.monto[k].isZero() && blank(d.cuenta[k]))
      return "Falta la cuenta contable del Monto " + std::to_string(k + 1) + ".";
  if (d.kind == 1 && blank(s.VALIVAC))
    return "Falta la cuenta del I.G.V. de compras en los parámetros de la empresa.";
  if (d.kind == 2 && blank(s.VALIH))
    return "Falta la cuenta de retenciones de honorarios en los parámetros de la empresa.";
  if (d.kind == 2 && !d.W_MONTO4.isZero() && blank(pc.set.W_CTA15))
    return "Falta la cuenta del descuento " + trim(pc.set.W_VAR3) + " en los parámetros de la empresa.";
  if (d.ntc.isZero()) return "El tipo de cambio no puede ser cero.";
  const Money total = documentCashTotal(d);
  if (total <= Money()) return "El documento no tiene importe a pagar.";
  // Debits and credits of the lines, in the document's currency.
  Money debits, credits = total;
  for (int k = 0; k < 3; ++k)
    if (!blank(d.cuenta[k])) debits += d.monto[k];
  if (d.kind == 1) debits += d.W_IGV;
  if (d.kind == 2) credits += d.W_MONTO5 + d.W_MONTO4;
  if (debits != credits)
    return "El documento no cuadra: los cargos suman " + debits.format() + " y los abonos " +
           credits.format() + ".\nCorrija los importes antes de grabar.";
  return "";
}

bool duplicateDisbursement(const CashDocument& d, int64_t ownVou) {
  const std::string account = d.kind == 1 ? S().VALIVAC : d.kind == 2 ? S().VALIH : "";
  if (blank(account)) return false;
  try {
    CSQL3("SELECT cuenta FROM vkt_vou WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ?"
          " AND RTRIM(tl) <> '' AND NOT (mesv = ? AND t = ? AND vou = ?) LIMIT 1",
          {trim(account), trim(d.rut), trim(d.doc), trim(d.numero), S().W_MMES, pettyOrigin(), ownVou});
  } catch (const DbError& e) {
    ui().info(e.what());
    return false;
  }
  return !S().ODBF3->eof();
}

bool disbursementOpens(const DbfTable& book, bool change) {
  if (equalsPrefix(S().FLAGMES, "S")) return false;
  if (!change) return true;
  if (book.eof() || book.integer("VOU") == 0 || book.money("DEBE") > Money()) return false;
  if (blank(PC().set.W_ORIGEN4) || trim(book.str("T")) != pettyOrigin()) {
    stopOnRow(book, kForeignVoucher);
    return false;
  }
  return true;
}

bool CARGADATOS(const std::string& origin, int64_t vou, CashDocument& d) {
  const Session& s = S();
  const PettyCashState& pc = PC();
  std::shared_ptr<Recordset> r;
  try {
    // The lines before the document: a document read from what another station stored in
    // between only has its change refused, never stored over that.
    d.loaded = storedLines(*s.OCON, origin, vou);
    r = s.OCON->query(
        "SELECT v.cuenta, v.debe, v.haber, v.moneda, v.tc, v.glosa, v.serie, v.doc, v.numero, v.fecha,"
        " v.fechad, v.rut, v.tl, v.neto, v.neto2, v.neto3, v.neto4, v.neto5, v.neto6, v.igv, c.rs,"
        " t.doc AS docname, p.nombre FROM vkt_vou v LEFT JOIN vkt_pc c ON c.rut = v.rut"
        " LEFT JOIN vkt_td t ON t.td = v.doc LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta"
        " WHERE v.mesv = ? AND v.t = ? AND v.vou = ? ORDER BY v.mtv",
        {s.W_MMES, origin, vou});
  } catch (const DbError& e) {
    ui().info(e.what());
    return false;
  }
  // The document keeps the currency and rate of its own lines (the last one read wins): the
  // cash line is in the cash's currency, at the rate that squares the voucher. A voucher of
  // cash lines alone takes them from its last line.
  std::string document;
  Rate ntc;
  bool ownLine = false;
  for (; !r->eof(); r->next()) {
    const bool cash = onAccount(r->str("cuenta"), pc.account);
    if (cash && ownLine) continue;
    document = r->str("moneda");
    ntc = r->rate("tc");
    ownLine = ownLine || !cash;
  }
  r->first();
  bool registerRead = false;
  int concepts = 0;
  int lines = 0;
  for (; !r->eof(); r->next(), ++lines) {
    const std::string cuenta = r->str("cuenta"), moneda = r->str("moneda");
    const Rate tc = r->rate("tc");
    auto conv = [&](Money m) { return convert(m, moneda, document, tc); };
    const Money amount = conv((r->money("debe") - r->money("haber")).abs());
    d.glosa = r->str("glosa");
    d.tbien = leftChars(r->str("serie"), 1);
    if (d.tbien.empty()) d.tbien = " ";
    auto documentData = [&] {
      d.doc = r->str("doc");
      d.numero = r->str("numero");
      d.fecha = r->date("fecha");
      d.fechad = r->date("fechad");
      d.rut = r->str("rut");
      d.rs = r->str("rs");
      d.docName = r->str("docname");
    };
    const bool tax = onAccount(cuenta, s.VALIVAC);
    if (tax || onAccount(cuenta, s.VALIH)) {
      d.W_AFECTO = conv(r->money("neto"));
      d.W_MONTO4 = conv(r->money(tax ? "neto6" : "neto2"));
      d.W_MONTO5 = conv(r->money(tax ? "neto5" : "neto3"));
      d.W_MONTO6 = conv(r->money("neto4"));
      d.W_IGV = conv(r->money("igv"));
      d.tl = r->str("tl");
      documentData();
      registerRead = true;
    } else if (onAccount(cuenta, pc.set.W_CTA15) || onAccount(cuenta, pc.account)) {
      if (onAccount(cuenta, pc.account) && !registerRead) documentData();
    } else {
      const int k = concepts < 2 ? concepts : 2;
      d.monto[k] = k < 2 ? amount : d.monto[k] + amount;
      d.cuenta[k] = cuenta;
      d.nombre[k] = r->str("nombre");
      ++concepts;
    }
  }
  if (lines > 0) {
    d.moneda = document;
    d.ntc = ntc;
  }
  const std::string tl = trim(d.tl);
  d.kind = tl == "C" ? 1 : tl == "H" ? 2 : 3;
  return lines > 0;
}

bool disbursementReloads(const std::string& origin, int64_t vou, const CashDocument& d) {
  if (!disbursementRefusal(d).empty()) return false;
  Database& db = *S().OCON;
  // Saved unchanged inside a transaction that is rolled back: the lines it stores are compared
  // with the lines stored now.
  const std::vector<std::string> stored = storedLines(db, origin, vou);
  VoucherDate date(d.fecha);
  Database::Transaction txn(db);
  try {
    const std::vector<PriorLine> former = unpostVoucher(db, origin, vou);
    postDisbursement(d, vou, &former);
  } catch (const Refused&) {
    return false;
  }
  return storedLines(db, origin, vou) == stored;
}

namespace {

// The settings accounts on which petty cash posts the register lines.
struct SettingsAccounts {
  std::string VALIVAC, VALIH, cta15;
};
SettingsAccounts currentSettings() { return {trim(S().VALIVAC), trim(S().VALIH), trim(PC().set.W_CTA15)}; }

// Puts other settings accounts in force, and the current ones back afterwards.
class SettingsInForce {
 public:
  explicit SettingsInForce(const SettingsAccounts& a) : saved_{S().VALIVAC, S().VALIH, PC().set.W_CTA15} {
    S().VALIVAC = a.VALIVAC;
    S().VALIH = a.VALIH;
    PC().set.W_CTA15 = a.cta15;
  }
  ~SettingsInForce() {
    S().VALIVAC = saved_.VALIVAC;
    S().VALIH = saved_.VALIH;
    PC().set.W_CTA15 = saved_.cta15;
  }
  SettingsInForce(const SettingsInForce&) = delete;
  SettingsInForce& operator=(const SettingsInForce&) = delete;

 private:
  SettingsAccounts saved_;
};

// The settings accounts the voucher was saved with, read from where petty cash puts its
// lines: the fee withholding is the line of register kind "H" and the second deduction the
// one after it; an invoice's tax is the line just before the cash line (the last line).
SettingsAccounts savedSettings(const std::string& origin, int64_t vou) {
  SettingsAccounts a = currentSettings();
  std::vector<std::pair<std::string, std::string>> lines;  // account, register kind
  for (auto r = S().OCON->query("SELECT cuenta, tl FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ? ORDER BY mtv",
                                {S().W_MMES, origin, vou});
       !r->eof(); r->next())
    lines.emplace_back(trim(r->str("cuenta")), trim(r->str("tl")));
  if (lines.size() < 2 || !onAccount(lines.back().first, PC().account)) return a;
  const size_t cash = lines.size() - 1;
  size_t held = cash;
  for (size_t i = 0; i < cash; ++i)
    if (lines[i].second == "H") held = i;
  if (held < cash) {
    a.VALIH = lines[held].first;
    if (held + 1 < cash) a.cta15 = lines[held + 1].first;
  } else {
    a.VALIVAC = lines[cash - 1].first;
  }
  return a;
}

// What a save under the current settings moves, one line per settings account that changed.
std::string settingsChanges(const SettingsAccounts& saved) {
  const SettingsAccounts now = currentSettings();
  std::string out;
  auto item = [&out](const std::string& what, const std::string& was, const std::string& is) {
    if (was == is) return;
    out += "\n" + what + ": el documento tiene su línea en la cuenta " + was + ", y los Parámetros de Cuentas, ahora, " +
           (is.empty() ? std::string("ninguna: ingrésela antes de grabarlo.")
                       : "la " + is + ". Si lo graba, esa línea pasará a la cuenta " + is + ".");
  };
  item("I.G.V. de compras", saved.VALIVAC, now.VALIVAC);
  item("Retención de honorarios", saved.VALIH, now.VALIH);
  item("Descuento " + trim(PC().set.W_VAR3), saved.cta15, now.cta15);
  return out;
}

}  // namespace

bool loadDisbursementForChange(const DbfTable& book, CashDocument& d) {
  const std::string origin = book.str("T");
  const int64_t vou = book.integer("VOU");
  const CashDocument blankDocument = d;
  CARGADATOS(origin, vou, d);
  if (disbursementReloads(origin, vou, d)) return true;
  // Saved with settings accounts that have changed since: read with those, it is the same
  // document, and saving it moves its register lines to the accounts of now.
  const SettingsAccounts saved = savedSettings(origin, vou);
  const std::string changes = settingsChanges(saved);
  if (!changes.empty()) {
    CashDocument former = blankDocument;
    bool same;
    {
      SettingsInForce then(saved);
      CARGADATOS(origin, vou, former);
      same = disbursementReloads(origin, vou, former);
    }
    if (same) {
      if (!ui().noYes("Los Parámetros de Cuentas cambiaron desde que se grabó este documento:\n" + changes +
                          "\n\n¿ Desea modificarlo ?",
                      kPettyCashTitle))
        return false;
      d = former;
      return true;
    }
  }
  stopOnRow(book, kChangedInVoucherEntry);
  return false;
}

std::optional<int64_t> saveDisbursement(DbfTable& book, CashDocument d, std::optional<int64_t> changeVou,
                                        bool* bookReread) {
  Session& s = S();
  PettyCashState& pc = PC();
  const std::string refusal = disbursementRefusal(d);
  if (!refusal.empty()) {
    ui().stop(refusal);
    return std::nullopt;
  }
  if (!s.OCON) return std::nullopt;
  const std::string origin = pettyOrigin();
  if (duplicateDisbursement(d, changeVou.value_or(0))) ui().alert(kDuplicateDocument);

  std::optional<int64_t> number;
  std::string cashKey;
  Money cashDebe, cashHaber;
  {
    VoucherDate date(d.fecha);
    std::optional<Database::Transaction> txn;
    try {
      Database& db = *s.OCON;
      txn.emplace(db);
      std::vector<PriorLine> former;
      if (changeVou) {
        number = *changeVou;
        const std::vector<std::string> now = storedLines(db, origin, *number);
        if (now.empty())
          throw NotAsRead{"El documento (voucher " + voucherName(origin, *number) + ") ya no está en la base de datos "
                          "(otra estación o el ingreso de vouchers lo borró): no se grabó."};
        if (now != d.loaded)
          throw NotAsRead{"El documento (voucher " + voucherName(origin, *number) + ") cambió en la base de datos "
                          "desde que se abrió (otra estación o el ingreso de vouchers lo modificó): no se grabó su "
                          "cambio. Ábralo de nuevo para ver lo que quedó grabado."};
        former = unpostVoucher(db, origin, *number);
      } else {
        number = takeNextNumber(db, origin, s.W_MMES);
        if (!number)
          throw Refused{"El origen de caja chica " + origin + " no tiene numeración de vouchers: no se puede grabar."};
      }
      const PostedCash cash = postDisbursement(d, *number, changeVou ? &former : nullptr);
      cashKey = cash.key;
      cashDebe = cash.debe;
      cashHaber = cash.haber;
      txn->commit();
    } catch (const Refused& r) {
      txn.reset();
      ui().stop(r.text);
      return std::nullopt;
    } catch (const NotAsRead& r) {
      txn.reset();
      rereadBook(r.text, origin, *number, bookReread);
      return std::nullopt;
    } catch (const std::exception& e) {
      txn.reset();
      ui().info(e.what());
      ui().stop("No se grabó el documento.");
      return std::nullopt;
    }
  }
  pc.NTC = d.ntc;

  // The book follows what was stored: the changed voucher's rows go, the new cash row comes.
  try {
    if (changeVou)
      for (book.goTop(); !book.eof(); book.skip())
        if (book.integer("VOU") == *changeVou && trim(book.str("T")) == origin) book.deleteRecord();
    if (book.append()) {
      book.set("VOU", *number);
      book.set("CUENTA", pc.account);
      book.set("DEBE", cashDebe);
      book.set("HABER", cashHaber);
      book.set("GLOSA", leftChars(d.glosa, 60));
      book.set("T", origin);
      book.set("TC", d.ntc);
      book.set("FECHA", d.fecha);
      book.set("NUMERO", d.numero);
      book.set("DOC", d.doc);
      book.set("FECHAD", d.fechad);
      book.set("FECHAV", d.fechad);
      book.set("RUT", d.rut);
      book.set("RS", d.rs);
      book.set("MONEDA", cashCurrency());
      book.set("TBIEN", leftChars(d.tbien, 1));
      book.set("MTV", cashKey);
      book.unlockAll();
    }
    balanceBook(book);
    book.goTop();
  } catch (const DbfError& e) {
    ui().stop(std::string("El documento se grabó, pero la lista no se pudo actualizar: ") + e.what());
  }
  return number;
}

bool deleteDisbursement(DbfTable& book, bool* bookReread) {
  Session& s = S();
  if (equalsPrefix(s.FLAGMES, "S")) {
    ui().alert(kMonthLockedBySupervisor);
    return false;
  }
  if (book.eof() || book.integer("VOU") == 0 || !s.OCON) return false;
  const std::string question = std::string(kDisbursementQuestion) + "\n\n" + trim(book.str("GLOSA")) + " " +
                               book.str("DOC") + " " + book.str("NUMERO");
  if (!ui().yesNo(question, "  ")) return false;
  const std::string origin = book.str("T");
  const int64_t vou = book.integer("VOU");
  std::optional<Database::Transaction> txn;
  try {
    Database& db = *s.OCON;
    txn.emplace(db);
    // The row shows the voucher's cash line: it must still be stored as the book read it.
    const SqlParams key{S().W_MMES, origin, vou};
    if (db.query("SELECT COUNT(*) AS n FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ?", key)->integer("n") == 0)
      throw NotAsRead{"El documento (voucher " + voucherName(origin, vou) + ") ya no está en la base de datos "
                      "(otra estación o el ingreso de vouchers lo borró)."};
    auto cash = db.query("SELECT debe, haber FROM vkt_vou WHERE mtv = ? AND mesv = ? AND t = ? AND vou = ?",
                         {book.str("MTV"), S().W_MMES, origin, vou});
    if (cash->eof() || cash->money("debe") != book.money("DEBE") || cash->money("haber") != book.money("HABER"))
      throw NotAsRead{"El documento (voucher " + voucherName(origin, vou) + ") cambió en la base de datos desde que "
                      "se leyó la caja chica (otra estación o el ingreso de vouchers lo modificó): no se borró."};
    cash.reset();
    unpostVoucher(db, origin, vou);
    txn->commit();
  } catch (const Refused& r) {
    txn.reset();
    ui().stop(r.text);
    return false;
  } catch (const NotAsRead& r) {
    txn.reset();
    rereadBook(r.text, origin, vou, bookReread);
    return false;
  } catch (const std::exception& e) {
    txn.reset();
    ui().info(e.what());
    return false;
  }
  try {
    book.deleteRecord();
    book.flush();
    balanceBook(book);
  } catch (const DbfError& e) {
    ui().stop(std::string("El voucher se borró, pero la lista no se pudo actualizar: ") + e.what());
  }
  return true;
}

WorkFile pettyCashPrintTable(DbfTable& book, bool fromLastReplenishment) {
  WorkFile file("tmp");
  const long here = book.eof() ? 0 : book.recno();
  DbfTable::create(file.path(), tmplmaFields());
  auto out = DbfTable::open(file.path(), DbfMode::Exclusive, "tmp");
  if (fromLastReplenishment && PC().NREPO > 0) book.goTo(PC().NREPO);
  else book.goTop();
  for (; !book.eof(); book.skip()) {
    out->appendFast();
    for (const char* f : {"CUENTA", "GLOSA", "T", "NUMERO", "DOC", "RUT", "RS", "MONEDA"})
      out->set(f, book.str(f));
    for (const char* f : {"SALDO", "DEBE", "HABER"}) out->set(f, book.money(f));
    out->set("VOU", book.integer("VOU"));
    out->set("TC", book.rate("TC"));
    for (const char* f : {"FECHA", "FECHAD", "FECHAV"}) out->set(f, book.date(f));
  }
  out->close();
  if (here == 0 || !book.goTo(here)) book.goTop();
  return file;
}

}  // namespace talmero
