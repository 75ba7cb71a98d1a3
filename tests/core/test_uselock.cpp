#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "fixture.h"
#include "platform/db.h"
#include "platform/uselock.h"

using namespace talmero;
namespace fs = std::filesystem;

class UseLockTest : public test::TempFolderTest {
 protected:
  fs::path copyTemplate() {
    fs::path f = dir / "EMPRESA.mdb";
    fs::copy_file(test::templatePath(), f);
    return f;
  }
};

TEST_F(UseLockTest, SidecarNameReplacesTheLastThreeCharacters) {
  EXPECT_EQ(UseLock::sidecarFor("/x/PX7043.mdb"), fs::path("/x/PX7043.ldb"));
}

TEST_F(UseLockTest, OpenCompanyRefusesExclusiveUseAndExclusiveRefusesOpening) {
  fs::path f = copyTemplate();
  {
    Database db(f);
    EXPECT_EQ(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr);
    // another copy may share it
    Database second(f);
  }
  auto alone = UseLock::acquire(f, UseLock::Kind::Exclusive);
  ASSERT_NE(alone, nullptr);
  EXPECT_THROW(Database{f}, DbError);
  alone.reset();
  EXPECT_NO_THROW(Database{f});
}

TEST_F(UseLockTest, AnotherProcessHoldingTheCompanyBlocksExclusiveUse) {
  fs::path f = copyTemplate();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    Database db(f);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    sleep(2);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_NE(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr);
}

// In a shared folder the first copy makes the lock file; every user who may open the
// company must be able to lock it too, whatever rights the company had at that moment.
TEST_F(UseLockTest, SidecarLetsEveryoneWhoMayReadTheDatabaseWriteIt) {
  const struct {
    fs::perms database, sidecar;
  } cases[] = {
      {fs::perms(0666), fs::perms(0666)},
      {fs::perms(0444), fs::perms(0666)},  // made while the company was read-only
      {fs::perms(0640), fs::perms(0660)},
      {fs::perms(0600), fs::perms(0600)},
  };
  fs::path f = copyTemplate();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.database));
    fs::remove(UseLock::sidecarFor(f));
    fs::permissions(f, c.database);
    const mode_t old = umask(022);
    auto lock = UseLock::acquire(f, UseLock::Kind::Shared);
    umask(old);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(fs::status(UseLock::sidecarFor(f)).permissions(), c.sidecar);
    EXPECT_NE(UseLock::acquire(f, UseLock::Kind::Shared), nullptr) << "an existing sidecar opens as before";
  }
}

TEST_F(UseLockTest, ADatabaseIsRemovedOnlyWhenNoCopyHasItOpen) {
  fs::path f = copyTemplate();
  {
    Database open(f);
    EXPECT_FALSE(removeUnusedDatabase(f));
    EXPECT_TRUE(fs::exists(f)) << "the open company keeps its file";
  }
  EXPECT_TRUE(removeUnusedDatabase(f));
  EXPECT_FALSE(fs::exists(f));
  EXPECT_TRUE(removeUnusedDatabase(f)) << "a missing file is nothing to remove";
}

// An opener that made the lock file and is then refused takes it away only while nobody else
// holds it: removed under another copy's lock, an exclusive run could take the company
// while that copy uses it.
TEST_F(UseLockTest, ARefusedOpenerKeepsTheLockFileAnotherCopyHolds) {
  fs::path f = copyTemplate();
  auto made = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(made, nullptr);
  auto other = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(other, nullptr);
  UseLock::dropMadeSidecar(std::move(made));
  EXPECT_TRUE(fs::exists(UseLock::sidecarFor(f)));
  EXPECT_EQ(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr) << "the other copy still uses the company";
  other.reset();
  UseLock::dropMadeSidecar(UseLock::acquire(f, UseLock::Kind::Shared));
  EXPECT_TRUE(fs::exists(UseLock::sidecarFor(f))) << "only the holder that made it removes it";
}

