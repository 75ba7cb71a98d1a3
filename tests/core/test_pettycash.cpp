// Petty cash book: the book of a cash account, the amount proposal, the lines each kind of
// disbursement posts, the reload of a stored voucher, change and deletion as one step each,
// and the refusals (unbalanced amounts, another origin's voucher, locked month).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "books/fees_register.h"
#include "exports/fees.h"
#include "file_bytes.h"
#include "platform/dbf.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "posting/consistency.h"
#include "posting/wizard.h"
#include "posting_fixture.h"
#include "second_station.h"
#include "session/caches.h"
#include "processes/pettycash.h"
#include "statements/pending_documents.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

class PettyCashTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    for (auto [c, sd] : {std::pair{"1011101", ""}, {"1011102", "S"}, {"6321101", ""}, {"6311101", ""},
                         {"6511101", ""}, {"6591101", ""}, {"4017301", ""}, {"4011102", ""}, {"63", ""}, {"65", ""}})
      db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, sd) VALUES (?, ?, ?, ?)",
                   {std::string(c), "CUENTA " + std::string(c), std::string(c).size() == 2 ? "1" : "3",
                    std::string(sd)});
    db().execute("UPDATE vkt_plan SET nombre = 'CAJA CHICA' WHERE cuenta = '1011101'");
    db().execute("INSERT INTO vkt_to (tov, origen, numero05) VALUES ('08', 'CAJA CHICA', 3), ('99', 'AUTOMATICO', 0)");
    db().execute("UPDATE vkt_var SET cta19 = '101', origen4 = '08', cta15 = '4017301', var3 = 'AFP',"
                 " codimp = 'IGV', toa = '99', pigv = 1800000, pimp4 = 800000, pimp42 = 0");
    S().VALIVAC = "4011101";
    S().VALIH = "4017201";
    S().FLAGMES = "N";
    ASSERT_TRUE(readPettyCashSettings());
    PC().NTC = Rate::fromInt(1);
    book = &openPettyCashBook("1011101");
    prompts.clear();
  }

  struct Line {
    std::string cuenta;
    Money debe, haber;
    std::string moneda, tl;
    bool operator==(const Line&) const = default;
  };
  friend std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << l.cuenta << " D" << l.debe.toString() << " H" << l.haber.toString() << " " << l.moneda << " "
             << l.tl;
  }
  std::vector<Line> voucher(int64_t vou, const std::string& origin = "08") {
    std::vector<Line> out;
    for (auto r = db().query("SELECT cuenta, debe, haber, moneda, tl FROM vkt_vou WHERE mesv = '05' AND t = ?"
                             " AND vou = ? ORDER BY mtv",
                             {origin, vou});
         !r->eof(); r->next())
      out.push_back({r->str("cuenta"), r->money("debe"), r->money("haber"), r->str("moneda"), r->str("tl")});
    return out;
  }
  std::string col(int64_t vou, const std::string& cuenta, const std::string& c) {
    auto r = db().query("SELECT " + c + " AS v FROM vkt_vou WHERE t = '08' AND vou = ? AND cuenta = ?",
                        {vou, cuenta});
    return r->eof() ? "<none>" : r->str("v");
  }

  // An invoice of one concept, proposed as the dialog does.
  CashDocument invoice(const char* amount, const std::string& doc = "01") {
    CashDocument d = newCashDocument();
    d.kind = 1;
    d.fecha = d.fechad = Date(2015, 5, 12);
    d.doc = doc;
    d.numero = "F001-" + std::string(amount);
    d.rut = "20100070970";
    d.rs = "EMPRESA 20100070970";
    d.glosa = "UTILES DE OFICINA";
    d.monto[0] = M(amount);
    d.cuenta[0] = "6321101";
    AFECTO2(d);
    return d;
  }
  CashDocument fee(const char* amount) {
    CashDocument d = invoice(amount, "02");
    d.kind = 2;
    d.W_IGV = Money();
    AFECTO2(d);
    return d;
  }
  // A supplier's document of 118.00 paid from the cash (no register lines).
  CashDocument supplierDocument() {
    CashDocument d = invoice("100.00");
    d.ntc = R("3.333");
    d.kind = 3;
    d.cuenta[0] = "4212101";
    d.monto[0] = M("118.00");
    d.numero = "F001-77";
    d.W_AFECTO = d.W_IGV = Money();
    return d;
  }
  // The supplier's invoice registered in purchases: posting it settles the document, the
  // petty cash line included.
  void registerSupplierInvoice() {
    S().WMTV = " ";
    IvArgs a;
    a.t = "02";
    a.vou = 1;
    a.tc = R("3.333");
    a.cuenta = "4212101";
    a.cta = "S";
    a.haber = M("118.00");
    a.moneda = "S";
    a.rut = "20100070970";
    a.doc = "01";
    a.numero = "F001-77";
    a.tl = "C";
    ASSERT_TRUE(IV(a));
  }
  // Opens the book's row of voucher `vou` for change, answering yes to any question.
  CashDocument openForChange(int64_t vou) {
    book = &openPettyCashBook("1011101");
    seekVoucher(vou);
    prompts.clear();
    prompts.answers = {1};
    CashDocument shown = newCashDocument();
    EXPECT_TRUE(loadDisbursementForChange(*book, shown)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    return shown;
  }
  // Book rows: glosa, Ingreso, Egreso, Saldo.
  std::vector<std::tuple<std::string, Money, Money, Money>> bookRows() {
    std::vector<std::tuple<std::string, Money, Money, Money>> out;
    for (book->goTop(); !book->eof(); book->skip())
      out.emplace_back(book->str("GLOSA"), book->money("DEBE"), book->money("HABER"), book->money("SALDO"));
    book->goTop();
    return out;
  }
  // This station's book set aside while a second station uses the work folder, and put back.
  void keepBook() {
    CERRAR(kPettyCashAlias);
    std::filesystem::copy_file(pettyCashBookPath(), kept(), std::filesystem::copy_options::overwrite_existing);
  }
  void putBackBook() {
    CERRAR(kPettyCashAlias);
    std::filesystem::copy_file(kept(), pettyCashBookPath(), std::filesystem::copy_options::overwrite_existing);
    book = &useWorkTable("tmpcaja", DbfMode::Shared, kPettyCashAlias);
  }
  std::filesystem::path kept() { return pettyCashBookPath().string() + ".kept"; }
  void seekVoucher(int64_t vou) {
    for (book->goTop(); !book->eof(); book->skip())
      if (book->integer("VOU") == vou) return;
  }

  DbfTable* book = nullptr;
};

