#include "session/reporte.h"

#include <QApplication>

#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/report_editor.h"
#include "platform/report_render.h"
#include "platform/text.h"
#include "session/report.h"
#include "session/workfolder.h"

namespace talmero::app {

void REPORTE(const std::string& name, const std::filesystem::path& dataTable, const std::string& title1,
             const std::string& title2, const std::string& title3, const std::string& index,
             const std::string& order) {
  std::string report = trim(name);
  ReportData data;
  try {
    fillVarTable(makeVarRow(title1, title2, title3));
    auto rows = openReportData(dataTable, index, order);
    auto var = DbfTable::open(workFile("var.dbf"), DbfMode::Shared, "var");
    data = ReportData::read(rows.get(), var.get());
  } catch (const std::exception& e) {  // both tables are closed here in any case
    ui().stop(std::string("No se pudo preparar el reporte: ") + e.what());
    return;
  }

  // The preview is named after the report: its first title, else the template's name.
  const std::string shown = trim(title1).empty() ? report : trim(title1);
  const QString title = QString::fromStdString(shown);
  auto file = reportTemplatePath(report);
  if (designerMode()) {
    editReportTemplate(file, data, title, boxParent());
    return;
  }
  ReportTemplate tpl;
  std::string error;
  if (!loadTemplate(file, tpl, &error))
    ui().warning("La plantilla " + file.string() + " tiene errores: " + error, "Alert");
  showReportPreview(tpl, data, title, boxParent());
}

}  // namespace talmero::app
