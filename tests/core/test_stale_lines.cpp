// Two stations on one company: a line of the voucher on screen that the other station
// changed or removed since it was loaded is never reversed or rewritten from what the window
// showed; the window loads the voucher again and says so. A line on an account or party the
// other station removed is refused whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

class StaleLineTest : public VoucherTest {
 protected:
  // Runs `step` as the other station: on a connection of its own to the company, this
  // station's key variables put back afterwards.
  void asOtherStation(const std::function<void()>& step) {
    Session& s = S();
    const auto mine = s.OCON;
    const std::string wmtv = s.WMTV, seed = s.VKT_MTV, used = s.WWWMTV;
    s.OCON = std::make_shared<Database>(mine->path());
    step();
    s.ODBF.reset();
    s.ODBF3.reset();
    s.OCON = mine;
    s.WMTV = wmtv;
    s.VKT_MTV = seed;
    s.WWWMTV = used;
  }

  // The stored line `key` as IV's arguments.
  IvArgs stored(const std::string& key) {
    auto r = db().query("SELECT * FROM vkt_vou WHERE mtv = ?", {key});
    IvArgs a;
    a.vou = r->integer("vou");
    a.t = r->str("t");
    a.tc = r->rate("tc");
    a.cuenta = r->str("cuenta");
    a.debe = r->money("debe");
    a.haber = r->money("haber");
    a.moneda = r->str("moneda");
    a.cta = postingKindOf(a.cuenta);
    a.rut = r->str("rut");
    a.doc = r->str("doc");
    a.numero = r->str("numero");
    a.fechad = r->date("fechad");
    a.fechav = r->date("fechav");
    a.glosa = r->str("glosa");
    a.mesc = r->str("mesc");
    return a;
  }

  // The other station changes the line as its line dialog does: BV and IV under its key.
  void otherChanges(const std::string& key, const std::function<void(IvArgs&)>& change) {
    asOtherStation([&] {
      IvArgs a = stored(key);
      Database::Transaction t(db());
      BV(key, a.cuenta, a.rut, a.doc, a.numero, a.debe, a.haber, a.tc, a.moneda, a.mesc, a.cta);
      change(a);
      if (a.cta == "S") a.mesc = "  ";  // a document's month is worked out again
      S().WMTV = key;
      ASSERT_TRUE(IV(a));
      t.commit();
    });
  }
  void otherDeletes(const std::string& key) {
    asOtherStation([&] {
      const IvArgs a = stored(key);
      BV(key, a.cuenta, a.rut, a.doc, a.numero, a.debe, a.haber, a.tc, a.moneda, a.mesc, a.cta);
    });
    ASSERT_EQ(lineCol(key, "mtv"), "<no line>");
  }

  // The work copy stands on the line with key `key`.
  bool onLine(const std::string& key) {
    DbfTable* w = workCopy();
    for (w->goTop(); !w->eof(); w->skip())
      if (w->str("mtv") == key) return true;
    return false;
  }

  // The window shows voucher `vou` as stored: its lines, amounts and totals.
  void expectShownAsStored(int64_t vou) {
    Money debe, haber;
    long lines = 0;
    for (auto r = db().query("SELECT mtv, debe, haber, glosa FROM vkt_vou WHERE mesv = '05' AND t = '05' AND vou = ?",
                             {vou});
         !r->eof(); r->next()) {
      ++lines;
      debe += r->money("debe");
      haber += r->money("haber");
      ASSERT_TRUE(onLine(r->str("mtv"))) << r->str("mtv");
      EXPECT_EQ(workCopy()->money("debe"), r->money("debe"));
      EXPECT_EQ(workCopy()->money("haber"), r->money("haber"));
      EXPECT_EQ(workCopy()->str("glosa"), r->str("glosa"));
    }
    EXPECT_EQ(workRows(), lines);
    EXPECT_EQ(VV().VDEBS, debe);
    EXPECT_EQ(VV().VHABS, haber);
  }

  // Every document on an account kept by document carries, on each of its lines, its latest
  // month when its lines (rate not 0) sum to zero, and a blank month otherwise.
  void expectDocumentsMarked() {
    auto r = db().query(
        "SELECT v.cuenta, v.rut, v.doc, v.numero, SUM(v.debe - v.haber) AS wtotal, MAX(v.mesv) AS latest, "
        "MIN(v.mesc) AS low, MAX(v.mesc) AS high FROM vkt_vou v JOIN vkt_plan p ON p.cuenta = v.cuenta "
        "WHERE p.cta = 'S' AND v.tc <> 0 GROUP BY v.cuenta, v.rut, v.doc, v.numero");
    for (; !r->eof(); r->next()) {
      const std::string want = r->money("wtotal").isZero() ? r->str("latest") : "";
      EXPECT_EQ(r->str("low"), want) << r->str("cuenta") << " " << r->str("numero");
      EXPECT_EQ(r->str("high"), want) << r->str("cuenta") << " " << r->str("numero");
    }
  }
};