TEST_F(PettyCashTest, FeeWithholdingStartsAt1501) {
  struct Case {
    const char* pimp42;
    const char* amount;
    const char* deduction;  // W_MONTO4
    const char* withheld;
    const char* net;        // base and cash credit
  } cases[] = {{"0", "1500.99", "0.00", "0.00", "1500.99"},
               {"0", "1501.00", "0.00", "120.08", "1380.92"},
               {"0", "2000.00", "0.00", "160.00", "1840.00"},
               {"0.02", "2000.00", "40.00", "160.00", "1800.00"}};
  for (const Case& c : cases) {
    PC().set.W_PIMP42 = R(c.pimp42);
    CashDocument d = fee(c.amount);
    EXPECT_EQ(d.W_MONTO4, M(c.deduction)) << c.amount;
    EXPECT_EQ(d.W_MONTO5, M(c.withheld)) << c.amount;
    EXPECT_EQ(d.W_AFECTO, M(c.net)) << c.amount;
    EXPECT_EQ(cashTotal(d), M(c.net)) << c.amount;
  }
  PC().set.W_PIMP42 = Rate();
  // The threshold is in soles: a dollar fee counts at its rate, as in the document wizard.
  struct Usd {
    const char* amount;
    const char* rate;
    const char* withheld;
  } dollars[] = {{"600.00", "3.405", "48.00"},    // S/ 2,043.00
                 {"440.00", "3.405", "0.00"},     // S/ 1,498.20
                 {"1501.00", "1", "0.00"}};       // S/ 1,501.00: a dollar fee must exceed it
  for (const Usd& c : dollars) {
    CashDocument usd = fee(c.amount);
    usd.moneda = "D";
    usd.ntc = R(c.rate);
    AFECTO2(usd);
    EXPECT_EQ(usd.W_MONTO5, M(c.withheld)) << c.amount << " at " << c.rate;
  }
}

TEST_F(PettyCashTest, FeeOf2000PostsWithholdingAndNetCash) {
  auto vou = saveDisbursement(*book, fee("2000.00"), std::nullopt);
  ASSERT_EQ(vou, 4);
  EXPECT_EQ(voucher(4), (std::vector<Line>{{"6321101", M("2000.00"), Money(), "S", "C"},
                                           {"4017201", Money(), M("160.00"), "S", "H"},
                                           {"1011101", Money(), M("1840.00"), "S", "C"}}));
  EXPECT_EQ(col(4, "4017201", "neto"), "184000");  // the net fee
  EXPECT_EQ(col(4, "4017201", "neto3"), "16000");
  EXPECT_EQ(col(4, "1011101", "mpago"), "008");
  EXPECT_EQ(planCol("1011101", "haber05"), M("1840.00"));
}

TEST_F(PettyCashTest, InvoicePostsBaseTaxAndCash) {
  CashDocument d = invoice("100.00");
  EXPECT_EQ(d.W_AFECTO, M("100.00"));
  EXPECT_EQ(d.W_IGV, M("18.00"));
  EXPECT_EQ(cashTotal(d), M("118.00"));
  ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), 4);
  EXPECT_EQ(counter("08"), 4);
  EXPECT_EQ(voucher(4), (std::vector<Line>{{"6321101", M("100.00"), Money(), "S", "C"},
                                           {"4011101", M("18.00"), Money(), "S", "C"},
                                           {"1011101", Money(), M("118.00"), "S", "C"}}));
  EXPECT_EQ(col(4, "4011101", "igv"), "1800");
  EXPECT_EQ(col(4, "4011101", "neto"), "10000");
  EXPECT_EQ(col(4, "1011101", "fechav"), "2015-05-12");
  EXPECT_EQ(col(4, "1011101", "fecha"), "2015-05-12");
  const auto rows = bookRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<0>(rows[1]), "UTILES DE OFICINA");
  EXPECT_EQ(std::get<2>(rows[1]), M("118.00"));
  EXPECT_EQ(std::get<3>(rows[1]), M("-118.00"));
  expectBalancesMatchLines(db());
}

TEST_F(PettyCashTest, CreditNoteSwapsEverySide) {
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00", "07"), std::nullopt), 4);
  EXPECT_EQ(voucher(4), (std::vector<Line>{{"6321101", Money(), M("100.00"), "S", "C"},
                                           {"4011101", Money(), M("18.00"), "S", "C"},
                                           {"1011101", M("118.00"), Money(), "S", "C"}}));
  const auto rows = bookRows();
  EXPECT_EQ(std::get<1>(rows[1]), M("118.00"));  // shown as "Ingreso"
  EXPECT_EQ(std::get<2>(rows[1]), Money());
}

