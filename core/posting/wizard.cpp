#include "posting/wizard.h"

#include <cctype>
#include <optional>

#include "platform/db.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "posting/rates.h"
#include "posting/voucher.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

const char* const kDuplicateDocument = "DOCUMENTO DUPLICADO EN LIBROS";
const char* const kNoDeductionsAccount =
    "El prestador no tiene cuenta para los descuentos (Aporte, Comisión, Seguro).\n"
    "Asígnele una cuenta antes de grabar el documento.";

namespace {

bool blank(const std::string& s) { return trim(s).empty(); }
bool dollars(const WizardVars& w) { return equalsPrefix(w.WMONEDA, "D"); }

// The deductions of a fees receipt: insurance, contribution and commission.
Money feesDeductions(const WizardAmounts& m) { return m.W_MONTO9 + m.W_MONTO5 + m.W_MONTO6; }

enum class Slots { Standard, SalesTax, FeesWithholding };

// A line with the arguments every wizard line shares and the register slots of its kind.
IvArgs baseLine(const WizardVars& w, const std::string& cuenta, Money debe, Money haber,
                const std::string& tl, Slots slots, Money total) {
  const WizardAmounts& m = w.m;
  IvArgs a;
  a.vou = VV().NCOMP;
  a.t = chosenOrigin();
  a.tc = w.NTC;
  a.cuenta = trim(cuenta);
  a.debe = debe;
  a.haber = haber;
  a.moneda = w.WMONEDA;
  a.cta = postingKindOf(a.cuenta);
  a.ecar = "1";
  a.numero = w.WNUMERO;
  a.doc = w.sl.W_DOC;
  a.fechad = w.sl.WFECHAD;
  a.fechav = w.sl.WFECHAV;
  a.neto = m.W_AFECTO;
  a.neto2 = m.W_MONTO4;
  a.neto3 = m.W_MONTO5;
  a.neto4 = m.W_MONTO6;
  a.neto5 = m.W_MONTO7;
  a.neto6 = m.W_MONTO8;
  a.neto7 = m.W_MONTO9;
  a.neto8 = m.W_MONTO10;
  a.igv = m.W_IGV;
  if (slots == Slots::SalesTax) {
    a.neto4 = m.W_MONTO5;
    a.neto5 = m.W_MONTO8;
    a.neto6 = m.W_MONTO6;
  } else if (slots == Slots::FeesWithholding) {
    a.neto = total;
    a.neto3 = m.W_IGV;
    a.igv = m.W_MONTO5;
  }
  a.tl = tl;
  a.rut = w.sl.W_RUT;
  a.glosa = w.W_GLOSA;
  a.rtdoc = w.WRTDOC;
  a.rnumero = w.WRNUMERO;
  a.rfecha = w.WRFECHA;
  a.rmonto = w.WRMONTO;
  a.rigv = w.WRIGV;
  a.rdoc = w.WRDOC;
  a.rcoddes = w.WRCODDES;
  a.rnumdes = w.WRNUMDES;
  a.rcodtasa = w.WRCODTASA;
  a.rindret = w.WRINDRET;
  a.mpago = " ";
  a.snumero = " ";
  return a;
}

// The tax line also carries the deposit (detraction) number and date.
void withDeposit(IvArgs& a, const WizardVars& w) {
  a.snumero = w.W_SNUMERO;
  a.sfecha = w.W_SFECHA;
}

// The payable or receivable line of a credit note is booked under the corrected document,
// unless the program was started with "NC".
void asCreditNoteCounterpart(IvArgs& a, const WizardVars& w) {
  if (!creditNote(w.sl.W_DOC) || ncArgument()) return;
  a.doc = w.WRTDOC;
  a.numero = w.WRNUMERO;
  a.rtdoc = w.sl.W_DOC;
  a.rnumero = w.WNUMERO;
}

}  // namespace

WizardVars& WZ() {
  static WizardVars w;
  return w;
}

DocKind wizardKind(const std::string& origin) {
  const VoucherVars& v = VV();
  const std::string o = leftChars(origin, 2);
  if (o == leftChars(v.WORIGEN1, 2)) return DocKind::Purchases;
  if (o == leftChars(v.WORIGEN2, 2)) return DocKind::Sales;
  if (o == leftChars(v.WORIGEN3, 2)) return DocKind::Fees;
  return DocKind::None;
}

bool creditNote(const std::string& doc) {
  const std::string d = trim(doc);
  return d == "07" || d == "87";
}

