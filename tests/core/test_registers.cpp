// Purchase, sales and fees registers built from voucher lines of a small company.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "books/fees_register.h"
#include "books/registers.h"
#include "books_fixture.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/text.h"
#include "posting/posting.h"
#include "session/workareas.h"
#include "session/session.h"

namespace fs = std::filesystem;
using namespace talmero;

namespace {

// Turns a count of cents into Money, so cents(-3504) is -35.04; every amount expected below is
// written in cents.
Money cents(int64_t c) { return Money::fromCents(c); }
// Parses a rate text such as "3.5" and returns its integer units, the form add() writes into the
// tc column.
int64_t rate(const char* r) { return Rate::parseOr0(r).units(); }

// A register line of a voucher: register kind, document and its amounts (cents).
struct Doc {
  // tl has no default, so each line must name its register ("C", "V" or "H"); the rest defaults to
  // a soles line of month 03, origin 02, voucher 1, on the purchase account 40111.
  std::string tl, mesv = "03", t = "02";
  int vou = 1;
  std::string cuenta = "40111", moneda = "S";
  // Rate in the units rate() returns; 0 leaves the line without a rate, and the dollar runs below
  // then turn its soles amounts into 0.
  int64_t tc = 0;
  std::string doc = "01", numero = "F001-123", rut = "20100";
  // Amounts in cents, written into vkt_vou as given; a register's own sign and currency rules are
  // applied only when it is built.
  int64_t neto = 0, igv = 0, neto2 = 0, neto3 = 0, neto4 = 0, neto5 = 0, neto7 = 0, neto9 = 0;
  // rnumero is a reference written as "serie-number" and split at its first dash; serie holds the
  // four packed codes that packSerie lays out.
  std::string fechad = "2026-03-10", rnumero = "", serie = "", snumero = "";
  int64_t rmonto = 0;
  // "1970-01-01" is how these lines store an empty date; rows() reads it back as "", as the SFECHA
  // check of the purchase test shows.
  std::string rtdoc = "", rfecha = "1970-01-01", sfecha = "1970-01-01";
};

// Each test opens the template company for month 03 in a fresh folder, fills vkt_vou through
// add(), runs a register builder and reads its output table back through rows().
class RegistersTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    S().CMONEDAD = " SOLES ";
    // The builders keep only lines on these accounts (purchases, sales, fees); a line on 60111 is
    // dropped, and a blank value lifts the filter.
    S().VALIVAC = "40111";
    S().VALIVAV = "40112";
    S().VALIH = "40172";
    // Domiciled supplier: the first two characters of fax give PAIS ("US"), pnj gives TDOC, codigo
    // is shown as RUT, and bcocta points at account 1041 for the fees register.
    db().execute("INSERT INTO vkt_pc (rut, codigo, rs, fax, pnj, bcocta) VALUES"
                 " ('20100', '20100000001', 'PROVEEDOR SAC', 'US  NY', '6', '1041')");
    // With pnj "1" the register name is built from the trimmed surname and first names, "Perez
    // Diaz Ana", and rs is not used.
    db().execute("INSERT INTO vkt_pc (rut, codigo, rs, nom1, ape1, ape2, pnj) VALUES"
                 " ('10200', '10200000002', 'IGNORADO', ' Ana ', 'Perez ', ' Diaz', '1')");
    // Codes missing from this table come out blank in the purchase register and as "NO EXISTE" in
    // the sales register.
    db().execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA'), ('07', 'NOTA CREDITO')");
    db().execute("INSERT INTO vkt_plan (cuenta, nombre) VALUES ('1041', 'BANCO CUENTA')");
  }
  void TearDown() override {
    // The session connection is dropped before the base class tears down the temporary folder.
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  void add(const Doc& d) {
    // The counter is static, so mtv keys stay unique across every test of the run; the key always
    // carries "03", whatever mesv is.
    static int seq = 300001;
    db().execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, tc, doc, numero, rut, neto, igv,"
        " neto2, neto3, neto4, neto5, neto7, neto9, tl, fechad, rnumero, serie, snumero, rmonto,"
        " glosa, rtdoc, rfecha, sfecha) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {"DEMO 03" + std::to_string(seq++), d.mesv, d.t, d.vou, d.cuenta, d.moneda, d.tc, d.doc,
         d.numero, d.rut, d.neto, d.igv, d.neto2, d.neto3, d.neto4, d.neto5, d.neto7, d.neto9,
         d.tl, d.fechad, d.rnumero, d.serie, d.snumero, d.rmonto, "glosa", d.rtdoc, d.rfecha,
         d.sfecha});
  }
  // One output record: character and date fields as text, two-decimal numerics as Money, and CORR,
  // the running number.
  struct Row {
    std::map<std::string, std::string> text;
    std::map<std::string, Money> money;
    int64_t corr = 0;
  };
  // Reads the records in their stored order; dates come back as dd/mm/yyyy and an empty date as
  // "".
  static std::vector<Row> rows(const fs::path& file) {
    auto t = DbfTable::open(file);
    std::vector<Row> out;
    for (t->goTop(); !t->eof(); t->skip()) {
      Row r;
      for (const auto& f : t->fields()) {
        if (f.type == 'C') r.text[f.name] = t->str(f.name);
        if (f.type == 'D') r.text[f.name] = t->date(f.name).toString();
        if (f.type == 'N' && f.dec == 2) r.money[f.name] = t->money(f.name);
        // TC is kept as trimmed text, so a rate of 3.5 compares as "3.500" and no rate as "0.000".
        if (f.name == "TC") r.text["TC"] = trim(t->str("TC"));
      }
      r.corr = t->integer("CORR");
      out.push_back(r);
    }
    return out;
  }
};

