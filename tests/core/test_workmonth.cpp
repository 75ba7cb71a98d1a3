// The working month's variables without a company: code, name, lock flag and title.
#include <gtest/gtest.h>

#include "fixture.h"
#include "session/session.h"
#include "session/workmonth.h"

namespace talmero::test {
namespace {

using WorkMonthTest = TempFolderTest;

TEST_F(WorkMonthTest, MonthSetsCodeNameFlagAndTitleInOrder) {
  S().FLAGXMES = "NNNNNSNNNNNNNS";  // months 05 and 13 locked
  struct Case {
    int month;
    const char* code;
    const char* name;
    const char* flag;
  } cases[] = {{0, "00", "APERTURA ", "N"}, {5, "05", "MAYO     ", "S"}, {9, "09", "SETIEMBRE", "N"},
               {13, "13", "DICIEMBRE", "S"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(changeWorkMonth(c.month));
    EXPECT_EQ(S().W_MES, c.month);
    EXPECT_EQ(S().W_MMES, c.code);
    EXPECT_EQ(S().MES, c.name);
    EXPECT_EQ(S().FLAGMES, c.flag);
    EXPECT_EQ(S().WTIT, " AppKR520  " + std::string(48, ' ') + c.name);
  }
}

TEST_F(WorkMonthTest, MonthOutsideZeroToThirteenChangesNothing) {
  ASSERT_TRUE(changeWorkMonth(4));
  for (int bad : {-1, 14, 99}) {
    EXPECT_FALSE(changeWorkMonth(bad));
    EXPECT_EQ(S().W_MMES, "04");
    EXPECT_EQ(S().MES, "ABRIL    ");
  }
}

TEST_F(WorkMonthTest, FlagsNotYetReadCountAsOpen) {
  S().FLAGXMES = "";
  ASSERT_TRUE(changeWorkMonth(7));
  EXPECT_EQ(S().FLAGMES, "N");
}

}  // namespace
}  // namespace talmero::test
