// The seven electronic books (PLE 5) of one month, written in one run of the menu action,
// beside a bare SQLite read of the same month's lines; medians of several runs.
//   bench_ebooks [--lines N] [--out DIR]
// N voucher lines in the month (default 50,000), half of them register lines: soles and
// dollar purchases and sales, credit notes, non-domiciled purchases, parties with and
// without tax id. With --out the seven files are kept in DIR under their real names.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_company.h"
#include "exports/ebooks.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "posting/posting.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace talmero;
using namespace talmero::bench;

namespace {

constexpr int kRuns = 5;

// Runs fn kRuns times and answers the median in milliseconds.
double medianMs(const std::function<void()>& fn) {
  std::vector<double> v;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    fn();
    v.push_back(ms(Clock::now() - t0));
  }
  return median(v);
}

void generate(Database& db, long lines) {
  Database::Transaction tx(db);
  // Odd parties get a tax id of 10000000000 + p and person name fields, and even ones get
  // 20000000000 + p and no names, so p 3 gives 10000000003; any p divisible by 50 is also
  // divisible by 10, so the non-domiciled parties, with pnj 0 and fax 9249, have no tax id either.
  for (int p = 0; p < 2000; ++p) {
    // Every tenth party has no tax id; every fiftieth is non-domiciled.
    const std::string codigo = p % 10 == 0 ? "" : std::to_string((p % 2 ? 10000000000LL : 20000000000LL) + p);
    db.execute("INSERT INTO vkt_pc (rut, codigo, pnj, rs, ape1, ape2, nom1, fax) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               {"R" + std::to_string(p), codigo, p % 50 == 0 ? "0" : "6", "EMPRESA " + std::to_string(p),
                p % 2 ? "APE" : "", p % 2 ? "MAT" : "", p % 2 ? "NOM" : "", p % 50 == 0 ? "9249" : ""});
  }
  // Month 03, the rate, the gloss, two of the dates and the payment code are fixed in the
  // statement; the other placeholders are bound in order below.
  SQLite::Statement ins(db.raw(),
      "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, tl, doc, numero, rut,"
      " glosa, fecha, fechad, fechav, neto, igv, rtdoc, rnumero, rfecha, snumero, sfecha, serie, mpago)"
      " VALUES (?, '03', ?, ?, ?, ?, ?, ?, 32450000, ?, ?, ?, ?, 'OPERACION DEL MES', '2015-03-05', ?,"
      " '1970-01-01', ?, ?, ?, ?, ?, ?, ?, ?, '001')");
  for (long i = 0; i < lines; ++i) {
    // Two of every four lines are register lines (a purchase and a sale), two are not.
    const int kind = static_cast<int>(i % 4);
    // A line is a purchase when i mod 4 is 0 and a sale when it is 1.
    const bool purchase = kind == 0, sale = kind == 1, reg = purchase || sale;
    // n numbers each group of four lines, so all four share voucher n + 1 and the flags set below.
    const long n = i / 4;
    std::string doc = "01", rtdoc, rnumero, snumero, serie;
    // Every tenth group is a credit note, on all four of its lines, that refers to invoice n - 1.
    if (n % 10 == 3) {  // credit note on an invoice of February
      doc = "07";
      rtdoc = "01";
      rnumero = "F001-" + std::to_string(n - 1);
    }
    // n mod 25 equal to 7 means n ends in 7 or 2, never 3, so a non-domiciled purchase is never
    // also a credit note.
    if (purchase && n % 25 == 7) {  // non-domiciled
      doc = "91";
      serie = packSerie("1", "01", "05", "1");
    }
    // One purchase group in five gets a second number, 700000 + n.
    if (purchase && n % 5 == 1) snumero = std::to_string(700000 + n);
    const char* cuenta = purchase ? "401111" : sale ? "401121" : kind == 2 ? "601101" : "421201";
    const bool dollar = i % 7 == 0;
    // Base amounts run from 10000 to 22948; the lines carry them with 18 percent added, so 10000
    // becomes 11800, and register lines show a base of 10000 and a tax of 1800.
    const int64_t amount = 10000 + (i % 997) * 13;
    ins.reset();
    // Bindings are cleared on every line, and c counts the placeholders from 1 in statement order.
    ins.clearBindings();
    int c = 1;
    char key[40], date[40];
    std::snprintf(key, sizeof key, "DEMO 03%06ld", 200001 + i);
    // A group with n mod 40 equal to 5 is dated in February and the rest in March, on day n mod 28
    // plus 1, so n 5 gives 2015-02-06.
    std::snprintf(date, sizeof date, "2015-%02d-%02d", n % 40 == 5 ? 2 : 3, static_cast<int>(n % 28) + 1);
    ins.bind(c++, key);
    ins.bind(c++, sale ? "03" : "02");
    ins.bind(c++, static_cast<int64_t>(n + 1));
    ins.bind(c++, cuenta);
    ins.bind(c++, dollar ? "D" : "S");
    // Kind 3 lines credit the amount, and the other kinds debit it.
    ins.bind(c++, kind == 3 ? int64_t{0} : amount * 118 / 100);
    ins.bind(c++, kind == 3 ? amount * 118 / 100 : int64_t{0});
    // tl is C for purchases, V for sales and empty for the rest.
    ins.bind(c++, purchase ? "C" : sale ? "V" : "");
    ins.bind(c++, doc);
    ins.bind(c++, (sale ? "F001-" : "E001-") + std::to_string(n));
    // Party keys R0 to R1999 match the parties inserted above.
    ins.bind(c++, "R" + std::to_string(n % 2000));
    ins.bind(c++, date);
    ins.bind(c++, reg ? amount : int64_t{0});
    ins.bind(c++, reg ? amount * 18 / 100 : int64_t{0});
    ins.bind(c++, rtdoc);
    ins.bind(c++, rnumero);
    // Empty references get the date 1970-01-01, the same value the statement fixes for fechav.
    ins.bind(c++, rtdoc.empty() ? "1970-01-01" : "2015-02-10");
    ins.bind(c++, snumero);
    ins.bind(c++, snumero.empty() ? "1970-01-01" : "2015-03-20");
    ins.bind(c++, serie);
    ins.exec();
  }
  tx.commit();
}

