#include "posting/consistency_window.h"

#include "books/book_window.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "posting/consistency.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"

namespace talmero::app {

ListWindow* PANTCON(int period) {
  const std::string& sign = S().CMONEDAS;
  const std::string amount = S().CDIGITO13;
  ListWindowConfig cfg;
  cfg.alias = "TMPCON";
  cfg.columns = {textColumn("Origen", "T"),
                 vouColumn(),
                 textColumn("Mes", "MESV"),
                 textColumn("Comentario", "GLOSA", 380),
                 amountColumn(QString::fromStdString("Debito  " + sign), "DEBE", amount),
                 amountColumn(QString::fromStdString("Credito " + sign), "HABER", amount),
                 amountColumn("Debito  US$", "DEBED", amount),
                 amountColumn("Credito US$", "HABERD", amount)};
  cfg.columns[1].right = false;
  cfg.simpleTitle = "CONSISTENCIA";
  cfg.message = "CONSISTENCIA";
  cfg.printer = [](ListWindow&) { REPORTE("cocon", consistencyTablePath(), " ", " ", " "); };
  return openBookWindow(consistencyTablePath(), cfg, [period] { return buildConsistency(period); });
}

void R_VD() {
  // The table is emptied before the question: a cancelled dialog leaves it empty.
  try {
    buildConsistency(0);
  } catch (const DbfError& e) {
    ui().stop(e.what());
    return;
  }
  runReportDialog("seleimp93", "", [](const ReportChoices& c) { PANTCON(c.periodo); });
}

}  // namespace talmero::app
