// Whole-voucher operations on a large book: copying a big voucher (one transaction with the
// number and the keys) and deleting a range of vouchers (every line through BV, in one
// transaction), in a company whose month already holds many lines.
//
//   bench_vouchercopy [--lines N] [--voucher V]
//
// The book gets N stored lines (default 100000) in vouchers of 20 lines; the voucher copied
// holds V lines (default 500); each deletion removes 25 vouchers (500 lines).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_company.h"
#include "platform/db.h"
#include "posting/voucher.h"
#include "posting/vouchercopy.h"
#include "session/company.h"
#include "session/session.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

void fill(Database& db, int lines, int bigVoucher) {
  Database::Transaction t(db);
  db.execute("UPDATE vkt_var SET var5 = '2015', mes05 = 'N', fbackup = ?", {Date::today()});
  db.execute("DELETE FROM vkt_plan");
  db.execute("DELETE FROM vkt_to");
  db.execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('05', 'DIARIO', ?)",
             {int64_t(lines / 20 + 2)});
  for (const char* c : {"42", "4212101", "60", "6011101"})
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)",
               {std::string(c), "CUENTA " + std::string(c), std::strlen(c) == 2 ? "1" : "3",
                std::string(c) == "4212101" ? "S" : ""});
  char key[32];
  for (int i = 0; i < lines; ++i) {
    const int64_t vou = i < bigVoucher ? 1 : 2 + (i - bigVoucher) / 20;
    std::snprintf(key, sizeof key, "DEMO 05%06d", 200001 + i);
    const bool credit = i % 2;
    db.execute(
        "INSERT INTO vkt_vou (auser, moneda, t, mtv, vou, cuenta, debe, haber, tc, mesv, fecha, "
        "fechad, rut, doc, numero, glosa) VALUES ('DEMO', 'S', '05', ?, ?, ?, ?, ?, 10000000, '05', "
        "'2015-05-10', '2015-05-10', '20100070970', '01', ?, 'LINEA')",
        {std::string(key), vou, credit ? "4212101" : "6011101", Money::fromCents(credit ? 0 : 11800),
         Money::fromCents(credit ? 11800 : 0), "F001-" + std::to_string(i)});
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 100000, bigVoucher = 500;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--voucher")) bigVoucher = std::atoi(argv[i + 1]);
  }
  ScriptedPrompts prompts;
  fs::path file = prepareBenchCompany("vouchercopy", prompts);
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
  S().NOMCIA4 = "2015";
  S().WCFECHA = Date(2015, 5, 10);

  const int rounds = 7;
  std::vector<double> copy, removal;
  int64_t next = 2;  // first voucher number of the next range to delete
  for (int r = 0; r < rounds; ++r) {
    VOUCHER(1);
    CopyRequest req;
    req.W_FECHA = Date(2015, 5, 20);
    auto t0 = Clock::now();
    copyVoucher(req);
    copy.push_back(ms(Clock::now() - t0));

    prompts.answers = {1};
    t0 = Clock::now();
    PBORRA(S().CTO, next, next + 24);
    removal.push_back(ms(Clock::now() - t0));
    next += 25;
  }
  std::printf("book of %d lines in the month, %d rounds\n", lines, rounds);
  std::printf("copy a voucher of %d lines          median %9.2f ms\n", bigVoucher, median(copy));
  std::printf("delete 25 vouchers (500 lines)      median %9.2f ms\n", median(removal));
  closeVoucherEntry();
  S().OCON.reset();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
