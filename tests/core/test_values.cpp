/*
 * Checks the value types behind typed input: money and rate arithmetic and parsing, the stricter
 * readers for typed amounts, rates and dates with their refusal messages, Spanish text handling in
 * CP1252, and the month name that NMES writes into the session. The tests share no state except
 * the session, which the last test resets first.
 */
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/text.h"
#include "session/session.h"

using namespace talmero;

// The worked numbers: 10.00 x 3.4567 = 34.567, which rounds to 34.57. 2.00 / 3 = 0.666…, which
// gives 0.67. 123456789.99 x 9.9999999 = 1234567887.554…, which gives .55. Dividing by a zero rate
// yields 0.00 rather than failing.
TEST(Money, ConversionsRoundHalfAwayFromZero) {
  struct Case { const char* amount; const char* rate; bool mul; const char* expect; };
  const Case cases[] = {
      {"100.00", "3.333", false, "30.00"},
      {"10.00", "3.4567", true, "34.57"},
      {"100.00", "0", false, "0.00"},
      {"-10.00", "3.4567", true, "-34.57"},
      {"0.05", "0.5", true, "0.03"},       // 0.025 -> 0.03
      {"-0.05", "0.5", true, "-0.03"},
      {"1.00", "3", false, "0.33"},
      {"2.00", "3", false, "0.67"},
      {"123456789.99", "9.9999999", true, "1234567887.55"},
  };
  for (const auto& c : cases) {
    Money a = *Money::parse(c.amount);
    Rate r = *Rate::parse(c.rate);
    // mul selects the operation, so each case can hold either a product or a quotient.
    Money got = c.mul ? mulRate(a, r) : divRate(a, r);
    EXPECT_EQ(got.toString(), c.expect) << c.amount << (c.mul ? " x " : " / ") << c.rate;
  }
}

TEST(Money, ParseRoundsExtraDecimalsAndRejectsGarbage) {
  // Money::parse rounds a third decimal half away from zero, in both signs, where typedMoney below
  // refuses it.
  EXPECT_EQ(Money::parse("25.125")->toString(), "25.13");
  EXPECT_EQ(Money::parse("-25.125")->toString(), "-25.13");
  EXPECT_EQ(Money::parse("25.124")->toString(), "25.12");
  EXPECT_EQ(Money::parse("1,234.5")->cents(), 123450);
  // A blank text reads as zero rather than as no value.
  EXPECT_EQ(Money::parse("  ")->cents(), 0);
  EXPECT_FALSE(Money::parse("12a").has_value());
  EXPECT_FALSE(Money::parse(".").has_value());
  // format groups thousands with commas and keeps the sign on amounts under one unit.
  EXPECT_EQ(Money::fromCents(123456789).format(), "1,234,567.89");
  EXPECT_EQ(Money::fromCents(-5).format(), "-0.05");
  // format(true) turns zero into an empty string.
  EXPECT_EQ(Money().format(true), "");
  EXPECT_EQ(Rate::parse("3.45678")->toString(4), "3.4568");
}

