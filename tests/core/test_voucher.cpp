// Voucher entry's engine: number proposal and reservation, date rule, loading, totals,
// finish check, deletion and the rate functions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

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

// Another station on the same company: a connection of its own, on which it reserves voucher
// numbers and posts, changes and deletes lines as its voucher entry would.
class OtherStation {
 public:
  explicit OtherStation(const std::filesystem::path& file) : db_(std::make_shared<Database>(file)) {}
  Database& db() { return *db_; }
  // "Iniciar" there: the origin's next number, written to its counter.
  int64_t reserve(const std::string& origin) {
    Database::Transaction t(*db_);
    const int64_t n = takeNextNumber(*db_, origin, "05").value_or(0);
    t.commit();
    return n;
  }
  // A line posted there through the posting routine; answers its key.
  std::string post(const std::string& origin, int64_t vou, const std::string& cuenta, Money debe, Money haber) {
    std::swap(S().OCON, db_);
    const std::string seed = S().VKT_MTV;
    IvArgs a;
    a.vou = vou;
    a.t = origin;
    a.tc = Rate::fromInt(1);
    a.cuenta = cuenta;
    a.debe = debe;
    a.haber = haber;
    a.moneda = "S";
    a.glosa = kGlosa;
    S().WMTV = " ";
    const bool stored = IV(a);
    S().VKT_MTV = seed;
    std::swap(S().OCON, db_);
    EXPECT_TRUE(stored);
    return S().WWWMTV;
  }
  static constexpr const char* kGlosa = "OTRA ESTACION";

 private:
  std::shared_ptr<Database> db_;
};

// Voucher entry opened afresh on origin 05 and 10/05/2015, its proposal loaded.
void reopenEntry() {
  closeVoucherEntry();
  ASSERT_TRUE(openVoucherEntry());
  for (size_t i = 0; i < S().ARRTO.size(); ++i)
    if (S().ARRTO[i].substr(0, 2) == "05") S().CTO = static_cast<int>(i);
  S().WCFECHA = Date(2015, 5, 10);
  CUALNUM("05");
  ASSERT_TRUE(VOUCHER(VV().NCOMP));
}

// Two stations on one origin, each step of one of them in turn: whatever the order, a voucher
// number holds the lines of one station only, the window stays on the number it shows with
// exactly the lines stored under it, and it says so when the number it proposed was taken.
TEST_F(VoucherTest, TwoStationsNeverShareAVoucherNumber) {
  // Steps: the other station 'R' reserves the next number and 'P' posts a line under it, 'p'
  // posts under the window's proposal without reserving it (a number typed there); the window
  // 'V' loads the number on screen, 'T' types 3 (a stored voucher) and loads it, 'O' leaves the
  // origin, 'X' chooses origin 02 and then 05 again (each proposes and loads), 'H' adds a line
  // in header mode, 'I' starts the entry, 'L' adds a line in line mode.
  struct Case {
    const char* why;
    const char* steps;
    int64_t number;          // the window's number at the end
    int64_t counterAfter;
    bool told;               // the window said another station took its number
    const char* vouchers;    // each stored voucher of origin 05: number, then its lines' stations
  } cases[] = {
      {"a header-mode line after the other station took the proposal", "RPH", 9, 9, true, "8:O 9:M"},
      {"Iniciar after the other station took the proposal", "RPIL", 9, 9, true, "8:O 9:M"},
      {"a header-mode line first, the other station after it", "HRPIL", 8, 9, false, "8:MM 9:O"},
      {"the other station's line shown under the proposal, then taken", "pVRIL", 9, 9, true, "8:O 9:M"},
      {"alone: header-mode lines, then Iniciar", "HHIL", 8, 8, false, "8:MMM"},
      {"alone: a header-mode line, the origin left, another chosen and back", "HOXIL", 8, 8, false, "8:MM"},
      {"a typed number keeps its voucher and the counter", "pTHIL", 3, 7, false, "3:MM 8:O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_to SET numero05 = 7 WHERE tov = '05'");
    reopenEntry();
    ASSERT_EQ(VV().NCOMP, 8);
    prompts.clear();
    OtherStation other(db().path());
    int64_t otherNumber = 8;
    for (const char* step = c.steps; *step; ++step) {
      SCOPED_TRACE(std::string("step ") + *step);
      switch (*step) {
        case 'R': otherNumber = other.reserve("05"); break;
        case 'P': other.post("05", otherNumber, "4011101", M("50.00"), Money()); break;
        case 'p': other.post("05", 8, "4011101", M("50.00"), Money()); break;
        case 'V': ASSERT_TRUE(VOUCHER(VV().NCOMP)); break;
        case 'T':
          VV().NCOMP = 3;
          ASSERT_TRUE(VOUCHER(3));
          break;
        case 'O':
        case 'X':
          for (const char* origin : *step == 'O' ? std::vector<const char*>{"05"} : std::vector<const char*>{"02", "05"}) {
            chooseOrigin(origin);
            CUALNUM(origin);
            ASSERT_TRUE(VOUCHER(VV().NCOMP));
          }
          break;
        case 'H':
          ASSERT_TRUE(reserveProposal());
          ASSERT_TRUE(newLine("6011101", M("10.00"), Money()));
          break;
        case 'I': ASSERT_TRUE(HABILITAR(true)); break;
        case 'L': ASSERT_TRUE(newLine("6011101", M("10.00"), Money())); break;
      }
      if (std::islower(static_cast<unsigned char>(*step)) || std::strchr("RP", *step)) continue;
      // The window shows what is stored under its number, and nothing else.
      auto r = db().query("SELECT COUNT(*) AS n, SUM(debe) AS d FROM vkt_vou WHERE mesv = '05' AND t = '05' "
                          "AND vou = ?", {VV().NCOMP});
      EXPECT_EQ(workRows(), r->integer("n"));
      EXPECT_EQ(VV().VDEBS, r->money("d"));
    }
    EXPECT_EQ(VV().NCOMP, c.number);
    EXPECT_EQ(counter("05"), c.counterAfter);
    EXPECT_EQ(prompts.saw(kNumberTakenElsewhere), c.told) << prompts.texts();
    std::string vouchers, last;
    for (auto r = db().query("SELECT vou, glosa FROM vkt_vou WHERE t = '05' ORDER BY vou, mtv"); !r->eof(); r->next()) {
      if (r->str("vou") != last) {
        if (!last.empty()) vouchers += " ";
        last = r->str("vou");
        vouchers += last + ":";
      }
      vouchers += r->str("glosa") == OtherStation::kGlosa ? "O" : "M";
    }
    EXPECT_EQ(vouchers, c.vouchers);
  }
}

