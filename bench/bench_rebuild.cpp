// File maintenance speed: the rebuild of every balance from N stored voucher lines.
//
//   bench_rebuild [--lines N] [--rounds R] [--db PATH] [--steps]
//
// Builds a company from the template at PATH (a chart with two-character parents, parties,
// accounts kept by document and bank accounts) and stores N lines spread over the months
// 00 to 13 straight into the line table: a third on documents, most of them later paid in
// full. Then rebuilds R times and prints the median, against a reference scan that only
// reads the same columns of every line once.
#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "maintenance/rebuild.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "platform/uselock.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

// Parents 10 to 97 (88 of them) each get a child "parent1" with bd "2" and 12 children "parent1" +
// (100 + k); parent 10 gives "101101" to "101112". Banks are the first 4 children of 10. Kept by
// document are the first 6 children of parents 12–16 and 40–46, making 72. The remaining 980 are
// plain.
void buildCompany(const fs::path& file, int n) {
  fs::copy_file(TALMERO_TEMPLATE_PATH, file);
  Database db(file, true);
  Database::Transaction t(db);
  db.execute("DELETE FROM vkt_plan");
  db.execute("DELETE FROM vkt_pc");
  db.execute("DELETE FROM vkt_vou");
  std::vector<std::string> plain, documents, banks, parties;
  auto add = [&db](const std::string& code, const char* bd, const char* cta) {
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)", {code, "CUENTA " + code, bd, cta});
  };
  for (int p = 10; p <= 97; ++p) {
    const std::string parent = std::to_string(p);
    add(parent, "1", "");
    add(parent + "1", "2", "");
    for (int k = 1; k <= 12; ++k) {
      std::string code = parent + "1" + std::to_string(100 + k);
      const char* cta = (p == 10 && k <= 4) ? "B" : ((p >= 12 && p <= 16) || (p >= 40 && p <= 46)) && k <= 6 ? "S" : "";
      add(code, "3", cta);
      (cta[0] == 'S' ? documents : cta[0] == 'B' ? banks : plain).push_back(code);
    }
  }
  // 2000 parties with the same RUT formula as the posting bench; i = 1999 gives "20115830081".
  for (int i = 0; i < 2000; ++i) {
    char rut[16];
    std::snprintf(rut, sizeof rut, "20%09d", 100000000 + i * 7919);
    db.execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {std::string(rut), "PARTE " + std::to_string(i)});
    parties.push_back(rut);
  }

  std::mt19937 rng(20150510);
  auto pick = [&rng](size_t k) { return static_cast<size_t>(rng() % k); };
  struct Open {
    std::string cuenta, rut, numero, moneda;
    int64_t debe, haber, tc;
  };
  std::vector<Open> open;
  const char* sql =
      "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, haber, moneda, tc, rut, doc, numero, mesc) "
      "VALUES (?, ?, '02', ?, ?, ?, ?, ?, ?, ?, '01', ?, ?)";
  for (int i = 0; i < n; ++i) {
    char mtv[32], mm[3];
    const int month = static_cast<int>(i * 14LL / n);
    std::snprintf(mm, sizeof mm, "%02d", month);
    std::snprintf(mtv, sizeof mtv, "DEMO %02d%06d", month, 200001 + i);
    std::string cuenta, rut, numero, moneda = pick(4) == 0 ? "D" : "S", mesc;
    int64_t debe = 0, haber = 0, tc = 32000000 + static_cast<int64_t>(pick(4000000));
    const size_t kind = pick(6);
    if (kind < 2) {
      // Two times in three when an invoice is waiting, the line pays it with debe and haber
      // swapped and the same currency and rate. Every document line is stored with an empty mesc,
      // so settlement months are left for the rebuild to write.
      if (!open.empty() && pick(3) != 0) {
        const size_t j = pick(open.size());
        const Open o = open[j];
        open.erase(open.begin() + static_cast<long>(j));
        cuenta = o.cuenta, rut = o.rut, numero = o.numero, moneda = o.moneda, tc = o.tc;
        debe = o.haber, haber = o.debe;
      } else {
        cuenta = documents[pick(documents.size())];
        rut = parties[pick(parties.size())];
        numero = "F" + std::to_string(100 + pick(9)) + "-" + std::to_string(i);
        (pick(2) ? debe : haber) = 100 + static_cast<int64_t>(pick(5000000));
        if (pick(5) != 0) open.push_back({cuenta, rut, numero, moneda, debe, haber, tc});
      }
    } else if (kind == 2) {
      cuenta = banks[pick(banks.size())];
      (pick(2) ? debe : haber) = 100 + static_cast<int64_t>(pick(5000000));
      // Half of the bank lines are stored with their own month as mesc.
      if (pick(2)) mesc = mm;
    } else {
      cuenta = plain[pick(plain.size())];
      (pick(2) ? debe : haber) = 1 + static_cast<int64_t>(pick(10000000));
    }
    db.execute(sql, {std::string(mtv), std::string(mm), int64_t(1 + i / 8), cuenta, Money::fromCents(debe),
                     Money::fromCents(haber), moneda, Rate::fromUnits(tc), rut, numero, mesc});
  }
  t.commit();
  db.checkpoint();
}