namespace {

// An entry of the lock file's list, as a copy of the program writes it in its slot.
constexpr int kSlotSize = 256;
std::string entry(uint64_t renewals, const std::string& boot, unsigned long long pidns, long pid,
                  unsigned long long start, const std::string& host, const std::string& user) {
  char count[17];
  std::snprintf(count, sizeof count, "%016llx", static_cast<unsigned long long>(renewals));
  std::string line = std::string("TALMERO ") + count + " 00000000c0ffee00 " + boot + " " + std::to_string(pidns) +
                     " " + std::to_string(pid) + " " + std::to_string(start) + " " + host + " " + user;
  line.resize(kSlotSize - 1, ' ');
  return line + '\n';
}

void writeSlot(const fs::path& sidecar, int slot, const std::string& text) {
  std::fstream f(sidecar, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(64 + slot * kSlotSize);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string readSlot(const fs::path& sidecar, int slot) {
  std::ifstream f(sidecar, std::ios::binary);
  f.seekg(64 + slot * kSlotSize);
  std::string text(kSlotSize, '\0');
  f.read(text.data(), kSlotSize);
  return text;
}

// The slot where a holder of this process listed itself, or -1.
int slotOfThisProcess(const fs::path& sidecar) {
  const std::string mine = " " + std::to_string(::getpid()) + " ";
  for (int k = 0; k < 256; ++k) {
    const std::string text = readSlot(sidecar, k);
    if (text.rfind("TALMERO ", 0) == 0 && text.find(mine) != std::string::npos) return k;
  }
  return -1;
}

// Another machine's entry in `slot`, renewed as its holder does while the object lives.
class OtherMachine {
 public:
  OtherMachine(fs::path sidecar, int slot) : sidecar_(std::move(sidecar)), slot_(slot) {
    writeSlot(sidecar_, slot_, text(0));
    thread_ = std::thread([this] {
      for (uint64_t n = 1; renewing_; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kRenewMs));
        if (renewing_) writeSlot(sidecar_, slot_, text(n));
      }
    });
  }
  ~OtherMachine() { stop(); }
  void stop() {
    renewing_ = false;
    if (thread_.joinable()) thread_.join();
  }
  static std::string text(uint64_t n) { return entry(n, "otra-maquina", 1, 4242, 1, "ESTACION2", "maria"); }

 private:
  fs::path sidecar_;
  int slot_;
  std::atomic<bool> renewing_ = true;
  std::thread thread_;
};

std::string firstLineOf(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// This machine's process namespace, as a copy of the program lists it.
unsigned long long pidNamespace() {
  struct stat ns {};
  return ::stat("/proc/self/ns/pid", &ns) == 0 ? ns.st_ino : 0;
}

// The number of a process of this machine that has ended.
pid_t endedProcess() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  return gone;
}

// A share that answers late: while a SlowShare lives, every read of a file of this process
// (pread) calls it, in the reading thread, with the file's path and the size asked, after the
// bytes were read and before they are handed back.
using ReadHook = std::function<void(const std::string& path, size_t size)>;
std::atomic<bool> g_slow{false};
std::mutex g_slowMutex;
std::shared_ptr<const ReadHook> g_afterRead;

class SlowShare {
 public:
  explicit SlowShare(ReadHook hook) { set(std::make_shared<const ReadHook>(std::move(hook))); }
  ~SlowShare() { set(nullptr); }
  SlowShare(const SlowShare&) = delete;
  SlowShare& operator=(const SlowShare&) = delete;

  static void answer(int fd, size_t size) {
    if (!g_slow) return;
    std::shared_ptr<const ReadHook> hook;
    {
      std::lock_guard<std::mutex> guard(g_slowMutex);
      hook = g_afterRead;
    }
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path);
    if (hook && n > 0) (*hook)(std::string(path, static_cast<size_t>(n)), size);
  }

 private:
  static void set(std::shared_ptr<const ReadHook> hook) {
    std::lock_guard<std::mutex> guard(g_slowMutex);
    g_afterRead = std::move(hook);
    g_slow = g_afterRead != nullptr;
  }
};

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t size, off_t at) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "pread"));
  const ssize_t got = real(fd, buf, size, at);
  const int saved = errno;
  SlowShare::answer(fd, size);
  errno = saved;
  return got;
}

