// Company database figures: walking a large result, posting-like writes, keyed reads.
// Prints the median of several runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "platform/db.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

double medianMs(int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  const int kLines = 200000;
  fs::path dir = fs::temp_directory_path() / "talmero-db-bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(TALMERO_TEMPLATE_PATH, dir / "b.mdb");
  Database db(dir / "b.mdb");

  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kLines) +
      ") INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, haber, tc, fecha, glosa, rut, doc, numero) "
      "SELECT printf('DEMO %02d%06d', i % 12 + 1, i), printf('%02d', i % 12 + 1), '01', i / 4, "
      "printf('60%04d', i % 500), i * 7, 0, 37120000, '2024-05-01', 'LINEA DE PRUEBA', "
      "printf('20%09d', i % 3000), '01', printf('F001-%06d', i) FROM n");
  for (int a = 0; a < 500; ++a) {
    char c[16];
    snprintf(c, sizeof c, "60%04d", a);
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES (?, 'CUENTA', '3')", {c});
  }

  int64_t sum = 0;
  double walk = medianMs(5, [&] {
    auto rs = db.query("SELECT v.cuenta, v.debe, v.tc, v.fecha, v.glosa, p.nombre FROM vkt_vou v "
                       "LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta ORDER BY v.mesv, v.t, v.vou");
    for (; !rs->eof(); rs->next()) sum += rs->money("debe").cents() + rs->str("glosa").size();
  });
  std::printf("walk %d joined lines: median %.0f ms (%.2f M rows/s)\n", kLines, walk, kLines / walk / 1000.0);
  double raw = medianMs(5, [&] {
    SQLite::Statement st(db.raw(), "SELECT v.cuenta, v.debe, v.tc, v.fecha, v.glosa, p.nombre FROM vkt_vou v "
                                   "LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta ORDER BY v.mesv, v.t, v.vou");
    while (st.executeStep()) sum += st.getColumn(1).getInt64() + st.getColumn(4).getString().size();
  });
  std::printf("  the same read straight through SQLiteCpp: median %.0f ms (recordset / raw = %.2f)\n", raw,
              walk / raw);

  const int kPosts = 300;
  int seq = 900000;
  double post = medianMs(3, [&] {
    for (int i = 0; i < kPosts; ++i) {
      Database::Transaction tx(db);
      db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, tc) VALUES (?, '05', '02', 1, ?, ?, ?)",
                 {"DEMO 05" + std::to_string(seq++), "600001", Money::fromCents(10000), Rate::fromInt(1)});
      db.execute("UPDATE vkt_plan SET debe05 = debe05 + ? WHERE cuenta = ?", {Money::fromCents(10000), "600001"});
      db.execute("UPDATE vkt_plan SET debe05 = debe05 + ? WHERE cuenta = ?", {Money::fromCents(10000), "60"});
      tx.commit();
    }
  });
  std::printf("posting (insert + 2 balance updates, one transaction): median %.3f ms each\n", post / kPosts);

  const int kReads = 20000;
  double keyed = medianMs(5, [&] {
    for (int i = 0; i < kReads; ++i) {
      auto rs = db.query("SELECT cuenta, debe FROM vkt_vou WHERE mesv = ? AND t = ? AND vou = ?",
                         {"05", "01", (i * 7) % (kLines / 4)});
      for (; !rs->eof(); rs->next()) sum += rs->money("debe").cents();
    }
  });
  std::printf("voucher read by (mesv, t, vou): median %.1f us each\n", keyed * 1000.0 / kReads);

  double doc = medianMs(5, [&] {
    for (int i = 0; i < kReads; ++i) {
      char rut[16];
      snprintf(rut, sizeof rut, "20%09d", i % 3000);
      auto rs = db.query("SELECT SUM(debe - haber) AS s FROM vkt_vou WHERE rut = ? AND cuenta = ? AND doc = ?",
                         {rut, "600001", "01"});
      sum += rs->integer("s");
    }
  });
  std::printf("document balance by (rut, cuenta, doc): median %.1f us each\n", doc * 1000.0 / kReads);

  std::printf("(checksum %lld)\n", static_cast<long long>(sum));
  fs::remove_all(dir);
  return 0;
}
