#pragma once
// Renders a report template over a built work table into a PDF, as the printer would;
// answers the page count. TALMERO_KEEP_PDF=<folder> keeps the files for a look.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/dbf.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "session/report.h"

namespace talmero::test {

// Where renderTemplatePdf writes the template's PDF.
inline std::filesystem::path renderedPdfPath(const std::string& templ, const std::filesystem::path& outDir) {
  const char* keep = std::getenv("TALMERO_KEEP_PDF");
  return (keep ? std::filesystem::path(keep) : outDir) / (templ + ".pdf");
}

inline int renderTemplatePdf(const std::string& templ, const std::filesystem::path& table,
                             const std::string& t1, const std::string& t2, const std::string& t3,
                             const std::filesystem::path& outDir) {
  app::ReportTemplate tpl;
  std::string error;
  EXPECT_TRUE(app::loadTemplate(resourcesPath() / "reportes" / (templ + ".rpt"), tpl, &error)) << error;
  EXPECT_FALSE(tpl.columns.empty()) << templ;
  fillVarTable(makeVarRow(t1, t2, t3));
  auto data = DbfTable::open(table);
  data->goTop();
  auto var = DbfTable::open(table.parent_path() / "var.dbf");  // the header table beside it
  const app::ReportData rd = app::ReportData::read(data.get(), var.get());
  return app::renderReportToPdf(tpl, rd, renderedPdfPath(templ, outDir));
}

// The text of a PDF, its pages in order (pdftotext -layout).
inline std::string pdfText(const std::filesystem::path& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  if (!p.waitForFinished(30000)) return "<pdftotext failed>";
  return p.readAllStandardOutput().toStdString();
}

}  // namespace talmero::test
