#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