// A copy listed in the lock file whose lock cannot be be seen here (through a share that does
// not pass locks) keeps out every step that needs the company alone while it lives: another
// machine's while it renews its entry, this machine's while its process runs. A dead entry
// stops counting and is cleared.
TEST_F(UseLockTest, AListedCopyWhoseLockIsNotSeenKeepsOutWorkThatNeedsTheCompanyAlone) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  const std::string boot = firstLineOf("/proc/sys/kernel/random/boot_id");
  const unsigned long long pidns = pidNamespace();
  const pid_t gone = endedProcess();
  // A live process that took the number of a copy that was killed: it started at another moment.
  const pid_t reused = fork();
  if (reused == 0) {
    ::pause();
    _exit(0);
  }
  const int slot = 40;  // far from the slots of this test's own holders
  for (const pid_t pid : {gone, reused}) {
    SCOPED_TRACE(pid == gone ? "this machine, its process gone" : "this machine, its number taken by another process");
    auto own = UseLock::acquire(f, UseLock::Kind::Shared);
    ASSERT_NE(own, nullptr);
    writeSlot(sidecar, slot, entry(7, boot, pidns, pid, 1, "ESTA", "ana"));
    EXPECT_TRUE(own->tryAlone());
    EXPECT_EQ(readSlot(sidecar, slot), std::string(kSlotSize, '\0')) << "the dead entry is cleared";
  }
  ::kill(reused, SIGKILL);
  waitpid(reused, nullptr, 0);
  // Another machine's entry, renewed as its holder does. The copy that made the lock file
  // leaves it while that entry stands: a copy listed in a removed file is listed nowhere.
  fs::remove(sidecar);
  auto made = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(made, nullptr);
  std::optional<OtherMachine> holder(std::in_place, sidecar, slot);
  UseLock::dropMadeSidecar(std::move(made));
  EXPECT_TRUE(fs::exists(sidecar)) << "the copy that made the lock file removed it under a listed copy";
  std::optional<Station> unseen;
  EXPECT_EQ(UseLock::acquire(f, UseLock::Kind::Exclusive, nullptr, &unseen), nullptr);
  ASSERT_TRUE(unseen);
  EXPECT_EQ(unseen->host, "ESTACION2");
  EXPECT_EQ(unseen->user, "maria");
  EXPECT_EQ(unseen->pid, 4242);
  EXPECT_FALSE(removeUnusedDatabase(f));
  auto own = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->tryAlone());
  ASSERT_TRUE(own->unseen());
  EXPECT_EQ(own->unseen()->host, "ESTACION2");
  UseLock::dropMadeSidecar(std::move(own));
  EXPECT_TRUE(fs::exists(sidecar)) << "the lock file stays while a live entry stands in it";
  // Once its holder stops renewing, the entry stops counting within the stated time.
  holder.reset();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(UseLock::kStaleMs + UseLock::kRenewMs + 3 * UseLock::kSettleMs + 1000));
  EXPECT_EQ(readSlot(sidecar, slot), std::string(kSlotSize, '\0'));
}

// An entry judged gone is cleared only while it still holds what was judged: a copy that
// listed itself in that slot meanwhile stays listed.
TEST_F(UseLockTest, ClearingAGoneEntrySparesTheCopyThatListedItselfThereMeanwhile) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  const std::string boot = firstLineOf("/proc/sys/kernel/random/boot_id");
  const unsigned long long pidns = pidNamespace();
  const pid_t gone = endedProcess();
  auto own = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(own, nullptr);
  // A dead copy of this machine, and another machine's copy that no longer renews: the check
  // watches the latter for a while before it clears both.
  writeSlot(sidecar, 40, entry(7, boot, pidns, gone, 1, "ESTA", "ana"));
  writeSlot(sidecar, 41, OtherMachine::text(3));
  std::thread check([&] { EXPECT_TRUE(own->tryAlone()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kStaleMs / 2));
  const std::string newcomer = entry(0, "otra-maquina-3", 1, 77, 1, "ESTACION3", "jose");
  writeSlot(sidecar, 40, std::string(kSlotSize, '\0'));
  writeSlot(sidecar, 40, newcomer);
  check.join();
  EXPECT_EQ(readSlot(sidecar, 40), newcomer) << "the entry of the copy listed meanwhile was wiped";
  EXPECT_EQ(readSlot(sidecar, 41), std::string(kSlotSize, '\0'));
}