// A voucher on screen whose lines another station changes or removes before this one deletes
// or changes them (the line dialog opened before or after): nothing is removed or written from
// what the window showed, every balance stays equal to the stored lines, and the window shows
// the voucher as stored with a word on why. The person then decides again.
TEST_F(StaleLineTest, AStaleLineIsNeitherDeletedNorChangedFromWhatTheWindowShowed) {
  enum Other { ChangesAmount, ChangesDescription, Deletes };
  enum Mine { Delete, EditOpenedBefore, EditOpenedAfter };
  const char* const otherName[] = {"cambia el importe", "cambia la glosa", "borra"};
  const char* const mineName[] = {"borrar", "modificar (abierta antes)", "modificar (abierta después)"};
  // An open invoice of the party, paid in full by the voucher's document line.
  S().WMTV = " ";
  IvArgs invoice = PostingTest::line("4212101", Money(), M("100.00"));
  invoice.cta = "S";
  invoice.rut = "20100070970";
  invoice.doc = "01";
  invoice.numero = "F001-1";
  ASSERT_TRUE(IV(invoice));

  for (int line = 0; line < 2; ++line) {
    for (Other other : {ChangesAmount, ChangesDescription, Deletes}) {
      for (Mine mine : {Delete, EditOpenedBefore, EditOpenedAfter}) {
        SCOPED_TRACE(std::string(line == 0 ? "línea del documento" : "línea de gasto") + ": la otra estación " +
                     otherName[other] + ", esta va a " + mineName[mine]);
        // Voucher on screen: 4212101 debit 100 (the payment) and 6011101 credit 100.
        HABILITAR(true);
        const int64_t vou = VV().NCOMP;
        ASSERT_TRUE(newLine("4212101", M("100.00"), Money(), 1, Rate::fromInt(1), "20100070970", "01", "F001-1"));
        const std::string payment = S().WWWMTV;
        ASSERT_TRUE(newLine("6011101", Money(), M("100.00")));
        const std::string expense = S().WWWMTV;
        const std::string key = line == 0 ? payment : expense;
        const Money before = VV().VDEBS;

        auto otherStep = [&] {
          if (other == Deletes) return otherDeletes(key);
          otherChanges(key, [&](IvArgs& a) {
            if (other == ChangesDescription) a.glosa = "CAMBIADA EN LA OTRA ESTACION";
            else (a.debe.isZero() ? a.haber : a.debe) = M("250.00");
          });
        };
        prompts.clear();
        bool done = false;
        if (mine == Delete) {
          otherStep();
          ASSERT_TRUE(onLine(key));
          prompts.answers = {1};
          done = BORRAAPUNTE();
        } else {
          if (mine == EditOpenedAfter) otherStep();
          ASSERT_TRUE(onLine(key));
          if (beginLine(false)) {
            if (mine == EditOpenedBefore) otherStep();
            VV().L.CGLOSA = "CORREGIDA AQUI";
            (VV().L.NDEBE.isZero() ? VV().L.NHABER : VV().L.NDEBE) = M("120.00");
            done = INGDATA(false);
          }
        }
        EXPECT_FALSE(done);
        EXPECT_TRUE(prompts.saw(other == Deletes ? "otra estación la borró" : "otra estación la cambió"))
            << prompts.texts();
        EXPECT_TRUE(prompts.saw("El voucher se volvió a cargar desde la base de datos")) << prompts.texts();
        // What the other station left is what is stored.
        if (other == Deletes) EXPECT_EQ(lineCol(key, "mtv"), "<no line>");
        else if (other == ChangesDescription) EXPECT_EQ(lineCol(key, "glosa"), "CAMBIADA EN LA OTRA ESTACION");
        else EXPECT_EQ(lineCol(key, line == 0 ? "debe" : "haber"), "25000");
        expectBalancesMatchLines(db());
        expectDocumentsMarked();
        expectShownAsStored(vou);
        if (other == ChangesAmount && line == 0) EXPECT_EQ(VV().VDEBS, M("250.00"));
        else if (other == Deletes && line == 0) EXPECT_EQ(VV().VDEBS, Money());
        else EXPECT_EQ(VV().VDEBS, before);

        // Decided again on what is now shown: the line goes.
        if (other != Deletes) {
          prompts.clear();
          EXPECT_TRUE(onLine(key));
          prompts.answers = {1};
          EXPECT_TRUE(BORRAAPUNTE()) << prompts.texts();
          EXPECT_EQ(lineCol(key, "mtv"), "<no line>");
          expectBalancesMatchLines(db());
          expectDocumentsMarked();
          expectShownAsStored(vou);
        }
        // The rest of the voucher goes too, for the next case.
        for (DbfTable* w = workCopy(); w->count() > 0;) {
          w->goTop();
          prompts.answers = {1};
          ASSERT_TRUE(BORRAAPUNTE()) << prompts.texts();
        }
        expectBalancesMatchLines(db());
      }
    }
  }
}

