#include "statements/expense_window.h"

#include "books/book_window.h"
#include "platform/dbf.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"
#include "statements/expense_analysis.h"

namespace talmero::app {

ListWindow* PANTAG(int currency, int period) {
  const std::string picture = S().CDIGITO13;
  ListWindowConfig cfg;
  cfg.alias = "TMPAG";
  ListColumn code = textColumn("Cuenta", "CUENTA");
  code.value = [](const DbfTable& t) {
    const std::string c = t.str("CUENTA");
    return !c.empty() && (c[0] == '8' || c[0] == '9') ? std::string() : c;
  };
  cfg.columns = {code, textColumn("Nombre", "NOMBRE", 260), amountColumn("Totales", "TOTAL", picture)};
  for (int c = 90; c <= 99; ++c)
    cfg.columns.push_back(amountColumn(QString("Cuenta %1").arg(c), "M" + std::to_string(c), picture));
  cfg.printer = [currency](ListWindow&) {
    REPORTE("coanf", expenseTablePath(), " ", " ", currencyTitle(currency));
  };
  return openBookWindow(expenseTablePath(), cfg, [&] { return buildExpenseAnalysis(currency, period); });
}

void R_AG() {
  S().MA = 1;
  runReportDialog(
      "seleimp8", "ANALISIS NATURALEZA vs FUNCION",
      [](const ReportChoices& c) { PANTAG(c.moneda, c.periodo); },
      [](ReportDialog& d) { d.setPeriodToMA(true); });
}

}  // namespace talmero::app