// The cases show the rule: the split is at the first dash only; without a dash the serie is one
// blank; a part before the dash longer than max is not split, so the whole text, cut to max
// characters, becomes the number.
TEST(RegisterNumbers, SplitAtTheFirstDash) {
  struct Case { std::string in; size_t max; std::string serie, numero; };
  const Case cases[] = {
      {"F001-123", 40, "F001", "123"},
      {"123", 40, " ", "123"},
      {"-123", 40, "", "123"},
      {"F001-12-3", 40, "F001", "12-3"},
      {std::string(24, 'A') + "-9", 40, std::string(24, 'A'), "9"},
      {std::string(24, 'A') + "-9", 20, " ", std::string(24, 'A') + "-9"},
      {std::string(19, 'A') + "-9", 20, std::string(19, 'A'), "9"},
      {std::string(45, '1') + "-9", 40, " ", std::string(40, '1')},
  };
  for (const Case& c : cases) {
    auto [s, n] = splitDocumentNumber(c.in, c.max);
    EXPECT_EQ(s, c.serie) << c.in;
    EXPECT_EQ(n, c.numero) << c.in;
  }
}

TEST_F(RegistersTest, DollarCreditNoteInLocalCurrencyIsNegativeAndRounded) {
  // 07 in dollars at 3.5: 10.01 × 3.5 = 35.035 → -35.04; tax 1.81 × 3.5 = 6.335 → -6.34.
  add({.tl = "C", .moneda = "D", .tc = rate("3.5"), .doc = "07", .numero = "FC01-9",
       .neto = 1001, .igv = 181, .neto7 = 100, .rnumero = "F001-77"});
  // A plain soles invoice; neto3 and neto9 count in the purchase total.
  add({.tl = "C", .vou = 2, .numero = "F001-123", .neto = 10000, .igv = 1800, .neto3 = 50,
       .neto9 = 7});
  // CALLC returns how many lines it wrote; the third argument 2 gives voucher order, 1 document
  // order.
  EXPECT_EQ(CALLC("S", 1, 2), 2);
  auto r = rows(registerTablePath(RegisterKind::Purchases));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].money["NETO1"], cents(-3504));
  EXPECT_EQ(r[0].money["IVA1"], cents(-634));
  // neto7 1.00 × 3.5 = 3.50, negated for document 07.
  EXPECT_EQ(r[0].money["NETO7"], cents(-350));
  EXPECT_EQ(r[0].money["TOTAL"], cents(-3504 - 634 - 350));
  EXPECT_EQ(r[0].text["TC"], "3.500");
  EXPECT_EQ(r[0].text["RSERIE"], "F001");
  EXPECT_EQ(r[0].text["RNUMERO"], "77");
  EXPECT_EQ(r[0].text["NOMDOC"], "NOTA CREDITO");
  // Soles line: as stored, neto3 and neto9 counted in the total, no rate.
  EXPECT_EQ(r[1].money["TOTAL"], cents(10000 + 1800 + 50 + 7));
  EXPECT_EQ(r[1].text["TC"], "0.000");
  EXPECT_EQ(r[1].corr, 0);
  // Session totals add up signed lines: 100.00 − 35.04 = 64.96.
  EXPECT_EQ(S().T_NETO1, cents(10000 - 3504));
  EXPECT_EQ(S().T_IVA1, cents(1800 - 634));
  EXPECT_EQ(S().T_NETO3, cents(50));
  EXPECT_EQ(S().T_TOTAL, cents(10000 + 1800 + 50 + 7 - 3504 - 634 - 350));

  // In dollars the soles line is divided by its rate (0 at rate 0) and tc stays blank.
  CALLC("D", 1, 2);
  r = rows(registerTablePath(RegisterKind::Purchases));
  // In dollars the dollar line keeps its stored 10.01, still negated.
  EXPECT_EQ(r[0].money["NETO1"], cents(-1001));
  EXPECT_EQ(r[0].text["TC"], "0.000");
  EXPECT_EQ(r[1].money["NETO1"], cents(0));
}

