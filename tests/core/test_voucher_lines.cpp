// The line dialog's engine: register amounts, register dialog, duplicate warning, pending
// documents, and a changed line saved as one transaction that loses nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "exports/ebooks.h"
#include "platform/paths.h"
#include "posting/posting.h"
#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

// Drives the voucher line engine on the VoucherTest fixture. newLine and the beginLine/INGDATA
// pair add or change lines, and lineCol, party, storedLines and the work copy read back what was
// stored. Register accounts call a dialog callback whose LineVars edits reach the stored line and
// the non-domiciled purchases book, and a cancelled dialog still stores the line without its
// register data. Changes must keep fields no dialog shows, move party balances once, and clear a
// settlement they break. When the database or a field width refuses a line, everything must stay
// as it was.
TEST_F(VoucherTest, NewLineRegisterAmounts) {
  struct Case {
    const char* cuenta;
    const char* pimp42;
    const char* debe;
    const char* haber;
    const char *neto, *neto2, *neto3, *igv;
  } cases[] = {
      {"4017201", "0", "0", "80.00", "920.00", "0.00", "80.00", "0.00"},   // fees withholding 8 %
      {"4017201", "0.02", "0", "80.00", "900.00", "20.00", "80.00", "0.00"},  // and 2 % more
      {"4011301", "0", "60.00", "0", "1000.00", "0.00", "0.00", "60.00"},  // withholding account
      {"6011101", "0", "18.00", "0", "100.00", "0.00", "0.00", "18.00"},   // any other: amount / IGV
  };
  HABILITAR(true);
  // The expected columns agree with this trace: the 80.00 fee withholding at 8 % stands for a
  // gross of 1000.00, so neto is 920.00. Adding WPIMP42 0.02 moves 20.00 into neto2 and leaves
  // 900.00, and neto3 repeats the withholding. For 6011101, igv echoes the 18.00 debit and neto
  // 100.00 is derived from it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cuenta) + " " + c.pimp42);
    // WPIMP42 is set before each newLine because the stored amounts depend on it: the first two
    // cases differ only in this rate.
    VV().WPIMP42 = R(c.pimp42);
    ASSERT_TRUE(newLine(c.cuenta, M(c.debe), M(c.haber)));
    // newLine leaves the key of the line it stored in S().WWWMTV, and lineCol reads columns by
    // that key.
    const std::string key = S().WWWMTV;
    // Stored money columns come back as integer cents text, so 920.00 is compared as "92000".
    EXPECT_EQ(lineCol(key, "neto"), std::to_string(M(c.neto).cents()));
    EXPECT_EQ(lineCol(key, "neto2"), std::to_string(M(c.neto2).cents()));
    EXPECT_EQ(lineCol(key, "neto3"), std::to_string(M(c.neto3).cents()));
    EXPECT_EQ(lineCol(key, "igv"), std::to_string(M(c.igv).cents()));
  }
  // The work copy shows register amounts only for register accounts.
  workCopy()->goBottom();
  // The bottom row is the 6011101 line: its database row holds neto 100.00, yet the work copy
  // shows zero.
  EXPECT_EQ(workCopy()->money("neto"), Money());
  workCopy()->goTop();
  // The top row is the first fee line, whose work-copy neto equals the stored 920.00.
  EXPECT_EQ(workCopy()->money("neto"), M("920.00"));
}

