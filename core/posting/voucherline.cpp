/*
 * Edits one voucher line at a time, both in the database and in the work copy the voucher window
 * shows. beginLine fills the LineVars in VV().L, either blank for a new line or from the current
 * work-copy row plus stored-only data. For a change it also records VV().former, which holds the
 * former key, amounts and the displayed text from shownLine. INGDATA then derives register
 * amounts, runs the register dialog and posts the line. A new line goes through IV; a change goes
 * through postChange, which checks with staleLine that the stored line still displays as recorded,
 * then replaces it in one transaction. After posting, INGDATA adjusts the totals and rewrites the
 * work-copy row from what the database returned. The remaining functions supply register labels
 * and usable-amount flags, and fill the tmpldg table of unsettled documents for an account and
 * rut.
 */
#include "posting/voucherline.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "posting/voucher.h"
#include "session/caches.h"
#include "session/lookups.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace talmero {

namespace {

// Pending documents of voucher entry, ordered by due date.
WorkTableRegistrar tmpldgTable({"tmpldg",
                                {{"mesv", 'C', 2, 0},
                                 {"fechav", 'D', 8, 0},
                                 {"fechad", 'D', 8, 0},
                                 {"rut", 'C', 15, 0},
                                 {"doc", 'C', 2, 0},
                                 {"numero", 'C', 40, 0},
                                 {"debe", 'N', 17, 2},
                                 {"haber", 'N', 17, 2},
                                 {"moneda", 'C', 1, 0}},
                                {{"tmpldg1", "DTOS(fechav)"}},
                                "tmpldg"});

// Field names of the nine net amounts. Only the first eight map to LineVars CNETO; neto9 is
// handled on its own.
const char* const kNeto[9] = {"neto", "neto2", "neto3", "neto4", "neto5", "neto6", "neto7", "neto8", "neto9"};

bool blank(const std::string& s) { return trim(s).empty(); }

// Prefix test of the register parameters; a blank parameter matches no account.
bool beginsWith(const std::string& text, const std::string& param) {
  // Trims the parameter first, so a parameter of only spaces matches nothing.
  const std::string p = trim(param);
  return !p.empty() && equalsPrefix(text, p);
}

// Fees and withholding accounts compare only the first ten characters of the account.
bool isFeesAccount(const std::string& cuenta) { return beginsWith(leftChars(cuenta, 10), S().VALIH); }
bool isWithholdingAccount(const std::string& cuenta) {
  return beginsWith(leftChars(cuenta, 10), S().WCTA18);
}

// The fields of a stored line that no dialog shows: a change keeps them.
struct HiddenFields {
  // Holds the values of a stored line that no dialog shows. They are read before the line is
  // replaced and written back into the replacement.
  std::string ecar, cc, pre, fe, rcoddes, rnumdes, rcodtasa, rindret, mpago, tbien;
  Money rmonto, rigv, neto9;
};

// What the voucher window shows of a line, by the work-copy rule.
enum class Shown { Text, Amount, Rate, Day };
struct ShownField {
  const char* name;
  Shown kind;
};
// The six fields every line displays; document and register fields are appended by shownFields.
const ShownField kEveryLine[] = {{"cuenta", Shown::Text}, {"debe", Shown::Amount}, {"haber", Shown::Amount},
                                 {"moneda", Shown::Text}, {"tc", Shown::Rate},      {"glosa", Shown::Text}};
// Shown for a register account and an account with an analysis kind.
const ShownField kDocumentFields[] = {{"numero", Shown::Text}, {"doc", Shown::Text},    {"fechad", Shown::Day},
                                      {"rut", Shown::Text},    {"fechav", Shown::Day},  {"rtdoc", Shown::Text},
                                      {"rnumero", Shown::Text}, {"rfecha", Shown::Day}};
// Shown for a register account.
const ShownField kRegisterFields[] = {
    {"neto", Shown::Amount},  {"neto2", Shown::Amount}, {"neto3", Shown::Amount},   {"neto4", Shown::Amount},
    {"neto5", Shown::Amount}, {"neto6", Shown::Amount}, {"neto7", Shown::Amount},   {"neto8", Shown::Amount},
    {"igv", Shown::Amount},   {"tl", Shown::Text},      {"rdoc", Shown::Text},      {"rcoddes", Shown::Text},
    {"snumero", Shown::Text}, {"sfecha", Shown::Day},   {"cdi", Shown::Text},       {"trenta", Shown::Text},
    {"tmoda", Shown::Text}};

// Builds the display list from the account. Example: a non-register account with kind "S" gets 6 +
// 8 = 14 fields, and a register account gets all 31.
std::vector<ShownField> shownFields(const std::string& cuenta, const std::string& cta) {
  std::vector<ShownField> fields(std::begin(kEveryLine), std::end(kEveryLine));
  const bool reg = isRegisterAccount(cuenta);
  if (reg || !blank(cta)) fields.insert(fields.end(), std::begin(kDocumentFields), std::end(kDocumentFields));
  if (reg) fields.insert(fields.end(), std::begin(kRegisterFields), std::end(kRegisterFields));
  return fields;
}

// A text field of a stored line as the work copy holds it: the register codes come out of
// `serie`, and each text is kept to its field's width.
std::string storedText(const Recordset& r, const char* name) {
  std::string text;
  // Reads the register codes out of serie padded to nine characters. Example: serie "ABCDEFGHI"
  // gives cdi "CD", trenta "FG" and tmoda "I".
  if (!std::strcmp(name, "cdi")) text = padRight(r.str("serie"), 9).substr(2, 2);
  else if (!std::strcmp(name, "trenta")) text = padRight(r.str("serie"), 9).substr(5, 2);
  else if (!std::strcmp(name, "tmoda")) text = padRight(r.str("serie"), 9).substr(8, 1);
  else text = r.str(name);
  // Cut to the width voucherLineField gives, and trailing spaces removed, so stored text compares
  // equal to the work copy's text.
  return trimRight(leftChars(text, static_cast<size_t>(voucherLineField(name).len)));
}

template <class Row>
std::string shownText(const Row& row, const std::vector<ShownField>& fields) {
  // Produces one "name=value" line per field. Amounts are written in cents, rates in units and
  // dates in ISO form, so two rows display alike exactly when the texts are equal.
  std::string out;
  for (const ShownField& f : fields) {
    out.append(f.name).append("=");
    switch (f.kind) {
      case Shown::Amount: out += std::to_string(row.money(f.name).cents()); break;
      case Shown::Rate: out += std::to_string(row.rate(f.name).units()); break;
      case Shown::Day: out += row.date(f.name).toIso(); break;
      case Shown::Text:
        // Stored rows go through storedText so their widths and serie codes match what the work
        // copy holds.
        if constexpr (std::is_same_v<Row, Recordset>) out += storedText(row, f.name);
        else out += row.str(f.name);
        break;
    }
    out += "\n";
  }
  return out;
}

HiddenFields hiddenOf(const Recordset& r) {
  HiddenFields h;
  h.ecar = r.str("ecar");
  h.cc = r.str("cc");
  h.pre = r.str("pre");
  h.fe = r.str("fe");
  h.rcoddes = r.str("rcoddes");
  h.rnumdes = r.str("rnumdes");
  h.rcodtasa = r.str("rcodtasa");
  h.rindret = r.str("rindret");
  h.mpago = r.str("mpago");
  // The goods type is the first character of serie.
  h.tbien = leftChars(r.str("serie"), 1);
  h.rmonto = r.money("rmonto");
  h.rigv = r.money("rigv");
  h.neto9 = r.money("neto9");
  return h;
}

// Maps the entry variables onto posting arguments. cc, pre, fe, mpago, tbien and mesc are set to
// spaces. replaceLine overwrites those stored-only fields for a change, and the reference amounts
// stay at their defaults here.
IvArgs ivArgs(const LineVars& l, const std::string& cta) {
  const VoucherVars& v = VV();
  IvArgs a;
  a.vou = v.NCOMP;
  a.t = chosenOriginItem();
  a.tc = l.NTC;
  a.cuenta = l.W_PLAN;
  a.debe = l.NDEBE;
  a.haber = l.NHABER;
  a.moneda = l.moneda();
  a.cta = cta;
  a.ecar = l.CECAR;
  a.numero = l.CNUMERO;
  a.doc = l.W_DOC;
  a.fechad = l.CFECHAD;
  a.fechav = l.CFECHAV;
  a.neto = l.CNETO[0];
  a.neto2 = l.CNETO[1];
  a.neto3 = l.CNETO[2];
  a.neto4 = l.CNETO[3];
  a.neto5 = l.CNETO[4];
  a.neto6 = l.CNETO[5];
  a.neto7 = l.CNETO[6];
  a.neto8 = l.CNETO[7];
  a.igv = l.CIGV;
  a.tl = l.CTL;
  a.rut = l.W_RUT;
  a.glosa = l.CGLOSA;
  a.cc = a.pre = a.fe = " ";
  a.rtdoc = l.CRTDOC;
  a.rnumero = l.CRNUMERO;
  a.rfecha = l.CRFECHA;
  a.rdoc = l.CRDOC;
  a.rcoddes = l.CRCODDES;
  a.mpago = "   ";
  a.snumero = l.W_SNUMERO;
  a.sfecha = l.W_SFECHA;
  a.tbien = " ";
  a.cdi = l.WCDI;
  a.trenta = l.WTRENTA;
  a.tmoda = l.WTMODA;
  a.mesc = "  ";
  return a;
}

// Settlement month of a document after a change: its highest month when its lines (rate
// not 0) sum to zero, else blank.
void settleDocument(Database& db, const std::string& cuenta, const std::string& rut,
                    const std::string& doc, const std::string& numero) {
  // Lines with a rate of 0 are left out of both the highest month and the sum.
  auto r = db.query(
      "SELECT MAX(mesv) AS mesc, SUM(debe - haber) AS wtotal FROM vkt_vou "
      "WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ? AND tc <> 0",
      {cuenta, rut, doc, numero});
  // A document with no counted lines is left untouched.
  if (r->eof() || r->isNull("mesc")) return;
  // Example: debe 100 in month "03" and haber 100 in month "05" give a sum of 0, so mesc becomes
  // "05". With haber 60 instead, the sum is 40 and mesc is blank.
  const std::string mesc = r->money("wtotal").isZero() ? r->str("mesc") : "";
  // The query's recordset is released before the UPDATE runs on the same connection.
  r.reset();
  // The UPDATE does not filter on tc, so every line of the document gets the new month.
  db.execute("UPDATE vkt_vou SET mesc = ? WHERE rut = ? AND cuenta = ? AND doc = ? AND numero = ?",
             {mesc, rut, cuenta, doc, numero});
}

// Inside the change's transaction: BV of the former line and IV of the new values under its
// key, with the fields no dialog shows as they are stored (`h`, `storedMesc`). False when a
// step failed (it said why).
bool replaceLine(Database& db, const LineVars& l, const std::string& cta, const HiddenFields& h,
                 const std::string& storedMesc) {
  const FormerLine& f = VV().former;
  IvArgs a = ivArgs(l, cta);
  a.ecar = h.ecar;
  a.cc = h.cc;
  a.pre = h.pre;
  a.fe = h.fe;
  a.rmonto = h.rmonto;
  a.rigv = h.rigv;
  a.rcoddes = h.rcoddes;
  a.rnumdes = h.rnumdes;
  a.rcodtasa = h.rcodtasa;
  a.rindret = h.rindret;
  a.mpago = h.mpago;
  a.tbien = h.tbien;
  // Only a line whose analysis kind begins with "S" and which has a rut is settled by document.
  const bool byDocument = equalsPrefix(cta, "S") && !blank(l.W_RUT);
  // A document's month is worked out again below; any other line keeps what is stored (a
  // bank line's reconciliation month, which another station may have set meanwhile).
  a.mesc = byDocument ? "  " : storedMesc;

  // Any answer other than Removed stops the replacement before IV is reached.
  if (BV(f.mtv, f.cuenta, f.rut, f.doc, f.numero, f.debe, f.haber, f.tc, f.moneda, f.mesc, f.cta) !=
      Unposted::Removed)
    return false;
  S().WMTV = f.mtv;
  if (!IV(a)) return false;
  // neto9 goes in through its own UPDATE under the former key, and only when it is not zero.
  if (!h.neto9.isZero()) db.execute("UPDATE vkt_vou SET neto9 = ? WHERE mtv = ?", {h.neto9, f.mtv});
  // Settlement uses the new account, rut and document, so the new document's month is worked out.
  if (byDocument) settleDocument(db, l.W_PLAN, l.W_RUT, l.W_DOC, l.CNUMERO);
  return true;
}

// A changed line, in one transaction, from the line as it is stored. False (nothing changed)
// when any step failed, or when another station removed or changed the line since the window
// showed it: the voucher is then loaded again and `reloaded` set.
bool postChange(const LineVars& l, const std::string& cta, bool* reloaded) {
  Session& s = S();
  const FormerLine& f = VV().former;
  if (!s.OCON) return false;
  Database& db = *s.OCON;
  // The edited line's key is handed to IV only for this change: later postings never
  // reuse it.
  struct ClearKey {
    // Runs on every exit from postChange, including returns from inside the transaction and
    // exceptions that are not DbError.
    ~ClearKey() { S().WMTV = " "; }
  } clearKey;
  const char* stale = nullptr;
  try {
    Database::Transaction txn(db);
    std::shared_ptr<Recordset> old;
    // The check runs inside the transaction, so the stored line is compared and replaced under the
    // same transaction.
    stale = staleLine(db, f.mtv, f.shown, f.cuenta, f.cta, &old);
    if (!stale) {
      const HiddenFields h = hiddenOf(*old);
      const std::string storedMesc = old->str("mesc");
      // Released before replaceLine issues its own statements.
      old.reset();
      if (!replaceLine(db, l, cta, h, storedMesc)) return false;  // the former line comes back with the rollback
      txn.commit();
      return true;
    }
  } catch (const DbError& e) {
    ui().info(e.what());
    return false;
  }
  // Reached only when staleLine returned a message. By now the transaction has been destroyed
  // without a commit.
  reloadChangedVoucher(stale);
  if (reloaded) *reloaded = true;
  return false;
}

}  // namespace

