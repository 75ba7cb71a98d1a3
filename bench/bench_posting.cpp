// Posting speed: N generated voucher lines through IV (one transaction per line), then a
// quarter of them removed through BV, against a baseline that runs the same statements
// straight on SQLite with prepared statements.
//
//   bench_posting [--lines N] [--db PATH]
//   TALMERO_SHARED=1 bench_posting ...   (as in a shared folder: rollback journal, no memory map)
//
// Builds a company from the template at PATH (a chart with two-character parents, parties,
// accounts kept by document), posts the lines and leaves the database there. The baseline
// posts the same lines into a copy made before posting (PATH.baseline, removed afterwards).
// The lines are posted (and then removed) in 20 rounds that alternate engine and baseline;
// the figures are the medians of the rounds.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/prompts.h"
#include "platform/uselock.h"
#include "posting/posting.h"
#include "session/session.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

// Account codes grouped by the cta flag they were given: plain, kept by document ("S") and bank
// ("B"). The RUTs of all parties are kept alongside.
struct Chart {
  std::vector<std::string> plain, documents, banks;
  std::vector<std::string> parties;
};

// Parents run 10, 13, … 97 (30 parents). Each has 8 children coded parent + (100 + p % 7) + (10 +
// k); parent 10 gives "1010311" to "1010318". The first two characters of every child are its
// parent, which Baseline::rollUp relies on. Banks are the first 3 children of 10. Kept by document
// are all 8 children of 13 plus the first 4 of 40, 43, 46 and 49, making 24. The remaining 213 are
// plain.
Chart buildCompany(const fs::path& file) {
  fs::copy_file(TALMERO_TEMPLATE_PATH, file);
  Database db(file);
  Database::Transaction t(db);
  db.execute("DELETE FROM vkt_plan");
  db.execute("DELETE FROM vkt_pc");
  Chart c;
  auto add = [&db](const std::string& code, const char* bd, const char* cta) {
    db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, ?, ?)",
               {code, "CUENTA " + code, bd, cta});
  };
  for (int p = 10; p <= 97; p += 3) {
    const std::string parent = std::to_string(p);
    add(parent, "1", "");
    for (int k = 1; k <= 8; ++k) {
      std::string code = parent + std::to_string(100 + p % 7) + std::to_string(10 + k);
      const char* cta = (p == 10 && k <= 3) ? "B" : (p >= 40 && p <= 49 && k <= 4) || p == 13 ? "S" : "";
      add(code, "3", cta);
      (cta[0] == 'S' ? c.documents : cta[0] == 'B' ? c.banks : c.plain).push_back(code);
    }
  }
  // 400 parties with RUT "20" followed by 100000000 + i * 7919; i = 1 gives "20100007919". The RUT
  // doubles as the party code.
  for (int i = 0; i < 400; ++i) {
    char rut[16];
    std::snprintf(rut, sizeof rut, "20%09d", 100000000 + i * 7919);
    db.execute("INSERT INTO vkt_pc (rut, rs, codigo) VALUES (?, ?, ?)",
               {std::string(rut), "PARTE " + std::to_string(i), std::string(rut)});
    c.parties.push_back(rut);
  }
  t.commit();
  return c;
}