TEST_F(PettyCashTest, DollarDocumentPaidFromSolesCashConvertsAtTheRate) {
  CashDocument d = invoice("100.00");
  d.moneda = "D";
  d.ntc = R("3.5");
  ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), 4);
  EXPECT_EQ(voucher(4), (std::vector<Line>{{"6321101", M("100.00"), Money(), "D", "C"},
                                           {"4011101", M("18.00"), Money(), "D", "C"},
                                           {"1011101", Money(), M("413.00"), "S", "C"}}));
  EXPECT_EQ(PC().NTC, R("3.5"));  // kept for the next dialog
  expectBalancesMatchLines(db());
}

// Each line is converted on its own; the cash line takes the cent that rounding leaves, so the
// voucher balances in soles and in dollars.
TEST_F(PettyCashTest, MixedCurrencyVoucherBalancesInBothCurrencies) {
  struct Case {
    const char* cash;     // cash account (1011102 is kept in dollars)
    const char* moneda;   // document currency
    const char* amount;
    const char* rate;
    const char* tax;      // invoice tax; nullptr: an other receipt (kind 3), concept and cash only
    const char* cashLine;  // credit of the cash line, in its currency
    const char* cashRate;  // the document's rate unless it cannot square both currencies
  } cases[] = {{"1011101", "D", "10.49", "3.335", "1.89", "41.28", "3.335"},
               {"1011102", "S", "100.00", "3.333", "18.00", "35.40", "3.3333333"},
               {"1011102", "S", "10.21", "3.333", "1.84", "3.61", "3.3379501"},
               {"1011101", "S", "10.21", "3.333", "1.84", "12.05", "3.3379501"},
               {"1011102", "S", "100.00", "3.333", nullptr, "30.00", "3.3333333"}};
  int64_t vou = 3;
  for (const Case& c : cases) {
    book = &openPettyCashBook(c.cash);
    CashDocument d = invoice(c.amount);
    d.moneda = c.moneda;
    d.ntc = R(c.rate);
    if (c.tax) ASSERT_EQ(d.W_IGV, M(c.tax));
    else d.kind = 3;
    ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), ++vou) << c.cash;
    const std::vector<Line> lines = voucher(vou);
    ASSERT_EQ(lines.size(), c.tax ? 3u : 2u);
    // The document's lines stay as the register holds them; the cash line squares the voucher.
    EXPECT_EQ(lines[0].debe, M(c.amount)) << c.cash;
    if (c.tax) {
      EXPECT_EQ(lines[1].debe, M(c.tax)) << c.cash;
    }
    EXPECT_EQ(lines.back().haber, M(c.cashLine)) << c.cash;
    EXPECT_EQ(db().query("SELECT tc FROM vkt_vou WHERE t = '08' AND vou = ? AND cuenta = ?", {vou, c.cash})
                  ->rate("tc"),
              R(c.cashRate))
        << c.cash << " " << c.amount;
    for (const ConsistencyRow& r : consistencyRows(1)) {
      if (r.vou != vou) continue;
      EXPECT_EQ(r.glosa.find("DESCUADRADO"), std::string::npos)
          << c.cash << " " << r.glosa << " S/ " << r.debe.toString() << " " << r.haber.toString() << " US$ "
          << r.debed.toString() << " " << r.haberd.toString();
    }
    // The book shows what the cash line holds.
    seekVoucher(vou);
    EXPECT_EQ(book->money("HABER"), M(c.cashLine)) << c.cash;
  }
  expectBalancesMatchLines(db());
}

// A dollar fee paid from soles cash: the withholding line keeps the net fee in dollars, so the
// fees register, the fees return file and the reload read the right amounts.
TEST_F(PettyCashTest, DollarFeeFromSolesCashKeepsItsNetInDollars) {
  CashDocument d = fee("2000.00");
  d.moneda = "D";
  d.ntc = R("3");
  AFECTO2(d);
  ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), 4);
  EXPECT_EQ(voucher(4), (std::vector<Line>{{"6321101", M("2000.00"), Money(), "D", "C"},
                                           {"4017201", Money(), M("160.00"), "D", "H"},
                                           {"1011101", Money(), M("5520.00"), "S", "C"}}));
  EXPECT_EQ(col(4, "4017201", "neto"), "184000");

  struct Register {
    const char* currency;
    const char* pago, *retencion, *total;
  } registers[] = {{"S", "5520.00", "480.00", "6000.00"}, {"D", "1840.00", "160.00", "2000.00"}};
  for (const Register& r : registers) {
    ASSERT_EQ(CALLH(r.currency, 1), 1);
    auto t = DbfTable::open(feesTablePath());
    t->goTop();
    EXPECT_EQ(t->money("NETO1"), M(r.pago)) << r.currency;
    EXPECT_EQ(t->money("IGV"), M(r.retencion)) << r.currency;
    EXPECT_EQ(t->money("TOTAL"), M(r.total)) << r.currency;
  }

  S().RUTATXT = "C:\\KR520";
  S().NOMCIA4 = "2015";
  S().NOMCIA33 = "20000000001";
  PDT0601();
  const std::string receipts = fileBytes(mapPath("C:\\KR520\\060120150520000000001.4ta"));
  EXPECT_NE(receipts.find("|6000.00|"), std::string::npos) << receipts;

  // Reloaded in the soles book it stays a dollar fee, at its rate, and saves again as it was.
  CashDocument back = newCashDocument();
  ASSERT_TRUE(CARGADATOS("08", 4, back));
  EXPECT_EQ(back.kind, 2);
  EXPECT_EQ(back.moneda, "D");
  EXPECT_EQ(back.ntc, R("3"));
  EXPECT_EQ(back.monto[0], M("2000.00"));
  EXPECT_EQ(back.W_AFECTO, M("1840.00"));
  EXPECT_EQ(back.W_MONTO5, M("160.00"));
  EXPECT_EQ(disbursementRefusal(back), "");
  const auto stored = voucher(4);
  seekVoucher(4);
  prompts.clear();
  ASSERT_EQ(saveDisbursement(*book, back, 4), 4);
  EXPECT_EQ(voucher(4), stored);
}

