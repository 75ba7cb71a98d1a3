/*
 * Opens the analytic ledger, the ledger summary and the cash-and-banks book, each over its own
 * work table. Each one is built through openBookWindow with buildAnalyticLedger,
 * buildLedgerSummary or buildCashBook. Each sets its columns and a printer that prints the table
 * through a report template with the currency title. The two ledgers also print a period title.
 * R_LMP passes the account range picked in seleimp1 and opens the summary for mode 2, otherwise
 * the analytic ledger. R_LCB runs seleimp8 for the cash book, which is the only one with footer
 * totals.
 */
#include "books/ledger_window.h"

#include "books/book_window.h"
#include "books/journal.h"
#include "books/ledgers.h"
#include "platform/text.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"

namespace talmero::app {

namespace {

// An amount computed from the row, shown through the picture.
ListColumn balanceColumn(const QString& caption, const std::string& picture, bool debit) {
  // There is no field here. The value lambda computes the amount and the picture only formats it.
  ListColumn c = amountColumn(caption, "", picture);
  c.value = [debit](const DbfTable& t) {
    const Money s = t.money("DEBE") - t.money("HABER");
    // Splits DEBE minus HABER over the two columns. With debit 100 and credit 30, s is 70, so the
    // debit column shows 70 and the credit column 0. With 30 and 100, s is -70, so debit shows 0
    // and credit shows 70. A zero net shows 0 in both.
    const Money shown = debit ? (s > Money() ? s : Money()) : (s > Money() ? Money() : -s);
    return shown.toString();
  };
  return c;
}

// "DEL MES DE <month>" or "AL MES DE <month>": the period title of the ledgers' printouts.
std::string periodText(int period) {
  // Period 1 gives "DEL MES DE " and any other period "AL MES DE ", followed by MES as it is
  // stored in the session.
  return std::string(period == 1 ? "DEL MES DE " : "AL MES DE ") + S().MES;
}

}  // namespace

ListWindow* PANTLM(const std::string& from, const std::string& to, int currency, int period) {
  const char* amount = "9999,999,999.99";
  ListWindowConfig cfg;
  cfg.alias = ledgerAlias(LedgerKind::Analytic);
  // The T/C picture is read from CDIGITO7 in the session at the moment the window is set up.
  cfg.columns = {textColumn("O.", "T"),
                 vouColumn(),
                 textColumn("Cuenta", "CUENTA"),
                 textColumn("Descripción", "NOMBRE", 300),
                 textColumn("M.Pago", "MPAGO"),
                 amountColumn("Débito", "DEBE", amount),
                 amountColumn("Crédito", "HABER", amount),
                 amountColumn("Saldo", "SALDO", amount),
                 textColumn("M", "MONEDA"),
                 amountColumn("T/C", "TC", S().CDIGITO7),
                 dateColumn("Fecha", "FECHA"),
                 textColumn("Concepto", "GLOSA", 340),
                 textColumn("C.C.", "CC"),
                 textColumn("Código", "RUT"),
                 textColumn("Razón Social", "RS", 300),
                 textColumn("Doc", "DOC"),
                 textColumn("Número", "NUMERO"),
                 dateColumn("F.Emisión", "FECHAD"),
                 dateColumn("F.Vencimiento", "FECHAV"),
                 textColumn("Ent.Finan.", "BANCOEF"),
                 textColumn("Bco Num.Cta.", "BCTACTE")};
  // The printer copies currency and period and reads MES through periodText only when it prints.
  cfg.printer = [currency, period](ListWindow&) {
    REPORTE("icman", ledgerTablePath(LedgerKind::Analytic), currencyTitle(currency),
            periodText(period), " ");
  };
  // No footers are passed, so the analytic ledger shows no totals.
  return openBookWindow(ledgerTablePath(LedgerKind::Analytic), cfg,
                        [&] { return buildAnalyticLedger(from, to, currency, period); });
}

ListWindow* PANTLMG(const std::string& from, const std::string& to, int currency, int period) {
  const char* amount = "99,999,999.99";
  ListWindowConfig cfg;
  cfg.alias = ledgerAlias(LedgerKind::Summary);
  // The two "Saldo" columns split each row's net into a debit side and a credit side. A last
  // column with no field shows a single space.
  cfg.columns = {textColumn("MES", "MESV"),
                 textColumn("O.", "T"),
                 textColumn("Cuenta", "CUENTA"),
                 textColumn("Descripción", "NOMBRE", 300),
                 amountColumn("Débito", "DEBE", amount),
                 amountColumn("Crédito", "HABER", amount),
                 balanceColumn("Saldo", amount, true),
                 balanceColumn("Saldo", amount, false),
                 ListColumn{" ", "", [](const DbfTable&) { return std::string(" "); }, "", false, 0}};
  cfg.printer = [currency, period](ListWindow&) {
    REPORTE("icmre", ledgerTablePath(LedgerKind::Summary), currencyTitle(currency),
            periodText(period), " ");
  };
  // Like the analytic ledger, the summary opens without footers.
  return openBookWindow(ledgerTablePath(LedgerKind::Summary), cfg,
                        [&] { return buildLedgerSummary(from, to, currency, period); });
}

ListWindow* PANTLCB(int currency, int period) {
  const char* amount = "999,999,999,999.99";
  ListWindowConfig cfg;
  cfg.alias = ledgerAlias(LedgerKind::CashBook);
  cfg.columns = {dateColumn("Fecha", "FECHA"),
                 textColumn("O.", "T"),
                 vouColumn(),
                 textColumn("F.E.", "FE"),
                 textColumn("Cuenta", "CUENTA"),
                 amountColumn("Debito", "DEBE", amount),
                 amountColumn("Credito", "HABER", amount),
                 amountColumn("Saldo", "SALDO", amount),
                 textColumn("Concepto", "GLOSA", 340),
                 textColumn("Doc", "DOC"),
                 textColumn("Numero", "NUMERO")};
  cfg.printer = [currency](ListWindow&) {
    REPORTE("iccyb", ledgerTablePath(LedgerKind::CashBook), " ", " ", currencyTitle(currency));
  };
  return openBookWindow(ledgerTablePath(LedgerKind::CashBook), cfg,
                        [&] { return buildCashBook(currency, period); },
                        [] {
                          // Read after buildCashBook has run, from the same W_TD and W_TH that the
                          // journal uses.
                          return std::vector<ListFooter>{{"Debito", S().W_TD, {}},
                                                         {"Credito", S().W_TH, {}}};
                        });
}

void R_LMP() {
  runReportDialog("seleimp1", "SELECCION LIBRO MAYOR", [](const ReportChoices& c) {
    // The account bounds come from the dialog's pick (W_PLAN1, W_PLAN2). Mode 2 opens the summary
    // and any other mode the analytic ledger.
    if (c.modo == 2) PANTLMG(c.pick.W_PLAN1, c.pick.W_PLAN2, c.moneda, c.periodo);
    else PANTLM(c.pick.W_PLAN1, c.pick.W_PLAN2, c.moneda, c.periodo);
  });
}

void R_LCB() {
  runReportDialog("seleimp8", "SELECCION LIBRO CAJA BANCO",
                  [](const ReportChoices& c) { PANTLCB(c.moneda, c.periodo); });
}

}  // namespace talmero::app
