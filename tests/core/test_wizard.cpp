// Document wizard: purchase, sale and fees documents posted as balanced vouchers with their
// register data; credit notes; the duplicate warning; the opening rules.
#include <gtest/gtest.h>

#include <vector>

#include "posting/wizard.h"
#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

// Posts documents through the wizard. openOn chooses a wizard origin and opens the wizard, each
// test fills WizardVars, AFECTO derives the tax from the amounts, and GASISTENTE posts the lines
// as a voucher of the chosen origin. voucherRows reads those lines back in key order. SetUp adds
// the counterpart accounts and the sales and fees origins, maps WCTA11 to WCTA17 and the VALI*
// settings to the accounts the lines use, and sets WPIMP42. Purchases use 421201 or 421202, sales
// use 121201 or 121202, and fees in soles use 42401.
class WizardTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    // Soles and dollar counterparts on accounts of their own, as the shipped template has them.
    for (const char* c : {"421201", "421202", "121201", "121202", "42401", "42402", "7011101", "6321101", "70"})
      db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, cta) VALUES (?, ?, '3', '')",
                   {std::string(c), "CUENTA " + std::string(c)});
    db().execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('03', 'VENTAS', 0), ('04', 'HONORARIOS', 0)");
    VoucherVars& v = VV();
    v.WCTA11 = "421201";
    v.WCTA12 = "421202";
    v.WCTA13 = "121201";
    v.WCTA14 = "121202";
    v.WCTA16 = "42401";
    v.WCTA17 = "42402";
    // With WPIMP42 at 0.02, a fee of 2000.00 gives a W_MONTO4 of 40.00.
    v.WPIMP42 = R("0.02");
    // Purchases and sales tax both go to 4011101, and the fees withholding goes to 4017201.
    S().VALIVAC = "4011101";
    S().VALIVAV = "4011101";
    S().VALIH = "4017201";
    S().XXX = " ";
  }

  // Opens the wizard on a new voucher of the origin.
  void openOn(const std::string& origin) {
    // Lists the two origins inserted above so that chooseOrigin can pick them.
    S().ARRTO.push_back("03 VENTAS");
    S().ARRTO.push_back("04 HONORARIOS");
    chooseOrigin(origin);
    CUALNUM(origin);  // leaving the origin proposes its number
    HABILITAR(true);
    ASSERT_TRUE(openWizard());
  }

  struct Row {
    std::string cuenta;
    Money debe, haber;
    std::string doc, numero, tl;
  };
  // Returns the lines of the current voucher number and chosen origin, in key order.
  std::vector<Row> voucherRows() {
    std::vector<Row> rows;
    for (auto r = db().query("SELECT cuenta, debe, haber, doc, numero, tl FROM vkt_vou WHERE vou = ? "
                             "AND t = ? ORDER BY mtv",
                             {VV().NCOMP, chosenOrigin()});
         !r->eof(); r->next())
      rows.push_back({r->str("cuenta"), r->money("debe"), r->money("haber"), r->str("doc"),
                      r->str("numero"), r->str("tl")});
    return rows;
  }
  // Sums one side so the tests can check that the voucher balances.
  static Money sum(const std::vector<Row>& rows, bool debit) {
    Money s;
    for (const Row& r : rows) s += debit ? r.debe : r.haber;
    return s;
  }
};