TEST_F(VoucherTest, RegisterDialogOpensForRegisterAccountsAndCancelSavesTheLineAlone) {
  HABILITAR(true);
  int opened = 0;
  // Counts the dialog openings; returning false cancels the dialog.
  auto cancel = [&](LineVars&, bool) { ++opened; return false; };
  ASSERT_TRUE(newLine("4011101", M("18.00"), Money(), 1, Rate::fromInt(1), "", "", "", cancel));
  EXPECT_EQ(opened, 1);
  // The cancelled line is still stored, only without tl or register amounts.
  EXPECT_EQ(lineCol(S().WWWMTV, "tl"), "");
  EXPECT_EQ(lineCol(S().WWWMTV, "neto"), "0");  // nothing of the cancelled dialog is saved
  EXPECT_EQ(lineCol(S().WWWMTV, "igv"), "0");
  // 6011101 is not a register account, so the dialog is not called and the count stays at 1.
  ASSERT_TRUE(newLine("6011101", M("100.00"), Money(), 1, Rate::fromInt(1), "", "", "", cancel));
  EXPECT_EQ(opened, 1);

  // Accepted: the dialog's values go to the line; a second new line of the same document warns.
  auto accept = [](LineVars& l, bool) {
    // CTL, CRDOC and WCDI are checked below in the stored line as tl, rdoc and serie.
    l.CTL = "C";
    l.CNETO[0] = M("100.00");
    l.CRDOC = "1";
    l.WCDI = "AB";
    return true;
  };
  ASSERT_TRUE(newLine("4011101", M("18.00"), Money(), 1, Rate::fromInt(1), "20512345678", "01", "F001-9", accept));
  EXPECT_EQ(lineCol(S().WWWMTV, "tl"), "C");
  EXPECT_EQ(lineCol(S().WWWMTV, "rdoc"), "1");
  // The two-character WCDI is stored padded on the left to four characters.
  EXPECT_EQ(lineCol(S().WWWMTV, "serie"), "  AB");
  // No earlier line carries party 20512345678 with type 01 and number F001-9, so the first
  // accepted line gives no warning.
  EXPECT_FALSE(prompts.saw("DOCUMENTO DUPLICADO EN LIBROS"));
  ASSERT_TRUE(newLine("4011101", M("18.00"), Money(), 1, Rate::fromInt(1), "20512345678", "01", "F001-9", accept));
  EXPECT_TRUE(prompts.saw("DOCUMENTO DUPLICADO EN LIBROS"));
  // Two lines from the cancel phase plus two accepted ones: the duplicate is stored despite the
  // prompt.
  EXPECT_EQ(storedLines(), 4);  // a warning only
}