TEST_F(RegistersTest, CreditNoteTypesAreSignedNegative) {
  // NC, 07, 87 and 97 are negated in purchases; 01 and 08 keep their sign. The fees register
  // treats 87 and 97 as positive.
  for (const char* doc : {"NC", "07", "87", "97", "01", "08"}) {
    add({.tl = "C", .doc = doc, .neto = 100});
  }
  CALLC("S", 1, 2);
  auto r = rows(registerTablePath(RegisterKind::Purchases));
  ASSERT_EQ(r.size(), 6u);
  const int64_t expected[] = {-100, -100, -100, -100, 100, 100};
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].money["NETO1"], cents(expected[i])) << i;
}

TEST_F(RegistersTest, PurchaseLinesCarryPartyCountryAndWithholding) {
  // Non-domiciled supplier: packed serie "1 23 45 6", country from fax.
  add({.tl = "C", .vou = 3, .numero = "E001-5", .neto = 100, .serie = "1 23 45 6",
       .snumero = "R-1"});
  add({.tl = "C", .vou = 4, .numero = "7", .rut = "10200", .neto = 200});
  // Unknown party "NOPE" and unknown type 99: every party and document field stays blank.
  add({.tl = "C", .vou = 5, .doc = "99", .rut = "NOPE", .neto = 300});
  add({.tl = "C", .vou = 6, .cuenta = "60111", .neto = 400});  // other account
  add({.tl = "V", .vou = 7, .neto = 400});                      // other register
  add({.tl = "C", .mesv = "02", .vou = 8, .neto = 500});        // earlier month
  // Only month-03 purchase lines on 40111 remain: vouchers 3, 4 and 5.
  CALLC("S", 1, 2);
  auto r = rows(registerTablePath(RegisterKind::Purchases));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text["TBIEN"], "1");
  EXPECT_EQ(r[0].text["CDI"], "23");
  EXPECT_EQ(r[0].text["TRENTA"], "45");
  EXPECT_EQ(r[0].text["TMODA"], "6");
  EXPECT_EQ(r[0].text["PAIS"], "US");
  EXPECT_EQ(r[0].text["RUT"], "20100000001");
  EXPECT_EQ(r[0].text["RS"], "PROVEEDOR SAC");
  EXPECT_EQ(r[0].text["TDOC"], "6");
  EXPECT_EQ(r[0].text["SNUMERO"], "R-1");
  EXPECT_EQ(r[0].text["SFECHA"], "");  // stored empty date
  EXPECT_EQ(r[0].text["FECHAD"], "10/03/2026");
  EXPECT_EQ(r[1].text["RS"], "Perez Diaz Ana");
  EXPECT_EQ(r[1].text["SERIE"], "");
  EXPECT_EQ(r[1].text["NUMERO"], "7");
  for (const char* f : {"RUT", "RS", "TDOC", "NOMDOC", "PAIS"}) EXPECT_EQ(r[2].text[f], "") << f;

  S().VALIVAC = "";  // every purchase line of the period, whatever its account
  // With the filter lifted, month 03 gives vouchers 3 to 6; a second argument of 2 adds month 02.
  EXPECT_EQ(CALLC("S", 1, 1), 4);
  EXPECT_EQ(CALLC("S", 2, 1), 5);  // accumulated
}

