// Voucher entry's engine: number proposal and reservation, date rule, loading, totals,
// finish check, deletion and the rate functions.
#include <gtest/gtest.h>

#include "posting/rates.h"
#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

TEST_F(VoucherTest, ProposalIsCounterPlusOneAndStartingEntryReservesItAfresh) {
  CUALNUM("05");
  EXPECT_EQ(VV().NCOMP, 8);
  EXPECT_EQ(VV().NCOMP2, 8);
  // Another workstation takes numbers meanwhile.
  {
    Database other(db().path());
    other.execute("UPDATE vkt_to SET numero05 = 42 WHERE tov = '05'");
  }
  HABILITAR(true);
  EXPECT_EQ(VV().NCOMP, 43);
  EXPECT_EQ(counter("05"), 43);
  EXPECT_FALSE(VV().WDATO);

  // A typed number (a stored voucher to correct) leaves the counter alone.
  HABILITAR(false);
  CUALNUM("05");
  VV().NCOMP = 12;
  HABILITAR(true);
  EXPECT_EQ(VV().NCOMP, 12);
  EXPECT_EQ(counter("05"), 43);

  // An origin without a row proposes 0 and writes nothing.
  EXPECT_TRUE(CUALNUM("  "));
  EXPECT_EQ(VV().NCOMP, 0);
  EXPECT_FALSE(reserveVoucherNumber("  "));
}

// A number that cannot be reserved (the counter's write refused, or no counter at all) leaves
// header mode on, says why and takes nothing.
TEST_F(VoucherTest, ANumberThatCannotBeReservedKeepsTheHeader) {
  CUALNUM("05");
  const int64_t before = counter("05");
  db().execute("CREATE TEMP TRIGGER refused BEFORE UPDATE ON vkt_to BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END");
  prompts.clear();
  EXPECT_FALSE(HABILITAR(true));
  EXPECT_TRUE(VV().WDATO);
  EXPECT_TRUE(prompts.saw("No se pudo reservar el número del voucher"));
  EXPECT_TRUE(prompts.saw("escritura rechazada"));
  db().execute("DROP TRIGGER temp.refused");
  EXPECT_EQ(counter("05"), before);

  const auto origins = S().ARRTO;
  S().ARRTO = {std::string(6, ' ') + "Sin Datos"};  // no origin: no counter
  S().CTO = 0;
  CUALNUM(chosenOrigin());
  prompts.clear();
  EXPECT_FALSE(HABILITAR(true));
  EXPECT_TRUE(VV().WDATO);
  EXPECT_TRUE(prompts.saw("no tiene contador"));

  S().ARRTO = origins;
  chooseOrigin("05");
  CUALNUM("05");
  EXPECT_TRUE(HABILITAR(true));
  EXPECT_FALSE(VV().WDATO);
  EXPECT_EQ(counter("05"), before + 1);
}

TEST_F(VoucherTest, DateRule) {
  struct Case {
    const char* month;
    const char* year;
    Date date;
    bool fits, accepted;
  } cases[] = {
      {"05", "2015", Date(2015, 5, 10), true, true},
      {"05", "2015", Date(2015, 6, 10), false, false},
      {"05", "2015", Date(2014, 5, 10), true, false},
      {"00", "2015", Date(2015, 1, 15), true, true},
      {"00", "2015", Date(2015, 2, 15), false, false},
      {"13", "2015", Date(2015, 12, 15), true, true},
      {"13", "2015", Date(2015, 11, 15), false, false},
      {"05", "2099", Date(2099, 5, 10), true, false},
      {"05", "2098", Date(2098, 5, 10), true, true},
  };
  for (const Case& c : cases) {
    S().W_MMES = c.month;
    VV().WVAR5 = c.year;
    EXPECT_EQ(dateMonthFits(c.date), c.fits) << c.month << " " << c.date.toString();
    EXPECT_EQ(dateAccepted(c.date), c.accepted) << c.month << " " << c.date.toString();
  }
}