std::string shownLine(const DbfTable& row) {
  return shownText(row, shownFields(row.str("cuenta"), row.str("cta")));
}

std::string shownLine(const Recordset& stored, const std::string& cuenta, const std::string& cta) {
  return shownText(stored, shownFields(cuenta, cta));
}

// Returns kLineGoneElsewhere when no row has the key, and kLineChangedElsewhere when the row's
// display text differs from `shown`. It returns null when the line is unchanged, and only then
// hands the row out through `stored`.
const char* staleLine(Database& db, const std::string& mtv, const std::string& shown, const std::string& cuenta,
                      const std::string& cta, std::shared_ptr<Recordset>* stored) {
  auto r = db.query("SELECT * FROM vkt_vou WHERE mtv = ?", {mtv});
  if (r->eof()) return kLineGoneElsewhere;
  if (shownLine(*r, cuenta, cta) != shown) return kLineChangedElsewhere;
  if (stored) *stored = std::move(r);
  return nullptr;
}

const std::vector<std::string>& registerItems() {
  static const std::vector<std::string> items = {"  Sin Libro", "C Libro Compras", "V Libro Ventas",
                                                 "H Libro Honorarios", "R Libro de Retenciones"};
  return items;
}

// Matches the first character of the kind against the items: "C" gives 1, "V" 2, "H" 3 and "R" 4.
// Empty, a space or any other character gives 0.
int registerItemIndex(const std::string& kind) {
  const std::string k = leftChars(kind, 1);
  if (k.empty() || k == " ") return 0;
  const auto& items = registerItems();
  for (size_t i = 1; i < items.size(); ++i)
    if (equalsPrefix(items[i], k)) return static_cast<int>(i);
  return 0;
}