// Every column the seven books read, of every line of the month, through SQLite alone.
long bareRead(Database& db) {
  // Answers the row count plus the parity of the bytes read, so the read cannot be skipped, and
  // the printed line count can be one above the rows.
  SQLite::Statement st(db.raw(),
      "SELECT v.mtv, v.vou, v.mesv, v.t, v.tl, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.cc,"
      " v.fecha, v.fechad, v.fechav, v.glosa, v.doc, v.numero, v.serie, v.rdoc, v.rtdoc,"
      " v.rnumero, v.rfecha, v.snumero, v.sfecha, v.mpago, v.neto, v.neto2, v.neto3, v.neto4,"
      " v.neto5, v.neto6, v.neto7, v.neto8, v.neto9, v.igv, p.pnj, p.codigo, p.rs, p.nom1,"
      " p.ape1, p.ape2, p.fax, td.doc FROM vkt_vou v LEFT JOIN vkt_pc p ON p.rut = v.rut"
      " LEFT JOIN vkt_td td ON td.td = v.doc WHERE v.mesv = '03'");
  long rows = 0;
  size_t bytes = 0;
  while (st.executeStep()) {
    ++rows;
    for (int i = 0; i < st.getColumnCount(); ++i) {
      const SQLite::Column col = st.getColumn(i);
      // Integers add their low bit, and other columns add their byte size.
      if (col.isInteger()) bytes += static_cast<size_t>(col.getInt64() & 1);
      else bytes += static_cast<size_t>(col.getBytes());
    }
  }
  return rows + static_cast<long>(bytes % 2);
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 50000;
  std::string out;
  // Unknown arguments, and a flag with no value after it, are ignored.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) lines = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
  }
  // The path is made absolute now because prepareExportSession moves the current folder to the
  // bench folder.
  if (!out.empty()) out = fs::absolute(out).string();
  ScriptedPrompts prompts;
  prepareExportSession("ebooks", prompts, [lines](Database& db) { generate(db, lines); });
  Session& s = S();

  long rows = 0;
  const double bare = medianMs([&] { rows = bareRead(*S().OCON); });
  const double books = medianMs([&] {
    // The answers are reset to a single scripted 1 before each run of the menu action.
    prompts.answers = {1};
    LIBROE520();
  });
  s.WW = 1;
  // The six writers are timed one by one, and each label carries the book codes that writer
  // produces.
  const std::pair<const char*, std::vector<std::string> (*)()> parts[] = {
      {"LE5DIARIO (050100, 050200)", LE5DIARIO}, {"LE5VENTA (140100)", LE5VENTA},
      {"LE5VENTAS (140200)", LE5VENTAS},         {"LE5COMPRA (080100)", LE5COMPRA},
      {"LE5COMPRAS (080300)", LE5COMPRAS},       {"LE5COMPRAND (080200)", LE5COMPRAND}};
  std::vector<std::pair<const char*, double>> each;
  for (const auto& [name, write] : parts) each.push_back({name, medianMs([&] { write(); })});
  std::vector<fs::path> written;
  // Every file whose name starts with LE in the mapped export folder counts as written.
  for (const auto& e : fs::directory_iterator(mapPath("C:\\KR520")))
    if (e.path().filename().string().starts_with("LE")) written.push_back(e.path());
  std::printf("bare SQLite read of the month, %ld lines: median %.1f ms\n", rows, bare);
  // Register lines are printed as half of all lines, matching two kinds out of four.
  std::printf("LIBROE520, seven books of %ld lines (%ld register lines): median %.1f ms (%.1fx the bare read)\n",
              lines, lines / 2, books, bare > 0 ? books / bare : 0.0);
  for (const auto& [name, t] : each) std::printf("  %-28s median %.1f ms\n", name, t);
  for (const fs::path& f : written)
    std::printf("  %s  %ld bytes\n", f.filename().c_str(), static_cast<long>(fs::file_size(f)));
  if (prompts.saw("No se generaron")) std::printf("some files were not written\n");
  if (!out.empty()) {
    fs::create_directories(out);
    for (const fs::path& f : written) fs::copy_file(f, fs::path(out) / f.filename(), fs::copy_options::overwrite_existing);
    std::printf("files kept in %s\n", out.c_str());
  }
  S().OCON.reset();
  // The current folder is still the bench folder made for the company, and all of it is removed.
  fs::remove_all(fs::current_path());
  return 0;
}
