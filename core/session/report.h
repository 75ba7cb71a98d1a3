#pragma once
// The core half of the report runner (REPORTE): the header row `var` that every printout
// shows, and the opening of a report's data table.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

// The values of the header row, each already cut to its field width.
struct VarRow {
  std::string var5, var30, var31, var32, var33, var34, varmes, titulo1, titulo2, titulo3;
};

// Period text of the session: " DEL MES DE " + MES when MA is 1, else " AL MES DE " + MES.
std::string periodText();
// The header row from the session (NOMCIA4, NOMCIA30..33, MA, MES) and three titles
// (taken without surrounding blanks, cut to 65 characters).
VarRow makeVarRow(const std::string& title1, const std::string& title2, const std::string& title3);
// Empties the work folder's `var` table (created when missing) and writes the one row.
// Throws DbfError when the table cannot be opened exclusively.
void fillVarTable(const VarRow& row);

// Opens a report's data table shared under the alias "vou2" on its first row. Without index
// and order the rows come in record order; with them, the order (a tag, or a number: "1" =
// the table's first order) of a work-folder table the work-table layer knows, else of the
// installed opener (see setReportTableOpener). An unknown order leaves the default order.
std::unique_ptr<DbfTable> openReportData(const std::filesystem::path& table,
                                         const std::string& index = "", const std::string& order = "");

// How report data tables are opened (the work-table layer installs one that knows each
// table's named orders). Receives the table path, the index name and the order.
using ReportTableOpener = std::unique_ptr<DbfTable> (*)(const std::filesystem::path&,
                                                        const std::string&, const std::string&);
void setReportTableOpener(ReportTableOpener opener);  // nullptr = plain open
ReportTableOpener reportTableOpener();                // the one in force

// Whether the program runs in designer mode: the first command-line argument (WVKT)
// begins with the designer access code (setting TALMERO_DESIGNER_CODE, default "qopqop").
bool designerMode();

// Path of a report template: "reportes/<name>.rpt" under the current folder.
std::filesystem::path reportTemplatePath(const std::string& name);

}  // namespace talmero