TEST_F(RegistersTest, OrdersByDocumentOrVoucherKeepingEqualKeysInQueryOrder) {
  // Two lines share document 01 and number F1-9, so only the query order can separate them.
  add({.tl = "V", .t = "05", .vou = 2, .cuenta = "40112", .doc = "03", .numero = "B1-2", .neto = 1});
  add({.tl = "V", .t = "05", .vou = 1, .cuenta = "40112", .doc = "01", .numero = "F1-9", .neto = 2});
  add({.tl = "V", .t = "02", .vou = 10, .cuenta = "40112", .doc = "01", .numero = "F1-9", .neto = 3});
  CALLV2("S", 1, 1);
  auto r = rows(registerTablePath(RegisterKind::Sales));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].money["NETO1"], cents(2));
  EXPECT_EQ(r[1].money["NETO1"], cents(3));
  EXPECT_EQ(r[2].money["NETO1"], cents(1));
  // CORR follows the order the query returned the lines, not the sorted order, so the first row by
  // document carries 2.
  EXPECT_EQ(r[0].corr, 2);  // numbered in query order, not in the index's
  EXPECT_EQ(r[2].corr, 1);
  // Voucher order sorts by origin and then voucher: 02/10, 05/1, 05/2.
  CALLV2("S", 1, 2);
  r = rows(registerTablePath(RegisterKind::Sales));
  EXPECT_EQ(r[0].money["NETO1"], cents(3));
  EXPECT_EQ(r[1].money["NETO1"], cents(2));
  EXPECT_EQ(r[2].money["NETO1"], cents(1));
}

TEST_F(RegistersTest, SalesLinesWithoutPartyAndDollarRates) {
  const std::string longRef = std::string(24, 'A') + "-1";
  // Empty rut gives "NO EXISTE" and TDOC "N"; the rate 3.41234 is shown with three decimals as
  // "3.412".
  add({.tl = "V", .cuenta = "40112", .moneda = "D", .tc = rate("3.41234"), .rut = "",
       .neto = 1000, .igv = 180, .neto2 = 5, .neto3 = 7, .neto4 = 9, .neto5 = 11, .neto9 = 13,
       .rnumero = longRef, .rmonto = 4321});
  add({.tl = "V", .vou = 2, .cuenta = "40112", .doc = "XX", .neto = 10, .rnumero = "F001-5"});
  CALLV2("D", 1, 2);
  auto r = rows(registerTablePath(RegisterKind::Sales));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text["RUT"], "NO EXISTE");
  EXPECT_EQ(r[0].text["RS"], "NO EXISTE");
  EXPECT_EQ(r[0].text["TDOC"], "N");
  EXPECT_EQ(r[0].text["NOMDOC"], "FACTURA");
  EXPECT_EQ(r[0].text["TC"], "3.412");
  EXPECT_EQ(r[0].text["RSERIE"], "");
  // The 24-character serie is too long to split here, so the whole reference stays in RNUMERO; the
  // SUNAT sales register below does split it.
  EXPECT_EQ(r[0].text["RNUMERO"], longRef);
  EXPECT_EQ(r[0].money["RMONTO"], cents(4321));
  // Sales leave neto3, neto4 and neto9 out of the line and its total.
  EXPECT_EQ(r[0].money["NETO3"], cents(0));
  // 10.00 + 1.80 + 0.05 + 0.11 = 11.96: the dollar line keeps its own amounts in a dollar run.
  EXPECT_EQ(r[0].money["TOTAL"], cents(1000 + 180 + 5 + 11));
  EXPECT_EQ(r[0].corr, 1);
  EXPECT_EQ(r[1].text["NOMDOC"], "NO EXISTE");
  EXPECT_EQ(r[1].text["RS"], "PROVEEDOR SAC");
  EXPECT_EQ(r[1].text["TC"], "0.000");
  EXPECT_EQ(r[1].money["NETO1"], cents(0));  // soles at rate 0 in dollars
  EXPECT_EQ(r[1].corr, 2);
  EXPECT_EQ(S().T_NETO3, cents(0));
  EXPECT_EQ(S().T_NETO2, cents(5));
}