TEST_F(PettyCashTest, ReloadMergesFurtherConceptsIntoTheThird) {
  CashDocument d = newCashDocument();
  d.kind = 3;
  d.fecha = d.fechad = Date(2015, 5, 12);
  d.glosa = "GASTOS VARIOS";
  d.monto = {M("10.00"), M("20.00"), M("30.00")};
  d.cuenta = {"6321101", "6311101", "6511101"};
  ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), 4);
  // A fourth concept line stored in the same voucher (typed in voucher entry).
  ASSERT_TRUE(addLine("08", 4, "6591101", M("40.00"), "S", Rate::fromInt(1)));

  CashDocument back = newCashDocument();
  ASSERT_TRUE(CARGADATOS("08", 4, back));
  EXPECT_EQ(back.kind, 3);
  EXPECT_EQ(back.monto[0], M("10.00"));
  EXPECT_EQ(back.monto[1], M("20.00"));
  EXPECT_EQ(back.monto[2], M("70.00"));
  EXPECT_EQ(back.cuenta[2], "6591101");
  EXPECT_EQ(back.nombre[2], "CUENTA 6591101");
  EXPECT_EQ(back.glosa, "LINEA");  // the last line read wins
}

TEST_F(PettyCashTest, ReloadGivesBackTheSavedInvoice) {
  CashDocument d = invoice("250.00");
  d.W_MONTO6 = M("5.00");
  d.W_AFECTO = M("245.00");  // part of the concept is "I.G.V. (c)"
  ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), 4);
  CashDocument back = newCashDocument();
  ASSERT_TRUE(CARGADATOS("08", 4, back));
  EXPECT_EQ(back.kind, 1);
  EXPECT_EQ(back.monto[0], M("250.00"));
  EXPECT_EQ(back.cuenta[0], "6321101");
  EXPECT_EQ(back.W_AFECTO, M("245.00"));
  EXPECT_EQ(back.W_IGV, M("45.00"));
  EXPECT_EQ(back.W_MONTO6, M("5.00"));
  EXPECT_EQ(back.doc, "01");
  EXPECT_EQ(back.docName, "FACTURA");
  EXPECT_EQ(back.numero, "F001-250.00");
  EXPECT_EQ(back.rut, "20100070970");
  EXPECT_EQ(back.fecha, Date(2015, 5, 12));
}