bool ncArgument() {
  const std::string& x = S().XXX;
  return x.size() >= 2 && std::toupper(static_cast<unsigned char>(x[0])) == 'N' &&
         std::toupper(static_cast<unsigned char>(x[1])) == 'C';
}

TaxRates wizardRates() {
  const VoucherVars& v = VV();
  return {v.WPIGV, v.WPIMP4, v.WPIMP42};
}

bool openWizard() {
  const Session& s = S();
  if (s.W_DATOS.size() < 2 || s.W_DATOS[1] != 'S') return false;
  if (equalsPrefix(s.FLAGMES, "S")) return false;
  const DocKind kind = wizardKind(chosenOrigin());
  if (kind == DocKind::None) return false;
  const Rate rate = VV().L.NTC;  // the rate on screen stays
  WizardVars& w = WZ();
  w = WizardVars{};
  w.kind = kind;
  w.NTC = rate;
  w.sl.WFECHAD = s.WCFECHA;
  w.sl.WFECHAV = s.WCFECHA;
  w.sl.W_DOC = kind == DocKind::Fees ? "02" : "01";
  w.sl.W_BCOCTA = " ";
  return true;
}

Money documentTotal(const WizardVars& w) {
  const WizardAmounts& m = w.m;
  const Money amounts = m.W_MONTO1 + m.W_MONTO2 + m.W_MONTO3;
  switch (w.kind) {
    case DocKind::Purchases: return amounts + m.W_IGV + m.W_MONTO5 + m.W_MONTO6;
    case DocKind::Sales: return amounts + m.W_IGV;
    case DocKind::Fees: return m.W_AFECTO - m.W_MONTO9 - m.W_MONTO5 - m.W_MONTO6 - m.W_IGV;
    case DocKind::None: break;
  }
  return Money();
}

std::string taxAccount(DocKind kind) {
  const Session& s = S();
  switch (kind) {
    case DocKind::Purchases: return s.VALIVAC;
    case DocKind::Sales: return s.VALIVAV;
    case DocKind::Fees: return s.VALIH;
    case DocKind::None: break;
  }
  return "";
}

// Each line converts to the other currency on its own, so a document can end a cent apart
// there: the largest line but the payable or receivable takes the rate that squares it.
static void squareOtherCurrency(std::vector<IvArgs>& lines, const std::string& counterpart) {
  IvArgs* largest = nullptr;
  for (IvArgs& a : lines)
    if (trim(a.cuenta) != trim(counterpart) && (!largest || a.debe + a.haber > largest->debe + largest->haber))
      largest = &a;
  if (!largest) return;
  const bool inDollars = equalsPrefix(largest->moneda, "D");
  Money others;  // debits less credits of the other lines, in the other currency
  for (const IvArgs& a : lines) {
    if (&a == largest) continue;
    const LineAmounts c = convertLine(a.debe, a.haber, a.tc, a.moneda);
    others += inDollars ? c.debe - c.haber : c.debed - c.haberd;
  }
  const bool debit = !largest->debe.isZero();
  const Money needed = debit ? -others : others;
  if (needed <= Money()) return;
  largest->tc = squaringRate(debit ? largest->debe : largest->haber, inDollars, needed, largest->tc);
}

