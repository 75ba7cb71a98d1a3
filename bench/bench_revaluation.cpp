// Month-end processes speed: the foreign-currency revaluation and the transfer entries of
// one month in a company of N stored lines, 20,000 of them open dollar documents.
//
//   bench_revaluation [--lines N] [--rounds R] [--db PATH]
//
// Builds the company once (a chart with documents in both currencies, dollar bank accounts
// kept in soles and in dollars, expense accounts with transfer accounts and cost centres),
// stores N lines over the months 00 to 06 straight into the line table and rebuilds the
// balances. Each round copies it afresh and runs, in June, the revaluation and then the
// transfer entries; prints their medians. With --db the company of the last round is kept
// at PATH.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "maintenance/rebuild.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "processes/revaluation.h"
#include "processes/transfers.h"
#include "session/company.h"
#include "session/session.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

// These single-line dollar documents are stored first, but never more than n lines in all.
constexpr int kOpenDocuments = 20000;
// Lines are spread over months 00 to 06, and the session and processes work on month 06.
constexpr int kMonth = 6;

// Clears any earlier file and its WAL side files, copies the template and empties the tables it
// refills. It then writes the chart, cost centres, rates, parties and n lines in one transaction,
// rebuilds the balances and checkpoints. copyCompany copies only the main file, so the checkpoint
// is what puts the WAL content into it.
void buildCompany(const fs::path& file, int n) {
  for (const char* side : {"", "-wal", "-shm"}) fs::remove(file.string() + side);
  fs::copy_file(TALMERO_TEMPLATE_PATH, file);
  Database db(file, true);
  {
    Database::Transaction t(db);
    for (const char* table : {"vkt_plan", "vkt_pc", "vkt_vou", "vkt_to", "vkt_cc"})
      db.execute(std::string("DELETE FROM ") + table);
    // Two-character codes become bd "1" parents and every longer code becomes bd "3". tdebe and
    // thaber default to empty.
    auto add = [&db](const std::string& code, const char* cta, const char* rnf, const char* sd,
                     const std::string& tdebe = "", const std::string& thaber = "") {
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta, rnf, sd, tdebe, thaber) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {code, "CUENTA " + code, code.size() == 2 ? "1" : "3", cta, rnf, sd, tdebe, thaber});
    };
    std::vector<std::string> payables, receivables, soleKept, dollarKept, expenses, others;
    for (const char* p : {"10", "12", "16", "42", "60", "63", "67", "77", "79", "94", "40"}) add(p, "", "", "");
    // Ten payables "4212111" to "4212120" (rnf "P") and ten receivables "1212111" to "1212120"
    // (rnf "A"), all with cta "S".
    for (int k = 1; k <= 10; ++k) {
      payables.push_back("42121" + std::to_string(10 + k));
      add(payables.back(), "S", "P", "");
      receivables.push_back("12121" + std::to_string(10 + k));
      add(receivables.back(), "S", "A", "");
    }
    // Four bank accounts of each kind: sd "S" for the 10411 series and sd "D" for the 16511
    // series.
    for (int k = 1; k <= 4; ++k) {
      soleKept.push_back("10411" + std::to_string(10 + k));
      add(soleKept.back(), "", "A", "S");
      dollarKept.push_back("16511" + std::to_string(10 + k));
      add(dollarKept.back(), "", "A", "D");
    }
    // Thirty 60111 and ten 63111 expense accounts. Odd k transfers through 941/791 and even k
    // through 942/792; for example, k = 1 gives "6011111" with tdebe 941 and thaber 791.
    for (int k = 1; k <= 40; ++k) {
      expenses.push_back((k <= 30 ? "60111" : "63111") + std::to_string(10 + k));
      add(expenses.back(), "", "R", "", k % 2 ? "941" : "942", k % 2 ? "791" : "792");
    }
    for (int k = 1; k <= 10; ++k) {
      others.push_back("40111" + std::to_string(10 + k));
      add(others.back(), "", "P", "");
    }
    // These are the transfer targets named above and the two accounts that var81 and var82 point
    // to.
    for (const char* c : {"776", "676", "941", "942", "791", "792"}) add(c, "", "", "");
    // Twenty cost centres CC101 to CC120 use the same odd/even split of transfer accounts.
    for (int c = 1; c <= 20; ++c)
      db.execute("INSERT INTO vkt_cc (codigo, nom, tdebe, thaber) VALUES (?, ?, ?, ?)",
                 {"CC" + std::to_string(100 + c), "CENTRO " + std::to_string(c), c % 2 ? "941" : "942",
                  c % 2 ? "791" : "792"});
    db.execute("INSERT INTO vkt_to (tov, origen) VALUES ('99', 'AUTOMATICOS'), ('02', 'COMPRAS')");
    std::string rates;
    // Buying and selling rates for months 00 to 12, with selling 200000 units above buying. For
    // example, month 6 gives tcc06 = 33600000 and tcv06 = 33800000.
    for (int m = 0; m <= 12; ++m) {
      char col[64];
      std::snprintf(col, sizeof col, "tcc%02d = %d, tcv%02d = %d", m, 33000000 + m * 100000, m,
                    33200000 + m * 100000);
      rates += (rates.empty() ? "" : ", ") + std::string(col);
    }
    db.execute("UPDATE vkt_var SET " + rates + ", toa = '99', var81 = '776', var82 = '676', var5 = '2015'");
    std::vector<std::string> parties;
    for (int i = 0; i < 2000; ++i) {
      char rut[16];
      // The largest value, for i = 1999, is 115830081, so each rut is "20" plus nine digits
      // (eleven characters).
      std::snprintf(rut, sizeof rut, "20%09d", 100000000 + i * 7919);
      db.execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {std::string(rut), "PARTE " + std::to_string(i)});
      parties.push_back(rut);
    }

    std::mt19937 rng(20150630);
    // Returns a value in [0, k). k must be nonzero.
    auto pick = [&rng](size_t k) { return static_cast<size_t>(rng() % k); };
    const char* sql =
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, haber, moneda, tc, rut, doc, numero, mesc, cc, glosa) "
        "VALUES (?, ?, '02', ?, ?, ?, ?, ?, ?, ?, '01', ?, ?, ?, 'LINEA')";
    // Each month's counter starts at 200000 and is incremented before use. The first line of month
    // 06 gets key "DEMO 06200001" and voucher 1 + 200001 / 8 = 25001, so vouchers hold up to eight
    // consecutive lines of a month.
    std::vector<int> sequence(kMonth + 1, 200000);
    auto insert = [&](int month, const std::string& cuenta, int64_t debe, int64_t haber, const std::string& moneda,
                      int64_t tc, const std::string& rut, const std::string& numero, const std::string& mesc,
                      const std::string& cc) {
      char mtv[32], mm[3];
      std::snprintf(mm, sizeof mm, "%02d", month);
      std::snprintf(mtv, sizeof mtv, "DEMO %02d%06d", month, ++sequence[month]);
      db.execute(sql, {std::string(mtv), std::string(mm), int64_t(1 + sequence[month] / 8), cuenta,
                       Money::fromCents(debe), Money::fromCents(haber), moneda, Rate::fromUnits(tc), rut, numero,
                       mesc, cc});
    };
    // Each line gets its own rate, drawn from 32000000 to 35999999.
    auto rate = [&pick] { return 32000000 + static_cast<int64_t>(pick(4000000)); };
    int stored = 0;
    // Open dollar documents: one line each, months 00 to 06.
    for (int i = 0; i < kOpenDocuments && stored < n; ++i, ++stored) {
      // Odd i gives payables on the credit side and even i gives receivables on the debit side.
      // mesc is left empty.
      const bool payable = i % 2;
      const int64_t amount = 100 + static_cast<int64_t>(pick(5000000));
      insert(static_cast<int>(pick(kMonth + 1)), payable ? payables[pick(10)] : receivables[pick(10)],
             payable ? 0 : amount, payable ? amount : 0, "D", rate(), parties[pick(parties.size())],
             "F" + std::to_string(100 + pick(9)) + "-" + std::to_string(i), "", "");
    }
    // The rest: settled documents (a fifth), bank lines, expenses with and without cost centre.
    for (int i = 0; stored < n; ++i) {
      // Kinds 0 and 1 make a settled pair when two lines still fit. Otherwise they fall through to
      // the bank branch. Kinds 2 and 3 are bank lines, 4 to 7 are expenses and 8 and 9 are credits
      // to the 40111 accounts.
      const size_t kind = pick(10);
      if (kind < 2 && stored + 2 <= n) {
        const bool payable = pick(2);
        const int64_t amount = 100 + static_cast<int64_t>(pick(5000000));
        // m1 falls in [m0, 6]. For example, m0 = 4 draws pick(3), so m1 is 4, 5 or 6. Both lines
        // carry that m1 as mesc and the same numero.
        const int m0 = static_cast<int>(pick(kMonth + 1)), m1 = m0 + static_cast<int>(pick(kMonth + 1 - m0));
        char mc[3];
        std::snprintf(mc, sizeof mc, "%02d", m1);
        const std::string cuenta = payable ? payables[pick(10)] : receivables[pick(10)];
        const std::string rut = parties[pick(parties.size())], numero = "S" + std::to_string(i);
        insert(m0, cuenta, payable ? 0 : amount, payable ? amount : 0, "D", rate(), rut, numero, mc, "");
        // The second line repeats the first with debit and credit swapped.
        insert(m1, cuenta, payable ? amount : 0, payable ? 0 : amount, "D", rate(), rut, numero, mc, "");
        stored += 2;
        continue;
      }
      const int month = static_cast<int>(pick(kMonth + 1));
      const int64_t amount = 1 + static_cast<int64_t>(pick(10000000));
      if (kind < 4) {
        // Kind 2 draws from the sd "S" banks with moneda "D". Kinds 3, 0 and 1 draw from the sd
        // "D" banks with moneda "S". The debit is either the amount or zero, and the credit is
        // always zero.
        const auto& accounts = kind == 2 ? soleKept : dollarKept;
        insert(month, accounts[pick(accounts.size())], pick(2) ? amount : 0, 0, kind == 2 ? "D" : "S", rate(), "",
               "", "", "");
      } else if (kind < 8) {
        // Half the expense lines get a random cost centre CC101 to CC120 and the rest get none.
        insert(month, expenses[pick(expenses.size())], amount, 0, "S", rate(), "", "", "",
               pick(2) ? "CC" + std::to_string(101 + pick(20)) : "");
      } else {
        insert(month, others[pick(others.size())], 0, amount, "S", rate(), "", "", "", "");
      }
      ++stored;
    }
    t.commit();
  }
  // rebuildBalances runs with a scripted UI installed, which is removed afterwards.
  ScriptedPrompts quiet;
  setUi(&quiet);
  rebuildBalances(db);
  setUi(nullptr);
  db.checkpoint();
}

