// Purchase and sales registers on a generated company.
//   bench_registers [lines]   (default 200000 register lines, half purchases, half sales,
//                              among as many plain lines)
// Prints the median of several runs of: a bare SQLite read of the purchase register's
// query, the accumulated purchase register (query to filled, ordered work table) in both
// orders, and the accumulated sales register.
#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "books/registers.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "session/session.h"
#include "timing.h"
#include "bench_company.h"

namespace fs = std::filesystem;
using namespace talmero;
using talmero::bench::Clock;

namespace {

// Calls fn the given number of times, timing each call on its own with Clock and converting to
// milliseconds, and returns bench::median of those per-run times.
double medianMs(const std::function<void()>& fn, int runs) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    v.push_back(bench::ms(Clock::now() - t0));
  }
  return bench::median(v);
}

// Stores 2000 parties, two document types and 2 * lines voucher lines in one transaction. Lines
// cycle through four kinds by n % 4: purchase ('C', account 401110), sales ('V', 401120) and two
// plain lines (601110). With lines = 200000 this gives 400000 rows: 100000 purchases, 100000 sales
// and 200000 plain.
void generate(Database& db, long lines) {
  // The fixed seed makes every run build the same company, so timings can be compared between
  // runs.
  std::mt19937 rng(20261214);
  Database::Transaction tx(db);
  for (int i = 0; i < 2000; ++i)
    db.execute("INSERT INTO vkt_pc (rut, codigo, rs, pnj) VALUES (?, ?, ?, '6')",
               {std::to_string(i), std::to_string(20100000000LL + i), "EMPRESA " + std::to_string(i)});
  db.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA'), ('07', 'NOTA CREDITO')");
  // One prepared statement is reset and rebound for each row instead of compiling the insert
  // again.
  SQLite::Statement ins(db.raw(),
      "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, tc, doc, numero, rut, neto, igv, tl,"
      " fechad, glosa) VALUES (?, ?, '02', ?, ?, ?, 35000000, ?, ?, ?, ?, ?, ?, ?, 'GLOSA')");
  std::uniform_int_distribution<int> party(0, 1999), amount(100, 5000000), pick(0, 9);
  for (long n = 0; n < 2 * lines; ++n) {
    const int kind = n % 4;  // C, V, and two plain lines
    const char* tl = kind == 0 ? "C" : kind == 1 ? "V" : "";
    const char* cuenta = kind == 0 ? "401110" : kind == 1 ? "401120" : "601110";
    // For example, n = 13 gives month 2, key "DEMO 020000013" and date "2026-02-14".
    const int m = static_cast<int>(n % 12) + 1;
    char month[3], key[32], date[11];
    std::snprintf(month, sizeof month, "%02d", m);
    std::snprintf(key, sizeof key, "DEMO %s%07ld", month, n);
    std::snprintf(date, sizeof date, "2026-%02d-%02d", m, static_cast<int>(n % 28) + 1);
    // Each draw of p affects one field only: p == 0 (one line in ten) sets moneda "D", and p == 1
    // (another tenth) sets document type "07".
    const int p = pick(rng);
    ins.reset();
    // The voucher number is (n / 4) % 99999 + 1, so each run of four consecutive lines shares a
    // voucher.
    bindAll(ins, {std::string(key), std::string(month), static_cast<int64_t>((n / 4) % 99999 + 1), cuenta,
                  p == 0 ? "D" : "S", p == 1 ? "07" : "01", "F" + std::to_string(n % 50) + "-" + std::to_string(n),
                  std::to_string(party(rng)), static_cast<int64_t>(amount(rng)),
                  static_cast<int64_t>(amount(rng) / 5), tl, std::string(date)});
    ins.exec();
  }
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument, 200000 register lines are used.
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  ScriptedPrompts prompts;
  const fs::path dir = talmero::bench::prepareBookSession("registers", prompts);
  // The prefixes 40111 and 40112 match the purchase account 401110 and the sales account 401120
  // written by generate, and the bare query filters on the same 40111 prefix.
  S().VALIVAC = "40111";
  S().VALIVAV = "40112";
  fs::copy_file(TALMERO_TEMPLATE_PATH, dir / "bench.mdb");
  S().OCON = std::make_shared<Database>(dir / "bench.mdb");
  std::printf("generating %ld register lines ...\n", lines);
  generate(*S().OCON, lines);

  long rows = 0;
  // Steps through the purchase query and reads every column as text to set a baseline. rows is
  // reset on each call, so after timing it holds the last run's count.
  auto bare = [&] {
    rows = 0;
    SQLite::Statement st(S().OCON->raw(),
        "SELECT v.*, pc0.codigo, pc0.rs, pc0.nom1, td0.doc FROM vkt_vou v"
        " LEFT JOIN vkt_pc pc0 ON pc0.rut = v.rut LEFT JOIN vkt_td td0 ON td0.td = v.doc"
        " WHERE v.tl = 'C' AND v.mesv <= '12' AND substr(v.cuenta, 1, 5) = '40111'");
    while (st.executeStep()) {
      ++rows;
      for (int i = 0; i < st.getColumnCount(); ++i) (void)st.getColumn(i).getText();
    }
  };
  const int runs = 5;
  const double tBare = medianMs(bare, runs);
  long built = 0;
  // built keeps CALLC's return value from the last run, and it is checked against rows at exit.
  const double tDoc = medianMs([&] { built = CALLC("S", 2, 1); }, runs);
  const double tVou = medianMs([] { CALLC("S", 2, 2); }, runs);
  const double tSales = medianMs([] { CALLV2("D", 2, 1); }, runs);
  std::printf("purchase lines                          : %ld (built %ld)\n", rows, built);
  std::printf("bare SQLite read of the query (median)  : %8.1f ms\n", tBare);
  std::printf("purchase register, document order       : %8.1f ms   ratio to bare %.2f\n", tDoc, tDoc / tBare);
  std::printf("purchase register, voucher order        : %8.1f ms\n", tVou);
  std::printf("sales register in dollars               : %8.1f ms\n", tSales);
  S().OCON.reset();
  setUi(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  // A nonzero exit means the register and the bare query disagree on the number of purchase lines.
  return rows == built ? 0 : 1;
}