// A voucher changed afterwards in voucher entry holds lines petty cash would not write from
// the figures it reloads: "Modifcar" refuses it with a message instead of storing other
// figures; the trial save leaves the voucher and the balances as they were. What other
// processes keep on the lines (who stored them when, a settlement or reconciliation month)
// refuses nothing, and saving the document unchanged keeps it. A settings account changed
// since the save is named, with what saving would move, and asked.
TEST_F(PettyCashTest, AVoucherChangedInVoucherEntryIsRefusedForChange) {
  // Voucher entry's change of a line: unposted, then posted again at another rate.
  auto restate = [&](int64_t vou, const std::string& cuenta, const char* rate) {
    auto r = db().query("SELECT * FROM vkt_vou WHERE t = '08' AND vou = ? AND cuenta = ?", {vou, cuenta});
    ASSERT_FALSE(r->eof());
    IvArgs a;
    a.vou = vou;
    a.t = "08";
    a.tc = R(rate);
    for (auto [field, col] : {std::pair{&a.cuenta, "cuenta"}, {&a.moneda, "moneda"}, {&a.numero, "numero"},
                              {&a.doc, "doc"}, {&a.tl, "tl"}, {&a.rut, "rut"}, {&a.glosa, "glosa"}})
      *field = r->str(col);
    for (auto [field, col] : {std::pair{&a.debe, "debe"}, {&a.haber, "haber"}, {&a.neto, "neto"}, {&a.neto2, "neto2"},
                              {&a.neto3, "neto3"}, {&a.neto4, "neto4"}, {&a.neto5, "neto5"}, {&a.neto6, "neto6"},
                              {&a.igv, "igv"}})
      *field = r->money(col);
    a.fechad = r->date("fechad");
    a.fechav = r->date("fechav");
    const std::string mtv = r->str("mtv");
    BV(mtv, a.cuenta, a.rut, a.doc, a.numero, a.debe, a.haber, r->rate("tc"), a.moneda, "", "");
    r.reset();
    S().WMTV = mtv;
    ASSERT_TRUE(IV(a));
  };
  // Every column of the voucher's lines but the key and who stored them when.
  auto stored = [&](int64_t vou) {
    std::vector<std::string> out;
    for (auto r = db().query("SELECT * FROM vkt_vou WHERE t = '08' AND vou = ? ORDER BY mtv", {vou}); !r->eof();
         r->next()) {
      std::string line;
      for (int i = 0; i < r->columnCount(); ++i)
        if (const std::string c = r->columnName(i); c != "mtv" && c != "auser" && c != "afecha" && c != "ahora")
          line += c + "=" + r->value(i).value_or("NULL") + " ";
      out.push_back(line);
    }
    return out;
  };
  struct Case {
    const char* why;
    std::function<void(CashDocument&)> document;  // nullptr: the invoice of 100.00
    std::function<void(int64_t vou)> change;      // nullptr: left as petty cash stored it
    bool reloads;                                 // the trial save with the settings of now
    const char* message;                          // what "Modifcar" says (nullptr: nothing)
    bool opens;                                   // after a yes to its question
    const char* taxAccount;                       // of the saved document; nullptr: saved as it was
  } cases[] = {
      {"unchanged", nullptr, nullptr, true, nullptr, true, nullptr},
      {"stored at another time of another day by another user", nullptr,
       [&](int64_t vou) {
         db().execute("UPDATE vkt_vou SET auser = 'OTRO', afecha = '2015-05-12', ahora = '00:00:01' WHERE vou = ?",
                      {vou});
       },
       true, nullptr, true, nullptr},
      {"a supplier's document settled by its invoice", [this](CashDocument& d) { d = supplierDocument(); },
       [this](int64_t) { registerSupplierInvoice(); }, true, nullptr, true, nullptr},
      {"the cash line reconciled",
       nullptr, [&](int64_t vou) { db().execute("UPDATE vkt_vou SET mesc = '05' WHERE t = '08' AND vou = ? AND cuenta = '1011101'", {vou}); },
       true, nullptr, true, nullptr},
      {"the purchase tax account changed in the settings since",
       nullptr, [](int64_t) { S().VALIVAC = "4011102"; }, false,
       "Los Parámetros de Cuentas cambiaron desde que se grabó este documento:\n\nI.G.V. de compras: el documento "
       "tiene su línea en la cuenta 4011101, y los Parámetros de Cuentas, ahora, la 4011102. Si lo graba, esa línea "
       "pasará a la cuenta 4011102.\n\n¿ Desea modificarlo ?",
       true,
       "4011102"},
      {"concept line at another rate", nullptr, [&](int64_t vou) { restate(vou, "6321101", "3.5"); }, false,
       "fue modificado en el ingreso de vouchers", false, nullptr},
      {"tax line at another rate", nullptr, [&](int64_t vou) { restate(vou, "4011101", "3.5"); }, false,
       "fue modificado en el ingreso de vouchers", false, nullptr},
      {"dollar line added after the cash line", nullptr,
       [&](int64_t vou) { ASSERT_TRUE(addLine("08", vou, "6591101", M("1.00"), "D", R("3.5"))); }, false,
       "fue modificado en el ingreso de vouchers", false, nullptr},
  };
  int64_t vou = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    S().VALIVAC = "4011101";
    book = &openPettyCashBook("1011101");
    CashDocument d = invoice("100.00");
    d.ntc = R("3.333");
    if (c.document) c.document(d);
    ASSERT_EQ(saveDisbursement(*book, d, std::nullopt), ++vou);
    if (c.change) c.change(vou);
    const std::vector<std::string> lines = stored(vou);
    const auto balances = balanceSnapshot(db());
    CashDocument back = newCashDocument();
    ASSERT_TRUE(CARGADATOS("08", vou, back));
    EXPECT_EQ(disbursementReloads("08", vou, back), c.reloads);
    EXPECT_EQ(stored(vou), lines);
    EXPECT_EQ(balanceSnapshot(db()), balances);

    book = &openPettyCashBook("1011101");
    seekVoucher(vou);
    prompts.clear();
    prompts.answers = {1};
    CashDocument shown = newCashDocument();
    EXPECT_EQ(loadDisbursementForChange(*book, shown), c.opens);
    if (c.message) {
      EXPECT_TRUE(prompts.saw(c.message)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    } else {
      EXPECT_TRUE(prompts.log.empty()) << prompts.log[0].text;
    }
    if (!c.opens) continue;
    // "Grabar" without a change stores what was stored, the months other processes set included.
    ASSERT_EQ(saveDisbursement(*book, shown, vou), vou);
    if (c.taxAccount) {
      EXPECT_EQ(col(vou, c.taxAccount, "igv"), "1800");
      EXPECT_EQ(col(vou, "4011101", "igv"), "<none>");
      continue;
    }
    // (the lines take new keys: their months are compared with the lines above)
    auto byAccount = [](std::map<std::string, std::string> b) {
      std::erase_if(b, [](const auto& e) { return e.first.rfind("mesc ", 0) == 0; });
      return b;
    };
    EXPECT_EQ(stored(vou), lines);
    EXPECT_EQ(byAccount(balanceSnapshot(db())), byAccount(balances));
  }
  S().VALIVAC = "4011101";
  expectBalancesMatchLines(db());
}

