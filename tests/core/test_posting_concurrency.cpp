// Postings from several processes into one company and month, and a posting process
// killed mid-flight: the balances always equal the stored lines.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "fixture.h"
#include "posting_fixture.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero::test {
namespace {

struct Posted {
  std::string key;
  IvArgs args;
};

// Posts `n` generated lines (n < 0: until killed) into month 05 under "DEMO " with the seed
// a fresh opening gives; every fifth step removes one of its own earlier lines. Answers the
// number of postings that failed.
int postLines(const std::filesystem::path& file, unsigned seed, int n) {
  S().OCON = std::make_shared<Database>(file);
  S().W_MMES = "05";
  S().VKT_MTV = "DEMO 05200000";
  S().WCFECHA = Date(2015, 5, 10);
  std::mt19937 rng(seed);
  auto pick = [&rng](int k) { return static_cast<int>(rng() % k); };
  const char* accounts[] = {"1041101", "1212101", "1212102", "4212101", "4011101", "6011101",
                            "9911101"};
  const char* parties[] = {"20100070970", "20512345678", "10455667788"};
  std::vector<Posted> mine;
  int failures = 0;
  for (int i = 0; n < 0 || i < n; ++i) {
    if (i % 5 == 4 && !mine.empty()) {
      size_t j = pick(static_cast<int>(mine.size()));
      const IvArgs& a = mine[j].args;
      BV(mine[j].key, a.cuenta, a.rut, a.doc, a.numero, a.debe, a.haber, a.tc, a.moneda, a.mesc,
         a.cta);
      mine.erase(mine.begin() + j);
      continue;
    }
    IvArgs a;
    a.vou = 1 + i / 10;
    a.t = "02";
    a.cuenta = accounts[pick(7)];
    const bool byDocument = a.cuenta == "1212101" || a.cuenta == "1212102" || a.cuenta == "4212101";
    a.cta = byDocument ? "S" : " ";
    a.moneda = pick(3) == 0 ? "D" : "S";
    a.tc = Rate::fromUnits(30000000 + pick(5000000));  // 3.0000000 .. 3.4999999
    if (!byDocument && pick(10) == 0) a.tc = Rate();
    Money amount = byDocument ? Money::fromUnits(118) : Money::fromCents(1 + pick(1000000));
    (pick(2) ? a.debe : a.haber) = amount;
    a.rut = parties[pick(3)];
    a.doc = "01";
    a.numero = "F001-" + std::to_string(pick(6));
    a.glosa = "LINEA " + std::to_string(i);
    S().WMTV = " ";
    if (IV(a)) mine.push_back({S().WWWMTV, a});
    else ++failures;
  }
  return failures;
}

class PostingConcurrency : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    S().OCON.reset();  // no connection crosses a fork
  }
  // Children wait at the gate until openGate(), so that they post at the same time.
  pid_t spawn(unsigned seed, int n) {
    if (gate_[0] < 0 && pipe(gate_) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return pid;
    if (pid == 0) {
      char go;
      close(gate_[1]);
      if (read(gate_[0], &go, 1) < 0) _exit(2);  // returns when the parent opens the gate
      _exit(postLines(dbFile, seed, n) == 0 ? 0 : 1);
    }
    return pid;
  }
  void openGate() {
    close(gate_[0]);
    close(gate_[1]);
    gate_[0] = gate_[1] = -1;
  }
  void reopen() { S().OCON = std::make_shared<Database>(dbFile); }

  // `processes` processes post n lines each at once: every line stored under its own key,
  // the balances equal to the lines.
  void postAtOnce(int processes, int n) {
    std::vector<pid_t> pids;
    for (int i = 0; i < processes; ++i) pids.push_back(spawn(i + 1, n));
    openGate();
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "a posting failed in process " << pid;
    }
    reopen();
    // Each process removed every fifth step's line of its own: 4 of 5 steps stay stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), processes * (n - n / 5 * 2));
    expectBalancesMatchLines(db());
    expectSettledDocumentsMarked();
    EXPECT_FALSE(std::filesystem::exists(workFile("nopaso.dbf")));
  }

  // Settled documents carry their settlement month on every line.
  void expectSettledDocumentsMarked() {
    auto r = db().query(
        "SELECT cuenta, rut, doc, numero, SUM(debe - haber) AS wtotal, "
        "SUM(CASE WHEN mesc = '05' THEN 0 ELSE 1 END) AS unmarked FROM vkt_vou "
        "WHERE cuenta IN ('1212101', '1212102', '4212101') GROUP BY cuenta, rut, doc, numero");
    for (; !r->eof(); r->next()) {
      if (r->money("wtotal").isZero()) {
        EXPECT_EQ(r->integer("unmarked"), 0) << r->str("cuenta") << " " << r->str("numero");
      }
    }
  }

 private:
  int gate_[2] = {-1, -1};
};