// Nine column labels for the register amounts, chosen by registerItemIndex.
std::array<std::string, 9> DATOSTXT(const std::string& kind) {
  switch (registerItemIndex(kind)) {
    case 1:
      return {"B.I.O.G. y de Expor.", "I.G.V.", "B.I.O.G de Exp. o no Grav.", "I.G.V.", "I.G.V.",
              "A.G. sin Der. a Credito Fiscal", "Adqui.no Gravadas", "Otros Tributos", "I.S.C."};
    case 2:
      return {"B.I.A.G.", "I.G.V.", "Valor de Expor. ", " ", " ", "Exonerado", "Inafecto", "Otros Tributos",
              "I.S.C."};
    case 3: {
      // WPIMP4 is written as a whole percent, rounded half away from zero, and padded on the left
      // to two characters.
      const int64_t pct = divRoundHalfAway(static_cast<__int128>(VV().WPIMP4.units()) * 100, Rate::kScale);
      return {"Pago", "Aporte", " ", "Ret. " + padLeft(std::to_string(pct), 2) + "%", "Comision", " ", " ",
              "Seguro", " "};
    }
    case 4: return {"PAGO", "IMP.RET.", " ", " ", " ", " ", " ", " ", " "};
    default: return {"B.I.A.G.", "I.G.V.", "Valor de Expor. ", " ", " ", " ", " ", " ", " "};
  }
}

