#pragma once
// The report runner: fills the header row `var`, opens the report's data table and shows
// the template "reportes/<name>.rpt" in a print preview (printing and PDF from there), or,
// in designer mode, in the template editor. A missing template gives an empty report.
#include <filesystem>
#include <map>
#include <string>

namespace talmero::app {

struct ReportData;
struct ReportTemplate;

// `values`: further header values the template may name beside those of `var`, such as the
// totals a window keeps ({"vdebs", "1994.20"}).
void REPORTE(const std::string& name, const std::filesystem::path& dataTable,
             const std::string& title1, const std::string& title2, const std::string& title3,
             const std::string& index = "", const std::string& order = "",
             const std::map<std::string, std::string>& values = {});

// The name of a report's preview and of its proposed PDF file: the template's title line (else
// the template's name), the currency and what else the caller's titles tell apart, and the
// period ("Registro de Compras US$ 2026-12", "Libro Mayor S/. al 2026-12").
std::string reportName(const std::string& report, const ReportTemplate& tpl, const ReportData& data);

}  // namespace talmero::app