TEST_F(VoucherTest, TwoCurrencyVoucherBalancesReloadsAndDeletes) {
  HABILITAR(true);
  const int64_t number = VV().NCOMP;
  ASSERT_EQ(number, 8);
  // Debit 315.00 soles; credit 100.00 dollars at 3.15 (= 315.00 soles).
  ASSERT_TRUE(newLine("6011101", M("315.00"), Money(), 1, R("3.15")));
  ASSERT_TRUE(newLine("4212101", Money(), M("90.00"), 2, R("3.15"), "20100070970", "01", "F001-1"));
  EXPECT_EQ(VV().VDEBS, M("315.00"));
  EXPECT_EQ(VV().VHABS, M("283.50"));
  EXPECT_EQ(VV().VDEBD, M("100.00"));
  EXPECT_EQ(VV().VHABD, M("90.00"));
  EXPECT_EQ(VV().VSALS, M("31.50"));

  EXPECT_FALSE(finishVoucher());
  EXPECT_TRUE(prompts.saw("El Voucher se Encuentra Descuadrado en S/"));
  ASSERT_FALSE(prompts.log.empty());
  EXPECT_EQ(prompts.log.back().title, "Alerta");
  EXPECT_FALSE(VV().WDATO);

  // Balance: change the dollar line to 100.00.
  workCopy()->goBottom();
  ASSERT_TRUE(beginLine(false));
  VV().L.NHABER = M("100.00");
  ASSERT_TRUE(INGDATA(false));
  EXPECT_EQ(VV().VHABS, M("315.00"));
  EXPECT_EQ(storedLines(), 2);
  EXPECT_EQ(planCol("4212101", "haberd05"), M("100.00"));
  EXPECT_EQ(planCol("4212101", "haber05"), M("315.00"));
  EXPECT_EQ(planCol("42", "haber05"), M("315.00"));
  EXPECT_EQ(party("20100070970", "saldod"), M("-100.00"));
  expectBalancesMatchLines(db());

  prompts.clear();
  EXPECT_TRUE(finishVoucher());
  EXPECT_TRUE(prompts.log.empty());
  EXPECT_EQ(VV().NCOMP, 9);
  EXPECT_EQ(workRows(), 0);
  EXPECT_TRUE(VV().WDATO);
  EXPECT_EQ(S().WCFECHA, Date(2015, 5, 10));

  // Reload by number: lines in key order, totals recomputed, date from the first line.
  S().WCFECHA = Date(2015, 5, 31);
  ASSERT_TRUE(VOUCHER(number));
  EXPECT_EQ(workRows(), 2);
  EXPECT_EQ(S().WCFECHA, Date(2015, 5, 10));
  EXPECT_EQ(VV().VDEBS, M("315.00"));
  EXPECT_EQ(VV().VHABS, M("315.00"));
  workCopy()->goTop();
  EXPECT_EQ(workCopy()->str("cuenta"), "6011101");
  EXPECT_EQ(workCopy()->str("nombre"), "CUENTA 6011101");
  workCopy()->skip(1);
  EXPECT_EQ(workCopy()->str("rs"), "EMPRESA 20100070970");
  EXPECT_EQ(workCopy()->str("cta"), "S");

  // Delete the dollar line: the party balance goes back to 0.
  prompts.answers = {1};
  ASSERT_TRUE(BORRAAPUNTE());
  EXPECT_TRUE(prompts.saw("¿ Está seguro de querer borrar este registro ?"));
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(workRows(), 1);
  EXPECT_EQ(VV().VHABS, Money());
  EXPECT_EQ(party("20100070970", "saldod"), Money());
  expectBalancesMatchLines(db());

  // Declined: nothing changes.
  workCopy()->goTop();
  prompts.answers = {0};
  EXPECT_FALSE(BORRAAPUNTE());
  EXPECT_EQ(storedLines(), 1);
}

TEST_F(VoucherTest, LockedMonthRefusesLinesButStillReservesTheNumber) {
  S().FLAGMES = "S";
  HABILITAR(true);
  EXPECT_EQ(counter("05"), 8);
  EXPECT_FALSE(beginLine(true));
  S().FLAGMES = "N";
  ASSERT_TRUE(newLine("6011101", M("10.00"), Money()));
  S().FLAGMES = "S";
  prompts.answers = {1};
  EXPECT_FALSE(BORRAAPUNTE());
  EXPECT_EQ(storedLines(), 1);
  S().W_DATOS[1] = 'N';
  S().FLAGMES = "N";
  EXPECT_FALSE(beginLine(true));
}

TEST_F(VoucherTest, RateOfADateAndRateChoice) {
  EXPECT_EQ(TCAMBIO(Date(2015, 5, 10)), R("3.15"));
  EXPECT_EQ(VV().MTC2, R("3.10"));
  EXPECT_EQ(TCAMBIO(Date(2015, 5, 11)), Rate::fromInt(1));
  EXPECT_EQ(VV().MTC1, Rate::fromInt(1));
  EXPECT_EQ(VV().MTC2, Rate::fromInt(1));

  TCAMBIO(Date(2015, 5, 10));
  prompts.answers = {2, 0};
  EXPECT_EQ(HELPTC(R("3.2")), R("3.10"));
  EXPECT_EQ(HELPTC(R("3.2")), R("3.2"));
  ASSERT_FALSE(prompts.log.empty());
  EXPECT_EQ(prompts.log[0].title, "Tipo de Cambio");
  EXPECT_EQ(prompts.log[0].text, "    VENTA        COMPRA ");
}

TEST(BalancingRate, Cases) {
  struct Case {
    const char *d, *h, *r, *moneda, *vdebs, *vhabs, *vdebd, *vhabd, *expected;
  } cases[] = {
      // dollar credit 100 at 3.10 against soles debit 315: 315 / 100 = 3.15
      {"0", "100", "3.10", "D", "315", "310", "0", "0", "3.15"},
      // balanced already: own rate
      {"0", "100", "3.10", "D", "310", "310", "0", "0", "3.10"},
      // no amounts: own rate
      {"0", "0", "3.10", "D", "315", "310", "0", "0", "3.10"},
      // soles debit 310 at 3.10 (=100 $) against dollar credit 105: 310 / 105
      {"310", "0", "3.10", "S", "0", "0", "100", "105", "2.9523810"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(balancingRate(M(c.d), M(c.h), R(c.r), c.moneda, M(c.vdebs), M(c.vhabs), M(c.vdebd), M(c.vhabd)),
              R(c.expected))
        << c.d << "/" << c.h << " " << c.moneda;
}

}  // namespace
}  // namespace talmero::test