// Example: kind "H" allows neto, igv, neto3, neto4 and neto7. Kind "R" allows only neto and igv.
std::array<bool, 9> usableAmounts(const std::string& kind) {
  const std::string k = leftChars(kind, 1);
  const bool r = k == "R", h = k == "H", v = k == "V";
  // neto, igv, neto2, neto3, neto4, neto5, neto6, neto7, neto8
  return {true, true, !r && !h, !r && !v, !r && !v, !h && !r, !h && !r, !r, !h && !r};
}

// VALIVAC and VALIVAV compare the whole account; the other three parameters compare its first ten
// characters.
bool isRegisterAccount(const std::string& cuenta) {
  const Session& s = S();
  return beginsWith(cuenta, s.VALIVAC) || beginsWith(cuenta, s.VALIVAV) || isFeesAccount(cuenta) ||
         beginsWith(leftChars(cuenta, 10), s.VALIT) || isWithholdingAccount(cuenta);
}

bool beginLine(bool newLine) {
  Session& s = S();
  VoucherVars& v = VV();
  LineVars& l = v.L;
  // Cleared first so that a refused begin leaves neither a line key nor a rut name from an earlier
  // line.
  s.WMTV = " ";
  l.R_TEXTO = " ";
  if (entryRefused()) return false;
  // Lines take the voucher's date: it must follow the voucher's date rule.
  if (!dateAccepted(s.WCFECHA)) {
    ui().warning(kLineDateRefused + s.WCFECHA.toString(), "Alert");
    return false;
  }
  // Changing a line is refused while both voucher totals are zero.
  if (!newLine && v.VDEBS.isZero() && v.VHABS.isZero()) return false;
  if (newLine) {
    l.W_PLAN.clear();
    l.NDEBE = l.NHABER = Money();
    l.CECAR = "1";
    for (Money& m : l.CNETO) m = Money();
    l.CIGV = l.CNETO9 = Money();
    l.CTL = " ";
    l.CRTDOC.clear();
    l.CRNUMERO.clear();
    l.CRFECHA = Date();
    l.CRDOC.clear();
    l.CRCODDES.clear();
    l.W_MPAGO = "   ";
    l.W_SNUMERO.clear();
    l.W_SFECHA = Date();
    l.WTBIEN = l.WCDI = l.WTRENTA = l.WTMODA = "";
    l.WMESC.clear();
  } else {
    DbfTable* vou = workCopy();
    if (!vou || vou->eof()) return false;
    s.WMTV = vou->str("mtv");
    l.W_PLAN = vou->str("cuenta");
    l.NDEBE = vou->money("debe");
    l.NHABER = vou->money("haber");
    // Currency code 2 is for a moneda beginning with "D"; every other value gives 1.
    l.CMONEDA = equalsPrefix(vou->str("moneda"), "D") ? 2 : 1;
    l.NTC = vou->rate("tc");
    l.CECAR = vou->str("ecar");
    l.CNUMERO = vou->str("numero");
    l.W_DOC = vou->str("doc");
    l.WCDI = vou->str("cdi");
    l.WTRENTA = vou->str("trenta");
    l.WTMODA = vou->str("tmoda");
    l.WTBIEN.clear();
    l.CFECHAD = vou->date("fechad");
    for (int i = 0; i < 8; ++i) l.CNETO[i] = vou->money(kNeto[i]);
    l.CNETO9 = vou->money("neto9");
    l.CIGV = vou->money("igv");
    l.CTL = padRight(vou->str("tl"), 1);
    l.W_RUT = vou->str("rut");
    l.CFECHAV = vou->date("fechav");
    l.CGLOSA = vou->str("glosa");
    l.WMESC = vou->str("mesc");
    l.W_SNUMERO = vou->str("snumero");
    l.W_SFECHA = vou->date("sfecha");
    l.CRTDOC = vou->str("rtdoc");
    l.CRNUMERO = vou->str("rnumero");
    l.CRFECHA = vou->date("rfecha");
    // This snapshot is what a later change reverses and what staleLine compares. Its shown text is
    // taken from the work-copy row as it is now.
    v.former = {s.WMTV,  l.W_PLAN, l.W_RUT,           l.W_DOC, l.CNUMERO,       l.NDEBE,
                l.NHABER, l.NTC,   vou->str("moneda"), l.WMESC, vou->str("cta"), shownLine(*vou)};
    // The withholding flag and the other stored register data the work copy does not carry
    // come from the stored line, so that saving the change keeps them.
    l.CRDOC.clear();
    l.CRCODDES.clear();
    l.W_MPAGO = "   ";
    if (s.OCON) {
      // A line removed or changed elsewhere since the window loaded it: nothing to begin on.
      std::shared_ptr<Recordset> r;
      // On a stale line the key is cleared again and the voucher is reloaded, so no change can
      // begin on it.
      if (const char* stale = staleLine(*s.OCON, s.WMTV, v.former.shown, v.former.cuenta, v.former.cta, &r)) {
        s.WMTV = " ";
        reloadChangedVoucher(stale);
        return false;
      }
      const HiddenFields h = hiddenOf(*r);
      l.CRDOC = r->str("rdoc");
      l.CRCODDES = h.rcoddes;
      l.W_MPAGO = h.mpago;
      l.WTBIEN = h.tbien;
      l.CRNUMDES = h.rnumdes;
      l.CRCODTASA = h.rcodtasa;
      l.CRINDRET = h.rindret;
      l.CRMONTO = h.rmonto;
      l.CRIGV = h.rigv;
    }
  }
  // For a change without a connection, the reference fields keep whatever the previous line left
  // in them.
  if (newLine) {
    l.CRNUMDES.clear();
    l.CRCODTASA.clear();
    l.CRINDRET.clear();
    l.CRMONTO = l.CRIGV = Money();
  }
  l.P_TEXTO = blank(l.W_PLAN) ? "" : trim(F_BUSCAD("vkt_plan", "cuenta", l.W_PLAN, "nombre"));
  // R_TEXTO stays a space when the rut is blank or there is no connection, and becomes empty when
  // no vkt_pc row is found.
  if (!blank(l.W_RUT) && s.OCON) l.R_TEXTO = F_BUSCADX("vkt_pc", "rut", l.W_RUT, "rs").value_or("");
  return true;
}