TEST_F(RegistersTest, SalesReferenceWithoutSeriesKeepsTheWholeNumber) {
  struct Case { const char* rnumero; const char* rserie; const char* sales; const char* purchases; };
  // A leading dash splits differently: sales keep "-123" whole with no serie, purchases keep
  // "123".
  const Case cases[] = {{"-123", "", "-123", "123"}, {"F001-5", "F001", "5", "5"}, {"77", "", "77", "77"}};
  for (const Case& c : cases) {
    db().execute("DELETE FROM vkt_vou");
    add({.tl = "V", .cuenta = "40112", .rnumero = c.rnumero});
    add({.tl = "C", .rnumero = c.rnumero});
    CALLV2("S", 1, 1);
    CALLC("S", 1, 1);
    const auto v = rows(registerTablePath(RegisterKind::Sales));
    const auto p = rows(registerTablePath(RegisterKind::Purchases));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].text.at("RSERIE"), c.rserie) << c.rnumero;
    EXPECT_EQ(v[0].text.at("RNUMERO"), c.sales) << c.rnumero;
    EXPECT_EQ(p[0].text.at("RNUMERO"), c.purchases) << c.rnumero;
  }
}

TEST_F(RegistersTest, PackedCodesStayInTheirPlaces) {
  // Each code sits at a fixed position of a nine-character field: tbien at 1, cdi at 3–4, trenta
  // at 6–7, tmoda at 9, so a one-character cdi "7" fills position 3 and leaves 4 blank.
  struct Case { const char *tbien, *cdi, *trenta, *tmoda, *packed; };
  const Case cases[] = {{"1", "01", "05", "2", "1 01 05 2"}, {"", "", "5", "1", "     5  1"},
                        {"", "7", "", "3", "  7     3"}, {"", "", "", "", "         "}};
  for (const Case& c : cases) {
    const std::string packed = packSerie(c.tbien, c.cdi, c.trenta, c.tmoda);
    EXPECT_EQ(packed, std::string(c.packed).substr(0, 9)) << c.packed;
    db().execute("DELETE FROM vkt_vou");
    add({.tl = "C", .serie = trimRight(packed)});  // stored without trailing blanks
    CALLC("S", 1, 1);
    // Codes are read back from their positions even after trailing blanks were dropped; an empty
    // slot comes back "".
    const auto r = rows(registerTablePath(RegisterKind::Purchases));
    EXPECT_EQ(r[0].text.at("CDI"), c.cdi) << c.packed;
    EXPECT_EQ(r[0].text.at("TRENTA"), c.trenta) << c.packed;
    EXPECT_EQ(r[0].text.at("TMODA"), c.tmoda) << c.packed;
  }
}

TEST_F(RegistersTest, SunatPurchaseRegisterInVoucherOrder) {
  // Dollar line: 1.00 × 3.5 = 3.50 in soles; with no reference type its reference date is dropped,
  // while its SFECHA is kept.
  add({.tl = "C", .t = "05", .vou = 2, .moneda = "D", .tc = rate("3.5"), .doc = "01", .neto = 100,
       .serie = "1 23 45 6", .snumero = "D-1", .rtdoc = "", .rfecha = "2026-03-01",
       .sfecha = "2026-03-02"});
  add({.tl = "C", .t = "02", .vou = 9, .doc = "07", .neto = 100, .rnumero = "F001-1",
       .rfecha = "2026-02-01"});
  // Reference type 50 keeps its date; 52 on the last line blanks SNUMERO.
  add({.tl = "C", .t = "05", .vou = 1, .doc = "01", .neto = 100, .snumero = "", .rtdoc = "50",
       .rfecha = "2026-01-05", .sfecha = "2026-03-03"});
  add({.tl = "C", .t = "05", .vou = 3, .doc = "01", .neto = 100, .snumero = "S-9", .rtdoc = "52"});
  // CALLC5 returns the four lines written and orders them by origin, then voucher.
  EXPECT_EQ(CALLC5("S", 1, 2), 4);
  const auto r = rows(registerTablePath(RegisterKind::Purchases));
  ASSERT_EQ(r.size(), 4u);
  // Origin, then voucher: 02/9, 05/1, 05/2, 05/3.
  EXPECT_EQ(r[0].text.at("T") + r[1].text.at("T"), "0205");
  EXPECT_EQ(r[1].money.at("NETO1"), cents(100));
  const auto& usd = r[2];
  EXPECT_EQ(usd.money.at("NETO1"), cents(350));
  EXPECT_EQ(usd.text.at("MONEDA"), "D");
  EXPECT_EQ(r[1].text.at("MONEDA"), "");  // soles: blank
  for (const char* f : {"MESV", "MTV", "TBIEN", "CDI", "TRENTA", "TMODA", "PAIS", "RDOC", "MPAGO"})
    EXPECT_EQ(usd.text.at(f), "") << f;
  EXPECT_EQ(usd.text.at("RFECHA"), "");       // no reference type
  EXPECT_EQ(usd.text.at("SNUMERO"), "D-1");
  EXPECT_EQ(usd.text.at("SFECHA"), "02/03/2026");
  EXPECT_EQ(r[0].text.at("RFECHA"), "01/02/2026");  // a 07 keeps it
  EXPECT_EQ(r[1].text.at("RFECHA"), "05/01/2026");
  EXPECT_EQ(r[1].text.at("SFECHA"), "03/03/2026");  // kept without a number
  EXPECT_EQ(r[3].text.at("SNUMERO"), "");           // reference 52
}

