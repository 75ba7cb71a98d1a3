/*
 * Opens the purchase and sales registers in list windows and sends their SUNAT versions straight
 * to the report preview. PANTLC and PANTLV2 assemble their columns and footers and pass them to
 * openRegister. openRegister sets MA and picks the printout template from the order. It then has
 * openBookWindow build the table with CALLC or CALLV2 before the title and totals are read.
 * runDialog drives the seleimp99 dialog for both registers. previewSunat builds with CALLC5 or
 * CALLV5 through buildKeepingWindow and prints with an index tag chosen from the order.
 */
#include "books/register_window.h"

#include "books/book_window.h"
#include "books/journal.h"
#include "books/registers.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"

namespace talmero::app {

namespace {

const char* kAmount = "9999,999,999.99";

// "R.Número": referenced series and number joined by a dash.
ListColumn referenceColumn() {
  ListColumn c = textColumn("R.Número", "RNUMERO");
  // RSERIE "F001 " and RNUMERO " 123" show as "F001-123". When both are empty the cell is just
  // "-".
  c.value = [](const DbfTable& t) { return trim(t.str("RSERIE")) + "-" + trim(t.str("RNUMERO")); };
  return c;
}

// T/C through its picture, blank when the line carries no rate.
ListColumn rateColumn(const std::string& picture) {
  ListColumn c = amountColumn("T/C", "TC", picture);
  // Overwrites the picture that amountColumn set, so "99.999" becomes "@Z 99.999".
  c.picture = "@Z " + picture;
  return c;
}

// The document, its reference and the party, as both registers show them.
std::vector<ListColumn> documentColumns() {
  // Captions repeat: "Doc" heads both DOC and TDOC, and "Numero" heads RUT, so only the fields
  // tell these columns apart.
  return {textColumn("Doc", "DOC"),       textColumn("Serie", "SERIE"),
          textColumn("Número", "NUMERO"), dateColumn("R.Fecha", "RFECHA"),
          textColumn("R.Doc", "RTDOC"),   referenceColumn(),
          textColumn("Doc", "TDOC"),      textColumn("Numero", "RUT"),
          textColumn("Razón Social", "RS", 300)};
}

// Takes `more` by value so that braced lists can be passed directly, then moves each column onto
// the end of cols.
void append(std::vector<ListColumn>& cols, std::vector<ListColumn> more) {
  for (ListColumn& c : more) cols.push_back(std::move(c));
}

ListWindow* openRegister(RegisterKind kind, int currency, int period, int order,
                         std::vector<ListColumn> columns,
                         std::function<std::vector<ListFooter>()> footers, const char* tpl1,
                         const char* tpl2) {
  // MA holds the period before the build and stays set after the window opens.
  S().MA = period;
  ListWindowConfig cfg;
  cfg.alias = registerAlias(kind);
  cfg.columns = std::move(columns);
  // Order 2 picks the second template (e.g. "iccom2"); any other order picks the first.
  const std::string templ = order == 2 ? tpl2 : tpl1;
  const std::string index = registerTable(kind);
  // Copies templ, index, kind, currency and order, so the printer still works after openRegister
  // returns. The register table name goes to REPORTE as its index argument, followed by the order
  // as text.
  cfg.printer = [=](ListWindow&) {
    REPORTE(templ, registerTablePath(kind), " ", " ", currencyTitle(currency), index,
            std::to_string(order));
  };
  return openBookWindow(
      registerTablePath(kind), cfg,
      [&] {
        const std::string cur = currency == kDollars ? "D" : "S";
        if (kind == RegisterKind::Purchases) CALLC(cur, period, order);
        else CALLV2(cur, period, order);
        return registerTitle(kind, currency, period);
      },
      footers);
}

void runDialog(const QString& title, ListWindow* (*pant)(int, int, int)) {
  // MA is reset to 1 before the dialog opens. Because the dialog ties the period to MA, pant gets
  // the period from MA rather than from c.periodo, and c.modo is passed on as the order.
  S().MA = 1;
  runReportDialog(
      "seleimp99", title, [pant](const ReportChoices& c) { pant(c.moneda, S().MA, c.modo); },
      [](ReportDialog& d) { d.setPeriodToMA(true); });
}

}  // namespace

ListWindow* PANTLC(int currency, int period, int order) {
  std::vector<ListColumn> cols = {textColumn("O.", "T"),
                                  vouColumn(),
                                  dateColumn("Fecha", "FECHAD")};
  append(cols, documentColumns());
  append(cols, {
                                  amountColumn("B.I. A", "NETO1", kAmount),
                                  amountColumn("B.I. B", "NETO2", kAmount),
                                  amountColumn("B.I. C", "NETO5", kAmount),
                                  amountColumn("A.no.G.", "NETO6", kAmount),
                                  amountColumn("I.S.C.", "NETO8", kAmount),
                                  amountColumn("I.G.V. A", "IVA1", kAmount),
                                  amountColumn("I.G.V. B", "NETO3", kAmount),
                                  amountColumn("I.G.V. C", "NETO4", kAmount),
                                  amountColumn("OTROS T.", "NETO7", kAmount),
                                  amountColumn("Total", "TOTAL", kAmount),
                                  amountColumn("M", "MONEDA", ""),
                                  rateColumn("99.999"),
                                  dateColumn("D. Fecha", "SFECHA"),
                                  textColumn("D. Numero", "SNUMERO"),
                                  dateColumn("Fecha Ven.", "FECHAV"),
                                  textColumn("Glosa", "GLOSA", 340)});
  // Captures nothing and reads the session totals when openBookWindow calls it after CALLC.
  auto footers = [] {
    const Session& s = S();
    return std::vector<ListFooter>{{"B.I. A", s.T_NETO1, {}},   {"B.I. B", s.T_NETO2, {}},
                                   {"B.I. C", s.T_NETO5, {}},   {"A.no.G.", s.T_NETO6, {}},
                                   {"I.S.C.", s.T_NETO8, {}},   {"I.G.V. A", s.T_IVA1, {}},
                                   {"I.G.V. B", s.T_NETO3, {}}, {"I.G.V. C", s.T_NETO4, {}},
                                   {"OTROS T.", s.T_NETO7, {}}, {"Total", s.T_TOTAL, {}}};
  };
  return openRegister(RegisterKind::Purchases, currency, period, order, std::move(cols), footers,
                      "iccom", "iccom2");
}

ListWindow* PANTLV2(int currency, int period, int order) {
  std::vector<ListColumn> cols = {textColumn("O.", "T"),
                                  vouColumn(),
                                  dateColumn("Fecha D.", "FECHAD"),
                                  dateColumn("Fecha V.", "FECHAV")};
  append(cols, documentColumns());
  append(cols, {
                                  amountColumn("Valor Exp.", "NETO2", kAmount),
                                  amountColumn("B.Imp.", "NETO1", kAmount),
                                  amountColumn("Inafecto", "NETO6", kAmount),
                                  amountColumn("I.S.C.", "NETO8", kAmount),
                                  amountColumn("I.G.V.", "IVA1", kAmount),
                                  amountColumn("Otros", "NETO7", kAmount),
                                  amountColumn("Exonerado", "NETO5", kAmount),
                                  amountColumn("Total", "TOTAL", kAmount),
                                  amountColumn("T/C", "TC", "999.99999"),
                                  textColumn("Glosa", "GLOSA", 340)});
  // Same scheme as the purchases: these totals are read from the session after CALLV2.
  auto footers = [] {
    const Session& s = S();
    return std::vector<ListFooter>{{"Valor Exp.", s.T_NETO2, {}}, {"B.Imp.", s.T_NETO1, {}},
                                   {"Inafecto", s.T_NETO6, {}},   {"I.S.C.", s.T_NETO8, {}},
                                   {"I.G.V.", s.T_IVA1, {}},      {"Otros", s.T_NETO7, {}},
                                   {"Exonerado", s.T_NETO5, {}},  {"Total", s.T_TOTAL, {}}};
  };
  return openRegister(RegisterKind::Sales, currency, period, order, std::move(cols), footers,
                      "icvta", "icvta2");
}

namespace {

void previewSunat(RegisterKind kind, int order) {
  // The SUNAT preview always builds local currency ("S") with period 1, and MA is set to match,
  // whatever PANTLC5 or PANTLV5 received.
  S().MA = 1;
  const bool purchases = kind == RegisterKind::Purchases;
  // Any std::exception from the build ends the preview with a stop box, and nothing is printed.
  try {
    buildKeepingWindow(kind, [&] { return purchases ? CALLC5("S", 1, order) : CALLV5("S", 1, order); });
  } catch (const std::exception& e) {
    ui().stop(std::string("No se pudo preparar el registro: ") + e.what());
    return;
  }
  // The preview reads the table through a handle of its own: closing it leaves the alias
  // (and a register window on it) alone.
  const std::string tag = order == 2 ? kRegisterVouOrder
                          : purchases ? kRegisterDocOrder
                                      : kRegisterSunatDocOrder;
  // Prints through template "sunat compras" or "sunat ventas" with the trimmed CMONEDAD as
  // currency title. The tag above names the order: order 2 gives the voucher order for both
  // registers; otherwise purchases take kRegisterDocOrder and sales take kRegisterSunatDocOrder.
  REPORTE(purchases ? "sunat compras" : "sunat ventas", registerTablePath(kind), " ", " ",
          trim(S().CMONEDAD), registerTable(kind), tag);
}

}  // namespace

// Currency and period are ignored; only the order reaches previewSunat.
void PANTLC5(int, int, int order) { previewSunat(RegisterKind::Purchases, order); }
void PANTLV5(int, int, int order) { previewSunat(RegisterKind::Sales, order); }
// The purchases preview runs in order 2 and the sales preview in order 1.
void R_LC5() { PANTLC5(1, 1, 2); }
void R_LV5() { PANTLV5(1, 1, 1); }

// The PANT functions are passed as plain function pointers. runDialog calls them with currency, MA
// and mode.
void R_LC2() { runDialog("REGISTRO DE COMPRAS", PANTLC); }
void R_LV2() { runDialog("REGISTRO DE VENTAS", PANTLV2); }

}  // namespace talmero::app
