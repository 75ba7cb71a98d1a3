// Tax split of the document wizard: exact rounding and the fees withholding threshold.
#include <gtest/gtest.h>

#include "posting/taxsplit.h"

namespace talmero {
namespace {

// Parse fixed-point text; malformed text gives 0.
Money M(const char* t) { return Money::parseOr0(t); }
Rate R(const char* t) { return Rate::parseOr0(t); }

// For purchases and sales the first rate gives W_IGV. For fees the second gives W_IGV above the
// threshold and the third gives W_MONTO4.
const TaxRates kRates{R("0.18"), R("0.08"), R("0.02")};

TEST(TaxSplit, AfectoPurchasesAndSales) {
  struct Case {
    const char *m1, *m2, *m3;
    const char *base, *igv;
  } cases[] = {
      {"100.00", "0", "0", "100.00", "18.00"},
      {"0.25", "0", "0", "0.25", "0.05"},    // 0.045 rounds up
      {"0.02", "0.01", "0", "0.03", "0.01"}, // 0.0054 rounds down
      {"33.33", "33.33", "33.34", "100.00", "18.00"},
      {"-0.25", "0", "0", "-0.25", "-0.05"}, // halves away from zero
      {"0", "0", "0", "0.00", "0.00"},
  };
  // Tax is taken on the sum of W_MONTO1..3, so 33.33+33.33+33.34 gives exactly 18.00, and it
  // rounds halves away from zero: 0.045 gives 0.05, −0.045 gives −0.05. W_MONTO4 and W_MONTO5 are
  // cleared whatever they held.
  for (DocKind kind : {DocKind::Purchases, DocKind::Sales}) {
    for (const Case& c : cases) {
      WizardAmounts a;
      a.W_MONTO1 = M(c.m1);
      a.W_MONTO2 = M(c.m2);
      a.W_MONTO3 = M(c.m3);
      a.W_MONTO4 = M("9.00");
      a.W_MONTO5 = M("9.00");
      AFECTO(a, kind, "S", R("1"), kRates);
      EXPECT_EQ(a.W_AFECTO, M(c.base)) << c.m1;
      EXPECT_EQ(a.W_IGV, M(c.igv)) << c.m1;
      EXPECT_TRUE(a.W_MONTO4.isZero());
      EXPECT_TRUE(a.W_MONTO5.isZero());
    }
  }
}

TEST(TaxSplit, AfectoFeesThreshold) {
  struct Case {
    const char* amount;
    const char* moneda;
    const char* rate;
    const char *igv, *monto4;
  } cases[] = {
      {"1501.00", "S", "1", "120.08", "30.02"},
      {"1500.99", "S", "1", "0.00", "30.02"},
      {"1500.99", "S", "3.5", "0.00", "30.02"},  // the rate does not count in soles
      {"500.00", "D", "3.002", "0.00", "10.00"},  // 500 × 3.002 = 1501: equal is not above
      {"500.00", "D", "3.0021", "40.00", "10.00"},
      {"0.25", "S", "1", "0.00", "0.01"},         // 0.005 rounds away from zero
  };
  // W_MONTO4 is always 2% of the amount. The 8% W_IGV applies only when the amount, times the rate
  // for dollars, is strictly above 1501: 500×3.002 = 1501 gives 0, while 500×3.0021 = 1501.05
  // gives 40.00.
  for (const Case& c : cases) {
    WizardAmounts a;
    a.W_MONTO1 = M(c.amount);
    AFECTO(a, DocKind::Fees, c.moneda, R(c.rate), kRates);
    EXPECT_EQ(a.W_AFECTO, M(c.amount)) << c.amount << c.moneda << c.rate;
    EXPECT_EQ(a.W_IGV, M(c.igv)) << c.amount << c.moneda << c.rate;
    EXPECT_EQ(a.W_MONTO4, M(c.monto4)) << c.amount << c.moneda << c.rate;
  }
}

TEST(TaxSplit, Afecto3AndPriceWithIgv) {
  WizardAmounts a;
  a.W_AFECTO = M("250.55");
  AFECTO3(a, kRates);
  EXPECT_EQ(a.W_IGV, M("45.10"));  // 45.099

  struct Case {
    const char *price, *net, *igv;
  } cases[] = {
      {"118.00", "100.00", "18.00"},
      {"100.00", "84.75", "15.25"},  // 84.7457...
      {"0.01", "0.01", "0.00"},
      {"0.00", "0.00", "0.00"},
  };
  // INAFECTO reads W_AFECTO as a price including IGV. The net is the price divided by 1.18 and
  // rounded (100 gives 84.75), and the IGV is whatever is left (15.25), so net plus IGV always
  // equals the price. W_MONTO2 is not touched.
  for (const Case& c : cases) {
    WizardAmounts b;
    b.W_AFECTO = M(c.price);
    b.W_MONTO2 = M("5.00");
    INAFECTO(b, kRates);
    EXPECT_EQ(b.W_AFECTO, M(c.net)) << c.price;
    EXPECT_EQ(b.W_MONTO1, M(c.net)) << c.price;
    EXPECT_EQ(b.W_IGV, M(c.igv)) << c.price;
    EXPECT_EQ(b.W_AFECTO + b.W_IGV, M(c.price)) << c.price;
    EXPECT_EQ(b.W_MONTO2, M("5.00"));
  }
}

}  // namespace
}  // namespace talmero