// A comma is read only between groups of three digits before the point; a typed amount
// takes no more than two decimals, a typed rate no comma and nothing beyond its picture:
// zeros past the picture count as digits in both.
TEST(Money, TypedNumbersAreReadExactlyOrRefused) {
  struct Case { const char* text; std::optional<int64_t> cents; };
  // typedMoney returns cents, so "1." is 100 and "12,345,678.9" is 1234567890.
  const Case amounts[] = {
      {"1,234.56", 123456}, {"12,345,678.9", 1234567890}, {"-1,000", -100000}, {"340", 34000},
      {"10,5", std::nullopt}, {"1,0,0", std::nullopt}, {",100", std::nullopt}, {"1,00", std::nullopt},
      {"1234,567", std::nullopt}, {"1,234,", std::nullopt}, {"1.5,0", std::nullopt}, {"3,38", std::nullopt},
      // no more decimals than the picture's two: refused, never rounded
      {"1.50", 150}, {"1.5", 150}, {"-0.05", -5}, {"1.", 100}, {"1.005", std::nullopt}, {"0.125", std::nullopt},
      {"99.9999999", std::nullopt}, {"1.500", std::nullopt}, {"-25.125", std::nullopt},
      // blanks around it, as pasted, are not decimals
      {"1.50 ", 150}, {" 1.50", 150},
  };
  for (const Case& c : amounts) {
    const std::optional<Money> m = typedMoney(c.text);
    ASSERT_EQ(m.has_value(), c.cents.has_value()) << c.text;
    if (m) {
      EXPECT_EQ(m->cents(), *c.cents) << c.text;
    }
  }
  EXPECT_FALSE(Rate::parse("3,38").has_value());
  // Why an amount field refuses a text: past nine integer digits it is too large, however
  // many digits it has (beyond what an amount can hold too).
  struct Refusal { const char* text; const char* why; };
  // A null reason means the text is accepted. "999,999,999.99" is the largest accepted amount,
  // with nine integer digits. Where a text is both too long and has three decimals, the decimals
  // are what the test expects to be reported.
  const Refusal refusals[] = {
      {"1.50 ", nullptr},        {"999,999,999.99", nullptr},          {"-999999999.99", nullptr},
      {"1000000000", kAmountTooLarge}, {"12345678901234567", kAmountTooLarge}, {"99999999999999999", kAmountTooLarge},
      {"-123456789012345678901234567890123", kAmountTooLarge}, {"1,234,567,890,123,456,789.5", kAmountTooLarge},
      {"1.005", kAmountTooManyDecimals}, {"99999999999999999.999", kAmountTooManyDecimals},
      {"10,5", kAmountUnreadable}, {"12345678901234567A", kAmountUnreadable}, {".", kAmountUnreadable},
      {"-", kAmountUnreadable},
  };
  for (const Refusal& c : refusals) EXPECT_EQ(typedMoneyRefusal(c.text), c.why) << c.text;

  // whole and decimals give the rate's picture. With 2 and 3, "340" has too many integer digits,
  // while "3.380" passes because its third decimal lies inside the picture.
  struct RateCase { const char* text; int whole, decimals; std::optional<const char*> rate; };
  const RateCase rates[] = {
      {"3.38", 2, 7, "3.38"},      {"3.3812345", 2, 7, "3.3812345"}, {"", 2, 3, "0"},
      {"12", 2, 3, "12"},          {".5", 2, 3, "0.5"},              {"3,38", 2, 7, std::nullopt},
      {"340", 2, 7, std::nullopt}, {"3.3812", 2, 3, std::nullopt},   {"1234567890", 2, 7, std::nullopt},
      {"-3.3", 2, 3, std::nullopt}, {"3.3.3", 2, 3, std::nullopt},   {".", 2, 3, std::nullopt},
      {"3.380", 2, 3, "3.38"},     {"3.3800", 2, 3, std::nullopt},
  };
  for (const RateCase& c : rates) {
    const std::optional<Rate> r = typedRate(c.text, c.whole, c.decimals);
    ASSERT_EQ(r.has_value(), c.rate.has_value()) << c.text;
    if (r) {
      EXPECT_EQ(*r, *Rate::parse(*c.rate)) << c.text;
    }
  }
  // The message spells the picture out as nines: 2 whole digits and 3 decimals give 99.999.
  EXPECT_EQ(typedRateRefusal(2, 3),
            "Escriba el número con punto decimal y sin comas, con no más de 2 cifras enteras y 3 decimales (99.999).");
}

