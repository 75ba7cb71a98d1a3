// The classified balance sheet over a large chart: every posting account with movements in
// every month, linked to the lines of a format of a few hundred lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_company.h"
#include "platform/db.h"
#include "session/caches.h"
#include "session/session.h"
#include "statements/financial.h"
#include "timing.h"

using namespace talmero;
using namespace talmero::bench;

int main(int argc, char** argv) {
  // With no argument, 20000 accounts are used.
  const int accounts = argc > 1 ? std::atoi(argv[1]) : 20000;
  ScriptedPrompts prompts;
  const std::filesystem::path file = prepareBenchCompany("statements", prompts);
  S().OCON = std::make_shared<Database>(file);
  S().RUTA = S().TMPRUTA = "c:\\kr520\\BENCH";
  S().W_MMES = "12";
  S().NOMCIA4 = "2026";
  S().VAUPD = "5911";
  CREATMP(S().RUTA);
  Database& db = *S().OCON;

  // 4 statements x 50 lines, subtotals every tenth line and a total at the end of each.
  std::vector<std::string> codes;
  // One explicit BEGIN/COMMIT wraps the 200 format lines and every account insert and update.
  db.execute("BEGIN");
  // Sides A and P get kind "B" and F and N get "R". Codes follow i: i = 50 gives "A999", multiples
  // of ten give subtotals such as "A199" for i = 10, and other values give codes such as "A203"
  // for i = 23.
  for (char side : {'A', 'P', 'F', 'N'})
    for (int i = 1; i <= 50; ++i) {
      char code[8];
      if (i == 50) std::snprintf(code, sizeof code, "%c999", side);
      else if (i % 10 == 0) std::snprintf(code, sizeof code, "%c%d99", side, i / 10);
      else std::snprintf(code, sizeof code, "%c%d%02d", side, i / 10, i % 10);
      codes.push_back(code);
      const std::string kind = side == 'A' || side == 'P' ? "B" : "R";
      db.execute("INSERT INTO vkt_fb (cuenta, nombre, tc) VALUES (?, ?, ?)", {std::string(code), "Linea", kind});
    }
  // The statement becomes "debe00 = ?, haber00 = ?, ..., haber12 = ?", which takes 26 amounts
  // followed by the account code.
  std::string upd = "UPDATE vkt_plan SET ";
  for (int m = 0; m <= 12; ++m) {
    char c[32];
    std::snprintf(c, sizeof c, "%sdebe%02d = ?, haber%02d = ?", m ? ", " : "", m, m);
    upd += c;
  }
  upd += " WHERE cuenta = ?";
  for (int a = 0; a < accounts; ++a) {
    const std::string cuenta = std::to_string(100000 + a);
    // The link is codes[(a * 7) % 200]; for example, a = 30 gives codes[10].
    const std::string& link = codes[static_cast<size_t>(a * 7) % codes.size()];
    // Every thirteenth account gets bd "B". Every eleventh gets a bg of "R" followed by its link
    // code without the side letter.
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, cta, bg) VALUES (?, ?, '3', 'A', ?, ?)",
               {cuenta, "Cuenta", a % 13 == 0 ? "B" : "", a % 11 == 0 ? "R" + link.substr(1) : link});
    SqlParams p;
    for (int m = 0; m <= 12; ++m) {
      // The amounts depend only on a and m, so every run stores the same data, with values below
      // 100000.
      p.emplace_back(static_cast<int64_t>((a * 37 + m * 101) % 100000));
      p.emplace_back(static_cast<int64_t>((a * 53 + m * 71) % 100000));
    }
    p.push_back(cuenta);
    db.execute(upd, p);
  }
  db.execute("COMMIT");

  std::vector<double> runs;
  for (int i = 0; i < 11; ++i) {
    const auto t0 = Clock::now();
    CALBG("S", 1, 2);
    runs.push_back(ms(Clock::now() - t0));
  }
  std::printf("classified balance sheet, %d accounts x 200 lines (median of 11): %8.1f ms\n", accounts,
              median(runs));
  S().OCON.reset();
  setUi(nullptr);
  std::error_code ec;
  // The whole current folder is removed.
  std::filesystem::remove_all(std::filesystem::current_path(), ec);
  return 0;
}
