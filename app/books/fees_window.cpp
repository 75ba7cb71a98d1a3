/*
 * Builds the fees register's work table and shows it in a list window. PANTLH stores the period in
 * the session and lays out the columns. It then gives openBookWindow a builder that runs CALLH
 * with "D" or "S" and answers feesTitle. It also gives footers that read the T_ totals from the
 * session after that build. R_LH runs the seleimp8 dialog and passes its currency and period to
 * PANTLH.
 */
#include "books/fees_window.h"

#include "books/book_window.h"
#include "books/fees_register.h"
#include "books/journal.h"
#include "platform/text.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"

namespace talmero::app {

ListWindow* PANTLH(int currency, int period) {
  // MA is set before anything else, so the session already holds this period when openBookWindow
  // runs the build.
  S().MA = period;
  const char* amount = "9999,999,999.99";
  ListWindowConfig cfg;
  cfg.alias = "tmplh";
  cfg.columns = {textColumn("O.", "T"),
                 vouColumn(),
                 dateColumn("Fecha", "FECHAD"),
                 textColumn("Número", "NUMERO"),
                 textColumn("R.U.C.", "RUT"),
                 textColumn("Beneficiario", "RS", 300),
                 textColumn("AFP/ONP", "CONTA2"),
                 amountColumn("Pago", "NETO1", amount),
                 amountColumn("Retencion", "IGV", amount),
                 amountColumn("Aporte", "NETO3", amount),
                 amountColumn("Comision", "NETO4", amount),
                 amountColumn("Seguro", "NETO7", amount),
                 amountColumn("Total", "TOTAL", amount),
                 textColumn("Glosa", "GLOSA", 340)};
  // The printer captures only the currency. It prints the table at feesTablePath through template
  // "ichon" under the alias "tmplh".
  cfg.printer = [currency](ListWindow&) {
    REPORTE("ichon", feesTablePath(), " ", " ", currencyTitle(currency), "tmplh");
  };
  return openBookWindow(
      feesTablePath(), cfg,
      [&] {
        CALLH(currency == kDollars ? "D" : "S", period);
        return feesTitle(currency, period);
      },
      [] {
        const Session& s = S();
        return std::vector<ListFooter>{{"Pago", s.T_NETO1, {}},     {"Retencion", s.T_IGV, {}},
                                       {"Aporte", s.T_NETO3, {}},   {"Comision", s.T_NETO4, {}},
                                       {"Seguro", s.T_NETO7, {}},   {"Total", s.T_TOTAL, {}}};
      });
}

void R_LH() {
  runReportDialog("seleimp8", "LIBRO DE HONORARIOS",
                  [](const ReportChoices& c) { PANTLH(c.moneda, c.periodo); });
}

}  // namespace talmero::app