// Voucher lines in soles and dollars with rates of up to 7 decimals; about a third on
// accounts kept by document, where most invoices are later paid in full and some stay open.
std::vector<IvArgs> generate(const Chart& c, int n) {
  // A fixed seed yields the same line list on every run, so figures from different runs describe
  // the same work.
  std::mt19937 rng(20150510);
  // Answers a value in [0, k); k must not be zero.
  auto pick = [&rng](size_t k) { return static_cast<size_t>(rng() % k); };
  std::vector<IvArgs> lines;
  std::vector<IvArgs> open;  // invoices waiting for their payment
  // i keeps counting with each line, and the voucher number 1 + i / 8 puts 8 consecutive lines on
  // one voucher.
  for (int i = 0; (int)lines.size() < n; ++i) {
    IvArgs a;
    a.vou = 1 + i / 8;
    a.t = "02";
    a.ecar = "1";
    a.moneda = pick(4) == 0 ? "D" : "S";
    a.tc = Rate::fromUnits(32000000 + (int64_t)pick(4000000));  // 3.2000000 .. 3.5999999
    a.glosa = "OPERACION " + std::to_string(i);
    // Kinds 0 and 1 are document lines (a third), kind 2 is a bank line, and kinds 3 to 5 are
    // plain lines.
    const size_t kind = pick(6);
    if (kind < 2) {
      // Two times in three when an invoice is waiting, the line is a copy of it with debe and
      // haber swapped. It has the same account, party, document, number, currency, rate and
      // voucher number, so the document's lines sum to zero.
      if (!open.empty() && pick(3) != 0) {
        size_t j = pick(open.size());
        a = open[j];
        open.erase(open.begin() + j);
        std::swap(a.debe, a.haber);
        a.glosa = "PAGO " + a.numero;
      } else {
        a.cuenta = c.documents[pick(c.documents.size())];
        a.cta = "S";
        a.rut = c.parties[pick(c.parties.size())];
        a.doc = "01";
        a.numero = "F" + std::to_string(100 + pick(9)) + "-" + std::to_string(i);
        a.fechad = Date(2015, 5, 1 + (int)pick(28));
        (pick(2) ? a.debe : a.haber) = Money::fromCents(100 + (int64_t)pick(5000000));
        if (pick(5) != 0) open.push_back(a);  // one in five stays open
      }
    } else if (kind == 2) {
      a.cuenta = c.banks[pick(c.banks.size())];
      a.cta = "B";
      (pick(2) ? a.debe : a.haber) = Money::fromCents(100 + (int64_t)pick(5000000));
    } else {
      a.cuenta = c.plain[pick(c.plain.size())];
      a.cta = " ";
      (pick(2) ? a.debe : a.haber) = Money::fromCents(1 + (int64_t)pick(10000000));
    }
    lines.push_back(a);
  }
  return lines;
}

