#pragma once
// Report templates: a small declarative text format (resources/reportes/README.md).
#include <filesystem>
#include <string>
#include <vector>

namespace talmero::app {

enum class Align { Left, Center, Right };

// One header line: up to three pieces; texts may hold {field} (a field of `var` or of the
// current row), {page}, {pages} and {date}.
struct ReportHeaderLine {
  std::string left, center, right;
  bool bold = false;
  double scale = 1.0;  // font size relative to the body font
  bool everyPage = true;  // false: only on the first page
};

struct ReportColumn {
  std::string field;    // field of the data table ("" when `value` is used)
  std::string value;    // text with {field} references, used when field is ""
  std::string caption;
  int width = 10;       // characters
  Align align = Align::Left;
  std::string picture;  // display picture of numbers ("999,999,999.99", "@Z ...", "99.999")
  bool sum = false;     // totalled in group footers and the report total
};

struct ReportGroup {
  std::string field;    // a change of this field's value starts a group
  std::string header;   // text printed before the group's rows ("" = none)
  std::string footer;   // caption of the group's totals ("" = no footer)
};

struct ReportTemplate {
  std::string pageSize = "A4";  // A4, Letter, Legal
  bool landscape = false;
  double marginMm = 12;
  std::string fontFamily = "DejaVu Sans";
  double fontPoints = 8;
  std::vector<ReportHeaderLine> headers;
  std::vector<ReportColumn> columns;
  std::vector<ReportGroup> groups;  // outermost first
  std::string totalText;            // report total line ("" = none)
  bool hasTotal = false;
  std::string footerText = "Página {page} de {pages}";
};

// Reads a template text. Unknown lines are errors (line number and text in `error`);
// the template then holds what was read up to there.
bool parseTemplate(const std::string& text, ReportTemplate& out, std::string* error = nullptr);
// Reads a template file; a missing file gives an empty template (no header, no columns).
bool loadTemplate(const std::filesystem::path& file, ReportTemplate& out, std::string* error = nullptr);

}  // namespace talmero::app
