// Registry edits of the company list: add, delete and search under record locks.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/dbf.h"
#include "session/companies.h"
#include "session/registry.h"
#include "session/workareas.h"

namespace talmero::test {
namespace {

// Before each test the starting registry is created and opened. After it, the retry pause is reset
// and all tables are closed.
class CompaniesTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    createStartingRegistry();
    openRegistry();
  }
  void TearDown() override {
    // Clears a pause hook a test may have installed, whose lambda refers to that test's locals.
    setRetryPause({});
    closeAllTables();
    TempFolderTest::TearDown();
  }
  // Reads the registry file through a separate shared handle, as "des|datos" per record, so it
  // shows what was really written.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto t = DbfTable::open(registryPath(), DbfMode::Shared);
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->str("des") + "|" + t->str("datos"));
    return out;
  }
};

TEST_F(CompaniesTest, AddAppendsARowAndBlankDescriptionWritesNothing) {
  // addCompany returns the new record number, or 0 for a blank description, which only warns. The
  // current alias is left as the caller had it.
  USE("otra", registryPath());  // another area current: the write still goes to "emp"
  EXPECT_EQ(addCompany("NUEVA", "C:\\DATOS\\", "NUEVA.MDB"), 2);
  EXPECT_EQ(addCompany("   ", "C:\\DATOS\\", "VACIA.MDB"), 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"DEMO1|PX7043.mdb", "NUEVA|NUEVA.MDB"}));
  ASSERT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].title, "Alert");
  EXPECT_EQ(prompts.of(BoxKind::Warning)[0].text, "Debe ingresar una Código para que el registro se valide");
  EXPECT_EQ(currentAlias(), "OTRA");
}

TEST_F(CompaniesTest, WritesWaitForTheLockOfAnotherCopy) {
  ASSERT_EQ(addCompany("SEGUNDA", "C:\\", "S.MDB"), 2);
  auto other = DbfTable::open(registryPath(), DbfMode::Shared);
  ASSERT_TRUE(other->goTo(2));
  ASSERT_TRUE(other->lockRecord());
  int pauses = 0;
  // The pause hook releases the other copy's lock at the second retry. The delete must therefore
  // wait through exactly two pauses.
  setRetryPause([&] {
    if (++pauses == 2) other->unlockRecord();
  });
  EXPECT_TRUE(deleteCompany(2));
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"DEMO1|PX7043.mdb"}));
  EXPECT_FALSE(deleteCompany(2));  // already gone
  // The other copy sees the row gone.
  other->refresh();
  other->goTop();
  other->skip();
  EXPECT_TRUE(other->eof());
}

// Input is trimmed and upper-cased, then must match the leading characters of a description. In
// these cases the first match in record order wins: "ab" finds ABD, added before ABCDEF. Input
// longer than every description finds nothing.
TEST_F(CompaniesTest, SearchComparesTheFirstCharactersOfTheUpperCasedInput) {
  for (const char* d : {"XYZ", "ABD", "ABCDEF", "ABC2", "ÑANDÚ SAC"}) addCompany(d, "C:\\", "X.MDB");
  auto t = DbfTable::open(registryPath(), DbfMode::Shared);
  struct Case {
    const char* input;
    const char* found;  // "" = not found, at the end
  } cases[] = {{"abc", "ABCDEF"}, {" abc ", "ABCDEF"}, {"", "DEMO1"}, {"ab", "ABD"},
               {"ñan", "ÑANDÚ SAC"}, {"abcdefg", ""}, {"zz", ""}};
  for (const auto& c : cases) {
    const bool found = seekCompany(*t, c.input);
    EXPECT_EQ(found, *c.found != '\0') << c.input;
    EXPECT_EQ(t->eof() ? "" : t->str("des"), c.found) << c.input;
  }
}

}  // namespace
}  // namespace talmero::test