TEST_F(RegistersTest, SunatSalesRegisterOrdersWithoutTheDate) {
  const std::string longRef = std::string(24, 'A') + "-1";
  add({.tl = "V", .cuenta = "40112", .doc = "01", .numero = "F001-9", .rut = "", .fechad = "2026-03-20",
       .rnumero = longRef, .rfecha = "2026-02-01"});
  add({.tl = "V", .vou = 2, .cuenta = "40112", .doc = "01", .numero = "F001-5", .fechad = "2026-03-01"});
  add({.tl = "V", .vou = 3, .cuenta = "40112", .doc = "01", .numero = "F001-9", .fechad = "2026-03-02",
       .rtdoc = "01", .rfecha = "2026-02-10"});
  // Sorted by document and number only, so F001-5 comes first and the two F001-9 stay in query
  // order, numbered 1 and 3.
  EXPECT_EQ(CALLV5("S", 1, 1), 3);
  const auto r = rows(registerTablePath(RegisterKind::Sales));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text.at("NUMERO"), "5");
  // The two F001-9 of different dates are adjacent, in query order.
  EXPECT_EQ(r[1].corr, 1);
  EXPECT_EQ(r[2].corr, 3);
  for (const char* f : {"RUT", "RS", "TDOC", "MONEDA", "MESV", "MTV"}) EXPECT_EQ(r[1].text.at(f), "") << f;
  EXPECT_EQ(r[1].text.at("RFECHA"), "");  // blank reference type: no date
  EXPECT_EQ(r[2].text.at("RFECHA"), "10/02/2026");
  EXPECT_EQ(r[1].text.at("RSERIE"), std::string(20, 'A'));  // split within 40, cut to the width
  EXPECT_EQ(r[1].text.at("RNUMERO"), "1");
}

TEST_F(RegistersTest, RebuildKeepsARegisterWindowsTable) {
  add({.tl = "C", .neto = 100});
  CALLC("S", 1, 1);
  // Opening the register under its alias stands for a window that is browsing it during the
  // rebuild.
  USE(registerAlias(RegisterKind::Purchases), registerTablePath(RegisterKind::Purchases));
  add({.tl = "C", .vou = 2, .neto = 200});
  // When the alias was open before the rebuild, it is open again afterwards on the new table,
  // holding both lines.
  EXPECT_EQ(buildKeepingWindow(RegisterKind::Purchases, [] { return CALLC5("S", 1, 2); }), 2);
  DbfTable* held = area(registerAlias(RegisterKind::Purchases));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->count(), 2);
  CERRAR(registerAlias(RegisterKind::Purchases));
  // Without a window nothing is left open.
  buildKeepingWindow(RegisterKind::Purchases, [] { return CALLC("S", 1, 1); });
  EXPECT_EQ(area(registerAlias(RegisterKind::Purchases)), nullptr);
}

TEST_F(RegistersTest, TitlesNameCurrencyAndPeriod) {
  S().MES = "MARZO";
  // First number picks the currency (1 soles, 2 dollars), second the period (1 "DEL MES", 2 "AL
  // MES").
  EXPECT_EQ(registerTitle(RegisterKind::Purchases, 1, 1), "REGISTRO DE COMPRAS SOLES DEL MES DE MARZO");
  EXPECT_EQ(registerTitle(RegisterKind::Sales, 2, 2), "REGISTRO DE VENTAS DOLARES AL MES DE MARZO");
  EXPECT_EQ(feesTitle(2, 1), "LIBRO DE HONORARIOS DOLARES DEL MES DE MARZO");
  EXPECT_EQ(feesTitle(1, 2), "LIBRO DE HONORARIOS SOLES AL MES DE MARZO");
}

