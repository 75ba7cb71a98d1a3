#pragma once
// The report runner: fills the header row `var`, opens the report's data table and shows
// the template "reportes/<name>.rpt" in a print preview (printing and PDF from there), or,
// in designer mode, in the template editor. A missing template gives an empty report.
#include <filesystem>
#include <string>

namespace talmero::app {

void REPORTE(const std::string& name, const std::filesystem::path& dataTable,
             const std::string& title1, const std::string& title2, const std::string& title3,
             const std::string& index = "", const std::string& order = "");

}  // namespace talmero::app