// "Terminar" reads the voucher's stored lines: where another station added, changed or deleted
// one meanwhile, the window loads them again, says so and stays on the lines; a voucher whose
// stored lines do not balance keeps the "Descuadrado" box; one that balances is finished.
TEST_F(VoucherTest, FinishChecksTheStoredLines) {
  struct Case {
    const char* why;
    const char* credit;  // the window's second line, a credit on 4011101 ("": 31.25 dollars at 3.2)
    // What the other station does to the voucher on its connection ("" nothing).
    const char* sql;
    bool changed;         // the window was told and reloaded
    bool finished;
    int rowsAfter;        // the lines shown afterwards
    const char* vdebs;    // the soles debit shown afterwards
  } cases[] = {
      {"balanced, untouched", "100.00", "", false, true, 0, "0.00"},
      {"unbalanced, untouched", "60.00", "", false, false, 2, "100.00"},
      {"a line added elsewhere",
       "100.00", "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc) VALUES ('OTRA 05000001', '05', "
       "'05', 8, '6011101', 2500, 'S', 10000000)", true, false, 3, "125.00"},
      {"a line of no amount added elsewhere",
       "100.00", "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, tc) VALUES ('OTRA 05000001', '05', "
       "'05', 8, '6011101', 'S', 10000000)", true, false, 3, "100.00"},
      {"a line deleted elsewhere", "100.00", "DELETE FROM vkt_vou WHERE cuenta = '4011101'", true, false, 1, "100.00"},
      {"an amount changed elsewhere", "100.00", "UPDATE vkt_vou SET debe = 9000 WHERE cuenta = '6011101'", true,
       false, 2, "90.00"},
      {"a dollar line's rate changed elsewhere", "",
       "UPDATE vkt_vou SET tc = 31500000 WHERE cuenta = '4212101'", true, false, 2, "100.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_to SET numero05 = 7 WHERE tov = '05'");
    reopenEntry();
    ASSERT_TRUE(HABILITAR(true));
    ASSERT_EQ(VV().NCOMP, 8);
    ASSERT_TRUE(newLine("6011101", M("100.00"), Money()));
    if (*c.credit) ASSERT_TRUE(newLine("4011101", Money(), M(c.credit)));
    else ASSERT_TRUE(newLine("4212101", Money(), M("31.25"), 2, R("3.2"), "20100070970", "01", "F001-7"));
    if (*c.sql) {
      OtherStation other(db().path());
      other.db().execute(c.sql);
    }
    prompts.clear();
    EXPECT_EQ(finishVoucher(), c.finished);
    EXPECT_EQ(prompts.saw(kVoucherChangedElsewhere), c.changed) << prompts.texts();
    EXPECT_EQ(prompts.saw(kVoucherUnbalanced), !c.changed && !c.finished) << prompts.texts();
    EXPECT_EQ(VV().WDATO, c.finished) << "line mode stays until the voucher is finished";
    EXPECT_EQ(workRows(), c.rowsAfter);
    EXPECT_EQ(VV().VDEBS, M(c.vdebs));
  }
  // Reloaded and balanced now: the next "Terminar" finishes it.
  db().execute("UPDATE vkt_vou SET tc = 32000000 WHERE cuenta = '4212101'");
  prompts.clear();
  EXPECT_FALSE(finishVoucher());
  EXPECT_TRUE(prompts.saw(kVoucherChangedElsewhere));
  prompts.clear();
  EXPECT_TRUE(finishVoucher());
  EXPECT_TRUE(prompts.log.empty()) << prompts.texts();
  EXPECT_EQ(VV().NCOMP, 9);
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