void deriveRegisterAmounts(LineVars& l) {
  const VoucherVars& v = VV();
  for (Money& m : l.CNETO) m = Money();
  l.CIGV = Money();
  // Every formula below works from the absolute difference, so a debe and a haber of the same size
  // give the same amounts.
  const Money a = (l.NDEBE - l.NHABER).abs();
  if (isFeesAccount(l.W_PLAN)) {
    // Example: with WPIMP4 at 0.08, WPIMP42 at 0.02 and a = 8.00, gross is 100.00, neto 90.00,
    // neto2 2.00 and neto3 8.00.
    const Money gross = divRate(a, v.WPIMP4);
    l.CNETO[0] = mulRate(gross, Rate::fromUnits(Rate::kScale - v.WPIMP4.units() - v.WPIMP42.units()));
    l.CNETO[1] = mulRate(gross, v.WPIMP42);
    l.CNETO[2] = a;
  } else if (isWithholdingAccount(l.W_PLAN)) {
    // Example: a = 6.00 gives neto 100.00 and igv 6.00.
    l.CNETO[0] = divRate(a, Rate::fromUnits(600000));  // 0.06
    l.CIGV = a;
  } else {
    // The general case treats the line amount as tax. Example: with WPIGV at 0.18, a = 18.00 gives
    // neto 100.00.
    l.CNETO[0] = divRate(a, v.WPIGV);
    l.CIGV = a;
  }
}

