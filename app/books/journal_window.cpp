/*
 * Opens the three journal variants, each over its own work table. Each PANT function lays out its
 * columns and attaches a printer bound to a report template. It then lets openBookWindow build the
 * table with buildJournal and show Debito and Credito totals from W_TD and W_TH. R_LDT runs the
 * seleimp3 dialog with the period tied to MA. It picks the variant from the chosen mode: 2 opens
 * by origin, 3 the summary, and any other mode the analytic journal.
 */
#include "books/journal_window.h"

#include <QComboBox>
#include <QRadioButton>

#include "books/book_window.h"
#include "books/journal.h"
#include "platform/text.h"
#include "session/report_dialog.h"
#include "session/reporte.h"
#include "session/session.h"

namespace talmero::app {

namespace {

// The picture shared by the Debito and Credito columns of all three variants.
const char* kAmount = "99,999,999.99";

// The footers of "Debito" and "Credito": the totals the builder leaves in W_TD and W_TH.
// The columns of a voucher line that the analytic and by-origin windows share, in order.
std::vector<ListColumn> lineColumns(const QString& description) {
  // Both callers append these after their own leading column, so the voucher column comes second
  // in each window.
  return {vouColumn(),
          textColumn("Cuenta", "CUENTA"),
          textColumn(description, "NOMBRE", 300),
          amountColumn("Debito", "DEBE", kAmount),
          amountColumn("Credito", "HABER", kAmount),
          textColumn("M", "MONEDA"),
          amountColumn("T/C", "TC", "999.99999"),
          dateColumn("Fecha", "FECHA"),
          textColumn("Concepto", "GLOSA", 340)};
}

// The totals are read when openBookWindow calls this, which happens after buildJournal has run.
std::vector<ListFooter> totals() {
  return {{"Debito", S().W_TD, {}}, {"Credito", S().W_TH, {}}};
}

// The returned lambda copies the template, kind, currency and second title, so it can be used
// after the PANT function returns. Only the by-origin journal passes a second title.
std::function<void(ListWindow&)> printer(const char* templ, JournalKind kind, int currency,
                                         std::string title2 = " ") {
  return [=](ListWindow&) {
    REPORTE(templ, journalTablePath(kind), " ", title2, currencyTitle(currency));
  };
}

}  // namespace

ListWindow* PANTLD(int currency, int period) {
  ListWindowConfig cfg;
  cfg.alias = journalAlias(JournalKind::Analytic);
  cfg.columns = {textColumn("O.", "T")};
  // Moves each column out of the temporary vector that lineColumns returns; the vector lives until
  // the loop ends.
  for (ListColumn& c : lineColumns("Descripción")) cfg.columns.push_back(std::move(c));
  // Each element is copied from the initializer list into c and then moved into the config.
  for (ListColumn c : {textColumn("Código", "RUT"),
                 textColumn("Razón Social", "RS", 300),
                 textColumn("Doc", "DOC"),
                 textColumn("Numero", "NUMERO"),
                 dateColumn("F.Emisión", "FECHAD"),
                 dateColumn("F.Vencimiento", "FECHAV"),
                 textColumn("C.C.", "CC"),
                 textColumn("Pre.", "PRE"),
                 textColumn("F.E.", "FE"),
                 textColumn("Zona", "ZONA"),
                 textColumn("Vendedor", "VEND"),
                 textColumn("R.Doc", "RTDOC"),
                 textColumn("R.Numero", "RNUMERO")})
    cfg.columns.push_back(std::move(c));
  cfg.printer = printer("icdan", JournalKind::Analytic, currency);
  return openBookWindow(journalTablePath(JournalKind::Analytic), cfg,
                        [&] { return buildJournal(JournalKind::Analytic, currency, period); },
                        totals);
}

ListWindow* PANTLDO(int currency, int period, const std::string& origin) {
  ListWindowConfig cfg;
  cfg.alias = journalAlias(JournalKind::ByOrigin);
  cfg.columns = {textColumn("Mes", "MESV")};
  for (ListColumn& c : lineColumns("Descripcion")) cfg.columns.push_back(std::move(c));
  for (ListColumn c : {textColumn("C.C.", "CC"),
                 textColumn("Código", "RUT"),
                 textColumn("Razón Social", "RS", 300),
                 textColumn("Doc", "DOC"),
                 textColumn("Número", "NUMERO"),
                 dateColumn("F.Emisión", "FECHAD"),
                 dateColumn("F.Vencimiento", "FECHAV")})
    cfg.columns.push_back(std::move(c));
  // The origin's text becomes the second title of the printout.
  const std::string originText = journalOriginText(origin);
  cfg.printer = printer("icdor", JournalKind::ByOrigin, currency, originText);
  return openBookWindow(journalTablePath(JournalKind::ByOrigin), cfg,
                        [&] { return buildJournal(JournalKind::ByOrigin, currency, period, origin); },
                        totals);
}

ListWindow* PANTLDR(int currency, int period) {
  ListWindowConfig cfg;
  cfg.alias = journalAlias(JournalKind::Summary);
  // The last column has no field and shows a single space on every row.
  cfg.columns = {textColumn("O.", "T"),
                 textColumn("Mes", "MESV"),
                 textColumn("Cuenta", "CUENTA"),
                 textColumn("Descripción", "NOMBRE", 300),
                 amountColumn("Debito", "DEBE", kAmount),
                 amountColumn("Credito", "HABER", kAmount),
                 ListColumn{" ", "", [](const DbfTable&) { return std::string(" "); }, "", false, 0}};
  cfg.printer = printer("icdre", JournalKind::Summary, currency);
  return openBookWindow(journalTablePath(JournalKind::Summary), cfg,
                        [&] { return buildJournal(JournalKind::Summary, currency, period); },
                        totals);
}

void R_LDT() {
  runReportDialog(
      "seleimp3", "SELECCION LIBRO DIARIO",
      [](const ReportChoices& c) {
        // An empty origin becomes two spaces before it reaches PANTLDO. Every variant takes its
        // period from MA, which the dialog is told to follow.
        if (c.modo == 2) PANTLDO(c.moneda, S().MA, c.origen.empty() ? "  " : c.origen);
        else if (c.modo == 3) PANTLDR(c.moneda, S().MA);
        else PANTLD(c.moneda, S().MA);
      },
      [](ReportDialog& d) {
        d.setPeriodToMA(true);
        // When MA is already 2, the radio button named "180" starts checked.
        if (S().MA == 2) {
          if (auto* r = d.findChild<QRadioButton*>("180")) r->setChecked(true);
        }
        QComboBox* combo = d.originCombo();
        // The origin combo starts disabled and follows the toggled state of button "183", so it is
        // enabled only while that button is checked. If that button isn't found, the combo stays
        // disabled.
        combo->setEnabled(false);
        if (auto* byOrigin = d.findChild<QRadioButton*>("183"))
          QObject::connect(byOrigin, &QRadioButton::toggled, combo, &QComboBox::setEnabled);
      });
}

}  // namespace talmero::app
