// Workbooks: read back through the zip container (sheet1.xml, sharedStrings.xml, styles.xml).
#include <gtest/gtest.h>

#include <regex>

#include "fixture.h"
#include "zip_entry.h"
#include "platform/picture.h"
#include "platform/xlsx.h"

namespace talmero {
namespace {

using test::zipEntry;

TEST(Picture, FormatsFixedPointValues) {
  struct Case { int64_t v; int scale; const char* pic; const char* want; } cases[] = {
      {123456789, 2, "999,999,999.99", "1,234,567.89"},
      {-50, 2, "999,999,999.99", "-0.50"},
      {0, 2, "@Z 999,999,999.99", ""},
      {0, 2, "999,999,999.99", "0.00"},
      {34567890, 7, "99.999", "3.457"},    // 3.456789 rounds half away
      {-34565000, 7, "99.999", "-3.457"},
      {1234, 0, "9999", "1234"},
      {5, 0, "999.99", "5.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.scale, parsePicture(c.pic)), c.want) << c.pic << " " << c.v;
}

TEST(Picture, SpreadsheetFormats) {
  EXPECT_EQ(spreadsheetFormat(parsePicture("999,999,999.99")), "#,##0.00");
  EXPECT_EQ(spreadsheetFormat(parsePicture("@Z 999,999,999.99")), "#,##0.00;-#,##0.00;");
  EXPECT_EQ(spreadsheetFormat(parsePicture("99.999")), "0.000");
  EXPECT_EQ(spreadsheetFormat(parsePicture("99/99/9999")), "dd/mm/yyyy");
  EXPECT_EQ(spreadsheetFormat(parsePicture("")), "");
}

class XlsxTest : public test::TempFolderTest {};

TEST_F(XlsxTest, HeadersValuesAndFormatsReadBack) {
  std::vector<XlsxColumn> cols = {{"Cuenta", ""}, {"Nombre", ""}, {"Debe", "999,999,999.99"},
                                  {"T.C.", "99.999"}, {"Fecha", "99/99/9999"}, {"Vou", "99999"}};
  std::vector<std::vector<XlsxCell>> rows = {
      {std::string("1011"), std::string("Caja Señal  "), Money::fromCents(123456), Rate::parseOr0("3.456"),
       Date(2026, 3, 15), int64_t(42)},
      {std::string("4011"), XlsxCell{}, Money::fromCents(-5), Rate(), Date(), int64_t(7)},
  };
  auto file = dir / "libro.xlsx";
  std::string error;
  ASSERT_TRUE(writeXlsx(file, "Diario", cols, rows, &error)) << error;

  std::string strings = zipEntry(file, "xl/sharedStrings.xml");
  for (const char* s : {"Cuenta", "Nombre", "Debe", "T.C.", "Fecha", "1011", "Caja Señal", "4011"})
    EXPECT_NE(strings.find(std::string(">") + s + "<"), std::string::npos) << s;

  std::string sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);  // numbers, never formulas
  EXPECT_NE(sheet.find("<v>1234.56</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>3.456</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>-0.05</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>42</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>46096</v>"), std::string::npos);  // 15/03/2026 as a serial date
  // The empty cells of row 3 (name, date) are not written.
  EXPECT_EQ(sheet.find("r=\"B3\""), std::string::npos);
  EXPECT_EQ(sheet.find("r=\"E3\""), std::string::npos);

  std::string styles = zipEntry(file, "xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"#,##0.00\""), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"0.000\""), std::string::npos);
  EXPECT_NE(zipEntry(file, "xl/workbook.xml").find("name=\"Diario\""), std::string::npos);
}

TEST_F(XlsxTest, UnwritableFileIsReportedInSpanish) {
  std::string error;
  EXPECT_FALSE(writeXlsx(dir / "no-existe" / "libro.xlsx", "Hoja", {{"A", ""}}, {}, &error));
  EXPECT_NE(error.find("No se pudo escribir el libro"), std::string::npos);
}

}  // namespace
}  // namespace talmero