bool duplicateWarning(const LineVars& l, bool newLine) {
  // The account is compared by its first ten characters, and only rows that carry a register type
  // (tl) count.
  if (!CSQL("SELECT cuenta, rut, doc, numero, tl FROM vkt_vou WHERE rut = ? AND cuenta = ? AND doc = ? "
            "AND numero = ? AND tl <> ''",
            {l.W_RUT, leftChars(l.W_PLAN, 10), l.W_DOC, l.CNUMERO}))
    return false;
  const Recordset& r = *S().ODBF;
  // Only the first returned row is checked, and only for a new line.
  if (r.eof() || !newLine || blank(r.str("tl"))) return false;
  if (!equalsPrefix(r.str("cuenta"), trim(l.W_PLAN)) || !equalsPrefix(r.str("rut"), trim(l.W_RUT)) ||
      !equalsPrefix(r.str("numero"), trim(l.CNUMERO)))
    return false;
  // Shows a notice only; INGDATA ignores the answer, so the line is still posted.
  ui().choose("DOCUMENTO DUPLICADO EN LIBROS", {"&OK"}, "Attention");
  return true;
}

void writeWorkCopyRow(DbfTable& vou, const LineVars& l, const std::string& key, const std::string& cta) {
  const Session& s = S();
  const VoucherVars& v = VV();
  vou.set("mtv", key);
  vou.set("vou", v.NCOMP);
  vou.set("mesv", s.W_MMES);
  vou.set("glosa", leftChars(l.CGLOSA, 60));
  vou.set("nombre", l.P_TEXTO);
  vou.set("fecha", s.WCFECHA);
  vou.set("t", chosenOrigin());
  vou.set("tc", l.NTC);
  vou.set("cuenta", l.W_PLAN);
  vou.set("ecar", l.CECAR);
  vou.set("debe", l.NDEBE);
  vou.set("haber", l.NHABER);
  vou.set("moneda", l.moneda());
  vou.set("auser", s.W_USER);
  vou.set("afecha", Date::today());
  vou.set("mpago", l.W_MPAGO);
  vou.set("mesc", l.WMESC);
  // The analysis kind the line was posted with: a later change or deletion reverses with it.
  vou.set("cta", cta);
  // `kept` together with `reg` reduces to "register account or non-blank kind", the same test
  // shownFields uses for document fields.
  const bool reg = isRegisterAccount(l.W_PLAN);
  const bool kept = !reg && !blank(cta);
  const bool full = reg || kept;
  vou.set("numero", full ? l.CNUMERO : "");
  vou.set("doc", full ? l.W_DOC : "");
  vou.set("fechad", full ? l.CFECHAD : Date());
  vou.set("rut", full ? l.W_RUT : "");
  vou.set("rs", full ? l.R_TEXTO : "");
  vou.set("fechav", full ? l.CFECHAV : Date());
  vou.set("rtdoc", full ? l.CRTDOC : "");
  vou.set("rnumero", full ? l.CRNUMERO : "");
  vou.set("rfecha", full ? l.CRFECHA : Date());
  // Register amounts and codes are written only for register accounts, and are blanked or zeroed
  // otherwise.
  for (int i = 0; i < 8; ++i) vou.set(kNeto[i], reg ? l.CNETO[i] : Money());
  vou.set("neto9", reg ? l.CNETO9 : Money());
  vou.set("igv", reg ? l.CIGV : Money());
  vou.set("tl", reg ? l.CTL : " ");
  vou.set("rdoc", reg ? l.CRDOC : " ");
  vou.set("rcoddes", reg ? l.CRCODDES : " ");
  vou.set("snumero", reg ? l.W_SNUMERO : "");
  vou.set("sfecha", reg ? l.W_SFECHA : Date());
  vou.set("tbien", reg ? l.WTBIEN : " ");
  vou.set("cdi", reg ? l.WCDI : " ");
  vou.set("trenta", reg ? l.WTRENTA : " ");
  vou.set("tmoda", reg ? l.WTMODA : " ");
}