TEST(Dates, TwoDigitYearsAndValidity) {
  // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970.
  EXPECT_EQ(Date::parse("01/01/69")->year(), 2069);
  EXPECT_EQ(Date::parse("01/01/70")->year(), 1970);
  EXPECT_EQ(Date::parse("31/12/99")->year(), 1999);
  EXPECT_FALSE(Date::parse("30/02/2024").has_value());
  // A day that exceeds its real month names that month's length. Both 2026 and 2025 give 28 days
  // for February.
  EXPECT_EQ(typedDateRefusal("31/02/2026"), "La fecha 31/02/2026 no existe: ese mes tiene 28 días.");
  EXPECT_EQ(typedDateRefusal("29022025"), "La fecha 29022025 no existe: ese mes tiene 28 días.");
  // A day past 31 or a month past 12 gets the format message instead.
  EXPECT_EQ(typedDateRefusal("32/01/2026"), "La fecha 32/01/2026 no es válida: escríbala como dd/mm/aaaa.");
  EXPECT_EQ(typedDateRefusal("10/13/2026"), "La fecha 10/13/2026 no es válida: escríbala como dd/mm/aaaa.");
  EXPECT_TRUE(Date::parse("29/02/2024").has_value());
  EXPECT_TRUE(Date::parse("")->isEmpty());
  // The default date is 1970-01-01, and that date prints as empty, so it serves as the empty date.
  EXPECT_EQ(Date().toIso(), "1970-01-01");
  EXPECT_EQ(Date::fromIso("1970-01-01").toString(), "");
  EXPECT_EQ(Date(2015, 3, 5).toString(), "05/03/2015");
  EXPECT_EQ(Date(2015, 12, 31).addDays(1), Date(2016, 1, 1));
  // From 28/02/2024 to 01/03/2024 is 2 days because of 29 February.
  EXPECT_EQ(Date(2024, 2, 28).daysTo(Date(2024, 3, 1)), 2);
}

// Eight digits typed without separators read as ddmmyyyy.
TEST(Dates, EightDigitsReadAsDayMonthYear) {
  EXPECT_EQ(Date::parse("10122026"), Date(2026, 12, 10));
  EXPECT_EQ(Date::parse(" 01052015 "), Date(2015, 5, 1));
  EXPECT_FALSE(Date::parse("31022026").has_value());
  // Seven digits or a non-digit are refused rather than read another way.
  EXPECT_FALSE(Date::parse("1012202").has_value());
  EXPECT_FALSE(Date::parse("1012202x").has_value());
}

TEST(Text, Cp1252RoundTripAndSpanishRules) {
  const std::string s = "ñÑáéíóú€";
  // Each of the eight characters becomes a single byte, and the round trip restores the UTF-8
  // text.
  EXPECT_EQ(toCp1252(s).size(), 8u);
  EXPECT_EQ(fromCp1252(toCp1252(s)), s);
  // A character with no CP1252 byte becomes "?".
  EXPECT_EQ(toCp1252("日"), "?");
  EXPECT_EQ(upperEs("compañía ñandú"), "COMPAÑÍA ÑANDÚ");
  // ñ sorts after n and before o
  EXPECT_LT(collateEs("NANDU", "ÑANDU"), 0);
  EXPECT_LT(collateEs("ÑANDU", "OSO"), 0);
  // Accented vowels sort with their plain letter, so Á comes before B.
  EXPECT_LT(collateEs("ÁRBOL", "BOTE"), 0);
}

TEST(Text, PrefixEquality) {
  struct Case { const char* left; const char* right; bool eq; };
  const Case cases[] = {{"ABC", "AB", true}, {"AB", "ABC", false}, {"ABC", "", true},
                        {"", "", true},      {"abc", "AB", false}, {"104101", "10", true}};
  // The check is whether left starts with right, case-sensitively. An empty right matches any
  // left.
  for (const auto& c : cases) EXPECT_EQ(equalsPrefix(c.left, c.right), c.eq) << c.left << "=" << c.right;
  // ñ counts as one character, so two blanks reach width 3.
  EXPECT_EQ(padRight("ñ", 3), "ñ  ");
  EXPECT_EQ(padLeft("1", 10), "         1");
}

TEST(Session, MonthNames) {
  // Session state persists across tests, so it is reset before NMES writes MES.
  resetSession();
  struct Case { const char* code; const char* name; };
  const Case cases[] = {{"00", "APERTURA "}, {"03", "MARZO    "}, {"09", "SETIEMBRE"},
                        {"12", "DICIEMBRE"}, {"13", "DICIEMBRE"}};
  for (const auto& c : cases) {
    NMES(c.code);
    EXPECT_EQ(S().MES, c.name) << c.code;
  }
  S().MES = "MARZO    ";
  // An unknown code or an empty one leaves the previous MES in place.
  NMES("14");
  EXPECT_EQ(S().MES, "MARZO    ");
  NMES("");
  EXPECT_EQ(S().MES, "MARZO    ");
}
