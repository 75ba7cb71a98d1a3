// Work areas: aliases, the current area, closing, and the retrying ADD_REC / REC_LOCK
// against another process that holds the lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "session/workareas.h"

namespace talmero {
namespace {

namespace fs = std::filesystem;

class WorkAreasTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    DbfTable::create(dir / "a.dbf", {{"COD", 'C', 4, 0}});
    DbfTable::create(dir / "b.dbf", {{"COD", 'C', 4, 0}});
    auto t = DbfTable::open(dir / "a.dbf");
    t->appendFast();
    t->set("cod", "A1");
  }
};

TEST_F(WorkAreasTest, AliasesAndTheCurrentArea) {
  USE("uno", dir / "a.dbf");
  USE("Dos", dir / "b.dbf");
  EXPECT_EQ(currentAlias(), "DOS");
  EXPECT_TRUE(SELECT("UNO"));
  EXPECT_EQ(currentArea()->str("cod"), "A1");
  EXPECT_FALSE(SELECT("tres"));
  EXPECT_EQ(currentAlias(), "UNO");  // unchanged

  USE("uno", dir / "b.dbf");  // reusing an alias closes its table first
  EXPECT_EQ(area("uno")->path(), dir / "b.dbf");
  CERRAR("uno");
  EXPECT_EQ(area("uno"), nullptr);
  EXPECT_EQ(currentArea(), nullptr);
  CERRAR("uno");  // closing twice is harmless
  EXPECT_NE(area("dos"), nullptr);
  closeAllTables();
  EXPECT_EQ(area("dos"), nullptr);
  // Every handle is gone: the file opens exclusively again.
  EXPECT_NO_THROW(DbfTable::open(dir / "b.dbf", DbfMode::Exclusive));
  EXPECT_FALSE(REC_LOCK(1));  // no current area
  EXPECT_FALSE(ADD_REC(1));
}

// Closing every table but one (as a backup or an import does, keeping the work folder's log)
// leaves that one open and held for this copy alone; the others are closed.
TEST_F(WorkAreasTest, ClosingEveryTableButOneKeepsThatOneHeld) {
  USE("Log", dir / "a.dbf", DbfMode::Exclusive);
  USE("otra", dir / "b.dbf");
  closeAllTablesBut("log");
  EXPECT_EQ(area("otra"), nullptr);
  EXPECT_EQ(currentArea(), nullptr);
  ASSERT_NE(area("LOG"), nullptr);
  EXPECT_EQ(area("log")->str("cod"), "A1");
  EXPECT_THROW(DbfTable::open(dir / "a.dbf", DbfMode::Exclusive), DbfInUseError) << "another copy took the kept table";
  EXPECT_NO_THROW(DbfTable::open(dir / "b.dbf", DbfMode::Exclusive));
}

TEST_F(WorkAreasTest, FailedUseLeavesTheAliasClosed) {
  USE("uno", dir / "a.dbf");
  EXPECT_THROW(USE("uno", dir / "nada.dbf"), DbfError);
  EXPECT_EQ(area("uno"), nullptr);
}

// Another process takes the lock (record 1, or the whole file) and keeps it until told.
class LockHolder {
 public:
  LockHolder(const fs::path& file, bool wholeFile) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      auto t = DbfTable::open(file);
      bool ok = wholeFile ? t->lockFile() : t->lockRecord();
      char c = ok ? 'y' : 'n';
      (void)!write(ready_[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    if (read(ready_[0], &c, 1) != 1 || c != 'y') throw std::runtime_error("lock holder");
  }
  // Lets go: the process ends, which releases its locks.
  void release() {
    if (pid_ <= 0) return;
    (void)!write(release_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  ~LockHolder() {
    release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  pid_t pid_ = 0;
  int ready_[2], release_[2];
};

TEST_F(WorkAreasTest, RetriesAgainstALockHeldByAnotherProcess) {
  struct Case {
    const char* name;
    bool wholeFile;                  // the other process locks the file (appends) or record 1
    std::function<bool(double)> op;
  } cases[] = {
      {"REC_LOCK", false, [](double s) { return REC_LOCK(s); }},
      {"ADD_REC", true, [](double s) { return ADD_REC(s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DbfTable& t = USE("a", dir / "a.dbf");
    long before = t.lastRec();
    LockHolder other(dir / "a.dbf", c.wholeFile);
    int pauses = 0;
    setRetryPause([&] { ++pauses; });

    // One second: one attempt, then two more half a second apart.
    EXPECT_FALSE(c.op(1));
    EXPECT_EQ(pauses, 2);
    pauses = 0;
    EXPECT_FALSE(c.op(3));
    EXPECT_EQ(pauses, 6);

    // No limit: keeps trying until the other process lets go.
    pauses = 0;
    setRetryPause([&] {
      if (++pauses == 4) other.release();
    });
    EXPECT_TRUE(c.op(0));
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(t.lastRec(), c.wholeFile ? before + 1 : before);
    t.unlockAll();
    CERRAR("a");
  }
}

}  // namespace
}  // namespace talmero