void copyCompany(const fs::path& from, const fs::path& to) {
  for (const char* side : {"", "-wal", "-shm"}) fs::remove(to.string() + side);
  fs::copy_file(from, to);
}

// Starts a fresh session on the work copy, set to month 06 of 2015. Origin 99 and accounts 776 and
// 676 match the values written into vkt_var.
void openSession(const fs::path& file) {
  resetSession();
  Session& s = S();
  s.OCON = std::make_shared<Database>(file);
  s.W_MMES = "06";
  s.W_MES = kMonth;
  NMES("06");
  s.NOMCIA4 = "2015";
  s.VTOA = "99";
  s.VAUDC = "776";
  s.VAPDC = "676";
  s.FLAGMES = "N";
  s.VKT_MTV = lineKeySeed("06");
  s.WCFECHA = Date(2015, 6, 15);
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 500000, rounds = 3;
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    // An option is read only when a value follows it. Unrecognised arguments are skipped.
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--lines") && more) lines = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && more) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--db") && more) keep = argv[++i];
  }
  // At least one round always runs, so posted and moved are filled before they are printed.
  if (rounds < 1) rounds = 1;
  // The process id keeps concurrent runs in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("talmero-bench-revaluation-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);  // the processes' work tables go to the current folder
  // Every round overwrites the same work file, so with --db the last round's company remains at
  // that path.
  const fs::path base = dir / "base.mdb", work = keep.empty() ? dir / "work.mdb" : keep;

  const auto b0 = Clock::now();
  buildCompany(base, lines);
  std::printf("company with %d lines (%d open dollar documents) built in %.0f ms\n", lines, kOpenDocuments,
              ms(Clock::now() - b0));

  ScriptedPrompts quiet;
  std::vector<double> revaluation, transfers;
  RevaluationResult posted;
  TransferResult moved;
  for (int r = 0; r < rounds; ++r) {
    // Each round starts from an identical copy of the built company, so the rounds measure the
    // same work.
    copyCompany(base, work);
    openSession(work);
    setUi(&quiet);
    auto t0 = Clock::now();
    const auto rv = runRevaluation();
    revaluation.push_back(ms(Clock::now() - t0));
    t0 = Clock::now();
    const auto tr = runTransfers();
    transfers.push_back(ms(Clock::now() - t0));
    // On failure, the scripted prompts' log is printed to stderr and the exit code is 1.
    if (!rv || !tr) {
      for (const auto& e : quiet.log) std::fprintf(stderr, "%s\n", e.text.c_str());
      return 1;
    }
    posted = *rv;
    moved = *tr;
    // The session's handles on the work file are dropped before the next round removes and
    // replaces it.
    S().ODBF.reset();
    S().OCON.reset();
  }
  setUi(nullptr);

  int revalued = 0;
  for (int n : posted.lines) revalued += n;
  std::printf("revaluation: %d lines posted (phases %d / %d / %d / %d)\n", revalued, posted.lines[0],
              posted.lines[1], posted.lines[2], posted.lines[3]);
  std::printf("transfers: %d account lines, %d cost-centre lines\n", moved.accountLines, moved.costCentreLines);
  const double rv = median(revaluation), tr = median(transfers);
  // The printed ratio is the median over 2000 ms; for example, 1500 ms prints 0.75.
  std::printf("revaluation of June: median %.0f ms over %d rounds (goal 2000 ms: %.2f of it)\n", rv, rounds,
              rv / 2000.0);
  std::printf("transfer entries of June: median %.0f ms over %d rounds\n", tr, rounds);
  if (!keep.empty()) std::printf("company kept at %s\n", keep.c_str());
  std::error_code ec;
  fs::remove(base, ec);
  if (keep.empty()) fs::remove(work, ec);
  for (const char* side : {"-wal", "-shm"}) fs::remove(base.string() + side, ec);
  // The current folder is moved out of dir before dir is removed.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir, ec);
  return 0;
}
