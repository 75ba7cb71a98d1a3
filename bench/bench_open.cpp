// Opening a company of 5,000 accounts and 20,000 parties: SELEEMP + INGRESA against a bare
// read of the same rows through SQLite.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/session.h"

#include "timing.h"
#include "bench_company.h"

using namespace talmero;
namespace fs = std::filesystem;
using namespace talmero::bench;

namespace {

constexpr int kAccounts = 5000;
constexpr int kParties = 20000;
constexpr int kLines = 50000;  // voucher lines of the working month (the key seed reads them)
constexpr int kRuns = 15;

// Fills the template in one transaction: accounts with amounts in three month columns, parties,
// origins, document types, a daily rate for each of 365 days, and the voucher lines of the working
// month.
void fill(Database& db) {
  Database::Transaction tx(db);
  db.execute("UPDATE vkt_var SET fbackup = ?", {Date::today()});
  for (int i = 0; i < kAccounts; ++i) {
    std::string c = std::to_string(100000 + i);
    // Account i holds i*100 in debe01, i*3 in haber02 and i in debe12, so account 100010 gets
    // 1000, 30 and 10.
    db.execute("INSERT INTO vkt_plan (cuenta, cuenta2, nombre, bd, rnf, cta, debe01, haber02, debe12) "
               "VALUES (?, '', ?, '3', 'A', 'S', ?, ?, ?)",
               {c, "CUENTA DE PRUEBA " + c, int64_t(i * 100), int64_t(i * 3), int64_t(i)});
  }
  for (int i = 0; i < kParties; ++i) {
    std::string r = std::to_string(20100000000LL + i);
    db.execute("INSERT INTO vkt_pc (rut, codigo, rs, di, ciudad, pnj, fono) VALUES (?, ?, ?, ?, 'LIMA', '6', '014445555')",
               {r, r, "EMPRESA DE PRUEBA NUMERO " + std::to_string(i) + " S.A.C.", "AV. LOS OLIVOS " + std::to_string(i)});
  }
  for (int i = 1; i <= 20; ++i)
    db.execute("INSERT INTO vkt_to (tov, origen) VALUES (?, ?)", {std::to_string(10 + i), "ORIGEN " + std::to_string(i)});
  for (int i = 1; i <= 40; ++i)
    db.execute("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {std::to_string(10 + i), "DOCUMENTO " + std::to_string(i)});
  for (int i = 0; i < 365; ++i)
    db.execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES (?, ?, ?)",
               {Date(2026, 1, 1).addDays(i), *Rate::parse("3.70"), *Rate::parse("3.71")});
  for (int i = 0; i < kLines; ++i)
    db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe) VALUES (?, ?, '05', ?, '100000', 100)",
               {S().W_USER + S().W_MMES + std::to_string(200000 + i), S().W_MMES, int64_t(i / 10 + 1)});
  tx.commit();
}

// Reads every column the loaders copy, row by row, straight through SQLiteCpp.
long bareRead(const fs::path& file) {
  // A fresh read-only connection is opened on every run, so the bare read pays for its own open.
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  long cells = 0;
  // walk steps through every row and column and counts non-zero integers and non-empty text, so
  // each value is fetched.
  auto walk = [&](const char* sql) {
    SQLite::Statement st(db, sql);
    while (st.executeStep()) {
      for (int c = 0; c < st.getColumnCount(); ++c) {
        auto col = st.getColumn(c);
        cells += col.isInteger() ? (col.getInt64() != 0) : static_cast<long>(col.getString().size() > 0);
      }
    }
  };
  std::string total;
  // Builds debe01 + haber01 + debe02 and so on up to haber12, with no leading plus on the first
  // month.
  for (int m = 1; m <= 12; ++m) {
    char b[40];
    std::snprintf(b, sizeof b, "%sdebe%02d + haber%02d", m > 1 ? " + " : "", m, m);
    total += b;
  }
  // The account read sorts by code and sums the twelve months' debits and credits into a single
  // total.
  walk(("SELECT " + total + " AS total, cuenta, cuenta2, nombre, bd, rnf, cta, tdebe, thaber, sd, bbanco, "
        "bmoneda, bctacte, cru, bancoef, bancomo FROM vkt_plan ORDER BY cuenta").c_str());
  walk("SELECT tov, origen, numero00, numero01, numero02, numero03, numero04, numero05, numero06, numero07, "
       "numero08, numero09, numero10, numero11, numero12, numero13 FROM vkt_to");
  walk("SELECT td, doc FROM vkt_td");
  walk("SELECT fecha, tc, tv FROM vkt_tc");
  walk("SELECT rut, codigo, rs, nom1, nom2, ape1, ape2, tipo, di, fax, fono, ciudad, aten, arut, ars, adi, "
       "afono, vend, zona, pnj, bcocta FROM vkt_pc");
  return cells;
}

}  // namespace

int main() {
  ScriptedPrompts prompts;
  fs::path file = talmero::bench::prepareBenchCompany("open", prompts);
  fs::path dir = fs::current_path();
  {
    // The block closes this connection before the timed opens begin.
    Database db(file);
    fill(db);
  }

  std::vector<double> open, bare;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    // A failed open stops the benchmark with exit code 1.
    if (!openCompany({"BENCH", "C:\\KR520\\", "BENCH.MDB"}, false)) {
      std::fprintf(stderr, "no se abrió la empresa\n");
      return 1;
    }
    auto t1 = Clock::now();
    open.push_back(ms(t1 - t0));
    // Dropping the session connection after each open leaves the bare read alone on the file and
    // makes the next run open it again.
    S().OCON.reset();
    t0 = Clock::now();
    // volatile keeps the count from being optimized away.
    volatile long cells = bareRead(file);
    (void)cells;
    t1 = Clock::now();
    bare.push_back(ms(t1 - t0));
  }
  double mo = median(open), mb = median(bare);
  std::printf("company of %d accounts, %d parties and %d voucher lines, %d runs\n", kAccounts, kParties, kLines,
              kRuns);
  // The line-key seed printed is the one left by the last open.
  std::printf("line-key seed       %s\n", S().VKT_MTV.c_str());
  std::printf("SELEEMP + INGRESA   median %8.1f ms  (goal <= 500 ms)\n", mo);
  std::printf("bare SQLite read    median %8.1f ms\n", mb);
  // Above 1, the ratio is how many times the bare read the company open costs.
  std::printf("ratio               %8.2f x  (goal <= 3 x)\n", mo / mb);
  setUi(nullptr);
  // The working folder moves to the temp root before the bench folder is removed.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
