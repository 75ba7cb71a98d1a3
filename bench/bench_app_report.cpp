// Rendering of a large journal (20,000 rows with account groups and totals) into a PDF;
// prints the median of several runs and the pages a second.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/report_render.h"
#include "platform/report_template.h"
#include "timing.h"

using namespace talmero;
using namespace talmero::app;
using namespace talmero::bench;
namespace fs = std::filesystem;

namespace {

// 20,000 rows in groups of 50 per account give 400 groups, codes 1011 to 1410.
const int kRows = 20000;
const int kRuns = 5;

}  // namespace

int main(int argc, char** argv) {
  // Renders without a display unless QT_QPA_PLATFORM is already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  auto dir = fs::temp_directory_path() / "talmero-bench-report";
  fs::create_directories(dir);
  auto table = dir / "tmpldr.dbf";
  // Each field gives its name, type letter, width and decimals.
  DbfTable::create(table, {{"CUENTA", 'C', 10, 0}, {"NOMBRE", 'C', 30, 0}, {"FECHA", 'D', 8, 0},
                           {"GLOSA", 'C', 60, 0}, {"DEBE", 'N', 17, 2}, {"HABER", 'N', 17, 2}});
  {
    // The table closes at the end of this block, before the timed runs reopen it.
    auto t = DbfTable::open(table);
    for (int i = 0; i < kRows; ++i) {
      t->appendFast();
      // i / 50 keeps the rows grouped in order: rows 0 to 49 are account 1011 and rows 50 to 99
      // are account 1012.
      t->set("cuenta", std::to_string(1011 + i / 50));
      t->set("nombre", "Cuenta " + std::to_string(1011 + i / 50));
      t->set("fecha", Date(2026, 3, 1 + i % 28));
      t->set("glosa", "Compra de mercaderías según factura " + std::to_string(i));
      // Even rows are debits and odd rows are credits of 150000 + i cents: row 0 debits 1,500.00
      // and row 1 credits 1,500.01.
      t->set("debe", Money::fromCents(i % 2 ? 0 : 150000 + i));
      t->set("haber", Money::fromCents(i % 2 ? 150000 + i : 0));
    }
  }
  ReportTemplate tpl;
  // The template sets landscape A4 pages with page headers, a group per account with a header and
  // a footer total, four columns of which the two amounts are summed, and a grand total.
  parseTemplate(
      "page size=A4 orientation=landscape margin=10 points=8\n"
      "header left=\"EMPRESA DE PRUEBA S.A.C.\" right=\"Página {page} de {pages}\"\n"
      "header center=\"LIBRO DIARIO\" bold=yes scale=1.3\n"
      "group field=cuenta header=\"Cuenta {cuenta} {nombre}\" footer=\"Total {cuenta}\"\n"
      "column field=fecha caption=Fecha width=10\n"
      "column field=glosa caption=Glosa width=50\n"
      "column field=debe caption=Debe width=15 picture=\"@Z 999,999,999.99\" sum=yes\n"
      "column field=haber caption=Haber width=15 picture=\"@Z 999,999,999.99\" sum=yes\n"
      "total text=\"TOTAL GENERAL\"\n",
      tpl);
  std::vector<double> read, render;
  int pages = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    // Each run reopens the table, so the read time includes the open.
    auto data = DbfTable::open(table);
    ReportData rd = ReportData::read(data.get(), nullptr);
    auto t1 = Clock::now();
    // Every run renders the same data, so the page count of the last run stands for all of them.
    pages = renderReportToPdf(tpl, rd, dir / "diario.pdf");
    auto t2 = Clock::now();
    read.push_back(ms(t1 - t0));
    render.push_back(ms(t2 - t1));
  }
  std::printf("report data read, %d rows: median %.1f ms\n", kRows, median(read));
  // Pages a second divides the page count by the median render time in seconds.
  std::printf("render to PDF, %d rows, %d pages: median %.1f ms (%.0f pages a second)\n", kRows, pages,
              median(render), pages / (median(render) / 1000));
  fs::remove_all(dir);
  return 0;
}
