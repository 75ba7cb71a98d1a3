/*
 * Builds the purchase (tmplc) and sales (tmplv) register work tables from vkt_vou lines tagged C
 * or V whose account starts with the session's tax prefix. queryLines turns each row into a Line,
 * splitting document numbers, signing credit notes, converting amounts and filling party and
 * document fallbacks; toSunatLayout then reduces it for the tax-authority variant. buildRegister
 * keys every line for the chosen index, stable-sorts, rewrites the table in that order and
 * accumulates T_NETO1 through T_TOTAL in the session. CALLC, CALLV2, CALLC5 and CALLV5 choose kind
 * and layout, and buildKeepingWindow reopens an alias that a build closed.
 */
#include "books/registers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <deque>

#include "books/bookquery.h"
#include "books/journal.h"
#include "books/worktable.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {

// One layout serves both tables; buildRegister writes the purchase-only columns (TBIEN to PAIS,
// SNUMERO, SFECHA) or the sales-only RMONTO according to the kind.
const std::vector<DbfField>& registerLineFields() {
  static const std::vector<DbfField> f = {
      {"MESV", 'C', 2, 0},     {"MTV", 'C', 13, 0},     {"TBIEN", 'C', 1, 0},
      {"CDI", 'C', 2, 0},      {"TRENTA", 'C', 2, 0},   {"TMODA", 'C', 1, 0},
      {"PAIS", 'C', 4, 0},     {"CORR", 'N', 6, 0},     {"GLOSA", 'C', 60, 0},
      {"VOU", 'N', 5, 0},      {"T", 'C', 2, 0},        {"TL", 'C', 1, 0},
      {"SERIE", 'C', 20, 0},   {"NUMERO", 'C', 40, 0},  {"DOC", 'C', 2, 0},
      {"RDOC", 'C', 2, 0},     {"NOMDOC", 'C', 20, 0},  {"TDOC", 'C', 1, 0},
      {"MPAGO", 'C', 3, 0},    {"RFECHA", 'D', 8, 0},   {"RTDOC", 'C', 2, 0},
      {"RSERIE", 'C', 20, 0},  {"RNUMERO", 'C', 40, 0}, {"FECHA", 'D', 8, 0},
      {"FECHAD", 'D', 8, 0},   {"RUT", 'C', 15, 0},     {"TC", 'N', 10, 3},
      {"MONEDA", 'C', 1, 0},   {"RS", 'C', 60, 0},      {"IVA1", 'N', 17, 2},
      {"NETO1", 'N', 17, 2},   {"NETO2", 'N', 17, 2},   {"NETO3", 'N', 17, 2},
      {"NETO4", 'N', 17, 2},   {"NETO5", 'N', 17, 2},   {"NETO6", 'N', 17, 2},
      {"NETO7", 'N', 17, 2},   {"NETO8", 'N', 17, 2},   {"NETO9", 'N', 17, 2},
      {"TOTAL", 'N', 17, 2},   {"RMONTO", 'N', 17, 2},  {"SNUMERO", 'C', 40, 0},
      {"SFECHA", 'D', 8, 0},   {"FECHAV", 'D', 8, 0}};
  return f;
}

namespace {
// orderKey builds these same keys in memory, so rows are written already in index order: DOC, date
// as yyyymmdd, SERIE, NUMERO; T with VOU right-aligned in 5; or DOC, SERIE, NUMERO.
const std::vector<std::pair<std::string, std::string>> kOrders = {
    {kRegisterDocOrder, "DOC+DTOS(FECHAD)+SERIE+NUMERO"},
    {kRegisterVouOrder, "T+STR(VOU,5)"},
    {kRegisterSunatDocOrder, "DOC+SERIE+NUMERO"}};
const WorkTableRegistrar regLc({"tmplc", registerLineFields(), kOrders, "TMPLC"});
const WorkTableRegistrar regLv({"tmplv", registerLineFields(), kOrders, "TMPLV"});
}  // namespace

std::string registerTable(RegisterKind kind) {
  return kind == RegisterKind::Purchases ? "tmplc" : "tmplv";
}
std::string registerAlias(RegisterKind kind) {
  return kind == RegisterKind::Purchases ? "TMPLC" : "TMPLV";
}
std::filesystem::path registerTablePath(RegisterKind kind) {
  return workFile(registerTable(kind) + ".dbf");
}