bool INGDATA(bool newLine, const RegisterDialog& pdl, bool* reloaded) {
  Session& s = S();
  VoucherVars& v = VV();
  LineVars& l = v.L;
  // A line without an account is rejected before any check or query.
  if (blank(l.W_PLAN)) return false;
  // An amount the entry fields cannot show is refused before anything is stored.
  if (!fitsAmountPicture(l.NDEBE) || !fitsAmountPicture(l.NHABER)) {
    ui().warning(kAmountTooLarge, "Alert");
    return false;
  }
  DbfTable* vou = workCopy();

  // A space when the account has no vkt_plan row.
  std::string cta = " ";
  if (CSQL("SELECT cta, sd FROM vkt_plan WHERE cuenta = ?", {l.W_PLAN}) && !s.ODBF->eof())
    cta = padRight(s.ODBF->str("cta"), 1);

  // Only new lines get derived amounts; a change keeps the amounts beginLine loaded.
  if (newLine) deriveRegisterAmounts(l);
  // The dialog runs only for register accounts and when a dialog is supplied.
  if (isRegisterAccount(l.W_PLAN) && pdl) {
    if (pdl(l, newLine)) {
      duplicateWarning(l, newLine);
    } else if (newLine) {
      // Cancelled: the line is saved without the register amounts the dialog proposed.
      for (Money& m : l.CNETO) m = Money();
      l.CIGV = Money();
      l.CTL = " ";
    }
  }

  bool stored;
  if (newLine) {
    s.WMTV = " ";
    // WMTV is cleared so the new line does not take an earlier key.
    stored = IV(ivArgs(l, cta));
  } else {
    stored = postChange(l, cta, reloaded);
  }
  // A line the database refused is not shown as saved.
  if (!stored) return false;
  // Read from WWWMTV after posting, and used as the key of the work-copy row.
  const std::string key = s.WWWMTV;
  // A change takes the former amounts out of the totals at their former rate and currency, then
  // the new ones are added.
  if (!newLine) addToTotals(v.former.debe, v.former.haber, v.former.tc, v.former.moneda, -1);
  addToTotals(l.NDEBE, l.NHABER, l.NTC, l.moneda(), +1);
  // The snapshot now points at the posted key for any later change of the same line.
  if (!newLine) v.former.mtv = key;
  // The work copy shows the line as stored: its settlement month may have moved, and its
  // time stamp is the posting's. The line is committed: nothing here may undo that.
  afterPosting("La línea quedó grabada en la base de datos", [&] {
    std::string ahora;
    if (s.OCON) {
      // Reads back the settlement month, payment mode and time stamp as the database now holds
      // them.
      auto r = s.OCON->query("SELECT mesc, mpago, ahora FROM vkt_vou WHERE mtv = ?", {key});
      if (!r->eof()) {
        l.WMESC = r->str("mesc");
        l.W_MPAGO = r->str("mpago");
        ahora = r->str("ahora");
      }
    }
    // With no work copy the line stays posted and INGDATA still returns true.
    if (!vou) return;
    const std::string current = currentAlias();
    // The record is appended or locked with "vou" selected, then the earlier alias is selected
    // again before the row is written.
    SELECT("vou");
    if (newLine) ADD_REC(0);
    else REC_LOCK(0);
    if (!current.empty()) SELECT(current);
    writeWorkCopyRow(*vou, l, key, cta);
    vou->set("ahora", ahora);
    vou->unlockAll();
    vou->flush();
  });
  return true;
}