// A copy counts its slot as its own only after reading its entry back there: where another
// copy wrote over it meanwhile (a copy that cannot see its lock), it lists itself again, and
// the other copy's entry keeps it from writing.
TEST_F(UseLockTest, ACopyWhoseEntryWasWrittenOverBeforeItReadItBackDoesNotGoOn) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  std::optional<OtherMachine> other;
  std::atomic<bool> opening = true;
  std::thread overwrite([&] {
    while (opening) {
      if (const int k = slotOfThisProcess(sidecar); k >= 0) {
        other.emplace(sidecar, k);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The settle time runs while the opening reads: the refusal comes at the latest before
  // the first write.
  std::string said;
  try {
    Database db(f);
    Database::Transaction tx(db);
    db.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
    tx.commit();
    said = "grabó";
  } catch (const DbError& e) {
    said = e.what();
  }
  opening = false;
  overwrite.join();
  ASSERT_TRUE(other) << said;
  EXPECT_NE(said.find("la estación ESTACION2 (usuario maria, proceso 4242)"), std::string::npos) << said;
}

// The company `f` opened for work, with one document type posted.
std::unique_ptr<Database> openWithOneDocumentType(const fs::path& f) {
  auto db = std::make_unique<Database>(f);
  Database::Transaction tx(*db);
  db->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
  tx.commit();
  return db;
}

// A copy whose entry another station cleared or replaced (it took the copy for gone) never
// writes into that slot again, refuses every write from then on, and its close writes
// nothing: what it committed before stays.
TEST_F(UseLockTest, ACopyTakenForGoneWritesNothingMore) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  auto db = openWithOneDocumentType(f);
  const int k = slotOfThisProcess(sidecar);
  ASSERT_GE(k, 0);
  const std::string replaced = OtherMachine::text(9);
  writeSlot(sidecar, k, replaced);
  std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kRenewMs * 3 / 2));
  EXPECT_EQ(readSlot(sidecar, k), replaced) << "the copy wrote into an entry not its own";
  try {
    Database::Transaction tx(*db);
    db->execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')");
    tx.commit();
    ADD_FAILURE() << "a copy taken for gone posted";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("otra estación dio por cerrada la empresa en esta"), std::string::npos)
        << e.what();
  }
  const bool wal = fs::exists(f.string() + "-wal");
  db.reset();
  EXPECT_EQ(readSlot(sidecar, k), replaced) << "its close cleared another copy's entry";
  EXPECT_TRUE(fs::exists(sidecar));
  if (wal) {
    EXPECT_TRUE(fs::exists(f.string() + "-wal")) << "its close folded its -wal into the file";
  }
  SQLite::Database after(f.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(after.execAndGet("SELECT group_concat(td) FROM vkt_td").getString(), "01");
}

// A copy taken for gone shows nothing it reads from then on: a new query, a value, the next
// row of a result it was walking, also one whose reads ended while the program waited (its view
// would mix its own -wal with what the other station wrote into the file).
TEST_F(UseLockTest, ACopyTakenForGoneShowsNothingItReads) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  auto db = openWithOneDocumentType(f);
  const char* const counting =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) SELECT x FROM c";
  auto walking = db->query(counting);
  auto ended = db->query(counting);
  const int k = slotOfThisProcess(sidecar);
  ASSERT_GE(k, 0);
  writeSlot(sidecar, k, OtherMachine::text(9));
  std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kRenewMs * 3 / 2));
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  const Case cases[] = {
      {"a query", [&] { db->query("SELECT COUNT(*) AS n FROM vkt_td"); }},
      {"a value", [&] { db->queryValue("SELECT td FROM vkt_td"); }},
      {"a table's columns", [&] { db->columns("vkt_td"); }},
      {"a result being walked", [&] { for (; !walking->eof(); walking->next()) {} }},
      {"a result whose reads ended", [&] {
         db->endOpenReads();  // as the program does while it waits for input: says nothing
         for (; !ended->eof(); ended->next()) {}
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      ADD_FAILURE() << "a copy taken for gone read to the end";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("otra estación dio por cerrada la empresa en esta"), std::string::npos)
          << e.what();
    }
  }
}

// A copy that only read (its first write still to come) and that another station took for
// gone says so at that write: not that the station which took its slot holds the company.
TEST_F(UseLockTest, ACopyTakenForGoneBeforeItsFirstWriteSaysSo) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  Database db(f);
  db.query("SELECT COUNT(*) AS n FROM vkt_td");
  std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kSettleMs + 300));  // read back
  const int k = slotOfThisProcess(sidecar);
  ASSERT_GE(k, 0);
  OtherMachine other(sidecar, k);
  std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kRenewMs * 3 / 2));
  std::string said = "grabó";
  try {
    Database::Transaction tx(db);
    db.execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')");
    tx.commit();
  } catch (const DbError& e) {
    said = e.what();
  }
  EXPECT_NE(said.find("otra estación dio por cerrada la empresa en esta"), std::string::npos) << said;
}