TEST_F(PostingConcurrency, TwoProcessesPostIntoTheSameMonthAtOnce) { postAtOnce(2, 1000); }

// Three workstations on one company in a shared folder: rollback journal and file locks.
TEST_F(PostingConcurrency, ThreeWorkstationsPostIntoASharedFolderAtOnce) {
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  postAtOnce(3, 400);
  EXPECT_TRUE(db().shared());
  EXPECT_FALSE(walFile(dbFile));
  EXPECT_FALSE(std::filesystem::exists(dbFile.string() + "-wal"));
}

// In a shared folder a posting waits for another workstation's read (a book being built);
// a wait that runs out says so, once, and stores and logs nothing.
TEST_F(PostingConcurrency, SharedPostingWaitsForAReadAndGivesUpCleanly) {
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  reopen();
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(IV(line("6011101", Money::fromUnits(i), Money())));
  const auto before = balanceSnapshot(db());
  Database reader(dbFile);  // the other workstation
  auto book = reader.query("SELECT mtv FROM vkt_vou ORDER BY mtv");
  ASSERT_FALSE(book->eof());

  db().raw().setBusyTimeout(300);
  S().WMTV = " ";
  EXPECT_FALSE(IV(line("4011101", Money(), Money::fromUnits(50))));
  EXPECT_TRUE(prompts.saw("ocupada por otra estación de trabajo"));
  EXPECT_EQ(prompts.log.size(), 1u) << prompts.texts();  // one message, no box of the row
  DbfTable* failed = area("nopaso");
  EXPECT_TRUE(!failed || failed->count() == 0) << "a refused line is no failed one";
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 3);
  expectSame(balanceSnapshot(db()), before);
  EXPECT_FALSE(std::filesystem::exists(dbFile.string() + "-journal"));

  // A read that ends within the wait: the posting goes through after it.
  db().raw().setBusyTimeout(kSharedBusyTimeoutMs);
  std::thread done([&book] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    book.reset();
  });
  S().WMTV = " ";
  EXPECT_TRUE(IV(line("4011101", Money(), Money::fromUnits(50))));
  done.join();
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 4);
  expectBalancesMatchLines(db());
}

TEST_F(PostingConcurrency, APostingProcessKilledAtARandomMoment) {
  std::random_device rd;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = spawn(rd(), -1);
    openGate();
    // Kill it at a random moment after its first line landed (a loaded machine starts it late).
    for (int waited = 0; waited < 200; ++waited) {
      Database probe(dbFile);
      if (probe.query("SELECT COUNT(*) AS n FROM vkt_vou")->integer("n") > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rd() % 300));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    reopen();
    EXPECT_GT(count("SELECT COUNT(*) FROM vkt_vou"), 0);
    expectBalancesMatchLines(db());
    expectSettledDocumentsMarked();
    // The company takes postings again at once.
    S().WMTV = " ";
    S().VKT_MTV = "DEMO 05200000";
    ASSERT_TRUE(IV(line("6011101", Money::fromCents(100), Money())));
    expectBalancesMatchLines(db());
    S().ODBF.reset();
    S().OCON.reset();
  }
}

}  // namespace
}  // namespace talmero::test