int fillPendingDocuments(const std::string& account, const std::string& rut) {
  LineVars& l = VV().L;
  l.W_RUT = rut;
  DbfTable& t = useWorkTable("tmpldg", DbfMode::Exclusive, "tmpldg");
  // The table is emptied on every call, so it holds only this account and rut.
  t.zap();
  int n = 0;
  if (CSQL("SELECT rut, cuenta, mesv, moneda, debe, haber, fechav, fechad, doc, numero, tc, mesc "
           "FROM vkt_vou WHERE rut = ? AND cuenta = ?",
           {rut, leftChars(account, 10)})) {
    for (Recordset& r = *S().ODBF; !r.eof(); r.next()) {
      // Rows with a rate of 0 or a settlement month are skipped; the rest are the pending
      // documents.
      if (r.rate("tc").isZero() || !blank(r.str("mesc"))) continue;
      t.appendFast();
      t.set("mesv", r.str("mesv"));
      t.set("fechav", r.date("fechav"));
      t.set("fechad", r.date("fechad"));
      t.set("rut", r.str("rut"));
      t.set("doc", r.str("doc"));
      t.set("numero", r.str("numero"));
      t.set("debe", r.money("debe"));
      t.set("haber", r.money("haber"));
      t.set("moneda", r.str("moneda"));
      ++n;
    }
  }
  t.flush();
  // Ordered by due date and rewound, ready for the selection list; the return value is the number
  // of rows.
  t.setOrder("tmpldg1");
  t.goTop();
  return n;
}

// Copies only the document key and its two dates into the line; amounts stay as entered.
void takePendingDocument(const DbfTable& row) {
  LineVars& l = VV().L;
  l.W_DOC = row.str("doc");
  l.CNUMERO = row.str("numero");
  l.CFECHAD = row.date("fechad");
  l.CFECHAV = row.date("fechav");
}

}  // namespace talmero