// A copy whose read of the list comes back late may write its entry over that of a copy
// (behind a share that hides its lock) that listed itself in the same slot meanwhile and read
// it back: it must not count the slot as its own before that copy's next renewal finds the
// entry replaced and stops writing.
TEST_F(UseLockTest, ACopyWhoseReadOfTheListCameLateWaitsOutTheRenewalOfTheEntryItWroteOver) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  UseLock::acquire(f, UseLock::Kind::Shared);  // makes the lock file
  // Every slot but one is taken: the late copy can only list itself there.
  const int k = 17;
  for (int s = 0; s < 256; ++s)
    if (s != k) writeSlot(sidecar, s, entry(0, "otra-maquina-9", 1, 5000 + s, 1, "ESTACION9", "luis"));
  const std::string other = OtherMachine::text(0);
  const std::string listed = fs::canonical(sidecar).string();
  std::atomic<bool> late = false;
  std::chrono::steady_clock::time_point otherListed;
  SlowShare share([&](const std::string& path, size_t size) {
    if (path != listed || size <= kSlotSize || late.exchange(true)) return;
    // Right after the late copy asked, the other copy lists itself in the slot it saw free;
    // it reads its entry back after the settle time and writes from then on.
    writeSlot(sidecar, k, other);
    otherListed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // less than a renewal
  });
  auto lateCopy = UseLock::acquire(f, UseLock::Kind::Shared);
  ASSERT_NE(lateCopy, nullptr);
  ASSERT_TRUE(late) << "the list was not read late";
  ASSERT_NE(readSlot(sidecar, k), other) << "the late copy did not list itself over the other copy";
  EXPECT_TRUE(lateCopy->confirm());
  const auto confirmed = std::chrono::steady_clock::now();
  EXPECT_GE(confirmed - otherListed, std::chrono::milliseconds(UseLock::kSettleMs + UseLock::kRenewMs))
      << "the late copy counted the slot as its own before the other copy's next renewal";
}

// A copy not renewed for longer than kHoldMs (its machine slept, or its renewals wait on
// another company's share that does not answer) reads its slot again before it writes: one
// cleared meanwhile by a station that took it for gone refuses the write, though no renewal
// has looked yet.
TEST_F(UseLockTest, ACopyNotRenewedForAWhileReadsItsSlotBeforeItWrites) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  const fs::path g = dir / "OTRA.mdb";
  fs::copy_file(test::templatePath(), g);
  auto db = openWithOneDocumentType(f);
  auto elsewhere = UseLock::acquire(g, UseLock::Kind::Shared);
  ASSERT_NE(elsewhere, nullptr);
  ASSERT_TRUE(elsewhere->confirm());
  // The renewal of the other company's entry hangs on its share until answered.
  struct Hang {
    std::mutex m;
    std::condition_variable cv;
    bool stuck = false, answered = false;
  };
  const auto hang = std::make_shared<Hang>();
  const std::string hanging = fs::canonical(UseLock::sidecarFor(g)).string();
  SlowShare share([hang, hanging](const std::string& path, size_t) {
    if (path != hanging) return;
    std::unique_lock<std::mutex> lock(hang->m);
    if (hang->stuck) return;
    hang->stuck = true;
    hang->cv.notify_all();
    hang->cv.wait(lock, [&] { return hang->answered; });
  });
  const auto answer = [hang] {
    std::lock_guard<std::mutex> lock(hang->m);
    hang->answered = true;
    hang->cv.notify_all();
  };
  {
    std::unique_lock<std::mutex> lock(hang->m);
    if (!hang->cv.wait_for(lock, std::chrono::seconds(10), [&] { return hang->stuck; })) {
      lock.unlock();
      answer();
      FAIL() << "the renewal never read the other company's lock file";
    }
  }
  const auto stuck = std::chrono::steady_clock::now();
  const int k = slotOfThisProcess(sidecar);
  ASSERT_GE(k, 0);
  writeSlot(sidecar, k, std::string(kSlotSize, '\0'));  // another station took this copy for gone
  std::this_thread::sleep_until(stuck + std::chrono::milliseconds(UseLock::kHoldMs + 500));
  std::string said = "grabó";
  try {
    Database::Transaction tx(*db);
    db->execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')");
    tx.commit();
  } catch (const DbError& e) {
    said = e.what();
  }
  answer();
  EXPECT_NE(said.find("otra estación dio por cerrada la empresa en esta"), std::string::npos) << said;
  db.reset();
  SQLite::Database after(f.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(after.execAndGet("SELECT group_concat(td) FROM vkt_td").getString(), "01");
}

// A copy taken for gone a moment ago (its entry just cleared, its last renewal still recent)
// that only closes: what its -wal holds stays there, and the file is left byte for byte.
TEST_F(UseLockTest, ACopyTakenForGoneThatOnlyClosesLeavesTheFileAsItWas) {
  const fs::path f = copyTemplate();
  const fs::path sidecar = UseLock::sidecarFor(f);
  auto db = openWithOneDocumentType(f);
  if (!fs::exists(f.string() + "-wal")) GTEST_SKIP() << "a rollback journal writes the file at its commit";
  const auto bytes = [&] {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  const int k = slotOfThisProcess(sidecar);
  ASSERT_GE(k, 0);
  writeSlot(sidecar, k, std::string(kSlotSize, '\0'));
  db.reset();
  EXPECT_TRUE(bytes() == before) << "its close folded its -wal into the file";
  EXPECT_GT(fs::file_size(f.string() + "-wal"), 0u);
}