TEST_F(RegistersTest, FeesRegisterSwapsWithholdingAndContributionAndNumbersByDate) {
  // Withholding in the line's neto3, contribution in its igv.
  add({.tl = "H", .vou = 1, .cuenta = "40172", .doc = "02", .numero = "E001-9", .rut = "20100",
       .neto = 10000, .igv = 300, .neto3 = 800, .neto4 = 40, .neto7 = 20, .fechad = "2026-03-20"});
  // Document 07 is negated: NETO1 −10.00 and withholding −0.80.
  add({.tl = "H", .vou = 2, .cuenta = "40172", .doc = "07", .numero = "E001-1", .rut = "10200",
       .neto = 1000, .neto3 = 80, .fechad = "2026-03-05"});
  // Party "ZZ" is not in vkt_pc, so RUT, RS, BCOCTA and NOMBRE read "NO DEFINIDO".
  add({.tl = "H", .vou = 3, .cuenta = "40172", .doc = "87", .numero = "E001-2", .rut = "ZZ",
       .neto = 500, .fechad = "2026-03-01"});
  // 1.00 × 3.5 = 3.50 in soles; 97 keeps its sign here, unlike in purchases.
  add({.tl = "H", .vou = 4, .cuenta = "40172", .moneda = "D", .tc = rate("3.5"), .doc = "97",
       .numero = "E001-3", .rut = "20100", .neto = 100, .fechad = "2026-03-02"});
  // CORR follows fechad: 03-01 → 1, 03-02 → 2, 03-05 → 3, 03-20 → 4, while rows sort by RUT and
  // number.
  EXPECT_EQ(CALLH("S", 1), 4);
  auto r = rows(feesTablePath());
  ASSERT_EQ(r.size(), 4u);
  // Ordered by tax identifier ("10200000002", "20100000001" ×2, "NO DEFINIDO") and number.
  EXPECT_EQ(r[0].text["RUT"], "10200000002");
  EXPECT_EQ(r[0].corr, 3);
  EXPECT_EQ(r[0].money["NETO1"], cents(-1000));
  EXPECT_EQ(r[0].money["IGV"], cents(-80));
  EXPECT_EQ(r[1].text["NUMERO"], "E001-3");
  EXPECT_EQ(r[1].corr, 2);
  EXPECT_EQ(r[1].money["NETO1"], cents(350));  // "97" keeps its sign here
  EXPECT_EQ(r[2].corr, 4);
  EXPECT_EQ(r[2].money["IGV"], cents(800));    // withholding
  EXPECT_EQ(r[2].money["NETO3"], cents(300));  // contribution
  EXPECT_EQ(r[2].money["TOTAL"], cents(10000 + 800 + 300 + 40 + 20));
  EXPECT_EQ(r[2].text["NOMBRE"], "BANCO CUENTA");
  EXPECT_EQ(r[2].text["BCOCTA"], "1041");
  EXPECT_EQ(r[3].text["RUT"], "NO DEFINIDO");
  EXPECT_EQ(r[3].text["RS"], "NO DEFINIDO");
  EXPECT_EQ(r[3].text["BCOCTA"], "NO DEFINIDO");
  EXPECT_EQ(r[3].text["NOMBRE"], "NO DEFINIDO");
  EXPECT_EQ(r[3].corr, 1);
  EXPECT_EQ(r[3].money["NETO1"], cents(500));  // "87" positive
  EXPECT_EQ(r[0].text["NOMBRE"], "NO DEFINIDO");  // payee without bank account
  // 100.00 − 10.00 + 5.00 + 3.50 = 98.50; T_IGV sums withholding: 8.00 − 0.80 = 7.20.
  EXPECT_EQ(S().T_NETO1, cents(10000 - 1000 + 500 + 350));
  EXPECT_EQ(S().T_IGV, cents(800 - 80));
  EXPECT_EQ(S().T_NETO3, cents(300));
  EXPECT_EQ(S().T_TOTAL, cents(10000 + 800 + 300 + 40 + 20 - 1080 + 500 + 350));

  S().VALIH = "";
  // With the fees account blanked and a second argument of 2, the same four lines are written in
  // dollars.
  EXPECT_EQ(CALLH("D", 2), 4);
  r = rows(feesTablePath());
  EXPECT_EQ(r[1].money["NETO1"], cents(100));
  EXPECT_EQ(r[0].money["NETO1"], cents(0));  // soles receipt at rate 0
}

}  // namespace