std::vector<IvArgs> wizardLines(const WizardVars& w) {
  const VoucherVars& v = VV();
  const WizardAmounts& m = w.m;
  const Money total = documentTotal(w);
  const std::string tax = taxAccount(w.kind);
  const std::string* plans[] = {&w.sl.W_PLAN, &w.sl.W_PLAN1, &w.sl.W_PLAN2};
  const Money amounts[] = {m.W_MONTO1, m.W_MONTO2, m.W_MONTO3};
  const std::string counterpart = w.kind == DocKind::Fees        ? (dollars(w) ? v.WCTA17 : v.WCTA16)
                                  : w.kind == DocKind::Purchases ? (dollars(w) ? v.WCTA12 : v.WCTA11)
                                                                 : (dollars(w) ? v.WCTA14 : v.WCTA13);
  std::vector<IvArgs> lines;

  if (w.kind == DocKind::Fees) {
    for (int i = 0; i < 3; ++i)
      lines.push_back(baseLine(w, *plans[i], amounts[i], Money(), "C", Slots::Standard, total));
    lines.push_back(baseLine(w, tax, Money(), m.W_IGV, "H", Slots::FeesWithholding, total));
    withDeposit(lines.back(), w);
    const Money deductions = feesDeductions(m);
    if (!deductions.isZero())
      lines.push_back(baseLine(w, w.sl.W_BCOCTA, Money(), deductions, "C", Slots::Standard, total));
    lines.push_back(baseLine(w, dollars(w) ? v.WCTA17 : v.WCTA16, Money(), total, "C",
                             Slots::Standard, total));
  } else if (w.kind == DocKind::Purchases) {
    for (int i = 0; i < 3; ++i)
      lines.push_back(baseLine(w, *plans[i], amounts[i], Money(), "C", Slots::Standard, total));
    lines.push_back(baseLine(w, tax, m.W_IGV + m.W_MONTO5 + m.W_MONTO6, Money(), "C",
                             Slots::Standard, total));
    withDeposit(lines.back(), w);
    lines.back().tbien = w.W_TBIEN.empty() ? " " : w.W_TBIEN;
    lines.push_back(baseLine(w, dollars(w) ? v.WCTA12 : v.WCTA11, Money(), total, "C",
                             Slots::Standard, total));
    asCreditNoteCounterpart(lines.back(), w);
  } else if (w.kind == DocKind::Sales) {
    lines.push_back(baseLine(w, dollars(w) ? v.WCTA14 : v.WCTA13, total, Money(), "V",
                             Slots::Standard, total));
    asCreditNoteCounterpart(lines.back(), w);
    lines.push_back(baseLine(w, tax, Money(), m.W_IGV, "V", Slots::SalesTax, total));
    withDeposit(lines.back(), w);
    for (int i = 0; i < 3; ++i)
      lines.push_back(baseLine(w, *plans[i], Money(), amounts[i], "V", Slots::Standard, total));
  }

  if (w.kind != DocKind::Fees && creditNote(w.sl.W_DOC))
    for (IvArgs& a : lines) std::swap(a.debe, a.haber);
  std::erase_if(lines, [](const IvArgs& a) { return blank(a.cuenta); });
  squareOtherCurrency(lines, counterpart);
  return lines;
}

bool duplicateDocument(const WizardVars& w) {
  const std::string tax = trim(leftChars(taxAccount(w.kind), 10));
  const std::string rut = trim(w.sl.W_RUT);
  const std::string numero = trim(w.WNUMERO);
  try {
    CSQL3("SELECT rut, cuenta, doc, numero FROM vkt_vou WHERE rut = ? AND cuenta = ? AND "
          "doc = ? AND numero = ? LIMIT 1",
          {rut, tax, w.sl.W_DOC, numero});
  } catch (const DbError& e) {
    ui().info(e.what());
    return false;
  }
  const Recordset& r = *S().ODBF3;
  return !r.eof() && equalsPrefix(r.str("cuenta"), tax) && equalsPrefix(r.str("rut"), rut) &&
         equalsPrefix(r.str("numero"), numero);
}

bool GASISTENTE() {
  const WizardVars& w = WZ();
  if (w.kind == DocKind::Fees && !feesDeductions(w.m).isZero() && blank(w.sl.W_BCOCTA)) {
    ui().warning(kNoDeductionsAccount, "Alert");
    return false;
  }
  const std::vector<IvArgs> lines = wizardLines(w);
  // Every line must fit the amount picture and where it is kept before anything is stored.
  for (const IvArgs& a : lines) {
    if (!fitsAmountPicture(a.debe) || !fitsAmountPicture(a.haber)) {
      ui().warning(kAmountTooLarge, "Alert");
      return false;
    }
    if (const std::string refusal = lineFitRefusal(a); !refusal.empty()) {
      ui().warning(refusal, "Alert");
      return false;
    }
  }
  if (duplicateDocument(w)) ui().alert(kDuplicateDocument);

  Session& s = S();
  if (s.OCON) {
    // All the document's lines or none of them; a line that fails is reported by IV and
    // the others still go in, as one posting.
    std::optional<Database::Transaction> txn;
    try {
      txn.emplace(*s.OCON);
      for (const IvArgs& a : lines) {
        s.WMTV = " ";
        IV(a);
      }
      txn->commit();
    } catch (const std::exception& e) {
      txn.reset();
      ui().info(e.what());
    }
  }
  afterPosting("El documento del asistente quedó grabado en la base de datos", [] { VOUCHER(VV().NCOMP); });
  return true;
}

}  // namespace talmero