// The same statements as the engine, prepared once, on the C interface, in the engine's
// journal mode.
class Baseline {
 public:
  // The statements are prepared once here, on the engine's journal mode and synchronous setting,
  // so both sides write the same way. A failed prepare ends the program with status 1.
  Baseline(const fs::path& file, const std::string& synchronous, const std::string& journal) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_busy_timeout(db_, 10000);
    exec(("PRAGMA journal_mode=" + journal).c_str());
    exec(("PRAGMA synchronous=" + synchronous).c_str());
    maxKey_ = prep("SELECT MAX(mtv) AS m FROM vkt_vou WHERE mtv >= ? AND mtv <= ?");
    insert_ = prep(
        "INSERT INTO vkt_vou (auser, afecha, ahora, moneda, t, mtv, vou, cuenta, debe, haber, tc, "
        "ecar, numero, mesv, doc, fecha, fechad, neto, neto2, neto3, neto4, neto5, neto6, neto7, "
        "neto8, igv, tl, rut, fechav, glosa, pre, fe, cc, rnumero, rtdoc, rfecha, rmonto, rigv, "
        "rdoc, rcoddes, rnumdes, rcodtasa, rindret, mpago, snumero, sfecha, serie, mesc) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    rollUp_ = prep(
        "UPDATE vkt_plan SET debe05 = debe05 + ?, haber05 = haber05 + ?, debed05 = debed05 + ?, "
        "haberd05 = haberd05 + ? WHERE cuenta = ?");
    partyS_ = prep("UPDATE vkt_pc SET saldos = saldos + ? WHERE rut = ?");
    partyD_ = prep("UPDATE vkt_pc SET saldod = saldod + ? WHERE rut = ?");
    total_ = prep(
        "SELECT rut, cuenta, doc, numero, MAX(mesv) AS mesc, SUM(debe - haber) AS wtotal "
        "FROM vkt_vou WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ? AND tc <> 0 "
        "GROUP BY rut, cuenta, doc, numero");
    settle_ = prep(
        "UPDATE vkt_vou SET mesc = ? WHERE rut = ? AND cuenta = ? AND doc = ? AND numero = ?");
    remove_ = prep("DELETE FROM vkt_vou WHERE mtv = ?");
    totalAll_ = prep(
        "SELECT rut, cuenta, doc, numero, MAX(mesv) AS mesc, SUM(debe - haber) AS wtotal "
        "FROM vkt_vou WHERE cuenta = ? AND rut = ? AND doc = ? AND numero = ? "
        "GROUP BY rut, cuenta, doc, numero");
    begin_ = prep("BEGIN IMMEDIATE");
    commit_ = prep("COMMIT");
  }
  ~Baseline() {
    for (sqlite3_stmt* s :
         {maxKey_, insert_, rollUp_, partyS_, partyD_, total_, settle_, remove_, totalAll_, begin_, commit_})
      sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Answers the key it stored the line under.
  std::string post(const IvArgs& a) {
    // One BEGIN IMMEDIATE … COMMIT per line, the same shape as IV's one transaction per line.
    step(begin_);
    // The next key is one past the highest stored "DEMO 05" number, one past the last key given,
    // and at least 200001. An empty table gives "DEMO 05200001", and a table whose highest key is
    // "DEMO 05200007" gives 200008. The number is read after the 7-character prefix.
    bindText(maxKey_, 1, "DEMO 05000000");
    bindText(maxKey_, 2, "DEMO 05999999");
    int64_t stored = 0;
    if (sqlite3_step(maxKey_) == SQLITE_ROW && sqlite3_column_type(maxKey_, 0) != SQLITE_NULL)
      stored = std::atoll(reinterpret_cast<const char*>(sqlite3_column_text(maxKey_, 0)) + 7);
    sqlite3_reset(maxKey_);
    seq_ = std::max({seq_ + 1, stored + 1, int64_t(200001)});
    const std::string key = "DEMO 05" + std::to_string(seq_);

    // "1970-01-01" is what the baseline writes into date columns that have no date.
    const std::string today = Date::today().toIso(), empty = "1970-01-01";
    int i = 1;
    // t binds trailing-trimmed text and m binds cents, each to the next parameter. The calls below
    // must follow the 48 columns of insert_ one for one, or values land in the wrong columns.
    auto t = [&](const std::string& s) { bindText(insert_, i++, trimmed(s)); };
    auto m = [&](Money v) { sqlite3_bind_int64(insert_, i++, v.cents()); };
    t("DEMO"); t(today); t("12:00:00"); t(a.moneda); t(a.t.substr(0, 2)); t(key);
    sqlite3_bind_int64(insert_, i++, a.vou);
    t(a.cuenta); m(a.debe); m(a.haber);
    sqlite3_bind_int64(insert_, i++, a.tc.units());
    t(a.ecar); t(a.numero); t("05"); t(a.doc); t("2015-05-10");
    t(a.fechad.isEmpty() ? empty : a.fechad.toIso());
    for (Money v : {a.neto, a.neto2, a.neto3, a.neto4, a.neto5, a.neto6, a.neto7, a.neto8, a.igv}) m(v);
    t(a.tl); t(a.rut); t(empty); t(a.glosa); t(a.pre); t(a.fe); t(a.cc); t(a.rnumero); t(a.rtdoc);
    t(empty); m(a.rmonto); m(a.rigv); t(a.rdoc); t(a.rcoddes); t(a.rnumdes); t(a.rcodtasa);
    t(a.rindret); t(a.mpago); t(a.snumero); t(empty);
    t(packSerie(a.tbien, a.cdi, a.trenta, a.tmoda)); t(a.mesc);
    step(insert_);

    // Adds the line to its account row and to its two-character parent row.
    rollUp(a, +1);
    // Only document lines with a nonzero rate move the party balance and re-sum their document.
    // When the document sums to zero, its latest mesv becomes mesc on each of its lines. For
    // example, an invoice with debe 150.00 followed by its payment with haber 150.00 sums to 0 and
    // settles in "05".
    if (a.cta == "S" && !a.tc.isZero()) {
      moveParty(a, a.debe - a.haber);
      bindDocument(total_, a);
      std::string mesc;
      // Column 5 is wtotal and column 4 is mesc in total_'s select list.
      bool settled = sqlite3_step(total_) == SQLITE_ROW && sqlite3_column_int64(total_, 5) == 0;
      if (settled) mesc = reinterpret_cast<const char*>(sqlite3_column_text(total_, 4));
      sqlite3_reset(total_);
      if (settled) settle(a, mesc);
    }
    step(commit_);
    return key;
  }

  // BV's statements for the line posted as `a` under `key`.
  void remove(const std::string& key, const IvArgs& a) {
    step(begin_);
    bindText(remove_, 1, key);
    step(remove_);
    rollUp(a, -1);
    // Unlike post, this also needs a nonblank RUT. The party moves by haber - debe, the reverse of
    // posting.
    if (a.cta == "S" && !a.tc.isZero() && !trimmed(a.rut).empty()) {
      moveParty(a, a.haber - a.debe);
      // The re-sum has no tc filter. When lines of the document remain, mesc becomes their latest
      // month if they still sum to zero, and otherwise the empty string. Removing the payment of a
      // settled 150.00 invoice leaves 150.00, which clears the invoice's mesc. With no lines left,
      // nothing is written.
      bindDocument(totalAll_, a);
      const bool found = sqlite3_step(totalAll_) == SQLITE_ROW;
      std::string mesc;
      if (found && sqlite3_column_int64(totalAll_, 5) == 0)
        mesc = reinterpret_cast<const char*>(sqlite3_column_text(totalAll_, 4));
      sqlite3_reset(totalAll_);
      if (found) settle(a, mesc);
    }
    step(commit_);
  }

 private:
  void moveParty(const IvArgs& a, Money amount) {
    // Dollar lines ("D") move saldod, and every other currency moves saldos.
    sqlite3_stmt* p = a.moneda == "D" ? partyD_ : partyS_;
    sqlite3_bind_int64(p, 1, amount.cents());
    bindText(p, 2, a.rut);
    step(p);
  }
  // The line's account, party, document type and number as parameters 1 to 4.
  void bindDocument(sqlite3_stmt* s, const IvArgs& a) {
    bindText(s, 1, a.cuenta);
    bindText(s, 2, a.rut);
    bindText(s, 3, a.doc);
    bindText(s, 4, a.numero);
  }
  // The settlement month of the line's document on each of its lines.
  void settle(const IvArgs& a, const std::string& mesc) {
    bindText(settle_, 1, mesc);
    bindText(settle_, 2, a.rut);
    bindText(settle_, 3, a.cuenta);
    bindText(settle_, 4, a.doc);
    bindText(settle_, 5, a.numero);
    step(settle_);
  }
  // sign +1 adds the converted soles and dollar amounts and -1 takes them back out. Both the
  // account and its first two characters, its parent, are updated.
  void rollUp(const IvArgs& a, int sign) {
    const LineAmounts v = convertLine(a.debe, a.haber, a.tc, a.moneda);
    for (const std::string& row : {a.cuenta, a.cuenta.substr(0, 2)}) {
      sqlite3_bind_int64(rollUp_, 1, sign * v.debe.cents());
      sqlite3_bind_int64(rollUp_, 2, sign * v.haber.cents());
      sqlite3_bind_int64(rollUp_, 3, sign * v.debed.cents());
      sqlite3_bind_int64(rollUp_, 4, sign * v.haberd.cents());
      bindText(rollUp_, 5, row);
      step(rollUp_);
    }
  }
  // Drops trailing spaces only: "AB  " becomes "AB", and an all-space value such as " " becomes
  // empty.
  static std::string trimmed(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
  }
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* prep(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    return s;
  }
  // With SQLITE_TRANSIENT SQLite copies the bytes, so temporaries such as trimmed(s) may die right
  // after the bind.
  void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
  }
  // The statement is reset even on success so the next bind can reuse it. Any result other than
  // DONE or ROW ends the program with status 1.
  void step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *maxKey_, *insert_, *rollUp_, *partyS_, *partyD_, *total_, *settle_, *remove_, *totalAll_, *begin_,
      *commit_;
  // Starts at 200000 so that the first key is at least 200001.
  int64_t seq_ = 200000;
};

