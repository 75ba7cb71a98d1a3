// Journal and trial balance on a generated company.
//   bench_books [lines]   (default 500000)
// Prints the median of several runs of: a bare SQLite read of the accumulated analytic
// journal's lines (the same SELECT, every column read), the accumulated analytic journal from
// query to filled work table, the other two journal variants, and the trial balance.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <map>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "books/journal.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "session/session.h"
#include "statements/trialbalance.h"
#include "bench_company.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

// Runs fn once and answers its wall time in seconds on the steady clock.
double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts the run times and takes element size/2, which is the middle for odd counts and the upper
// middle for even ones; runs must be at least one.
double median(const std::function<void()>& fn, int runs) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) v.push_back(seconds(fn));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Gives the month as two-digit text, 3 giving 03 and 0 giving 00, which is the form the month
// columns and line keys use.
std::string mm(int m) {
  char b[3];
  std::snprintf(b, sizeof b, "%02d", m);
  return b;
}

// Chart of 3 levels (2, 3-4 and 6 characters), parties, origins and `lines` voucher lines of
// months 00 to 12, with the monthly columns of the chart filled from the lines.
void generate(Database& db, long lines) {
  // A fixed seed makes every generated company the same.
  std::mt19937 rng(20261214);
  Database::Transaction tx(db);
  std::vector<std::string> posting;
  // Groups 10, 13 and so on up to 79 give 24 two-character accounts, each with 3 subaccounts and 4
  // six-character posting accounts, 288 in all; group 10, subaccount 1 and p 2 give 101120.
  for (int g = 10; g <= 79; g += 3) {
    const std::string g2 = std::to_string(g);
    // Groups below 50 are marked A and the rest R; the lower levels split further, with A below
    // 40, P from 40 to 49 and R above that.
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, '1', ?)",
               {g2, "GRUPO " + g2, g < 50 ? "A" : "R"});
    for (int s = 1; s <= 3; ++s) {
      const std::string c3 = g2 + std::to_string(s);
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, '2', ?)",
                 {c3, "SUBCUENTA " + c3, g < 40 ? "A" : g < 50 ? "P" : "R"});
      for (int p = 1; p <= 4; ++p) {
        const std::string c6 = c3 + "1" + std::to_string(p) + "0";
        db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf) VALUES (?, ?, '3', ?)",
                   {c6, "CUENTA DE REGISTRO " + c6, g < 40 ? "A" : g < 50 ? "P" : "R"});
        posting.push_back(c6);
      }
    }
  }
  // Party tax ids 20100000000 to 20100001999 match the range of the party draw below.
  for (int i = 0; i < 2000; ++i)
    db.execute("INSERT INTO vkt_pc (rut, rs, zona, vend) VALUES (?, ?, 'Z1', 'V1')",
               {std::to_string(20100000000LL + i), "EMPRESA NUMERO " + std::to_string(i) + " S.A.C."});
  // Origins 01 to 08 match the origin draw below.
  for (int o = 1; o <= 8; ++o)
    db.execute("INSERT INTO vkt_to (tov, origen) VALUES (?, ?)", {mm(o), "ORIGEN " + mm(o)});

  // One prepared insert is reset and rebound for every line.
  SQLite::Statement ins(db.raw(),
      "INSERT INTO vkt_vou (auser, afecha, ahora, moneda, t, mtv, vou, cuenta, debe, haber, tc,"
      " ecar, numero, mesv, doc, fecha, fechad, rut, fechav, glosa) VALUES"
      " ('DEMO', '2026-12-14', '10:00:00', ?, ?, ?, ?, ?, ?, ?, ?, '1', ?, ?, '01', ?, ?, ?, ?, ?)");
  std::uniform_int_distribution<int> acc(0, static_cast<int>(posting.size()) - 1),
      party(0, 1999), origin(1, 8), amount(100, 5000000), cur(0, 4);
  std::map<std::string, std::array<std::array<Money, 4>, 14>> totals;
  // The lines are spread over 13 months, 00 to 12: for 500,000 lines each month gets 38,462, and
  // the n < lines checks stop the last month at the exact total.
  const long perMonth = lines / 13 + 1;
  long n = 0;
  for (int m = 0; m <= 12 && n < lines; ++m) {
    // Month 00 is dated in January.
    const std::string month = mm(m), date = "2026-" + mm(m == 0 ? 1 : m) + "-15";
    for (long i = 0; i < perMonth && n < lines; i += 2) {
      const int o = origin(rng);
      const int64_t a = amount(rng);
      // One draw in five makes a dollar voucher.
      const bool dollars = cur(rng) == 0;
      // Each step writes a balanced pair: side 0 debits and side 1 credits the same amount, each
      // on its own random posting account.
      for (int side = 0; side < 2 && n < lines; ++side, ++n) {
        const std::string account = posting[acc(rng)];
        char key[32];
        // The line key is DEMO, then the month, then 200001 + n in six digits; for example, n 0 in
        // month 03 gives DEMO 03200001.
        std::snprintf(key, sizeof key, "DEMO %s%06ld", month.c_str(), 200001 + n);
        ins.reset();
        bindAll(ins, {dollars ? "D" : "S", mm(o), std::string(key), static_cast<int64_t>(i / 2 + 1),
                      account, side == 0 ? a : int64_t(0), side == 1 ? a : int64_t(0),
                      int64_t(34567000), "F001-" + std::to_string(i), month, date, date,
                      std::to_string(20100000000LL + party(rng)), date,
                      "GLOSA DE LA LINEA " + std::to_string(n)});
        ins.exec();
        const Rate tc = Rate::fromUnits(34567000);
        const Money amt = Money::fromCents(a);
        // The soles and dollar amounts come from the same rate that is bound as tc: a dollar
        // amount is multiplied into soles, and a soles amount is divided into dollars.
        const Money sol = dollars ? mulRate(amt, tc) : amt, dol = dollars ? amt : divRate(amt, tc);
        // Totals go only to the posting account and its two-character group, so the
        // three-character subaccounts get none.
        for (const std::string& c : {account, account.substr(0, 2)}) {
          // For each account and month, slots 0 and 1 hold the soles debit and credit, and slots 2
          // and 3 hold the dollar debit and credit.
          auto& t = totals[c][m];
          t[side] += sol;
          t[2 + side] += dol;
        }
      }
    }
  }
  // Monthly columns of the posting accounts and their two-character parents.
  for (const auto& [cuenta, sums] : totals)
    for (int m = 0; m <= 13; ++m) {
      const std::string s = mm(m);
      // Column names are built from the month, for example debe03, haber03, debed03 and haberd03.
      db.execute("UPDATE vkt_plan SET debe" + s + " = ?, haber" + s + " = ?, debed" + s +
                     " = ?, haberd" + s + " = ? WHERE cuenta = ?",
                 {sums[m][0], sums[m][1], sums[m][2], sums[m][3], cuenta});
    }
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  // The line count only matters when a company is generated.
  const long lines = argc > 1 ? std::atol(argv[1]) : 500000;
  ScriptedPrompts prompts;
  const fs::path dir = talmero::bench::prepareBookSession("books", prompts);

  // TALMERO_BENCH_DB names a company to keep between runs (generated when missing).
  const char* keep = std::getenv("TALMERO_BENCH_DB");
  const fs::path company = keep ? fs::path(keep) : dir / "bench.mdb";
  // A kept company that already exists is reused as it is and is not regenerated.
  const bool fresh = !fs::exists(company);
  if (fresh) fs::copy_file(TALMERO_TEMPLATE_PATH, company);
  S().OCON = std::make_shared<Database>(company);
  if (fresh) {
    std::printf("generating %ld lines ...\n", lines);
    std::printf("generated in %.1f s\n", seconds([&] { generate(*S().OCON, lines); }));
  }

  // The floor: the same lines and columns read straight from vkt_vou, without order.
  const std::string sql =
      "SELECT mesv, t, vou, mtv, cuenta, moneda, debe, haber, tc, cc, pre, fe, fecha, fechad,"
      " fechav, glosa, doc, numero, rut, rtdoc, rnumero FROM vkt_vou NOT INDEXED WHERE mesv <= ?";
  long rows = 0;
  size_t bytes = 0;
  // rows restarts on each run; bytes keeps growing so the reads cannot be dropped, and it decides
  // the exit code.
  auto bare = [&] {
    rows = 0;
    SQLite::Statement st(S().OCON->raw(), sql);
    st.bind(1, "12");
    while (st.executeStep()) {
      ++rows;
      for (int i = 0; i < st.getColumnCount(); ++i) {
        auto c = st.getColumn(i);
        // Integers add their low bit and text adds its length, so every column value is fetched.
        bytes += c.isInteger() ? static_cast<size_t>(c.getInt64() & 1) : std::strlen(c.getText());
      }
    }
  };
  const int runs = 5;
  const double tBare = median(bare, runs);
  // The bare read and the analytic journal take five runs, the other two journals three, and the
  // trial balance 21.
  const double tJournal = median([] { buildJournal(JournalKind::Analytic, kLocal, 2); }, runs);
  const double tSummary = median([] { buildJournal(JournalKind::Summary, kLocal, 2); }, 3);
  const double tOrigin = median([] { buildJournal(JournalKind::ByOrigin, kDollars, 2, "03"); }, 3);
  const double tTrial = median([&] {
    // One scripted answer is queued before each trial balance call.
    prompts.answers.push_back(1);
    buildTrialBalance("1", "99", kLocal);
  }, 21);

  std::printf("lines read by the journal query      : %ld\n", rows);
  std::printf("bare SQLite read (median of %d)       : %8.3f s\n", runs, tBare);
  std::printf("analytic journal, accumulated        : %8.3f s   (goal <= 3 s)\n", tJournal);
  std::printf("  ratio journal / bare read           : %8.2f    (goal <= 4)\n", tJournal / tBare);
  std::printf("summary journal, accumulated         : %8.3f s\n", tSummary);
  std::printf("journal of one origin, accumulated   : %8.3f s\n", tOrigin);
  std::printf("trial balance (median of 21)         : %8.1f ms  (goal <= 100 ms)\n", tTrial * 1000);
  std::printf("totals of the last journal: %s / %s\n", S().W_TD.format().c_str(),
              S().W_TH.format().c_str());

  S().OCON.reset();
  setUi(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Exits with 1 when the bare read summed nothing.
  return bytes == 0 ? 1 : 0;
}