TEST_F(WizardTest, PurchaseInvoiceBalancesWithItsRegisterData) {
  openOn("02");
  WizardVars& w = WZ();
  EXPECT_EQ(w.kind, DocKind::Purchases);
  EXPECT_EQ(w.sl.W_DOC, "01");
  EXPECT_EQ(w.sl.WFECHAD, S().WCFECHA);
  w.sl.W_RUT = "20100070970";
  w.WNUMERO = "F001-77";
  w.W_GLOSA = "COMPRA DE MERCADERIA";
  w.m.W_MONTO1 = M("1000.00");
  w.m.W_MONTO2 = M("180.50");
  w.sl.W_PLAN = "6011101";
  w.sl.W_PLAN1 = "6321101";
  w.W_SNUMERO = "D-55";
  // AFECTO fills W_IGV from the amounts: a base of 1180.50 (W_MONTO1 plus W_MONTO2) gives 212.49.
  AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
  EXPECT_EQ(w.m.W_IGV, M("212.49"));
  // W_MONTO6 is set after AFECTO and is added to the tax line.
  w.m.W_MONTO6 = M("5.00");
  ASSERT_TRUE(GASISTENTE());

  const auto rows = voucherRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cuenta, "6011101");
  EXPECT_EQ(rows[1].cuenta, "6321101");
  EXPECT_EQ(rows[2].cuenta, "4011101");
  // The tax line holds 212.49 of IGV plus 5.00 of W_MONTO6.
  EXPECT_EQ(rows[2].debe, M("217.49"));
  EXPECT_EQ(rows[3].cuenta, "421201");
  // 1000.00 + 180.50 + 217.49 = 1397.99, equal to the debits.
  EXPECT_EQ(rows[3].haber, M("1397.99"));
  EXPECT_EQ(sum(rows, true), sum(rows, false));
  for (const Row& r : rows) {
    EXPECT_EQ(r.tl, "C");
    EXPECT_EQ(r.doc, "01");
    EXPECT_EQ(r.numero, "F001-77");
  }
  auto tax = db().query("SELECT neto, igv, snumero, rut, glosa FROM vkt_vou WHERE cuenta = '4011101'");
  // The register base on the tax line is the sum of both amounts, and the supplier number goes to
  // snumero.
  EXPECT_EQ(tax->money("neto"), M("1180.50"));
  EXPECT_EQ(tax->money("igv"), M("212.49"));
  EXPECT_EQ(tax->str("snumero"), "D-55");
  EXPECT_EQ(tax->str("rut"), "20100070970");
  // The entry window shows the posted voucher, balanced.
  EXPECT_EQ(workRows(), 4);
  EXPECT_EQ(VV().VDEBS, VV().VHABS);
  expectBalancesMatchLines(db());
}

TEST_F(WizardTest, SaleInDollarsPostsReceivableFirstAndSalesTaxSlots) {
  openOn("03");
  WizardVars& w = WZ();
  EXPECT_EQ(w.kind, DocKind::Sales);
  w.WMONEDA = "D";
  w.NTC = R("3.15");
  w.sl.W_RUT = "20512345678";
  w.WNUMERO = "F002-9";
  w.m.W_MONTO1 = M("200.00");
  w.sl.W_PLAN = "7011101";
  AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
  // These amounts are set after AFECTO and land only in register slots of the tax line, not in the
  // posted amounts.
  w.m.W_MONTO5 = M("1.00");
  w.m.W_MONTO6 = M("2.00");
  w.m.W_MONTO8 = M("3.00");
  ASSERT_TRUE(GASISTENTE());

  const auto rows = voucherRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cuenta, "121202");
  // The receivable comes first, in dollars: 200.00 plus 36.00 of IGV.
  EXPECT_EQ(rows[0].debe, M("236.00"));
  EXPECT_EQ(rows[1].cuenta, "4011101");
  EXPECT_EQ(rows[1].haber, M("36.00"));
  EXPECT_EQ(rows[2].cuenta, "7011101");
  EXPECT_EQ(rows[2].tl, "V");
  auto tax = db().query("SELECT neto4, neto5, neto6, moneda, tc FROM vkt_vou WHERE cuenta = '4011101'");
  // The slot order differs from the amount order: W_MONTO5 goes to neto4, W_MONTO8 to neto5 and
  // W_MONTO6 to neto6.
  EXPECT_EQ(tax->money("neto4"), M("1.00"));
  EXPECT_EQ(tax->money("neto5"), M("3.00"));
  EXPECT_EQ(tax->money("neto6"), M("2.00"));
  EXPECT_EQ(tax->str("moneda"), "D");
  EXPECT_EQ(VV().VDEBS, VV().VHABS);
  // VDEBD is the dollar debit total, equal to the receivable.
  EXPECT_EQ(VV().VDEBD, M("236.00"));
  expectBalancesMatchLines(db());
}