// A fee read under its former settings accounts (the withholding, the second deduction): the
// save moves that line to the account of now, as the question says, and the receipts that
// follow post there too.
TEST_F(PettyCashTest, AFeeSavedUnderItsFormerSettingsAccountsMovesToTheAccountsOfNow) {
  db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES ('4017202', 'RENTA DE CUARTA', '3'),"
               " ('4017302', 'AFP INTEGRA', '3')");
  db().execute("UPDATE vkt_var SET pimp42 = 1000000");  // a second deduction of 10%
  struct Case {
    const char* why;
    std::function<void()> change;  // the settings after the save
    const char* said;
    const char *was, *now, *cents;  // the line that moves
    std::vector<Line> next;         // a receipt of 3000.00 saved afterwards
  } cases[] = {
      {"withholding", [] { S().VALIH = "4017202"; },
       "Retención de honorarios: el documento tiene su línea en la cuenta 4017201, y los Parámetros de Cuentas, "
       "ahora, la 4017202.",
       "4017201", "4017202", "16000",
       {{"6321101", M("3000.00"), Money(), "S", "C"},
        {"4017202", Money(), M("240.00"), "S", "H"},
        {"4017301", Money(), M("300.00"), "S", "C"},
        {"1011101", Money(), M("2460.00"), "S", "C"}}},
      {"second deduction",
       [this] {
         db().execute("UPDATE vkt_var SET cta15 = '4017302'");
         ASSERT_TRUE(readPettyCashSettings());
       },
       "Descuento AFP: el documento tiene su línea en la cuenta 4017301, y los Parámetros de Cuentas, ahora, la "
       "4017302.",
       "4017301", "4017302", "20000",
       {{"6321101", M("3000.00"), Money(), "S", "C"},
        {"4017201", Money(), M("240.00"), "S", "H"},
        {"4017302", Money(), M("300.00"), "S", "C"},
        {"1011101", Money(), M("2460.00"), "S", "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    S().VALIH = "4017201";
    db().execute("UPDATE vkt_var SET cta15 = '4017301'");
    ASSERT_TRUE(readPettyCashSettings());
    book = &openPettyCashBook("1011101");
    const int64_t vou = counter("08") + 1;
    ASSERT_EQ(saveDisbursement(*book, fee("2000.00"), std::nullopt), vou);
    c.change();
    CashDocument shown = openForChange(vou);
    EXPECT_TRUE(prompts.saw(c.said)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    ASSERT_EQ(saveDisbursement(*book, shown, vou), vou);
    EXPECT_EQ(col(vou, c.now, "haber"), c.cents);
    EXPECT_EQ(col(vou, c.was, "haber"), "<none>");
    ASSERT_EQ(saveDisbursement(*book, fee("3000.00"), std::nullopt), vou + 1);
    EXPECT_EQ(voucher(vou + 1), c.next);
  }
  expectBalancesMatchLines(db());
}

// A change that leaves a settled document with a balance gives none of its lines a settlement
// month: the document is pending again, the petty cash line with the invoice.
TEST_F(PettyCashTest, AChangeThatReopensADocumentLeavesItPending) {
  ASSERT_EQ(saveDisbursement(*book, supplierDocument(), std::nullopt), 4);
  registerSupplierInvoice();
  ASSERT_EQ(col(4, "4212101", "mesc"), "05") << "settled by the invoice";
  CashDocument shown = openForChange(4);
  shown.monto[0] = M("100.00");
  ASSERT_EQ(saveDisbursement(*book, shown, 4), 4);
  EXPECT_EQ(col(4, "4212101", "mesc"), "");
  buildPendingDocuments("4212101", "", PendingMode::Pending, Date(2015, 1, 1), Date(2015, 12, 31));
  auto pending = DbfTable::open(pendingTablePath());
  std::vector<std::pair<Money, Money>> lines;  // debit, credit of F001-77
  for (pending->goTop(); !pending->eof(); pending->skip())
    if (trim(pending->str("NUMERO")) == "F001-77") lines.emplace_back(pending->money("DEBE"), pending->money("HABER"));
  EXPECT_EQ(lines, (std::vector<std::pair<Money, Money>>{{Money(), M("118.00")}, {M("100.00"), Money()}}));
  expectBalancesMatchLines(db());
}

TEST_F(PettyCashTest, ChangeKeepsTheNumberAndARefusedLineLeavesTheVoucher) {
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00"), std::nullopt), 4);
  seekVoucher(4);
  ASSERT_TRUE(disbursementOpens(*book, true));
  CashDocument d = newCashDocument();
  ASSERT_TRUE(CARGADATOS("08", 4, d));
  d.monto[0] = M("200.00");
  AFECTO2(d);
  ASSERT_EQ(saveDisbursement(*book, d, 4), 4);
  EXPECT_EQ(counter("08"), 4);
  EXPECT_EQ(voucher(4).back(), (Line{"1011101", Money(), M("236.00"), "S", "C"}));
  EXPECT_EQ(bookRows().size(), 2u);
  const auto before = voucher(4);

  // The store refuses the new expense account: the change stops and nothing moves.
  db().execute("CREATE TRIGGER refuse BEFORE INSERT ON vkt_vou WHEN NEW.cuenta = '6511101'"
               " BEGIN SELECT RAISE(ABORT, 'linea rechazada'); END");
  d = newCashDocument();
  ASSERT_TRUE(CARGADATOS("08", 4, d));  // opened again after the save
  d.cuenta[0] = "6511101";
  prompts.clear();
  EXPECT_EQ(saveDisbursement(*book, d, 4), std::nullopt);
  EXPECT_TRUE(prompts.saw("El voucher queda como estaba"));
  EXPECT_EQ(voucher(4), before);
  EXPECT_EQ(planCol("6511101", "debe05"), Money());
  EXPECT_EQ(planCol("6321101", "debe05"), M("200.00"));
  expectBalancesMatchLines(db());
  EXPECT_EQ(std::get<2>(bookRows()[1]), M("236.00"));
}

// Two stations on one company: this one opens "Modificar" on a document, the other deletes or
// changes it, then this one saves. The save is refused: a deleted document does not come back,
// the other station's change stays, and the book is read again from the store.
TEST_F(PettyCashTest, AChangeOverADocumentAnotherStationDeletedOrChangedIsRefused) {
  struct Case {
    const char* why;
    std::function<void(int64_t vou)> otherStation;
    const char* said;
    const char* bookShows;  // the voucher's cash credit in the book read again; null: not listed
  } cases[] = {
      {"deleted",
       [this](int64_t vou) {
         book = &openPettyCashBook("1011101");
         seekVoucher(vou);
         prompts.answers = {1};
         ASSERT_TRUE(deleteDisbursement(*book));
       },
       "(voucher 08-4) ya no está en la base de datos (otra estación o el ingreso de vouchers lo borró): no se grabó", nullptr},
      {"changed to 70.00",
       [this](int64_t vou) {
         CashDocument d = openForChange(vou);
         d.monto[0] = M("70.00");
         AFECTO2(d);
         ASSERT_EQ(saveDisbursement(*book, d, vou), vou);
       },
       "(voucher 08-5) cambió en la base de datos desde que se abrió", "82.60"},
  };
  int64_t vou = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    book = &openPettyCashBook("1011101");
    ASSERT_EQ(saveDisbursement(*book, invoice("30.00"), std::nullopt), ++vou);
    CashDocument shown = openForChange(vou);
    onSecondStation([&] { c.otherStation(vou); });
    const auto stored = voucher(vou);
    const auto balances = balanceSnapshot(db());

    book = &openPettyCashBook("1011101");
    seekVoucher(vou);
    shown.monto[0] = M("35.00");
    AFECTO2(shown);
    prompts.clear();
    EXPECT_EQ(saveDisbursement(*book, shown, vou), std::nullopt);
    EXPECT_TRUE(prompts.saw(c.said)) << (prompts.log.empty() ? "" : prompts.log[0].text);
    EXPECT_EQ(voucher(vou), stored);
    EXPECT_EQ(balanceSnapshot(db()), balances);
    EXPECT_EQ(counter("08"), vou);

    book = area(kPettyCashAlias);
    ASSERT_NE(book, nullptr);
    std::vector<Money> listed;  // the cash credits of the voucher the book shows
    for (book->goTop(); !book->eof(); book->skip())
      if (book->integer("VOU") == vou) listed.push_back(book->money("HABER"));
    EXPECT_EQ(listed, c.bookShows ? std::vector<Money>{M(c.bookShows)} : std::vector<Money>{});
  }
  expectBalancesMatchLines(db());
}

// "Borrar" on a document another station deleted or changed since the book was read deletes
// nothing more: the person is told and the book is read again.
TEST_F(PettyCashTest, DeletingADocumentAnotherStationDeletedOrChangedSaysSo) {
  struct Case {
    const char* why;
    bool change;  // the other station changes it (else deletes it)
    const char* said;
    size_t linesLeft;
  } cases[] = {{"deleted", false, "(voucher 08-4) ya no está en la base de datos", 0},
               {"changed to 70.00", true, "(voucher 08-5) cambió en la base de datos desde que se leyó la caja chica", 3}};
  int64_t vou = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    book = &openPettyCashBook("1011101");
    ASSERT_EQ(saveDisbursement(*book, invoice("30.00"), std::nullopt), ++vou);
    book = &openPettyCashBook("1011101");
    keepBook();
    onSecondStation([&] {
      if (c.change) {
        CashDocument d = openForChange(vou);
        d.monto[0] = M("70.00");
        AFECTO2(d);
        ASSERT_EQ(saveDisbursement(*book, d, vou), vou);
      } else {
        book = &openPettyCashBook("1011101");
        seekVoucher(vou);
        prompts.answers = {1};
        ASSERT_TRUE(deleteDisbursement(*book));
      }
    });
    const auto stored = voucher(vou);
    putBackBook();  // this station's book, as it read it before
    seekVoucher(vou);
    ASSERT_FALSE(book->eof());
    prompts.clear();
    prompts.answers = {1};
    EXPECT_FALSE(deleteDisbursement(*book));
    EXPECT_TRUE(prompts.saw(c.said)) << (prompts.log.size() > 1 ? prompts.log[1].text : "");
    EXPECT_EQ(voucher(vou).size(), c.linesLeft);
    EXPECT_EQ(voucher(vou), stored);
  }
  expectBalancesMatchLines(db());
}

TEST_F(PettyCashTest, UnbalancedAmountsAreRefusedBeforePosting) {
  struct Case {
    const char* why;
    std::function<void(CashDocument&)> edit;
    const char* message;
  } cases[] = {
      {"deduction typed on an invoice", [](CashDocument& d) { d.W_MONTO5 = M("10.00"); }, "no cuadra"},
      {"base changed by hand", [](CashDocument& d) { d.W_AFECTO = M("90.00"); }, "no cuadra"},
      {"amount without account", [](CashDocument& d) { d.monto[1] = M("5.00"); }, "Monto 2"},
      {"nothing to pay", [](CashDocument& d) { d = newCashDocument(); }, "importe"},
  };
  for (const Case& c : cases) {
    CashDocument d = invoice("100.00");
    c.edit(d);
    prompts.clear();
    EXPECT_EQ(saveDisbursement(*book, d, std::nullopt), std::nullopt) << c.why;
    EXPECT_TRUE(prompts.saw(c.message)) << c.why;
  }
  EXPECT_EQ(counter("08"), 3);
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(bookRows().size(), 1u);
}

TEST_F(PettyCashTest, BookListsOpeningRowRunningBalanceAndLastReplenishment) {
  db().execute("UPDATE vkt_plan SET debe04 = 50000, haber04 = 10000 WHERE cuenta = '1011101'");
  auto stored = [&](const char* t, int vou, const char* debe, const char* haber, const char* fecha, int64_t tc = 10000000) {
    static int seq = 300001;
    db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, glosa)"
                 " VALUES (?, '05', ?, ?, '1011101', 'S', ?, ?, ?, ?, ?)",
                 {"DEMO 05" + std::to_string(seq++), std::string(t), vou, M(debe), M(haber), tc,
                  std::string(fecha), "MOV " + std::to_string(vou)});
  };
  stored("08", 1, "0", "50.00", "2015-05-20");
  stored("05", 2, "300.00", "0", "2015-05-10");  // replenishment from the bank
  stored("08", 3, "0", "20.00", "2015-05-03");
  stored("99", 4, "0", "999.00", "2015-05-04");  // automatic origin: left out
  stored("05", 5, "0", "888.00", "2015-05-05", 0);  // rate 0: left out
  book = &openPettyCashBook("1011101");
  const auto rows = bookRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::make_tuple(std::string("Saldo Inicial"), M("400.00"), Money(), M("400.00")));
  EXPECT_EQ(std::get<3>(rows[1]), M("380.00"));
  EXPECT_EQ(std::get<3>(rows[2]), M("680.00"));
  EXPECT_EQ(std::get<3>(rows[3]), M("630.00"));
  book->goTop();
  EXPECT_EQ(book->date("FECHA"), Date(2015, 4, 30));
  ASSERT_TRUE(book->goTo(PC().NREPO));
  EXPECT_EQ(book->integer("VOU"), 2);

  // The printout from the last replenishment copies it and what follows; its table goes
  // when the printout is done.
  std::filesystem::path printed;
  {
    const WorkFile last = pettyCashPrintTable(*book, true);
    printed = last.path();
    EXPECT_EQ(DbfTable::open(last.path())->count(), 2);
  }
  EXPECT_FALSE(std::filesystem::exists(printed));
  EXPECT_EQ(DbfTable::open(pettyCashPrintTable(*book, false).path())->count(), 4);
}

