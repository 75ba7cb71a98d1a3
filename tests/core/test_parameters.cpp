// Account parameters and month-end rates: what they read and write of the settings row, the
// rate texts, and the session variables they leave alone.
#include <gtest/gtest.h>

#include "masters/parameters.h"
#include "session/companydata.h"
#include "party_fixture.h"
#include "second_station.h"

namespace talmero::test {
namespace {

// The helpers read the single settings row of vkt_var.
class ParametersTest : public PartyCompanyTest {
 protected:
  // The whole settings row as "column=value" texts.
  std::vector<std::string> row() {
    auto r = db().query("SELECT * FROM vkt_var");
    std::vector<std::string> out;
    // NULL columns show as the text NULL, so a change to or from NULL shows in the comparison.
    for (int i = 0; i < r->columnCount(); ++i) out.push_back(r->columnName(i) + "=" + r->value(i).value_or("NULL"));
    return out;
  }
  // Rates and percentages are stored as integers in units of 1e-7.
  int64_t units(const std::string& col) {
    return db().query("SELECT " + col + " AS v FROM vkt_var")->integer("v");
  }
  std::string text(const std::string& col) { return db().query("SELECT " + col + " AS v FROM vkt_var")->str("v"); }
};

TEST_F(ParametersTest, SavingWhatWasReadLeavesTheRowAsItWas) {
  // Non-default values, so a save that rewrote them would show in the row comparison.
  db().execute("UPDATE vkt_var SET cta15 = '40173', cta18 = '40113', origen4 = '04', origen5 = '07', pimp42 = 123450, "
               "tcc05 = 35125000, var81 = '776', var82 = '676'");
  const auto before = row();
  auto p = readAccountParams();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->toa, "99");
  EXPECT_EQ(p->var22, "401112");
  EXPECT_EQ(p->pigv, Rate::parseOr0("0.18"));
  // Passing the row as read as both the shown and the edited values must change nothing and show
  // no message.
  ASSERT_TRUE(writeAccountParams(*p, *p));
  auto r = readMonthEndRates();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tcc[5], Rate::parseOr0("3.5125"));
  ASSERT_TRUE(writeMonthEndRates(*r, *r));
  EXPECT_EQ(row(), before);
  EXPECT_TRUE(prompts.log.empty());
}

TEST_F(ParametersTest, AccountParametersNeedPositionSeven) {
  const auto read = readAccountParams();
  ASSERT_TRUE(read);
  auto p = read;
  p->var22 = "40112";
  // The seventh character of W_DATOS gates the save: with N it is refused and nothing is written.
  S().W_DATOS[6] = 'N';
  EXPECT_FALSE(writeAccountParams(*read, *p));
  EXPECT_EQ(text("var22"), "401112");
  S().W_DATOS[6] = 'S';
  EXPECT_TRUE(writeAccountParams(*read, *p));
  EXPECT_EQ(text("var22"), "40112");
  EXPECT_EQ(S().VALIVAV, "401112") << "the session keeps the old account until the company is opened again";
}

TEST_F(ParametersTest, WrittenValuesAndTheColumnsLeftAlone) {
  db().execute("UPDATE vkt_var SET cta15 = '40173', origen4 = '04'");
  const auto read = readAccountParams();
  ASSERT_TRUE(read);
  auto p = read;
  p->toa = "02";
  p->cta11 = "4212101";
  p->origen3 = "01";
  p->cta19 = "10";
  // 12.34 typed becomes the fraction 0.1234, stored as 1234000.
  p->pigv = *fractionOfPercent("12.34");
  p->pimp4 = *fractionOfPercent("8");
  ASSERT_TRUE(writeAccountParams(*read, *p));
  EXPECT_EQ(text("toa"), "02");
  EXPECT_EQ(text("cta11"), "4212101");
  EXPECT_EQ(text("origen3"), "01");
  EXPECT_EQ(units("pigv"), 1234000);  // 0.1234: the typed percentage, not 0.12
  EXPECT_EQ(units("pimp4"), 800000);
  EXPECT_EQ(text("cta15"), "40173");
  EXPECT_EQ(text("origen4"), "04");
  EXPECT_EQ(S().VTOA, "99");

  // m starts all zero and is written against the rates as they were read.
  MonthEndRates m{};
  m.tcc[0] = *typedMonthRate("3.512");
  m.tcv[12] = *typedMonthRate("3.6");
  // 3.51256 is stored rounded to four decimals, as 3.5126.
  m.tcv[1] = Rate::parseOr0("3.51256");  // more than four decimals
  m.var81 = "776";
  const auto readRates = readMonthEndRates();
  ASSERT_TRUE(readRates);
  ASSERT_TRUE(writeMonthEndRates(*readRates, m));
  EXPECT_EQ(units("tcc00"), 35120000);
  EXPECT_EQ(units("tcv12"), 36000000);
  EXPECT_EQ(units("tcv01"), 35126000);
  EXPECT_EQ(units("tcc07"), 0);
  EXPECT_EQ(text("var81"), "776");
  EXPECT_EQ(text("var82"), "");
  EXPECT_EQ(S().VAUDC, "776");  // as loaded at opening
}

