// Report work tables rebuilt under their alias, and report window titles.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/listtable.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace talmero {
namespace {

class ListTableTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    registerWorkTable({"tmpzz", {{"cuenta", 'C', 10, 0}, {"debe", 'N', 17, 2}}, {{"zz1", "cuenta"}}, ""});
    std::filesystem::create_directories(workFile("x").parent_path());
    createWorkTable("tmpzz");
  }
  void TearDown() override {
    closeAllTables();
    TempFolderTest::TearDown();
  }
  static void fill(DbfTable& t, std::initializer_list<const char*> codes) {
    for (const char* c : codes) {
      t.appendFast();
      t.set("cuenta", c);
    }
  }
};

TEST_F(ListTableTest, RebuildsUnderTheAliasSharedOnTheFirstRecord) {
  DbfTable& first = buildReportTable("tmpzz", "TMPZZ", [](DbfTable& t) { fill(t, {"30", "10", "20"}); });
  EXPECT_EQ(area("TMPZZ"), &first);
  EXPECT_EQ(first.str("cuenta"), "10");  // first order, first record
  EXPECT_EQ(first.count(), 3);
  // Opening the same report again empties and refills the table under the same alias.
  DbfTable& again = buildReportTable("tmpzz", "TMPZZ", [](DbfTable& t) {
    EXPECT_EQ(t.count(), 0);
    fill(t, {"40"});
  });
  EXPECT_EQ(area("TMPZZ"), &again);
  EXPECT_EQ(again.count(), 1);
  EXPECT_EQ(again.str("cuenta"), "40");
  // Shared: another handle may open it beside the window.
  auto other = DbfTable::open(workFile("tmpzz.dbf"));
  EXPECT_EQ(other->count(), 1);
}

TEST_F(ListTableTest, TitleNamesCurrencyAndPeriod) {
  S().CMONEDAD = "  SOLES  ";
  S().MES = "MARZO    ";
  EXPECT_EQ(reportTitle("LIBRO DIARIO", 1, 1), "LIBRO DIARIO SOLES DEL MES DE MARZO    ");
  EXPECT_EQ(reportTitle("LIBRO DIARIO", 2, 2), "LIBRO DIARIO DOLARES AL MES DE MARZO    ");
}

}  // namespace
}  // namespace talmero