// The codes typed in the register dialog reach the non-domiciled purchases book, each in
// its own field, on a new line and after a change of the line.
TEST_F(VoucherTest, RegisterCodesReachTheNonDomiciledBook) {
  HABILITAR(true);
  S().NOMCIA33 = "20000000001";
  std::string cdi, trenta, tmoda;
  // One dialog serves both saves; the codes it writes come from cdi, trenta and tmoda, which are
  // set before each save.
  auto dialog = [&](LineVars& l, bool) {
    l.CTL = "C";
    l.W_DOC = "91";
    l.CNETO[0] = M("100.00");
    l.WCDI = cdi;
    l.WTRENTA = trenta;
    l.WTMODA = tmoda;
    return true;
  };
  // After LE5COMPRAND returns an empty result, reads the first record of the file named by
  // S().WNOM and returns fields 30, 32 and 33 (0-based), which hold WCDI, WTRENTA and WTMODA in
  // that order.
  auto bookFields = [] {
    EXPECT_TRUE(LE5COMPRAND().empty());
    std::ifstream in(mapPath(S().WNOM), std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> f;
    size_t from = 0;
    // Only bar-terminated fields are collected, so any text after the last bar is dropped.
    for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      f.push_back(line.substr(from, bar - from));
    EXPECT_EQ(f.size(), 36u) << line;
    // When the record has fewer than 36 fields, the size check has already failed, and resize
    // keeps the indexing below in range.
    f.resize(36);
    return std::vector<std::string>{f[30], f[32], f[33]};
  };
  cdi = "";
  trenta = "5";
  tmoda = "1";
  ASSERT_TRUE(newLine("4011101", M("18.00"), Money(), 1, Rate::fromInt(1), "20100070970", "91",
                      "INV-1", dialog));
  using V = std::vector<std::string>;
  // With cdi empty, the CDI field stays empty while the other two carry 5 and 1.
  EXPECT_EQ(bookFields(), (V{"", "5", "1"}));
  cdi = "7";
  trenta = "";
  tmoda = "2";
  // Re-edits the single stored line through the change path, so the book must show the new codes
  // instead of those from the first save.
  workCopy()->goTop();
  ASSERT_TRUE(beginLine(false));
  ASSERT_TRUE(INGDATA(false, dialog));
  EXPECT_EQ(bookFields(), (V{"7", "", "2"}));
}

TEST(RegisterCaptions, ByKind) {
  // The withholding caption is built from WPIMP4, so 0.08 prints as "Ret.  8%".
  VV().WPIMP4 = Rate::parseOr0("0.08");
  EXPECT_EQ(DATOSTXT("H")[3], "Ret.  8%");
  EXPECT_EQ(DATOSTXT("C")[5], "A.G. sin Der. a Credito Fiscal");
  EXPECT_EQ(DATOSTXT(" ")[0], "B.I.A.G.");
  EXPECT_EQ(DATOSTXT("R")[1], "IMP.RET.");
  // registerItemIndex maps a register kind to its position: blank is 0 and V is 2.
  EXPECT_EQ(registerItemIndex(" "), 0);
  EXPECT_EQ(registerItemIndex("V"), 2);
  // neto, igv, neto2, neto3, neto4, neto5, neto6, neto7, neto8
  using A = std::array<bool, 9>;
  // usableAmounts tells, per kind, which of the nine amount slots are usable: R allows only neto
  // and igv, while blank allows all nine.
  EXPECT_EQ(usableAmounts("R"), (A{true, true, false, false, false, false, false, false, false}));
  EXPECT_EQ(usableAmounts("H"), (A{true, true, false, true, true, false, false, true, false}));
  EXPECT_EQ(usableAmounts("V"), (A{true, true, true, false, false, true, true, true, true}));
  EXPECT_EQ(usableAmounts(" "), (A{true, true, true, true, true, true, true, true, true}));
}

// A line stored by another process with fields no dialog shows.
std::string storeRichLine(const std::string& cuenta, Money debe, Money haber, const std::string& rut) {
  // Writes straight through IV, bypassing the dialogs, so fields such as cc, pre, fe and the r*
  // register columns get values. The key returned is what IV left in S().WWWMTV.
  IvArgs a;
  a.vou = 8;
  a.t = "05";
  a.tc = Rate::fromInt(1);
  a.cuenta = cuenta;
  a.debe = debe;
  a.haber = haber;
  a.moneda = "S";
  a.cta = "S";
  a.ecar = "1";
  a.rut = rut;
  a.doc = "01";
  a.numero = "F001-5";
  a.cc = "CC1";
  a.pre = "P1";
  a.fe = "F1";
  a.rmonto = Money::parseOr0("500.00");
  a.rigv = Money::parseOr0("90.00");
  a.rcoddes = "X";
  a.rnumdes = "Y";
  a.rcodtasa = "T1";
  a.rindret = "Z";
  a.rdoc = "1";
  a.mpago = "008";
  a.tbien = "5";
  a.glosa = "PAGO";
  // WMTV is blanked before every IV call in these tests.
  S().WMTV = " ";
  EXPECT_TRUE(IV(a));
  return S().WWWMTV;
}

TEST_F(VoucherTest, ChangedLineKeepsHiddenFieldsAndReversesWithItsAnalysisKind) {
  const std::string key = storeRichLine("4212101", M("118.00"), Money(), "20100070970");
  // The 118.00 debit on 4212101 already shows in the party balance.
  EXPECT_EQ(party("20100070970", "saldos"), M("118.00"));
  VV().NCOMP = 8;
  // Loads voucher 8 into the work copy so that beginLine(false) edits its line.
  ASSERT_TRUE(VOUCHER(8));
  ASSERT_TRUE(beginLine(false));
  // The line variables start from the stored line, including fields the dialog hides.
  EXPECT_EQ(VV().L.CRDOC, "1");
  VV().L.NDEBE = M("100.00");
  ASSERT_TRUE(INGDATA(false));
  EXPECT_EQ(lineCol(key, "debe"), "10000");
  // Every column storeRichLine gave survives the change; rmonto 500.00 reads back as 50000 cents.
  for (auto [col, value] : std::vector<std::pair<const char*, const char*>>{
           {"mpago", "008"}, {"cc", "CC1"}, {"pre", "P1"}, {"fe", "F1"}, {"rmonto", "50000"},
           {"rigv", "9000"}, {"rcoddes", "X"}, {"rnumdes", "Y"}, {"rcodtasa", "T1"}, {"rindret", "Z"},
           {"rdoc", "1"}, {"ecar", "1"}, {"serie", "5"}})
    EXPECT_EQ(lineCol(key, col), value) << col;
  // The old 118.00 is reversed before 100.00 is posted, so the balance is 100.00, not 218.00.
  EXPECT_EQ(party("20100070970", "saldos"), M("100.00"));
  // The change replaces the row instead of adding a second one.
  EXPECT_EQ(storedLines(), 1);
  expectBalancesMatchLines(db());
}

TEST_F(VoucherTest, ChangeOfARegisterLineOnAnAccountKeptByDocumentIsNotCountedTwice) {
  // The sales-register account is also one kept by document.
  S().VALIVAV = "1212";
  HABILITAR(true);
  ASSERT_TRUE(newLine("1212101", M("118.00"), Money(), 1, Rate::fromInt(1), "20512345678", "01", "F001-1"));
  EXPECT_EQ(party("20512345678", "saldos"), M("118.00"));
  ASSERT_TRUE(beginLine(false));
  VV().L.NDEBE = M("50.00");
  ASSERT_TRUE(INGDATA(false));
  // 50.00 and not 168.00: the change moves the party balance only once.
  EXPECT_EQ(party("20512345678", "saldos"), M("50.00"));
  expectBalancesMatchLines(db());
}

TEST_F(VoucherTest, ChangeBreakingASettlementClearsTheSettlementMonth) {
  HABILITAR(true);
  ASSERT_TRUE(newLine("4212101", Money(), M("118.00"), 1, Rate::fromInt(1), "20100070970", "01", "F001-2"));
  const std::string invoice = S().WWWMTV;
  ASSERT_TRUE(newLine("4212101", M("118.00"), Money(), 1, Rate::fromInt(1), "20100070970", "01", "F001-2"));
  const std::string payment = S().WWWMTV;
  // An invoice credit and a payment debit of equal amount on the same party and document settle
  // each other, and both get 05 in mesc.
  EXPECT_EQ(lineCol(invoice, "mesc"), "05");
  EXPECT_EQ(lineCol(payment, "mesc"), "05");
  // The payment is the last line, so beginLine(false) changes it.
  workCopy()->goBottom();
  EXPECT_EQ(workCopy()->str("mesc"), "05");
  ASSERT_TRUE(beginLine(false));
  VV().L.NDEBE = M("100.00");
  ASSERT_TRUE(INGDATA(false));
  // Paying 100.00 against 118.00 breaks the settlement, so mesc is cleared on both lines.
  EXPECT_EQ(lineCol(invoice, "mesc"), "");
  EXPECT_EQ(lineCol(payment, "mesc"), "");
  // A credit of 118.00 less a debit of 100.00 leaves -18.00.
  EXPECT_EQ(party("20100070970", "saldos"), M("-18.00"));
  expectBalancesMatchLines(db());

  // A rate-0 line that makes up the difference does not settle it when a line changes.
  ASSERT_TRUE(newLine("4212101", M("18.00"), Money(), 1, Rate(), "20100070970", "01", "F001-2"));
  // Changing the invoice line, at the top, re-checks the settlement, but the zero-rate line is
  // left out, so mesc stays empty.
  workCopy()->goTop();
  ASSERT_TRUE(beginLine(false));
  VV().L.CGLOSA = "FACTURA F001-2";
  ASSERT_TRUE(INGDATA(false));
  EXPECT_EQ(lineCol(invoice, "glosa"), "FACTURA F001-2");
  EXPECT_EQ(lineCol(invoice, "mesc"), "");
  expectBalancesMatchLines(db());
}

TEST_F(VoucherTest, FailedChangeLeavesTheFormerLineAndBalances) {
  HABILITAR(true);
  ASSERT_TRUE(newLine("4212101", M("118.00"), Money(), 1, Rate::fromInt(1), "20100070970", "01", "F001-3"));
  const std::string key = S().WWWMTV;
  // The trigger aborts any insert whose glosa is FALLA, and the change below fails through it.
  // Whatever the change did before that insert must therefore be undone.
  db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON vkt_vou WHEN NEW.glosa = 'FALLA' "
      "BEGIN SELECT RAISE(ABORT, 'linea rechazada'); END");
  ASSERT_TRUE(beginLine(false));
  VV().L.NDEBE = M("50.00");
  VV().L.CGLOSA = "FALLA";
  EXPECT_FALSE(INGDATA(false));
  EXPECT_TRUE(prompts.saw("linea rechazada"));
  // The stored debit, the party balance, the window total VDEBS and the work-copy row all keep
  // 118.00.
  EXPECT_EQ(lineCol(key, "debe"), "11800");
  EXPECT_EQ(party("20100070970", "saldos"), M("118.00"));
  EXPECT_EQ(VV().VDEBS, M("118.00"));
  workCopy()->goTop();
  EXPECT_EQ(workCopy()->money("debe"), M("118.00"));
  expectBalancesMatchLines(db());

  // A new line the database refuses is logged and not shown as saved.
  const long logged = workFileRows("nopaso.dbf");  // the failed change is logged too
  prompts.clear();
  // beginLine(true) starts a new line instead of changing the current one.
  ASSERT_TRUE(beginLine(true));
  VV().L.W_PLAN = "6011101";
  VV().L.NDEBE = M("10.00");
  VV().L.CGLOSA = "FALLA";
  EXPECT_FALSE(INGDATA(true));
  EXPECT_TRUE(prompts.saw("linea rechazada"));
  // The refused line never reaches the work copy, and nopaso.dbf gains exactly one record.
  EXPECT_EQ(workRows(), 1);
  EXPECT_EQ(VV().VDEBS, M("118.00"));
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(workFileRows("nopaso.dbf"), logged + 1);
  expectBalancesMatchLines(db());
}