TEST_F(PettyCashTest, OnlyOwnDisbursementsOpenForChange) {
  db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, fecha, glosa)"
               " VALUES ('DEMO 05300001', '05', '05', 9, '1011101', 'S', 0, 7000, 10000000, '2015-05-02', 'PAGO')");
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00"), std::nullopt), 4);
  book = &openPettyCashBook("1011101");
  struct Case {
    int64_t vou;
    bool opens;
    bool message;
  } cases[] = {{0, false, false}, {9, false, true}, {4, true, false}};
  for (const Case& c : cases) {
    seekVoucher(c.vou);
    prompts.clear();
    EXPECT_EQ(disbursementOpens(*book, true), c.opens) << c.vou;
    EXPECT_EQ(prompts.saw("no es un egreso de caja chica"), c.message) << c.vou;
  }
  S().FLAGMES = "S";
  seekVoucher(4);
  EXPECT_FALSE(disbursementOpens(*book, true));
  EXPECT_FALSE(disbursementOpens(*book, false));
  S().FLAGMES = " ";
  EXPECT_TRUE(disbursementOpens(*book, false));
}

TEST_F(PettyCashTest, DeletionHonoursTheMonthLockAndUnpostsTheVoucher) {
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00"), std::nullopt), 4);
  seekVoucher(4);
  S().FLAGMES = "S";
  EXPECT_FALSE(deleteDisbursement(*book));
  EXPECT_TRUE(prompts.saw("bloqueado por el Supervisor"));
  EXPECT_EQ(voucher(4).size(), 3u);

  S().FLAGMES = "N";
  prompts.answers = {0};
  EXPECT_FALSE(deleteDisbursement(*book));
  EXPECT_EQ(voucher(4).size(), 3u);
  prompts.answers = {1};
  prompts.clear();
  EXPECT_TRUE(deleteDisbursement(*book));
  ASSERT_FALSE(prompts.log.empty());
  EXPECT_EQ(prompts.log[0].text,
            "Atención:\n¿ Está seguro de querer borrar esta documento ?\n\nUTILES DE OFICINA 01 F001-100.00");
  EXPECT_TRUE(voucher(4).empty());
  EXPECT_EQ(planCol("1011101", "haber05"), Money());
  EXPECT_EQ(bookRows().size(), 1u);
  expectBalancesMatchLines(db());
}

