// The electronic journal books (050100 and 050200) of a month of 100,000 voucher lines, the
// fees return files and the annual purchase return over the same lines; medians of 5 runs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_company.h"
#include "exports/daot.h"
#include "exports/ebooks.h"
#include "exports/fees.h"
#include "platform/db.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "timing.h"

using namespace talmero;
using namespace talmero::bench;
namespace fs = std::filesystem;

namespace {

const long kLines = 100000;
const int kRuns = 5;

// Writes 2000 parties, each with a tax id, and 100,000 lines in one transaction, cycling through
// four accounts so that every fourth line is of the same kind.
void generate(Database& db) {
  Database::Transaction tx(db);
  for (int p = 0; p < 2000; ++p)
    db.execute("INSERT INTO vkt_pc (rut, codigo, pnj, rs, ape1, nom1) VALUES (?, ?, '6', ?, 'APE', 'NOM')",
               {"R" + std::to_string(p), std::to_string((p % 2 ? 10000000000LL : 20000000000LL) + p),
                "EMPRESA " + std::to_string(p)});
  const char* accounts[] = {"601101", "401111", "421201", "424101"};
  const char* kinds[] = {"C", "C", "C", "H"};
  for (long i = 0; i < kLines; ++i) {
    // For a of 0, 1 and 3 the line debits 12345, and for a of 2 it credits 24690; a of 3, account
    // 424101, is the only kind marked H.
    const int a = static_cast<int>(i % 4);
    // Every seventh line, at i 0, 7, 14 and so on, is in dollars.
    db.execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, tl, doc, numero,"
        " rut, glosa, fecha, fechad, neto, neto3) VALUES (?, '03', '05', ?, ?, ?, ?, ?, ?, ?, '01',"
        " ?, ?, 'COMPRA DE MERCADERIA', '2015-03-05', '2015-03-05', ?, ?)",
        {"0303" + std::to_string(100000 + i), static_cast<int64_t>(i / 4 + 1), accounts[a],
         i % 7 ? "S" : "D", static_cast<int64_t>(a == 2 ? 0 : 12345), static_cast<int64_t>(a == 2 ? 24690 : 0),
         static_cast<int64_t>(32456000), kinds[a], "F001-" + std::to_string(i),
         "R" + std::to_string(i % 2000), static_cast<int64_t>(10000), static_cast<int64_t>(800)});
  }
  tx.commit();
}

// Runs f kRuns times and answers the median in milliseconds.
template <class F>
double time(F f) {
  std::vector<double> runs;
  for (int r = 0; r < kRuns; ++r) {
    auto t0 = Clock::now();
    f();
    runs.push_back(ms(Clock::now() - t0));
  }
  return median(runs);
}

}  // namespace

int main() {
  ScriptedPrompts prompts;
  prepareExportSession("exports", prompts, generate);
  // 4241 is the first four characters of account 424101, which every fourth line uses.
  S().VALIH = "4241";

  double journal = time([] { LE5DIARIO(); });
  // Microseconds a line are the median milliseconds times 1000 divided by the line count, so 500
  // ms over 100,000 lines is 5 µs.
  std::printf("LE5DIARIO, %ld lines, two books: median %.0f ms (%.1f µs a line)\n", kLines, journal,
              journal * 1000 / kLines);
  double fees = time([] { PDT0601(); });
  // The counts printed are a quarter of the lines, which is one kind out of the four.
  std::printf("PDT0601, %ld receipts: median %.0f ms\n", kLines / 4, fees);
  double daot = time([] { writeDaot('C', Money()); });
  std::printf("writeDaot purchases, %ld lines, 2000 suppliers: median %.0f ms\n", kLines / 4, daot);
  // The current folder is the bench folder that prepareExportSession made.
  fs::remove_all(fs::current_path());
  return 0;
}
