// The tax authority's text writer on a large electronic book (50,000 lines) and a workbook of
// a large journal (50,000 rows × 8 columns); prints the median of several runs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/xlsx.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/textfiles.h"
#include "session/workfolder.h"
#include "timing.h"

using namespace talmero;
using namespace talmero::bench;
namespace fs = std::filesystem;

namespace {

const int kLines = 50000;
const int kRuns = 5;

}  // namespace

int main() {
  // The folder is wiped and recreated, so every run starts empty.
  auto dir = fs::temp_directory_path() / "talmero-bench-textfiles";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The drives root is set before workFile and mapPath are called below.
  setenv("TALMERO_DRIVES", (dir / "drives").c_str(), 1);
  S().RUTA = "c:\\kr520\\DEMO";
  fs::create_directories(workFile("x").parent_path());
  fs::create_directories(mapPath("C:\\KR520"));

  // A purchase register line is about 200 characters.
  createWorkTable("tmptxt");
  {
    // The block ends the table's lifetime before G_TXT2 is timed.
    auto t = DbfTable::open(workFile("tmptxt.dbf"));
    // Every line is the same fixed template, and only the sequence number, the "M" key and the
    // document number change with i.
    for (int i = 0; i < kLines; ++i) {
      t->appendFast();
      t->set("ltxt", "20260300|" + std::to_string(100000 + i) + "|M" + std::to_string(i) +
                         "|01/03/2026||01|F001|" + std::to_string(i) + "|6|20100000001|COMERCIAL ANDINA "
                         "S.A.C.|1500.00|270.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|1770.00|PEN|1.000|||||||1|");
    }
  }
  std::vector<double> txt;
  for (int run = 0; run < kRuns; ++run) {
    // WNOM is set again before each run, so every run gets the same output name.
    S().WNOM = "C:\\KR520\\LE20999999999202603000801000011111.txt";
    auto t0 = Clock::now();
    G_TXT2("TMPLE.txt");
    txt.push_back(ms(Clock::now() - t0));
  }
  std::printf("G_TXT2, %d lines of 514 bytes: median %.1f ms (%.1f µs a line)\n", kLines, median(txt),
              median(txt) * 1000 / kLines);

  std::vector<XlsxColumn> cols = {{"Fecha", "99/99/9999"}, {"Voucher", "99999"}, {"Cuenta", ""},
                                  {"Glosa", ""}, {"Debe", "@Z 999,999,999.99"},
                                  {"Haber", "@Z 999,999,999.99"}, {"T.C.", "99.999"}, {"Documento", ""}};
  std::vector<std::vector<XlsxCell>> rows;
  rows.reserve(kLines);
  // Even rows are debits and odd rows credits, both of 150000 + i cents. Dates cycle through days
  // 1 to 28, and each four rows share a voucher number.
  for (int i = 0; i < kLines; ++i)
    rows.push_back({Date(2026, 3, 1 + i % 28), int64_t(i / 4 + 1), std::string(i % 2 ? "4212" : "6011"),
                    "Compra de mercaderías " + std::to_string(i), Money::fromCents(i % 2 ? 0 : 150000 + i),
                    Money::fromCents(i % 2 ? 150000 + i : 0), Rate::parseOr0("3.712"),
                    "F001-" + std::to_string(i)});
  std::vector<double> xl;
  // Each run rewrites the same file, and the printed size is that of the last run.
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    writeXlsx(dir / "diario.xlsx", "Diario", cols, rows);
    xl.push_back(ms(Clock::now() - t0));
  }
  std::printf("writeXlsx, %d rows x %zu columns: median %.1f ms (%.1f µs a row), %.1f MB\n", kLines, cols.size(),
              median(xl), median(xl) * 1000 / kLines, fs::file_size(dir / "diario.xlsx") / 1e6);
  // The folder, which holds the work table and the workbook, is removed on exit.
  fs::remove_all(dir);
  return 0;
}
