// The chart of accounts screen on a chart of 5,000 accounts: opening its list window, and
// saving an account (database row, then the cache record under its lock) against a bare
// SQLite insert of the same row.
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "masters/accounts.h"
#include "masters/masters.h"
#include "platform/db.h"
#include "platform/prompts.h"
#include "session/company.h"
#include "session/listwindow.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "bench_company.h"
#include "timing.h"

using namespace talmero;
using namespace talmero::bench;
namespace fs = std::filesystem;

namespace {
// Seeded account codes run from 100000 to 104999, and the accounts saved in the loop take 900000
// and up, so the two sets never share a code.
constexpr int kAccounts = 5000;
constexpr int kRuns = 15;
}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps any QT_QPA_PLATFORM the caller already set; otherwise Qt draws
  // offscreen and needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ScriptedPrompts prompts;
  const fs::path file = prepareBenchCompany("masters", prompts);
  // prepareBenchCompany has already made its temporary folder current, so this is that folder, and
  // it is removed at the end.
  const fs::path dir = fs::current_path();
  {
    // The block closes this connection, after its single transaction is committed, before
    // openCompany opens the company through the session.
    Database db(file);
    Database::Transaction tx(db);
    db.execute("UPDATE vkt_var SET fbackup = ?", {Date::today()});
    for (int i = 0; i < kAccounts; ++i) {
      std::string c = std::to_string(100000 + i);
      // Odd i gets 100 in debe01 and even i gets 0, so the even codes 100000, 100002 and so on
      // carry nothing in that column.
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, cta, debe01) VALUES (?, ?, '3', 'A', 'S', ?)",
                 {c, "CUENTA DE PRUEBA " + c, int64_t(i % 2 ? 100 : 0)});
    }
    tx.commit();
  }
  if (!openCompany({"BENCH", "C:\\KR520\\", "BENCH.MDB"}, false)) {
    std::fprintf(stderr, "no se abrió la empresa\n");
    return 1;
  }

  std::vector<double> open, save, bare, refusal;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    // The open time includes processEvents, so the window's pending events are handled before the
    // clock stops.
    app::ListWindow* w = app::A_PLAN();
    app.processEvents();
    open.push_back(ms(Clock::now() - t0));

    const std::string code = std::to_string(900000 + i);
    t0 = Clock::now();
    Account a{code, "", "CUENTA NUEVA " + code, "3", "A", "S", "", "", " ", ""};
    // The timed save runs SELECT of the plan area, ADD_REC and the row write, then REC_LOCK, the
    // cache write and the unlock, so the record is unlocked again before the next run.
    SELECT("plan");
    ADD_REC();
    saveAccountRow({}, a, true);
    REC_LOCK();
    writeAccountCache(*area("plan"), a);
    area("plan")->unlockRecord();
    save.push_back(ms(Clock::now() - t0));

    t0 = Clock::now();
    // The bare insert uses B plus the code, for example B900003, so its code differs from the row
    // saved just above.
    S().OCON->execute("INSERT INTO vkt_plan (cuenta, cuenta2, nombre, bd, rnf, cta, tdebe, thaber, sd, bbanco, "
                      "bmoneda, bctacte, bancoef) VALUES (?, '', ?, '3', 'A', 'S', '', '', '', '', '', '', '')",
                      {"B" + code, "CUENTA NUEVA " + code});
    bare.push_back(ms(Clock::now() - t0));

    t0 = Clock::now();
    // Run i tests account 100000 + 2i, an even code seeded with debe01 of 0; volatile keeps the
    // call's result from being dropped.
    volatile bool refused = !accountDeleteRefusal(std::to_string(100000 + 2 * i), Money()).empty();
    (void)refused;
    refusal.push_back(ms(Clock::now() - t0));
    // Closing the list each run makes the next run time a fresh open.
    w->closeList();
  }
  std::printf("chart of %d accounts, %d runs\n", kAccounts, kRuns);
  std::printf("A_PLAN window open        median %8.2f ms\n", median(open));
  std::printf("save account (db+cache)   median %8.3f ms\n", median(save));
  std::printf("bare SQLite insert        median %8.3f ms\n", median(bare));
  std::printf("ratio save / bare         %8.2f x\n", median(save) / median(bare));
  std::printf("movement test (db)        median %8.3f ms\n", median(refusal));
  // Tables and the company database close and the prompts pointer is cleared before the working
  // folder moves to the temp root and the bench folder is removed.
  closeAllTables();
  closeCompanyDatabase();
  setUi(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
