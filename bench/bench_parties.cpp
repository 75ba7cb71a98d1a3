// Parties on a large book: reloading the party cache, saving a new and a changed party
// (database row and cache record), the movement test of a deletion, and the printout's work
// table.
//
//   bench_parties [--parties P] [--lines N]
//
// The company gets P parties (default 20000) and N voucher lines (default 200000) naming them.
// Figures are medians of several rounds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "masters/parties.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/session.h"
#include "session/workareas.h"
#include "bench_company.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

std::string partyCode(int i) { return "20" + std::to_string(100000000 + i); }

// Everything runs in one transaction committed at the end. Each voucher line names party i %
// (parties / 2), so with enough lines only the first half of the parties have movements and the
// second half have none. That split is what the two delete tests in main rely on.
void fill(Database& db, int parties, int lines) {
  Database::Transaction t(db);
  db.execute("UPDATE vkt_var SET fbackup = ?", {Date::today()});
  db.execute("DELETE FROM vkt_pc");
  // Names run against the codes: with 20000 parties, party 0 is "EMPRESA 20000 S.A.C." and the
  // last one is "EMPRESA 1 S.A.C.". The tipo column cycles through 1 to 4.
  for (int p = 0; p < parties; ++p)
    db.execute("INSERT INTO vkt_pc (rut, codigo, rs, tipo, pnj, ciudad, di) VALUES (?, ?, ?, ?, '6', '30', ?)",
               {partyCode(p), partyCode(p), "EMPRESA " + std::to_string(parties - p) + " S.A.C.",
                std::to_string(1 + p % 4), "AV. PRINCIPAL " + std::to_string(p)});
  char key[32];
  for (int i = 0; i < lines; ++i) {
    // Keys start at "DEMO 05200001" for i = 0. The voucher number is 1 + i / 20, so 20 consecutive
    // lines share a voucher.
    std::snprintf(key, sizeof key, "DEMO 05%06d", 200001 + i);
    db.execute("INSERT INTO vkt_vou (auser, t, mtv, vou, cuenta, mesv, fecha, rut) "
               "VALUES ('DEMO', '05', ?, ?, '4212101', '05', '2015-05-10', ?)",
               {std::string(key), int64_t(1 + i / 20), partyCode(i % (parties / 2))});
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  int parties = 20000, lines = 200000;
  // Arguments are read in pairs. A flag given without a value at the end is ignored, and any
  // unknown flag also skips the word after it.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--parties")) parties = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
  }
  // At least 2 parties, because fill takes i % (parties / 2) and a single party would make that a
  // modulo by zero.
  if (parties < 2) parties = 2;
  ScriptedPrompts prompts;
  fs::path file = prepareBenchCompany("parties", prompts);
  fs::path dir = fs::current_path();
  {
    Database db(file);
    fill(db, parties, lines);
  }
  // The session month is set to 5 ("05"), the same month that fill writes into every voucher line.
  S().W_MES = 5;
  S().W_MMES = "05";
  if (!openCompany({"BENCH", "C:\\KR520\\", "BENCH.MDB"}, false)) {
    std::fprintf(stderr, "no se abrió la empresa\n");
    return 1;
  }

  const int rounds = 9;
  std::vector<double> reload, add, change, refusalUsed, refusalFree, print;
  int added = 0;
  // Each round times, in this order: a cache reload with the table opened on order pc1 at its top;
  // ten new and ten changed parties; one delete test on a used party and one on a free one; and
  // the printout table. "pc" is closed at the end of the round.
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    LLENAXPC();
    DbfTable& pc = useWorkTable("vkt_pc", DbfMode::Shared, "pc");
    pc.setOrder("pc1");
    pc.goTop();
    reload.push_back(ms(Clock::now() - t0));

    for (int k = 0; k < 10; ++k) {
      PartyValues v;
      // The added counter is kept across rounds, so the new RUTs NUEVO0 to NUEVO89 never repeat
      // over 9 rounds.
      v.rut = "NUEVO" + std::to_string(added++);
      v.codigo = "10000000006";
      v.rs = "NUEVA EMPRESA";
      v.tipoLabel = S().VARC[2];
      v.docText = "6 RUC        ";
      t0 = Clock::now();
      GRABARUC("pc", true, v, {});
      add.push_back(ms(Clock::now() - t0));

      // The values read from pc's current record serve twice: as the starting point of the change
      // and as the shown values passed next to it.
      const PartyValues shown = partyFromRecord(pc);
      PartyValues c = shown;
      c.rs = "CAMBIADA " + std::to_string(k);
      t0 = Clock::now();
      GRABARUC("pc", false, c, shown);
      change.push_back(ms(Clock::now() - t0));
    }
    t0 = Clock::now();
    // Party index r (0 to 8) is among those named by voucher lines. Party parties - 1 - r falls in
    // the unused second half once parties is 18 or more.
    partyDeleteRefusal(partyCode(r));
    refusalUsed.push_back(ms(Clock::now() - t0));
    t0 = Clock::now();
    partyDeleteRefusal(partyCode(parties - 1 - r));
    refusalFree.push_back(ms(Clock::now() - t0));

    t0 = Clock::now();
    fillPartyPrintTable(pc, 10);
    print.push_back(ms(Clock::now() - t0));
    CERRAR("pc");
  }
  std::printf("%d parties, %d voucher lines naming them, %d rounds\n", parties, lines, rounds);
  std::printf("reload party cache (LLENAXPC + open)   median %8.2f ms\n", median(reload));
  std::printf("save new party (INSERT + cache)        median %8.2f ms\n", median(add));
  std::printf("save changed party (UPDATE + cache)    median %8.2f ms\n", median(change));
  std::printf("delete test, party with lines          median %8.2f ms\n", median(refusalUsed));
  std::printf("delete test, party without lines       median %8.2f ms\n", median(refusalFree));
  std::printf("printout table, every party            median %8.2f ms\n", median(print));
  // The connection is dropped and the process leaves the folder before the folder is removed.
  S().OCON.reset();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