// Each line converts on its own: the largest expense or revenue line takes the rate that
// squares the other currency, and the payable or receivable keeps the document's rate on the
// account of the document's currency.
TEST_F(WizardTest, DocumentsBalanceInBothCurrenciesAtRatesThatDoNotConvertExactly) {
  struct Case {
    const char* origin;
    const char* moneda;
    const char* rate;
    const char* base;
    const char* counterpart;
    const char* lineRate;
  } cases[] = {{"03", "S", "3.38", "2000.00", "121201", "3.3800341"},
               {"03", "D", "3.335", "10.49", "121202", "3.3355577"},
               {"03", "S", "3.50", "1000.00", "121201", "3.50"},
               // Purchases: at the document's rate alone US$ 698.23 / 698.22, 3.72 / 3.71 and
               // S/ 41.28 / 41.29.
               {"02", "S", "3.38", "2000.00", "421201", "3.3800341"},
               {"02", "S", "3.335", "10.49", "421201", "3.3407643"},
               {"02", "D", "3.335", "10.49", "421202", "3.3355577"}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.moneda + " " + c.base + " at " + c.rate);
    openOn(c.origin);
    WizardVars& w = WZ();
    const std::string line = w.kind == DocKind::Purchases ? "6011101" : "7011101";
    w.WMONEDA = c.moneda;
    w.NTC = R(c.rate);
    w.sl.W_RUT = "20512345678";
    w.WNUMERO = "F002-" + std::to_string(++number);
    w.m.W_MONTO1 = M(c.base);
    w.sl.W_PLAN = line;
    AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
    ASSERT_TRUE(GASISTENTE());
    EXPECT_EQ(VV().VDEBS, VV().VHABS);
    EXPECT_EQ(VV().VDEBD, VV().VHABD);
    auto tc = [&](const std::string& cuenta) {
      auto r = db().query("SELECT tc FROM vkt_vou WHERE vou = ? AND t = ? AND cuenta = ?",
                          {VV().NCOMP, std::string(c.origin), cuenta});
      // A missing line yields text that fails the comparison and names its account.
      return r->eof() ? "no line on " + cuenta : r->rate("tc").toString();
    };
    // The counterpart keeps the document's rate.
    EXPECT_EQ(tc(c.counterpart), R(c.rate).toString());
    // Traced for the first case: 2360.00 soles at 3.38 gives US$ 698.22 on the receivable and
    // 106.51 for the 360.00 of IGV. That leaves 591.71 for revenue, and 2000.00 / 591.71 =
    // 3.3800341. Where the amounts convert exactly, as 1000.00 at 3.50 does, the line keeps the
    // document's rate.
    EXPECT_EQ(tc(line), R(c.lineRate).toString());
    ASSERT_TRUE(finishVoucher());  // the next document goes under a number of its own
  }
  expectBalancesMatchLines(db());
}

TEST_F(WizardTest, FeesReceiptWithholdingAndDeductions) {
  openOn("04");
  WizardVars& w = WZ();
  EXPECT_EQ(w.kind, DocKind::Fees);
  EXPECT_EQ(w.sl.W_DOC, "02");
  w.sl.W_RUT = "20100070970";
  w.WNUMERO = "E001-3";
  w.m.W_MONTO1 = M("2000.00");
  w.sl.W_PLAN = "6321101";
  AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
  // For fees, W_IGV holds the withholding: 160.00 on 2000.00.
  EXPECT_EQ(w.m.W_IGV, M("160.00"));
  EXPECT_EQ(w.m.W_MONTO4, M("40.00"));
  w.m.W_MONTO5 = M("10.00");  // contribution
  w.m.W_MONTO9 = M("5.00");   // insurance

  // Deductions without the party's deductions account are refused, nothing posted.
  EXPECT_FALSE(GASISTENTE());
  EXPECT_TRUE(prompts.saw("cuenta para los descuentos"));
  EXPECT_EQ(storedLines(), 0);

  w.sl.W_BCOCTA = "4017201";
  ASSERT_TRUE(GASISTENTE());
  const auto rows = voucherRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].debe, M("2000.00"));
  EXPECT_EQ(rows[1].cuenta, "4017201");  // withholding
  EXPECT_EQ(rows[1].haber, M("160.00"));
  EXPECT_EQ(rows[1].tl, "H");
  EXPECT_EQ(rows[2].cuenta, "4017201");  // deductions
  // The 10.00 and 5.00 deductions share one line.
  EXPECT_EQ(rows[2].haber, M("15.00"));
  EXPECT_EQ(rows[3].cuenta, "42401");
  EXPECT_EQ(rows[3].haber, M("1825.00"));  // W_MONTO4 not subtracted
  EXPECT_EQ(sum(rows, true), sum(rows, false));
  auto wl = db().query("SELECT neto, neto2, neto3, igv FROM vkt_vou WHERE tl = 'H'");
  // The withholding line carries the register data: neto 1825.00, neto2 from W_MONTO4, neto3 the
  // withholding and igv the 10.00 contribution.
  EXPECT_EQ(wl->money("neto"), M("1825.00"));
  EXPECT_EQ(wl->money("neto2"), M("40.00"));
  EXPECT_EQ(wl->money("neto3"), M("160.00"));
  EXPECT_EQ(wl->money("igv"), M("10.00"));
  expectBalancesMatchLines(db());
}