// A change keeps what another station set on the line since the window loaded it and the
// window does not change: the bank reconciliation's month first.
TEST_F(StaleLineTest, AChangeKeepsTheReconciliationMonthAnotherStationSet) {
  for (bool openedBefore : {false, true}) {
    SCOPED_TRACE(openedBefore ? "la línea se abrió antes de la conciliación" : "la línea se abrió después");
    HABILITAR(true);
    ASSERT_TRUE(newLine("1041101", Money(), M("500.00")));
    const std::string key = S().WWWMTV;
    auto reconcile = [&] {
      Database other(db().path());
      other.execute("UPDATE vkt_vou SET mesc = '12' WHERE mtv = ?", {key});
    };
    if (!openedBefore) reconcile();
    ASSERT_TRUE(onLine(key));
    ASSERT_TRUE(beginLine(false));
    if (openedBefore) reconcile();
    VV().L.CGLOSA = "DEPOSITO CORREGIDO";
    ASSERT_TRUE(INGDATA(false)) << prompts.texts();
    EXPECT_EQ(lineCol(key, "glosa"), "DEPOSITO CORREGIDO");
    EXPECT_EQ(lineCol(key, "mesc"), "12");
    ASSERT_TRUE(onLine(key));
    EXPECT_EQ(workCopy()->str("mesc"), "12");
    expectBalancesMatchLines(db());
  }
}

// A line whose account or party another station removed from the company after this one
// read it is refused, in Spanish, with nothing stored and no balance moved.
TEST_F(StaleLineTest, ALineOnAnAccountOrPartyNoLongerStoredIsRefused) {
  HABILITAR(true);
  ASSERT_TRUE(newLine("6011101", M("40.00"), Money()));
  const std::string changed = S().WWWMTV;
  struct Case {
    const char* name;
    const char* removal;   // the other station's statement
    const char* removed;   // the code it removes
    bool change;           // the line on screen is changed onto it, else a new line
    const char* cuenta;
    const char* rut;
    const char* says;
  } cases[] = {
      {"cuenta de una línea nueva", "DELETE FROM vkt_plan WHERE cuenta = ?", "4011101", false, "4011101", "",
       "La cuenta 4011101 no está en el plan de cuentas"},
      {"cuenta de una línea cambiada", "DELETE FROM vkt_plan WHERE cuenta = ?", "4017201", true, "4017201", "",
       "La cuenta 4017201 no está en el plan de cuentas"},
      {"parte de una línea nueva", "DELETE FROM vkt_pc WHERE rut = ?", "20512345678", false, "1212101",
       "20512345678", "20512345678 no está entre los proveedores y clientes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t lines = storedLines();
    const long rows = workRows();
    const Money debits = VV().VDEBS;
    if (c.change) {
      ASSERT_TRUE(onLine(changed));
    }
    ASSERT_TRUE(beginLine(!c.change));
    {
      Database other(db().path());
      other.execute(c.removal, {std::string(c.removed)});
    }
    const auto balances = balanceSnapshot(db());
    LineVars& l = VV().L;
    l.W_PLAN = c.cuenta;
    l.W_RUT = c.rut;
    l.W_DOC = "01";
    l.CNUMERO = "F009-9";
    l.NDEBE = M("25.00");
    l.NHABER = Money();
    prompts.clear();
    EXPECT_FALSE(INGDATA(!c.change));
    EXPECT_TRUE(prompts.saw(c.says)) << prompts.texts();
    EXPECT_TRUE(prompts.saw("la línea no se grabó")) << prompts.texts();
    EXPECT_EQ(storedLines(), lines);
    expectSame(balanceSnapshot(db()), balances);
    EXPECT_EQ(lineCol(changed, "cuenta"), "6011101");
    EXPECT_EQ(lineCol(changed, "debe"), "4000");
    EXPECT_EQ(workRows(), rows);
    EXPECT_EQ(VV().VDEBS, debits);
    DbfTable* failed = area("nopaso");
    EXPECT_TRUE(!failed || failed->count() == 0) << "a refused line is no failed one";
    expectBalancesMatchLines(db());
  }
  // IV refuses it whoever posts (petty cash, the processes).
  S().WMTV = " ";
  IvArgs a = PostingTest::line("4011101", M("5.00"), Money());
  prompts.clear();
  EXPECT_FALSE(IV(a));
  EXPECT_TRUE(prompts.saw("La cuenta 4011101 no está en el plan de cuentas")) << prompts.texts();
  // A line on an account without its two-character parent still posts.
  db().execute("DELETE FROM vkt_plan WHERE cuenta = '60'");
  a.cuenta = "6011101";
  EXPECT_TRUE(IV(a)) << prompts.texts();
}

}  // namespace
}  // namespace talmero::test
