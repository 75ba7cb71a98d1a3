#pragma once
// The two statement formats ("UNO" in vkt_fb, "DOS" in vkt_fb2): their lines, and the link of
// each posting account of the chart to one line of each format (vkt_plan.bg, vkt_plan.bg2).
#include <filesystem>
#include <string>

#include "session/row_change.h"

namespace talmero {

// The format chosen by the answer of the "Tipo de Formato" question: "UNO" (1) is format one,
// any other answer (closing the box included) format two.
int formatFromAnswer(int answer);
// The company table of a format: vkt_fb for 1, vkt_fb2 otherwise.
std::string formatTable(int format);
// Line kind derived from a line code: "B" for codes beginning with A or P, "R" for N or F,
// " " otherwise.
std::string lineKind(const std::string& code);

// Reloads the cache of the format (LLENAXFB / LLENAXFB2).
bool loadFormatCache(int format);
// A line of a format as its dialog shows it.
struct FormatLine {
  std::string cuenta, nombre, sbs;
  std::string tc;  // the kind as read (a change writes the one its code gives)
};
// Writes one line to the format's table: INSERT of cuenta, nombre, tc, sbs when adding, else
// the change by cuenta of those of nombre and sbs that the person changed from what the dialog
// showed (`shown`; updateChangedColumns). Code and sbs are upper-cased.
RowChange saveFormatLine(int format, const FormatLine& shown, const FormatLine& line, bool adding);
// Removes the line with that code from the format's table.
bool deleteFormatLine(int format, const std::string& cuenta);

// The link window's format as one character: "1" for answer 1, "2" for 2, "0" when closed.
std::string linkFormatFromAnswer(int answer);
// Empties vkt_plan2 of the work folder and fills it with one row per account of the chart:
// its link in the format ("1": bg, otherwise bg2) and the name of the linked line. Answers
// the number of rows, -1 when the query failed (the table is then left empty).
long fillAccountLinks(const std::string& tfb);
std::filesystem::path accountLinksTablePath();
// Sets the account's link in the format ("1": bg, otherwise bg2) through CSQL.
bool saveAccountLink(const std::string& tfb, const std::string& cuenta, const std::string& link);

}  // namespace talmero