// A value that the company's column or the work copy's field cannot hold refuses the line
// before anything is stored, whoever posts it; the window and the company stay as they were.
TEST_F(VoucherTest, ALineThatDoesNotFitWhereItIsKeptIsRefusedWhole) {
  HABILITAR(true);
  // In currency 2 at 3.38, the 10.00 debit posts 33.80 to debe05 and VDEBS, and tc is stored with
  // seven decimals as 33800000.
  ASSERT_TRUE(newLine("6011101", M("10.00"), Money(), 2, R("3.38")));
  const std::string key = S().WWWMTV;
  // Counts log records through the open area when nopaso is open, otherwise from the file, and
  // returns 0 when the file does not exist.
  auto nopasoRows = [this]() -> long {
    if (DbfTable* log = area("nopaso")) return log->count();
    return std::filesystem::exists(workFile("nopaso.dbf")) ? workFileRows("nopaso.dbf") : 0;
  };
  const long logged = nopasoRows();
  // Compares the state after each refusal with the one line stored above.
  auto unchanged = [&] {
    EXPECT_EQ(storedLines(), 1);
    EXPECT_EQ(workRows(), 1);
    EXPECT_EQ(lineCol(key, "tc"), "33800000");
    EXPECT_EQ(planCol("6011101", "debe05"), M("33.80"));
    EXPECT_EQ(VV().VDEBS, M("33.80"));
    EXPECT_EQ(nopasoRows(), logged);
    workCopy()->goTop();
    EXPECT_EQ(workCopy()->rate("tc"), R("3.38"));
  };

  struct Case {
    const char* field;
    std::function<void(IvArgs&)> spoil;
  };
  // Each case spoils one field of an IvArgs that otherwise fits, and the refusal prompt must name
  // that field.
  const Case cases[] = {
      {"tc", [](IvArgs& a) { a.tc = R("1234567890"); }},
      {"tc", [](IvArgs& a) { a.tc = R("10000"); }},
      {"tc", [](IvArgs& a) { a.tc = R("-1000"); }},
      {"debe", [](IvArgs& a) { a.debe = M("100000000000000.00"); }},
      {"neto3", [](IvArgs& a) { a.neto3 = M("-10000000000000.00"); }},
      {"vou", [](IvArgs& a) { a.vou = 100000; }},
      {"cuenta", [](IvArgs& a) { a.cuenta = "60111010001"; }},
      {"rut", [](IvArgs& a) { a.rut = "2010007097012345"; }},
      {"numero", [](IvArgs& a) { a.numero = std::string(41, 'N'); }},
      {"doc", [](IvArgs& a) { a.doc = "ÑÑÑ"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    prompts.clear();
    IvArgs a;
    a.vou = VV().NCOMP;
    a.t = "05";
    a.tc = R("3.38");
    a.cuenta = "6011101";
    a.debe = M("5.00");
    a.moneda = "D";
    // spoil runs after the valid defaults are set, so only the named field is out of range.
    c.spoil(a);
    S().WMTV = " ";
    EXPECT_FALSE(IV(a));
    EXPECT_TRUE(prompts.saw(std::string("no cabe en el campo ") + c.field + ","));
    unchanged();
  }
  // The widest values the fields hold are taken.
  IvArgs widest;
  // Upper limits that fit: vou 99999 (100000 is refused), tc 9999.9999999 (10000 is refused) and
  // debe 99999999999999.99.
  widest.vou = 99999;
  widest.t = "05";
  widest.tc = R("9999.9999999");
  widest.cuenta = "6011101";
  widest.debe = M("99999999999999.99");
  // Forty characters plus trailing blanks fit, while forty-one characters are refused above.
  widest.numero = std::string(40, 'N') + "   ";
  S().WMTV = " ";
  // lineFitRefusal returns an empty text when every field fits.
  EXPECT_TRUE(lineFitRefusal(widest).empty());
  // Negative rates fit down to -999.9999999, while -1000 is refused.
  widest.tc = R("-999.9999999");
  EXPECT_TRUE(lineFitRefusal(widest).empty());

  // Through the line dialog's engine: a new line and a change with a ten-digit rate.
  prompts.clear();
  ASSERT_TRUE(beginLine(true));
  VV().L.W_PLAN = "6011101";
  VV().L.NDEBE = M("10.00");
  VV().L.CMONEDA = 2;
  VV().L.NTC = R("1234567890");
  // The refusal comes before the work copy is touched: no work-copy prompt appears, and
  // unchanged() still holds.
  EXPECT_FALSE(INGDATA(true));
  EXPECT_TRUE(prompts.saw("no cabe en el campo tc"));
  EXPECT_FALSE(prompts.saw("copia de trabajo"));
  unchanged();
  workCopy()->goTop();
  // The same rate is refused the same way when the existing line is changed.
  ASSERT_TRUE(beginLine(false));
  VV().L.NTC = R("1234567890");
  EXPECT_FALSE(INGDATA(false));
  unchanged();
  expectBalancesMatchLines(db());
}

TEST_F(VoucherTest, PendingDocumentsOfAPartyOnAnAccount) {
  HABILITAR(true);
  // F001-7 is a 300.00 credit left open, F001-8 is credited and paid with 200.00 and so is
  // settled, and F001-9 is at a zero rate.
  ASSERT_TRUE(newLine("4212101", Money(), M("300.00"), 1, Rate::fromInt(1), "20100070970", "01", "F001-7"));
  ASSERT_TRUE(newLine("4212101", Money(), M("200.00"), 1, Rate::fromInt(1), "20100070970", "01", "F001-8"));
  ASSERT_TRUE(newLine("4212101", M("200.00"), Money(), 1, Rate::fromInt(1), "20100070970", "01", "F001-8"));
  ASSERT_TRUE(newLine("4212101", Money(), M("5.00"), 1, Rate(), "20100070970", "01", "F001-9"));
  // fillPendingDocuments returns how many documents it wrote to the tmpldg area, here only F001-7.
  EXPECT_EQ(fillPendingDocuments("4212101", "20100070970"), 1);  // settled and rate-0 lines left out
  DbfTable* t = area("tmpldg");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->str("numero"), "F001-7");
  // takePendingDocument copies the number and party of the current tmpldg row into the line
  // variables.
  takePendingDocument(*t);
  EXPECT_EQ(VV().L.CNUMERO, "F001-7");
  EXPECT_EQ(VV().L.W_RUT, "20100070970");
  // The other party has no open document on the account.
  EXPECT_EQ(fillPendingDocuments("4212101", "20512345678"), 0);
  CERRAR("tmpldg");
}

}  // namespace
}  // namespace talmero::test