// Times one read-only pass over the columns a rebuild needs. The sum is put to use by a test so
// that the loop has an observable result.
double referenceScan(const fs::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  const auto t0 = Clock::now();
  SQLite::Statement st(db, "SELECT cuenta, rut, debe, haber, moneda, tc, mesv FROM vkt_vou");
  int64_t sum = 0;
  while (st.executeStep()) sum += st.getColumn(2).getInt64() - st.getColumn(3).getInt64();
  const double t = ms(Clock::now() - t0);
  if (sum == 42) std::puts("");
  return t;
}

// Prints the time of each progress note (--steps).
class StepPrompts : public ScriptedPrompts {
 public:
  // Prints the milliseconds since start before each note's text. The second argument is not used.
  void progress(const std::string& t, const std::string& ti = "") override {
    std::printf("  %8.0f ms %s\n", ms(Clock::now() - start), t.c_str());
  }
  Clock::time_point start = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  int lines = 500000, rounds = 5;
  bool steps = false;
  fs::path file = fs::temp_directory_path() / "bench_rebuild.mdb";
  // --steps takes no value. The other flags read the next word only when one is there, and
  // otherwise they are ignored.
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--steps")) steps = true;
    else if (!std::strcmp(argv[i], "--lines") && more) lines = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && more) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--db") && more) file = argv[++i];
  }
  ScriptedPrompts quiet;
  StepPrompts loud;
  setUi(steps ? static_cast<Prompts*>(&loud) : &quiet);
  // The file is rebuilt from the template: never one that a running copy has open.
  if (!removeUnusedDatabase(file)) {
    std::fprintf(stderr, "%s está abierta en otra copia del programa: no se usa para la prueba\n", file.c_str());
    return 2;
  }
  const auto b0 = Clock::now();
  buildCompany(file, lines);
  std::printf("company with %d lines built in %.0f ms\n", lines, ms(Clock::now() - b0));

  std::vector<double> rebuild, scan;
  // Each round scans first and then rebuilds on a fresh connection. loud.start is reset to the
  // rebuild's start so that step times count from it.
  for (int r = 0; r < rounds; ++r) {
    scan.push_back(referenceScan(file));
    Database db(file, true);
    const auto t0 = Clock::now();
    loud.start = t0;
    rebuildBalances(db);
    rebuild.push_back(ms(Clock::now() - t0));
  }
  Database db(file, true);
  auto q = db.query("SELECT COUNT(*) AS n FROM vkt_vou WHERE mesc <> ''");
  std::printf("lines with a settlement or reconciliation month: %lld\n", static_cast<long long>(q->integer("n")));
  // The first round is printed on its own because it writes every settlement month. The median
  // below still includes it.
  std::printf("first rebuild (writes every settlement month): %.0f ms\n", rebuild.front());
  const double med = median(rebuild), ref = median(scan);
  std::printf("rebuild of %d lines: median %.0f ms over %d rounds (%.0f lines/s)\n", lines, med, rounds,
              lines / (med / 1000.0));
  std::printf("reference scan of the lines: median %.0f ms; rebuild / scan = %.1f\n", ref, med / ref);
  // The UI pointer is cleared before quiet and loud go out of scope. The database file stays in
  // place.
  setUi(nullptr);
  return 0;
}