std::pair<std::string, std::string> splitDocumentNumber(std::string_view numero,
                                                        size_t maxSeriesDash) {
  // Only the first 40 characters count. Splits at the first dash: "F001-123" gives "F001" and
  // "123". With no dash, or a dash at index maxSeriesDash or later, the series is one blank and
  // the whole text is the number.
  const std::string head = leftChars(numero, 40);
  const size_t dash = head.find('-');
  if (dash == std::string::npos || dash + 1 > maxSeriesDash) return {" ", head};
  return {head.substr(0, dash), head.substr(dash + 1)};
}

// queryLines negates every amount of a line with one of these document codes.
bool isRegisterCreditNote(std::string_view doc) {
  return doc == "NC" || doc == "07" || doc == "87" || doc == "97";
}

namespace {

// Amount columns of a register line, in the order of the query's neto..neto9 and igv.
enum Amt { N1, N2, N3, N4, N5, N6, N7, N8, N9, IVA, kAmounts };

// One register row before sorting; dates stay ISO text from the query until written, and
// buildRegister fills key.
struct Line {
  std::string mesv, mtv, tbien, cdi, trenta, tmoda, pais, glosa, t, serie, numero, doc, rdoc,
      nomdoc, tdoc, mpago, rfecha, rtdoc, rserie, rnumero, fechad, rut, moneda, rs, snumero,
      sfecha, fechav;
  long corr = 0;
  int64_t vou = 0;
  Rate tc;
  std::array<Money, kAmounts> amt{};
  Money total, rmonto;
  std::string key;
};

// A signed amount in the register's currency: a dollar line in local currency counts
// amount × rate, a soles line in dollars amount ÷ rate (0 at rate 0).
Money registerAmount(const std::string& currency, Money amount, const std::string& moneda,
                     Rate tc, int sign) {
  // The sign is applied before conversion: a soles credit note of 100 at rate 4 in a dollar
  // register gives -100 ÷ 4 = -25.
  const Money signedAmount = sign < 0 ? -amount : amount;
  return lineAmountIn(currency == "D" ? kDollars : kLocal, signedAmount, moneda, tc);
}

std::string partyName(const std::string& nom1, const std::string& ape1, const std::string& ape2,
                      const std::string& rs) {
  // A blank first name takes rs; otherwise the name is "ape1 ape2 nom1" with each part trimmed.
  if (trim(nom1).empty()) return rs;
  return trim(ape1) + " " + trim(ape2) + " " + trim(nom1);
}

std::string dtos(const std::string& iso) {
  // Turns ISO yyyy-mm-dd into yyyymmdd from characters 0–3, 5–6 and 8–9; text shorter than 10
  // gives 8 blanks.
  if (iso.size() < 10) return std::string(8, ' ');
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

// The tax-authority variant of the builders (CALLC5, CALLV5).
enum class Layout { Register, Sunat };

std::string orderKey(const Line& l, int order, bool withDate) {
  // Order 2 gives origin padded to 2 and voucher right-aligned in 5, e.g. origin 05, voucher 42
  // gives "05   42"; any other order gives the document key, with or without its date part.
  if (order == 2) return padRight(l.t, 2) + padLeft(std::to_string(l.vou), 5);
  return padRight(l.doc, 2) + (withDate ? dtos(l.fechad) : "") + padRight(l.serie, 20) +
         padRight(l.numero, 40);
}

// CALLC5 / CALLV5 keep only what the tax authority's registers print. Dates are ISO as
// stored (the stored empty date is written blank).
void toSunatLayout(Line& l, RegisterKind kind, bool hasParty, bool hasDoc,
                   const std::string& rnumero, const std::string& rfecha,
                   const std::string& sfecha) {
  const bool purchases = kind == RegisterKind::Purchases;
  // Fields the tax register does not print are blanked and RMONTO is zeroed.
  l.mesv.clear();
  l.mtv.clear();
  l.tbien.clear();
  l.cdi.clear();
  l.trenta.clear();
  l.tmoda.clear();
  l.pais.clear();
  l.rdoc.clear();
  l.mpago.clear();
  l.rmonto = Money();
  // Missing document type or party become single blanks, replacing the sales register's "NO
  // EXISTE" and "N".
  if (!hasDoc) l.nomdoc = " ";
  if (!hasParty) l.tdoc = l.rut = l.rs = " ";
  // The reference is split again from the raw column with the default dash limit, replacing the
  // split made in queryLines.
  std::tie(l.rserie, l.rnumero) = splitDocumentNumber(rnumero);
  const bool hasRefType = !trim(l.rtdoc).empty();
  if (purchases) {
    // Purchases keep the currency only on dollar lines.
    l.moneda = l.moneda == "D" ? "D" : " ";
    // The reference date stays when there is a reference type or the document is a credit note
    // coded NC or 07.
    l.rfecha = hasRefType || l.doc == "NC" || l.doc == "07" ? rfecha : "";
    // Reference types 50 and 52 drop SNUMERO.
    if (l.rtdoc == "50" || l.rtdoc == "52") l.snumero.clear();
    // SFECHA takes the raw column even with a blank SNUMERO, unlike the plain register.
    l.sfecha = sfecha;
  } else {
    l.moneda.clear();
    l.rfecha = hasRefType ? rfecha : "";
  }
}

void resetTotals() {
  Session& s = S();
  // Neto9 has no session total, matching the null slot for it in buildRegister.
  for (Money* m : {&s.T_NETO1, &s.T_NETO2, &s.T_NETO3, &s.T_NETO4, &s.T_NETO5, &s.T_NETO6,
                   &s.T_NETO7, &s.T_NETO8, &s.T_IVA1, &s.T_TOTAL})
    *m = Money();
}

std::deque<Line> queryLines(RegisterKind kind, const std::string& currency, int period,
                             Layout layout) {
  const bool purchases = kind == RegisterKind::Purchases;
  // VALIVAC serves purchases and VALIVAV sales; trailing blanks are dropped so only the
  // significant characters are compared.
  const std::string prefix = trimRight(purchases ? S().VALIVAC : S().VALIVAV);
  const std::string sql =
      "SELECT v.mtv, v.mesv, v.t, v.vou, v.moneda, v.tc, v.fechad, v.numero, v.serie, v.mpago,"
      " v.doc, td0.doc, td0.td IS NOT NULL, v.rdoc, v.rtdoc, v.rnumero, pc0.codigo,"
      " pc0.rut IS NOT NULL, pc0.rs, pc0.fax, v.glosa, pc0.nom1, pc0.ape1, pc0.ape2, pc0.pnj,"
      " v.rfecha, v.sfecha, v.fechav, v.snumero, v.rmonto,"
      " v.neto, v.neto2, v.neto3, v.neto4, v.neto5, v.neto6, v.neto7, v.neto8, v.neto9, v.igv"
      " FROM vkt_vou v LEFT JOIN vkt_pc pc0 ON pc0.rut = v.rut"
      " LEFT JOIN vkt_td td0 ON td0.td = v.doc"
      " WHERE v.tl = ? AND " + std::string(period == 1 ? "v.mesv = ?" : "v.mesv <= ?") +
      " AND substr(v.cuenta, 1, ?) = ? ORDER BY v.rowid";
  // Binds tl "C" or "V", W_MMES, then the prefix length and the prefix for the substr comparison;
  // rows come in stored order, which the later stable sort keeps for equal keys.
  const SqlParams params = {std::string(purchases ? "C" : "V"), S().W_MMES,
                            static_cast<int64_t>(prefix.size()), prefix};
  std::deque<Line> lines;  // filled in place: a line is never moved
  forEachBookRow(sql, params, [&](SQLite::Statement& st) {
    Line& l = lines.emplace_back();
    l.mtv = colText(st, 0);
    l.mesv = colText(st, 1);
    l.t = colText(st, 2);
    l.vou = colInt(st, 3);
    l.moneda = colText(st, 4);
    const Rate rate = colRate(st, 5);
    l.fechad = colText(st, 6);
    // Series and number come from splitting v.numero; v.serie is read next as packed purchase
    // codes.
    std::tie(l.serie, l.numero) = splitDocumentNumber(colView(st, 7));
    const std::string packed = colText(st, 8);
    l.mpago = colText(st, 9);
    l.doc = colText(st, 10);
    // hasDoc and hasParty tell whether the left joins found the document type and the party.
    const bool hasDoc = colInt(st, 12) != 0;
    l.rtdoc = colText(st, 14);
    const bool hasParty = colInt(st, 17) != 0;
    l.glosa = colText(st, 20);
    l.rfecha = colText(st, 25);
    l.fechav = colText(st, 27);
    const int sign = isRegisterCreditNote(l.doc) ? -1 : 1;
    for (int i = 0; i < kAmounts; ++i)
      l.amt[i] = registerAmount(currency, colMoney(st, 30 + i), l.moneda, rate, sign);
    const std::string party = partyName(colText(st, 21), colText(st, 22), colText(st, 23),
                                        colText(st, 18));
    if (purchases) {
      l.rdoc = colText(st, 13);
      l.nomdoc = hasDoc ? colText(st, 11) : " ";
      l.tdoc = hasParty ? colText(st, 24) : " ";
      l.rut = hasParty ? colText(st, 16) : " ";
      l.rs = hasParty ? party : " ";
      // The country code is the party's fax column cut to 4 characters.
      l.pais = hasParty ? leftChars(colText(st, 19), 4) : " ";
      std::tie(l.rserie, l.rnumero) = splitDocumentNumber(colView(st, 15));
      // A purchase line carries a rate only when a dollar document is listed in a soles register.
      if (currency == "S" && l.moneda == "D") l.tc = rate;
      // Padding to 9 keeps every substr in range: character 0 is TBIEN, 2–3 CDI, 5–6 TRENTA, 8
      // TMODA; an empty field gives a blank TBIEN and blank codes.
      const std::string p = padRight(packed, 9);
      l.tbien = packed.empty() ? " " : p.substr(0, 1);
      l.cdi = p.substr(2, 2);
      l.trenta = p.substr(5, 2);
      l.tmoda = p.substr(8, 1);
      l.snumero = colText(st, 28);
      // SFECHA is kept only with a non-blank SNUMERO.
      if (!trim(l.snumero).empty()) l.sfecha = colText(st, 26);
      // The purchase total adds all ten amounts, tax included.
      for (int i = 0; i < kAmounts; ++i) l.total += l.amt[i];
    } else {
      l.rdoc = trim(colText(st, 13));
      l.nomdoc = hasDoc ? colText(st, 11) : "NO EXISTE";
      l.tdoc = hasParty ? colText(st, 24) : "N";
      l.rut = hasParty ? colText(st, 16) : "NO EXISTE";
      l.rs = hasParty ? party : "NO EXISTE";
      // Sales split the reference only at a dash at index 19 or earlier.
      std::tie(l.rserie, l.rnumero) = splitDocumentNumber(colView(st, 15), 20);
      // "-123" splits into an empty series and "123"; the blank series then restores the raw
      // "-123".
      if (trim(l.rserie).empty()) l.rnumero = leftChars(colView(st, 15), 40);  // "-123" stays
      // Sales carry the rate on every line not in soles.
      if (l.moneda != "S") l.tc = rate;
      // RMONTO is stored as read, without sign or conversion.
      l.rmonto = colMoney(st, 29);
      // Sales carry no neto3, neto4 or neto9.
      for (int i : {N3, N4, N9}) l.amt[i] = Money();
      for (int i = 0; i < kAmounts; ++i) l.total += l.amt[i];
      l.corr = static_cast<long>(lines.size());
    }
    // The tax layout is applied last, from the raw reference and date columns.
    if (layout == Layout::Sunat)
      toSunatLayout(l, kind, hasParty, hasDoc, colText(st, 15), colText(st, 25), colText(st, 26));
  });
  return lines;
}

long buildRegister(RegisterKind kind, const std::string& currency, int period, int order,
                   Layout layout = Layout::Register) {
  // Session totals restart with each build.
  resetTotals();
  std::deque<Line> lines = queryLines(kind, currency, period, layout);
  // The tax authority's sales register orders documents without their date.
  const bool withDate = layout == Layout::Register || kind == RegisterKind::Purchases;
  for (Line& l : lines) l.key = orderKey(l, order, withDate);
  // The table is written in the order of its index; equal keys keep the query's order.
  std::vector<size_t> sequence(lines.size());
  for (size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
  // Sorting indices leaves the lines in place; stable_sort keeps stored order for equal keys.
  std::stable_sort(sequence.begin(), sequence.end(),
                   [&lines](size_t a, size_t b) { return lines[a].key < lines[b].key; });

  // Closes the alias so the table file can be rewritten.
  CERRAR(registerAlias(kind));
  WorkTableWriter w(registerTablePath(kind), registerLineFields());
  auto f = [&](const char* name) { return w.field(name); };
  const int fAmt[kAmounts] = {f("NETO1"), f("NETO2"), f("NETO3"), f("NETO4"), f("NETO5"),
                              f("NETO6"), f("NETO7"), f("NETO8"), f("NETO9"), f("IVA1")};
  Session& s = S();
  // Slots line up with fAmt; the null NETO9 slot skips its accumulation.
  Money* totals[kAmounts] = {&s.T_NETO1, &s.T_NETO2, &s.T_NETO3, &s.T_NETO4, &s.T_NETO5,
                             &s.T_NETO6, &s.T_NETO7, &s.T_NETO8, nullptr,   &s.T_IVA1};
  const bool purchases = kind == RegisterKind::Purchases;
  // Field positions, resolved once.
  const int fMesv = f("MESV"), fMtv = f("MTV"), fTbien = f("TBIEN"), fCdi = f("CDI"),
            fTrenta = f("TRENTA"), fTmoda = f("TMODA"), fPais = f("PAIS"), fSnumero = f("SNUMERO"),
            fSfecha = f("SFECHA"), fRmonto = f("RMONTO"), fCorr = f("CORR"), fGlosa = f("GLOSA"),
            fVou = f("VOU"), fT = f("T"), fSerie = f("SERIE"), fNumero = f("NUMERO"),
            fDoc = f("DOC"), fRdoc = f("RDOC"), fNomdoc = f("NOMDOC"), fTdoc = f("TDOC"),
            fMpago = f("MPAGO"), fRfecha = f("RFECHA"), fRtdoc = f("RTDOC"), fRserie = f("RSERIE"),
            fRnumero = f("RNUMERO"), fFechad = f("FECHAD"), fRut = f("RUT"), fTc = f("TC"),
            fMoneda = f("MONEDA"), fRs = f("RS"), fTotal = f("TOTAL"), fFechav = f("FECHAV");
  for (const size_t at : sequence) {
    const Line& l = lines[at];
    w.begin();
    w.setText(fMesv, l.mesv);
    w.setText(fMtv, l.mtv);
    // Purchase-only columns here, the sales-only RMONTO below.
    if (purchases) {
      w.setText(fTbien, l.tbien);
      w.setText(fCdi, l.cdi);
      w.setText(fTrenta, l.trenta);
      w.setText(fTmoda, l.tmoda);
      w.setText(fPais, l.pais);
      w.setText(fSnumero, l.snumero);
      w.setIsoDate(fSfecha, l.sfecha, true);
    } else {
      w.setMoney(fRmonto, l.rmonto);
    }
    w.setInt(fCorr, l.corr);
    w.setText(fGlosa, l.glosa);
    w.setInt(fVou, l.vou);
    w.setText(fT, l.t);
    w.setText(fSerie, l.serie);
    w.setText(fNumero, l.numero);
    w.setText(fDoc, l.doc);
    w.setText(fRdoc, l.rdoc);
    w.setText(fNomdoc, l.nomdoc);
    w.setText(fTdoc, l.tdoc);
    w.setText(fMpago, l.mpago);
    w.setIsoDate(fRfecha, l.rfecha, true);
    w.setText(fRtdoc, l.rtdoc);
    w.setText(fRserie, l.rserie);
    w.setText(fRnumero, l.rnumero);
    w.setIsoDate(fFechad, l.fechad, false);
    w.setText(fRut, l.rut);
    w.setRate(fTc, l.tc);
    w.setText(fMoneda, l.moneda);
    w.setText(fRs, l.rs);
    for (int i = 0; i < kAmounts; ++i) {
      w.setMoney(fAmt[i], l.amt[i]);
      if (totals[i]) *totals[i] += l.amt[i];
    }
    w.setMoney(fTotal, l.total);
    w.setIsoDate(fFechav, l.fechav, false);
    // T_TOTAL sums line totals, which for purchases include NETO9.
    s.T_TOTAL += l.total;
  }
  w.finish();
  // Answers the number of rows written.
  return w.count();
}

}  // namespace

long CALLC(const std::string& currency, int period, int order, int) {
  return buildRegister(RegisterKind::Purchases, currency, period, order);
}

long CALLV2(const std::string& currency, int period, int order) {
  return buildRegister(RegisterKind::Sales, currency, period, order);
}

// Same rows as CALLC, reduced by toSunatLayout.
long CALLC5(const std::string& currency, int period, int order) {
  return buildRegister(RegisterKind::Purchases, currency, period, order, Layout::Sunat);
}

// Same rows as CALLV2, reduced by toSunatLayout and ordered without document dates.
long CALLV5(const std::string& currency, int period, int order) {
  return buildRegister(RegisterKind::Sales, currency, period, order, Layout::Sunat);
}

long buildKeepingWindow(RegisterKind kind, const std::function<long()>& build) {
  // The alias is checked before building; if it was open, it is reopened on the rebuilt table
  // afterwards, since buildRegister closes it; one that was not open stays closed.
  const bool held = area(registerAlias(kind)) != nullptr;
  const long rows = build();
  if (held) USE(registerAlias(kind), registerTablePath(kind));
  return rows;
}

std::string registerTitle(RegisterKind kind, int currency, int period) {
  std::string head = kind == RegisterKind::Purchases ? "REGISTRO DE COMPRAS " : "REGISTRO DE VENTAS ";
  // Dollars read DOLARES; any other currency uses the trimmed CMONEDAD.
  head += currency == kDollars ? "DOLARES" : trim(S().CMONEDAD);
  // Period 1 reads " DEL MES DE ", any other " AL MES DE ", followed by S().MES.
  return head + (period == 1 ? " DEL MES DE " : " AL MES DE ") + S().MES;
}

}  // namespace talmero
