// Voucher entry on a large book: loading a voucher by its number, saving new lines, saving
// changed lines (BV + IV in one transaction), reserving voucher numbers, the finish check on
// the big voucher's stored lines, copying the big voucher and deleting a range of 25 vouchers,
// in a company whose month already holds many lines.
//
//   bench_voucher [--lines N] [--voucher V]
//
// The book gets N stored lines (default 200000) spread over vouchers of 20 lines; the
// voucher loaded holds V lines (default 500). Figures are medians of several rounds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "posting/voucher.h"
#include "posting/vouchercopy.h"
#include "posting/voucherline.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/session.h"
#include "timing.h"
#include "bench_company.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

void fill(Database& db, int lines, int bigVoucher) {
  Database::Transaction t(db);
  db.execute("UPDATE vkt_var SET var5 = '2015', mes05 = 'N', fbackup = ?", {Date::today()});
  db.execute("DELETE FROM vkt_plan");
  db.execute("DELETE FROM vkt_pc");
  db.execute("DELETE FROM vkt_to");
  db.execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('05', 'DIARIO', ?)", {int64_t(lines / 20 + 1)});
  for (const char* c : {"42", "4212101", "60", "6011101"})
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)",
               {std::string(c), "CUENTA " + std::string(c), std::strlen(c) == 2 ? "1" : "3",
                std::string(c) == "4212101" ? "S" : ""});
  for (int p = 0; p < 500; ++p)
    db.execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {"20" + std::to_string(100000000 + p), "PARTE"});
  char key[32];
  for (int i = 0; i < lines; ++i) {
    const int64_t vou = i < bigVoucher ? 1 : 2 + (i - bigVoucher) / 20;
    std::snprintf(key, sizeof key, "DEMO 05%06d", 200001 + i);
    const bool credit = i % 2;
    db.execute(
        "INSERT INTO vkt_vou (auser, moneda, t, mtv, vou, cuenta, debe, haber, tc, mesv, fecha, rut, doc, "
        "numero, glosa) VALUES ('DEMO', 'S', '05', ?, ?, ?, ?, ?, 10000000, '05', '2015-05-10', ?, '01', ?, "
        "'LINEA')",
        {std::string(key), vou, credit ? "4212101" : "6011101", Money::fromCents(credit ? 0 : 11800),
         Money::fromCents(credit ? 11800 : 0), "20" + std::to_string(100000000 + i % 500),
         "F001-" + std::to_string(i)});
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 200000, bigVoucher = 500;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--voucher")) bigVoucher = std::atoi(argv[i + 1]);
  }
  ScriptedPrompts prompts;
  fs::path file = talmero::bench::prepareBenchCompany("voucher", prompts);
  fs::path dir = fs::current_path();
  {
    Database db(file);
    fill(db, lines, bigVoucher);
  }
  S().W_MES = 5;
  S().W_MMES = "05";
  if (!openCompany({"BENCH", "C:\\KR520\\", "BENCH.MDB"}, false) || !openVoucherEntry()) {
    std::fprintf(stderr, "no se abrió la empresa\n");
    return 1;
  }
  S().CTO = 1;
  S().WCFECHA = Date(2015, 5, 10);

  const int rounds = 15;
  std::vector<double> load, reserve, add, change;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    VOUCHER(1);
    load.push_back(ms(Clock::now() - t0));

    t0 = Clock::now();
    reserveVoucherNumber("05");
    reserve.push_back(ms(Clock::now() - t0));

    VOUCHER(VV().NCOMP);
    VV().NCOMP2 = VV().NCOMP;
    for (int k = 0; k < 10; ++k) {
      beginLine(true);
      LineVars& l = VV().L;
      l.W_PLAN = k % 2 ? "4212101" : "6011101";
      l.NDEBE = k % 2 ? Money() : Money::fromCents(5000);
      l.NHABER = k % 2 ? Money::fromCents(5000) : Money();
      l.W_RUT = "20100000007";
      l.W_DOC = "01";
      l.CNUMERO = "B-" + std::to_string(r);
      t0 = Clock::now();
      INGDATA(true);
      add.push_back(ms(Clock::now() - t0));
    }
    workCopy()->goTop();
    for (int k = 0; k < 10; ++k) {
      beginLine(false);
      VV().L.NDEBE += VV().L.NDEBE.isZero() ? Money() : Money::fromCents(100);
      VV().L.NHABER += VV().L.NHABER.isZero() ? Money() : Money::fromCents(100);
      t0 = Clock::now();
      INGDATA(false);
      change.push_back(ms(Clock::now() - t0));
      workCopy()->skip(1);
    }
  }
  // "Terminar" on the big voucher: the read of its stored lines alone, and the whole finish
  // (that read, then the next number proposed and loaded).
  std::vector<double> check, finish;
  for (int r = 0; r < rounds; ++r) {
    VV().NCOMP = 1;
    VOUCHER(1);
    auto t0 = Clock::now();
    const StoredTotals stored = storedVoucherTotals(chosenOrigin(), 1);
    check.push_back(ms(Clock::now() - t0));
    if (stored.lines != bigVoucher) std::fprintf(stderr, "el voucher 1 tiene %ld líneas\n", stored.lines);
    t0 = Clock::now();
    if (!finishVoucher()) std::fprintf(stderr, "el voucher 1 no se terminó\n");
    finish.push_back(ms(Clock::now() - t0));
  }
  // Whole-voucher operations: the copy of voucher 1 and the deletion of 25 vouchers of 20
  // lines, each in one transaction.
  S().NOMCIA4 = "2015";
  std::vector<double> copy, removal;
  int64_t first = 2;
  for (int r = 0; r < 7; ++r) {
    VOUCHER(1);
    CopyRequest req;
    req.W_FECHA = Date(2015, 5, 20);
    auto t0 = Clock::now();
    copyVoucher(req);
    copy.push_back(ms(Clock::now() - t0));
    prompts.answers = {1};
    t0 = Clock::now();
    PBORRA(S().CTO, first, first + 24);
    removal.push_back(ms(Clock::now() - t0));
    first += 25;
  }
  std::printf("book of %d lines in the month, voucher of %d lines, %d rounds\n", lines, bigVoucher, rounds);
  std::printf("load voucher (VOUCHER)        median %8.2f ms\n", median(load));
  std::printf("reserve number (one txn)      median %8.2f ms\n", median(reserve));
  std::printf("save new line (IV)            median %8.2f ms\n", median(add));
  std::printf("save changed line (BV + IV)   median %8.2f ms\n", median(change));
  std::printf("finish check (stored lines)   median %8.2f ms\n", median(check));
  std::printf("finish, next number loaded    median %8.2f ms\n", median(finish));
  std::printf("copy the voucher (REPLIVOU)   median %8.2f ms\n", median(copy));
  std::printf("delete 25 vouchers (PBORRA)   median %8.2f ms\n", median(removal));
  closeVoucherEntry();
  S().OCON.reset();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