// Takes its argument by value and sorts the copy. An even count averages the two middle values, so
// {1, 3, 5, 7} gives 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sums of the month columns and party balances, to see that both runs agree.
std::string fingerprint(const fs::path& file) {
  // One text line of the form "debe05/haber05/debed05/haberd05 saldos/saldod settled-count". Equal
  // strings mean equal sums and an equal number of lines with a mesc.
  Database db(file);
  auto r = db.query(
      "SELECT (SELECT SUM(debe05) || '/' || SUM(haber05) || '/' || SUM(debed05) || '/' || "
      "SUM(haberd05) FROM vkt_plan) || ' ' || (SELECT SUM(saldos) || '/' || SUM(saldod) FROM "
      "vkt_pc) || ' ' || (SELECT COUNT(*) FROM vkt_vou WHERE mesc <> '') AS f");
  return r->str("f");
}

}  // namespace

int main(int argc, char** argv) {
  int n = 20000;
  fs::path path = "bench_posting.mdb";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines")) n = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--db")) path = argv[i + 1];
  }
  const fs::path basePath = path.string() + ".baseline";

  // The file is rebuilt from the template: never one that a running copy has open.
  if (!removeUnusedDatabase(path) || !removeUnusedDatabase(basePath)) {
    std::fprintf(stderr, "%s está abierta en otra copia del programa: no se usa para la prueba\n", path.c_str());
    return 2;
  }
  Chart chart = buildCompany(path);
  // Stale baseline files and their side files go first so that the copy starts from the freshly
  // built company.
  for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(basePath.string() + side);
  fs::copy_file(path, basePath);
  std::vector<IvArgs> lines = generate(chart, n);

  ScriptedPrompts prompts;
  setUi(&prompts);
  Session& s = S();
  // Month "05" and date 2015-05-10 match what the baseline writes on every line. The key base
  // "DEMO 05200000" matches the baseline's starting number.
  s.OCON = std::make_shared<Database>(path);
  s.W_MMES = "05";
  s.VKT_MTV = "DEMO 05200000";
  s.WCFECHA = Date(2015, 5, 10);
  std::string sync = s.OCON->query("PRAGMA synchronous")->str("synchronous");
  const std::string journal = s.OCON->query("PRAGMA journal_mode")->str("journal_mode");
  Baseline baseline(basePath, sync, journal);

  using Clock = std::chrono::steady_clock;
  const int rounds = 20;
  // Engine and baseline alternate round by round; answers the medians of lines per second
  // and of their ratio, and the overall seconds of each.
  struct Figures {
    std::vector<double> engineRates, baseRates, ratios;
    double engineSecs = 0, baseSecs = 0;
  };
  // Splits n items into 20 consecutive slices, from n * r / 20 to n * (r + 1) / 20; n = 20000
  // gives 1000 per slice. For small n some slices are empty and skipped. Each slice runs on the
  // engine, then the same slice on the baseline. The ratio is 0 when the baseline rate is 0.
  auto timeRounds = [&](size_t n, const std::function<void(size_t)>& engine,
                        const std::function<void(size_t)>& base) {
    Figures f;
    for (int r = 0; r < rounds; ++r) {
      size_t from = n * r / rounds, to = n * (r + 1) / rounds;
      if (to == from) continue;
      auto t0 = Clock::now();
      for (size_t i = from; i < to; ++i) engine(i);
      auto t1 = Clock::now();
      for (size_t i = from; i < to; ++i) base(i);
      auto t2 = Clock::now();
      double e = std::chrono::duration<double>(t1 - t0).count();
      double b = std::chrono::duration<double>(t2 - t1).count();
      f.engineSecs += e;
      f.baseSecs += b;
      f.engineRates.push_back((to - from) / e);
      f.baseRates.push_back((to - from) / b);
      f.ratios.push_back(f.baseRates.back() > 0 ? f.engineRates.back() / f.baseRates.back() : 0);
    }
    return f;
  };
  size_t failed = 0;
  std::vector<std::string> engineKeys(lines.size()), baseKeys(lines.size());
  const Figures posted = timeRounds(
      lines.size(),
      [&](size_t i) {
        // WMTV is set to " " before every IV. A successful IV leaves the stored key in WWWMTV, and
        // a failed one is only counted.
        s.WMTV = " ";
        if (IV(lines[i])) engineKeys[i] = s.WWWMTV;
        else ++failed;
      },
      [&](size_t i) { baseKeys[i] = baseline.post(lines[i]); });
  // Every fourth line is removed again.
  std::vector<size_t> removed;
  for (size_t i = 3; i < lines.size(); i += 4)
    if (!engineKeys[i].empty()) removed.push_back(i);
  const Figures unposted = timeRounds(
      removed.size(),
      [&](size_t k) {
        const IvArgs& a = lines[removed[k]];
        BV(engineKeys[removed[k]], a.cuenta, a.rut, a.doc, a.numero, a.debe, a.haber, a.tc, a.moneda, a.mesc, a.cta);
      },
      [&](size_t k) { baseline.remove(baseKeys[removed[k]], lines[removed[k]]); });
  // Read while the connection is still open, because it is reset a few lines below.
  const bool shared = s.OCON->shared();
  // The -wal stays small as the engine folds it after its commits, as SQLite does for the baseline.
  const auto walBytes = [](const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file.string() + "-wal", ec);
    return ec ? 0.0 : size / 1048576.0;
  };
  const double engineWal = walBytes(path), baseWal = walBytes(basePath);
  // The session's tables and connection are closed before fingerprint and the document query open
  // the files on their own.
  s.ODBF.reset();
  s.OCON.reset();

  std::printf("lines: %d  database: %s  synchronous: %s  journal: %s%s  rounds: %d\n", n, path.c_str(),
              sync.c_str(), journal.c_str(), shared ? " (shared folder)" : "", rounds);
  std::printf("IV (one transaction per line): %10.0f lines/s median, %10.0f overall\n",
              median(posted.engineRates), lines.size() / posted.engineSecs);
  std::printf("straight SQLite baseline:      %10.0f lines/s median, %10.0f overall\n",
              median(posted.baseRates), lines.size() / posted.baseSecs);
  std::printf("ratio IV / baseline:           %10.2f median (goal >= 0.80)\n", median(posted.ratios));
  std::printf("BV (one transaction per line): %10.0f lines/s median, %10.0f overall (%zu lines)\n",
              median(unposted.engineRates), removed.size() / unposted.engineSecs, removed.size());
  std::printf("straight SQLite baseline:      %10.0f lines/s median, %10.0f overall\n",
              median(unposted.baseRates), removed.size() / unposted.baseSecs);
  std::printf("ratio BV / baseline:           %10.2f median\n", median(unposted.ratios));
  if (journal == "wal")
    std::printf("-wal after the last posting:   %10.2f MB (baseline %.2f MB)\n", engineWal, baseWal);
  const std::string fe = fingerprint(path), fb = fingerprint(basePath);
  std::printf("balances agree with the baseline: %s\n", fe == fb ? "yes" : "NO");
  if (fe != fb) std::printf("  IV:       %s\n  baseline: %s\n", fe.c_str(), fb.c_str());
  {
    Database db(path);
    // Groups lines with a nonblank doc by account, party, document and number. SUM(w = 0) counts
    // groups that balance to zero, because each comparison yields 0 or 1.
    auto d = db.query(
        "SELECT SUM(w = 0) AS settled, SUM(w <> 0) AS open FROM (SELECT SUM(debe - haber) AS w "
        "FROM vkt_vou WHERE rtrim(doc) <> '' GROUP BY cuenta, rut, doc, numero)");
    std::printf("documents: %lld settled, %lld open\n", (long long)d->integer("settled"),
                (long long)d->integer("open"));
  }
  if (failed) std::printf("failed postings: %zu\n", failed);
  // Only the baseline files are removed. The exit status is 1 when a posting failed or the
  // fingerprints differ.
  for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(basePath.string() + side);
  return failed || fe != fb ? 1 : 0;
}