// Two stations: each dialog of the settings row (account parameters, month-end rates, company
// data) writes only what its person changed, so that what the other station saved meanwhile
// stays.
TEST_F(ParametersTest, EachSaveWritesOnlyWhatItsPersonChanged) {
  const auto params = readAccountParams();
  const auto rates = readMonthEndRates();
  ASSERT_TRUE(params && rates);
  const CompanyData company = companyDataFromSession();
  // The second station reads and saves between this station's read and its write.
  onSecondStation([this] {
    db().execute("UPDATE vkt_var SET var31 = 'AV. LOS ANDES 123'");
    auto p = readAccountParams();
    auto r = readMonthEndRates();
    ASSERT_TRUE(p && r);
    auto q = p;
    q->cta19 = "101";
    q->pimp4 = *fractionOfPercent("10");
    ASSERT_TRUE(writeAccountParams(*p, *q));
    auto s = r;
    s->tcv[4] = *typedMonthRate("3.4");
    ASSERT_TRUE(writeMonthEndRates(*r, *s));
  });
  auto p = params;
  p->pigv = *fractionOfPercent("16");
  ASSERT_TRUE(writeAccountParams(*params, *p));
  auto r = rates;
  r->tcc[4] = *typedMonthRate("3.3");
  ASSERT_TRUE(writeMonthEndRates(*rates, *r));
  EXPECT_EQ(units("pigv"), 1600000);
  EXPECT_EQ(text("cta19"), "101");
  EXPECT_EQ(units("pimp4"), 1000000);
  EXPECT_EQ(units("tcc04"), 33000000);
  EXPECT_EQ(units("tcv04"), 34000000);

  CompanyData renamed = company;
  renamed.name = "ANDINA SAC";
  // ACTEMP writes only the company name, so the address set by the other station stays.
  ACTEMP(company, renamed);
  EXPECT_EQ(text("var1"), "ANDINA SAC");
  EXPECT_EQ(text("var31"), "AV. LOS ANDES 123");
}

TEST_F(ParametersTest, MonthEndAccountsAreReadCutToTenCharacters) {
  // An 11-character account; reading keeps its first ten characters.
  db().execute("UPDATE vkt_var SET var81 = '77610000001', var82 = '676'");
  auto r = readMonthEndRates();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->var81, "7761000000");
  EXPECT_EQ(r->var82, "676");
}

TEST(RateTexts, PercentagesAndMonthEndRates) {
  struct Pct { const char* typed; std::optional<const char*> fraction; };
  // Percentages take at most two decimals, a point and a value below 100. 100, three decimals, a
  // minus sign and a comma are all rejected, and a blank means 0.
  const Pct pcts[] = {{"18.00", "0.18"}, {"12.34", "0.1234"}, {"1.5", "0.015"}, {"", "0"}, {"8", "0.08"},
                      {"99.99", "0.9999"}, {"100", std::nullopt}, {"1.234", std::nullopt}, {"-5", std::nullopt},
                      {"1,5", std::nullopt}};
  for (const Pct& p : pcts) {
    auto f = fractionOfPercent(p.typed);
    ASSERT_EQ(f.has_value(), p.fraction.has_value()) << p.typed;
    if (f) {
      EXPECT_EQ(*f, Rate::parseOr0(*p.fraction)) << p.typed;
    }
  }
  EXPECT_EQ(percentText(Rate::parseOr0("0.18")), "18.00");
  EXPECT_EQ(percentText(Rate::parseOr0("0.08")), "8.00");
  EXPECT_EQ(percentText(Rate()), "0.00");

  // Month-end rates show with three decimals, rounded: 3.5125 shows as 3.513.
  EXPECT_EQ(monthRateText(Rate::parseOr0("3.5125")), "3.513");
  EXPECT_EQ(monthRateText(Rate()), "0.000");
  // A typed rate takes at most three decimals, 123.1 is refused, and a blank means zero.
  EXPECT_EQ(typedMonthRate("3.512"), Rate::parseOr0("3.512"));
  EXPECT_EQ(typedMonthRate(" "), Rate());
  EXPECT_FALSE(typedMonthRate("3.5124"));
  EXPECT_FALSE(typedMonthRate("123.1"));

  // A field left as shown keeps the stored value with all its decimals.
  const Rate stored = Rate::parseOr0("3.5125");
  // keptOrTyped returns the stored value when the text is still the one shown; otherwise it parses
  // the typed text.
  EXPECT_EQ(keptOrTyped(stored, "3.513", "3.513", typedMonthRate), stored);
  EXPECT_EQ(keptOrTyped(stored, "3.513", "3.514", typedMonthRate), Rate::parseOr0("3.514"));
}

TEST_F(ParametersTest, LabelNamesComeFromTheCaches) {
  // The names come from the work tables; a blank or unknown code gives an empty name.
  EXPECT_EQ(accountCacheName("40112"), "IGV VENTAS");
  EXPECT_EQ(accountCacheName(""), "");
  EXPECT_EQ(accountCacheName("999"), "");
  EXPECT_EQ(originCacheName("99"), "AUTOMATICO");
  EXPECT_EQ(originCacheName("55"), "");
}

}  // namespace
}  // namespace talmero::test