TEST_F(PettyCashTest, DuplicateDocumentWarnsButSaves) {
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00"), std::nullopt), 4);
  EXPECT_FALSE(prompts.saw(kDuplicateDocument));
  // Changing the voucher itself is no duplicate.
  CashDocument same = openForChange(4);
  ASSERT_EQ(saveDisbursement(*book, same, 4), 4);
  EXPECT_FALSE(prompts.saw(kDuplicateDocument));
  ASSERT_EQ(saveDisbursement(*book, invoice("100.00"), std::nullopt), 5);
  EXPECT_TRUE(prompts.saw(kDuplicateDocument));
}

TEST_F(PettyCashTest, SettingsRulesAndCaptions) {
  EXPECT_TRUE(cashAccountFits("1011101"));
  EXPECT_FALSE(cashAccountFits("1041101"));
  struct Case {
    Date d;
    bool ok;
  } dates[] = {{Date(2015, 5, 1), true}, {Date(2015, 5, 31), true}, {Date(2015, 6, 1), false},
               {Date(2014, 5, 10), false}, {Date(), false}};
  for (const Case& c : dates) EXPECT_EQ(voucherDateFits(c.d), c.ok) << c.d.toString();
  EXPECT_EQ(taxCaptions(1), (std::array<std::string, 5>{"B.I.A.G.E.", "IGV", "Ad.no Grav.", "A.G.sin C.F.", "I.G.V. (c)"}));
  EXPECT_EQ(taxCaptions(2), (std::array<std::string, 5>{"AFECTO", "", "AFP", "Ret. 8%", ""}));
  EXPECT_EQ(taxCaptions(3), (std::array<std::string, 5>{}));
  S().W_MMES = "00";
  EXPECT_EQ(openingRowDate(), Date(2014, 12, 31));
  S().W_MMES = "13";
  EXPECT_EQ(openingRowDate(), Date(2015, 11, 30));
  S().W_MMES = "05";
}

}  // namespace
}  // namespace talmero::test