TEST_F(WizardTest, PurchaseCreditNoteSwapsSidesAndBooksTheCorrectedDocument) {
  // Three cases: note type 07 with XXX blank and with "nc", and type 87 with XXX blank.
  for (auto [arg, doc] : {std::pair{" ", "07"}, {"nc", "07"}, {" ", "87"}}) {
    SCOPED_TRACE(std::string(arg) + doc);
    S().XXX = arg;
    openOn("02");
    WizardVars& w = WZ();
    w.sl.W_DOC = doc;
    w.WNUMERO = "FC01-1";
    w.WRTDOC = "01";
    w.WRNUMERO = "F001-77";
    w.sl.W_RUT = "20100070970";
    w.m.W_MONTO1 = M("100.00");
    w.sl.W_PLAN = "6011101";
    AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
    // wizardLines builds the lines without posting them.
    const auto lines = wizardLines(w);
    ASSERT_EQ(lines.size(), 3u);
    // The note swaps sides: the expense and the tax are credited, and the payable is debited with
    // 118.00.
    EXPECT_EQ(lines[0].haber, M("100.00"));
    EXPECT_EQ(lines[1].haber, M("18.00"));
    EXPECT_EQ(lines[2].debe, M("118.00"));
    const bool nc = std::string(arg) == "nc";
    // With XXX blank, the payable line books the corrected invoice as its document and the note as
    // its reference; with "nc" it books the note and refers to the invoice.
    EXPECT_EQ(lines[2].doc, nc ? doc : "01");
    EXPECT_EQ(lines[2].numero, nc ? "FC01-1" : "F001-77");
    EXPECT_EQ(lines[2].rtdoc, nc ? "01" : doc);
    EXPECT_EQ(lines[2].rnumero, nc ? "F001-77" : "FC01-1");
    // The expense line always carries the note's own type.
    EXPECT_EQ(lines[0].doc, doc);
  }
}

TEST_F(WizardTest, ZeroDocumentAndBlankAccountsAndDuplicateWarning) {
  openOn("02");
  WizardVars& w = WZ();
  w.sl.W_RUT = "20100070970";
  w.WNUMERO = "F001-5";
  // With no amounts, the tax and payable lines are still stored with zeros.
  ASSERT_TRUE(GASISTENTE());
  auto rows = voucherRows();
  ASSERT_EQ(rows.size(), 2u);  // tax and payable lines, zero amounts
  EXPECT_FALSE(prompts.saw(kDuplicateDocument));

  // The same number again for that party: a warning, and the lines are still posted.
  ASSERT_TRUE(openWizard());
  w.sl.W_RUT = "20100070970";
  w.WNUMERO = "F001-5";
  w.m.W_MONTO1 = M("50.00");  // no account: left out, the voucher does not balance
  AFECTO(w.m, w.kind, w.WMONEDA, w.NTC, wizardRates());
  ASSERT_TRUE(GASISTENTE());
  // Only a warning: the posting goes ahead.
  EXPECT_TRUE(prompts.saw(kDuplicateDocument));
  rows = voucherRows();
  // Two more lines, tax and payable; the 50.00 without W_PLAN is left out, so the two sides
  // differ.
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_NE(VV().VDEBS, VV().VHABS);
  expectBalancesMatchLines(db());
}

TEST_F(WizardTest, OpensOnlyOnWizardOriginsWithRightAndUnlockedMonth) {
  chooseOrigin("05");
  // Origin 05 does not open the wizard.
  EXPECT_FALSE(openWizard());
  openOn("02");
  // A locked month refuses to open the wizard.
  S().FLAGMES = "S";
  EXPECT_FALSE(openWizard());
  S().FLAGMES = "N";
  // A W_DATOS position 1 of 'N' refuses it as well.
  S().W_DATOS[1] = 'N';
  EXPECT_FALSE(openWizard());
  S().W_DATOS[1] = 'S';
  // When the wizard opens, it takes its rate from NTC in the line variables.
  VV().L.NTC = R("3.2");
  EXPECT_TRUE(openWizard());
  EXPECT_EQ(WZ().NTC, R("3.2"));
  // None of the refusals shows a prompt.
  EXPECT_TRUE(prompts.log.empty());
}

}  // namespace
}  // namespace talmero::test
