// The tax authority's text files: electronic journal books, fees return files and the
// annual return of operations with third parties, checked byte for byte.
#include <gtest/gtest.h>

#include <fstream>

#include "books_fixture.h"
#include "exports/daot.h"
#include "exports/ebooks.h"
#include "exports/fees.h"
#include "file_bytes.h"
#include "fixture.h"
#include "platform/paths.h"
#include "session/session.h"
#include "session/textfiles.h"
#include "session/workfolder.h"

namespace talmero {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;

std::string line512(const std::string& text) {
  return text + std::string(512 - text.size(), ' ') + "\r\n";
}

// The expected file of tests/data/exports (TALMERO_BLESS=1 rewrites it from `got`).
std::string golden(const std::string& name, const std::string& got) {
  fs::path p = fs::path(TALMERO_TESTDATA) / "exports" / name;
  if (std::getenv("TALMERO_BLESS")) std::ofstream(p, std::ios::binary) << got;
  return fileBytes(p);
}

struct Line {
  std::string mtv, mesv = "03", t = "05";
  int64_t vou = 1;
  std::string cuenta, moneda = "S";
  Money debe, haber;
  Rate tc = Rate::fromInt(1);
  std::string tl, doc, numero, rut, glosa = "LINEA", cc;
  Date fecha{2015, 3, 5}, fechad{2015, 3, 5}, fechav{};
  Money neto, neto2, neto3, neto5, neto6;
};

Money M(const char* s) { return *Money::parse(s); }

class ExportsTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    Session& s = S();
    s.RUTATXT = "C:\\KR520";
    s.NOMCIA4 = "2015";
    s.NOMCIA33 = "20000000001 ";
    s.VALIVAC = "40111";
    s.VALIVAV = "40112";
    s.VALIH = "4241";
    fs::create_directories(mapPath("C:\\KR520"));
    fs::create_directories(workFile("x").parent_path());
    party("P1", "20100000001", "6", "ACME SAC", "", "", "", "");
    party("P2", "10400000001", "6", "", "PÉREZ", "GÓMEZ", "JUAN", "CARLOS");
    party("P3", "", "1", "SIN RUC", "", "", "ANA", "");
  }
  void party(const char* rut, const char* codigo, const char* pnj, const char* rs, const char* ape1,
             const char* ape2, const char* nom1, const char* nom2) {
    S().OCON->execute(
        "INSERT INTO vkt_pc (rut, codigo, pnj, rs, ape1, ape2, nom1, nom2) VALUES (?,?,?,?,?,?,?,?)",
        {rut, codigo, pnj, rs, ape1, ape2, nom1, nom2});
  }
  void add(const Line& l) {
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, tl, doc, numero,"
        " rut, glosa, cc, fecha, fechad, fechav, neto, neto2, neto3, neto5, neto6)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {l.mtv, l.mesv, l.t, l.vou, l.cuenta, l.moneda, l.debe, l.haber, l.tc, l.tl, l.doc,
         l.numero, l.rut, l.glosa, l.cc, l.fecha, l.fechad, l.fechav, l.neto, l.neto2, l.neto3,
         l.neto5, l.neto6});
  }
  fs::path exported(const std::string& name) { return mapPath("C:\\KR520\\" + name); }
  // Journal of March: a purchase voucher, a dollar line, a sales tax line, a zero line and a
  // line of February that stays out.
  void journalFixture() {
    add({.mtv = "0303000001", .vou = 12, .cuenta = "601101", .debe = M("1000"), .tl = "C",
         .doc = "01", .numero = "F001-000123", .rut = "P1", .glosa = "COMPRA MERCADERÍA",
         .cc = "CC01"});
    add({.mtv = "0303000002", .vou = 12, .cuenta = "401111", .debe = M("180"), .tl = "C",
         .doc = "97", .numero = "000123", .rut = "P1"});
    add({.mtv = "0303000003", .vou = 12, .cuenta = "421201", .haber = M("1180"), .tl = "C",
         .doc = "", .numero = "-5", .glosa = ""});
    add({.mtv = "0303000004", .t = "02", .cuenta = "104101", .moneda = "D", .debe = M("100"),
         .tc = *Rate::parse("3.2456"), .doc = "NC", .rut = "ZZ", .glosa = " INICIA CON BLANCO",
         .fechav = Date(2015, 3, 31)});
    add({.mtv = "0303000005", .t = "02", .cuenta = "401121", .haber = M("324.56"), .tl = "V",
         .doc = "01", .numero = "B001-9"});
    add({.mtv = "0303000006", .t = "02", .cuenta = "401121", .moneda = "D",
         .tc = *Rate::parse("3.2456")});
    add({.mtv = "0203000001", .mesv = "02", .cuenta = "104101", .debe = M("5")});
  }
};

TEST_F(ExportsTest, ValueRules) {
  EXPECT_EQ(leEntryCode("03", "05", 12), "M0500012");
  EXPECT_EQ(leEntryCode("00", "01", 1), "A0100001");
  EXPECT_EQ(leEntryCode("13", "99", 123456), "C99123456");
  EXPECT_EQ(leRateText("S", Rate::parseOr0("3.2")), "1.000");
  EXPECT_EQ(leRateText("D", Rate::parseOr0("3.2456")), "3.246");
  EXPECT_EQ(leAmount(M("-80")), "-80.00");
  EXPECT_EQ(leAmount(M("1234.5")), "1234.50");
  EXPECT_EQ(leDate(Date()), "  /  /    ");
  EXPECT_EQ(leDate(Date(2015, 3, 1)), "01/03/2015");
  EXPECT_EQ(leJoin({"a", "", "b"}), "a||b|");
  EXPECT_EQ(leFileName("050100"), "C:\\KR520\\LE2000000000120150300050100001111.txt");
}

TEST_F(ExportsTest, JournalBooksGolden) {
  journalFixture();
  LE5DIARIO();
  const std::string got = fileBytes(exported("LE2000000000120150300050100001111.txt"));
  EXPECT_EQ(got, golden("LE_journal.txt", got));
  EXPECT_EQ(got.size(), 5u * 514u);
  EXPECT_EQ(fileBytes(exported("LE2000000000120150300050200001111.txt")), got);
  EXPECT_EQ(fileBytes(workFile("TMPLE.TXT")), got);
  // The tax account lines carry their register link.
  EXPECT_NE(got.find("|080200&20150300&0303000002&M0500012|1|"), std::string::npos);
  EXPECT_NE(got.find("|140100&20150300&0303000005&M0200001|1|"), std::string::npos);
}

TEST_F(ExportsTest, JournalRegisterLinkByDocumentType) {
  struct Case { const char* doc; const char* tl; const char* cuenta; const char* link; } cases[] = {
      {"97", "C", "401111", "080200&"}, {"91", "C", "40111", "080200&"},
      {"01", "C", "401111", "080100&"}, {"01", "V", "401121", "140100&"},
      {"01", "V", "401111", ""},        {"01", "C", "601101", ""},
  };
  for (const auto& c : cases) {
    S().OCON->execute("DELETE FROM vkt_vou");
    add({.mtv = "0303000009", .vou = 12, .cuenta = c.cuenta, .debe = M("1"), .tl = c.tl, .doc = c.doc});
    LE5DIARIO();
    std::string got = fileBytes(exported("LE2000000000120150300050100001111.txt"));
    std::string want = *c.link ? std::string(c.link) + "20150300&0303000009&M0500012|1|" : "|1|";
    EXPECT_NE(got.find("|1.00|0.00|" + want), std::string::npos) << c.doc << c.tl << c.cuenta << got;
  }
}

TEST_F(ExportsTest, JanuaryJournalStartsWithTheOpening) {
  S().W_MMES = "01";
  add({.mtv = "0101000001", .mesv = "01", .t = "02", .cuenta = "104101", .debe = M("10")});
  add({.mtv = "0001000001", .mesv = "00", .t = "01", .cuenta = "104101", .debe = M("20")});
  add({.mtv = "0201000001", .mesv = "02", .cuenta = "104101", .debe = M("30")});
  LE5DIARIO();
  std::string got = fileBytes(exported("LE2000000000120150100050100001111.txt"));
  ASSERT_EQ(got.size(), 2u * 514u);
  EXPECT_EQ(got.substr(0, 32), "20150100|0001000001|A0100001|104");
  EXPECT_EQ(got.substr(514, 32), "20150100|0101000001|M0200001|104");
}

TEST_F(ExportsTest, EmptyMonthTakesTheEmptyIndicator) {
  add({.mtv = "0303000006", .cuenta = "401121", .moneda = "D", .tc = Rate::fromInt(3)});
  LE5DIARIO();
  for (const char* book : {"050100", "050200"}) {
    fs::path empty = exported(std::string("LE2000000000120150300") + book + "001011.txt");
    ASSERT_TRUE(fs::exists(empty)) << book;
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_FALSE(fs::exists(exported(std::string("LE2000000000120150300") + book + "001111.txt")));
  }
  EXPECT_EQ(S().WNOM, "C:\\KR520\\LE2000000000120150300050200001011.txt");
}

TEST_F(ExportsTest, DriverByMonth) {
  journalFixture();
  int writers = 0;
  setEbookWriter("LE5VENTA", [&] { ++writers; });
  setEbookWriter("LE5COMPRAND", [&] { ++writers; });
  struct Case { const char* month; bool asks, writes; } cases[] = {
      {"00", false, false}, {"13", true, false}, {"03", true, true}};
  for (const auto& c : cases) {
    fs::remove_all(mapPath("c:\\kr520\\DEMO"));
    fs::remove_all(mapPath("C:\\KR520"));
    fs::create_directories(mapPath("C:\\KR520"));
    prompts.clear();
    prompts.answers = {2};
    writers = 0;
    S().W_MMES = c.month;
    S().MA = 2;
    LIBROE520();
    EXPECT_EQ(S().MA, 1);
    EXPECT_EQ(prompts.of(BoxKind::Choice).size(), c.asks ? 1u : 0u) << c.month;
    if (c.asks) {
      EXPECT_EQ(prompts.of(BoxKind::Choice)[0].text, "Tipo de regimen");
      EXPECT_EQ(prompts.of(BoxKind::Choice)[0].title, "Seleccionar");
      EXPECT_EQ(S().WW, 2);
    }
    // The work folder is made once the regime is asked; the export folder never.
    EXPECT_EQ(fs::exists(mapPath("c:\\kr520\\DEMO")), c.asks) << c.month;
    EXPECT_EQ(std::distance(fs::directory_iterator(mapPath("C:\\KR520")), fs::directory_iterator()),
              (c.asks ? 1 : 0) + (c.writes ? 2 : 0)) << c.month;  // the work folder lies inside it
    EXPECT_EQ(writers, c.writes ? 2 : 0);
    EXPECT_EQ(prompts.saw("Archivos Generados en " + mapPath(S().RUTA).string()), c.writes)
        << c.month << ": the note says where the files are";
  }
  setEbookWriter("LE5VENTA", nullptr);
  setEbookWriter("LE5COMPRAND", nullptr);
}

TEST_F(ExportsTest, DriverLeavesAMissingExportFolderAlone) {
  journalFixture();
  fs::remove_all(mapPath("C:\\KR520"));
  S().RUTATXT = "C:\\NOEXISTE";
  prompts.answers = {1};
  LIBROE520();
  EXPECT_FALSE(fs::exists(mapPath("C:\\NOEXISTE")));
  EXPECT_TRUE(prompts.saw("No se pudo crear el archivo"));
}

// March's fees: a dollar receipt, a receipt with withholding, one of a party without tax id
// and one of February.
TEST_F(ExportsTest, FeesFilesGolden) {
  add({.mtv = "1", .cuenta = "424101", .tl = "H", .doc = "02", .numero = "E001-123", .rut = "P2",
       .fechad = Date(2015, 3, 10), .fechav = Date(2015, 3, 12), .neto = M("1380"), .neto3 = M("120")});
  add({.mtv = "2", .cuenta = "424101", .moneda = "D", .tc = Rate::parseOr0("3.30"), .tl = "H",
       .doc = "87", .numero = "00123", .rut = "P2", .fechad = Date(2015, 3, 2),
       .neto = M("500"), .neto3 = M("40")});
  add({.mtv = "3", .cuenta = "424101", .tl = "H", .doc = "01", .numero = "7", .rut = "P3",
       .fechad = Date(2015, 3, 1), .neto = M("100")});
  add({.mtv = "4", .mesv = "02", .cuenta = "424101", .tl = "H", .doc = "02", .rut = "P1",
       .neto = M("100")});
  add({.mtv = "5", .cuenta = "421201", .tl = "H", .doc = "02", .rut = "P1", .neto = M("100")});
  PDT0601();
  const std::string r = fileBytes(exported("060120150320000000001.4ta"));
  const std::string p = fileBytes(exported("060120150320000000001.ps4"));
  EXPECT_EQ(r, golden("fees.4ta", r));
  EXPECT_EQ(p, golden("fees.ps4", p));
  EXPECT_EQ(r, line512("06|10400000001|N| |00123|1782.00|02/03/2015|01/01/1970|1|||") +
                   line512("06|10400000001|R|E001|123|1500.00|10/03/2015|12/03/2015|1|||"));
  EXPECT_EQ(p, line512("01||||ANA|1|0|") + line512("06|10400000001|P\xC9REZ|G\xD3MEZ|JUAN CARLOS|1|0|"));
  EXPECT_EQ(prompts.of(BoxKind::Alert).back().text, "Proceso Terminado");
}

TEST_F(ExportsTest, FeesEmptyMonthKeepsItsNames) {
  PDT0601();
  for (const char* ext : {".4ta", ".ps4"}) {
    fs::path f = exported(std::string("060120150320000000001") + ext);
    ASSERT_TRUE(fs::exists(f)) << ext;
    EXPECT_EQ(fs::file_size(f), 0u);
  }
}

TEST(FeeReceiptNumber, Split) {
  struct Case { const char* in; const char* serie; const char* num; } cases[] = {
      {"E001-123", "E001", "123"}, {"00123", " ", "00123"}, {" 0012", " ", " 0012"},
      {"12345678901234567890-1", " ", "12345678901234567890-1"}, {"A - B", "A", "B"}};
  for (const auto& c : cases) {
    auto [s, n] = feeReceiptNumber(c.in);
    EXPECT_EQ(s, c.serie) << c.in;
    EXPECT_EQ(n, c.num) << c.in;
  }
}

class DaotTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // Purchases of the whole year on the purchase tax account.
    add({.mtv = "1", .mesv = "01", .cuenta = "401111", .tl = "C", .doc = "01", .rut = "P1", .neto = M("3000")});
    add({.mtv = "2", .mesv = "13", .cuenta = "401111", .tl = "C", .doc = "01", .rut = "P1", .neto = M("2500.50"), .neto6 = M("2000")});
    add({.mtv = "3", .cuenta = "401111", .moneda = "D", .tc = Rate::parseOr0("3.20"), .tl = "C", .doc = "01", .rut = "P2", .neto = M("1000")});
    add({.mtv = "4", .cuenta = "401111", .tl = "C", .doc = "07", .rut = "P2", .neto = M("500")});
    add({.mtv = "5", .cuenta = "401111", .tl = "C", .doc = "NC", .rut = "P2", .neto2 = M("100")});
    add({.mtv = "6", .cuenta = "401111", .tl = "C", .doc = "01", .neto5 = M("1200")});
    add({.mtv = "7", .cuenta = "401111", .tl = "C", .doc = "01", .rut = "P1", .neto = M("0.01")});
    add({.mtv = "8", .cuenta = "601111", .tl = "C", .doc = "01", .rut = "P1", .neto = M("99999")});
    add({.mtv = "9", .cuenta = "401111", .tl = "V", .doc = "01", .rut = "P1", .neto = M("99999")});
    // A customer whose total is negative.
    add({.mtv = "10", .cuenta = "401121", .tl = "V", .doc = "07", .rut = "P1", .neto = M("10")});
    add({.mtv = "11", .cuenta = "401121", .tl = "V", .doc = "01", .rut = "P2", .neto = M("0.50"), .neto2 = M("0.02")});
  }
};

TEST_F(DaotTest, PurchasesGolden) {
  std::string opened;
  setTextFileOpener([&](const fs::path& f) { opened = f.string(); });
  writeDaot('C', M("1000"));
  setTextFileOpener(nullptr);
  const std::string got = fileBytes(exported("Costos.txt"));
  EXPECT_EQ(opened, exported("Costos.txt").string());
  EXPECT_EQ(got, golden("Costos.txt", got));
  EXPECT_EQ(got, line512("1|6|20000000001|2015|03|||1200||||||") +
                     line512("2|6|20000000001|2015|01|6|10400000001|2800|P\xC9REZ|G\xD3MEZ|JUAN|CARLOS||") +
                     line512("3|6|20000000001|2015|02|6|20100000001|7501|||||ACME SAC|"));
}

TEST_F(DaotTest, LimitAndNumbering) {
  writeDaot('C', M("3000"));
  const std::string got = fileBytes(exported("Costos.txt"));
  ASSERT_EQ(got.size(), 1u * 514u);
  EXPECT_EQ(got.substr(0, 36), "1|6|20000000001|2015|02|6|2010000000");
  writeDaot('C', M("8000"));
  EXPECT_EQ(fs::file_size(exported("Costos.txt")), 0u);
  // Limit 0 keeps totals of 0 or more and drops the negative one.
  writeDaot('V', M("0"));
  EXPECT_EQ(fileBytes(exported("Ingresos.txt")),
            line512("1|6|20000000001|2015|01|6|10400000001|1|P\xC9REZ|G\xD3MEZ|JUAN|CARLOS||"));
}

TEST_F(DaotTest, CancelWritesNothing) {
  prompts.values = {std::nullopt};
  DAOTC();
  EXPECT_FALSE(fs::exists(exported("Costos.txt")));
  ASSERT_EQ(prompts.of(BoxKind::Value).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Value)[0].title, "Limite");
  EXPECT_EQ(prompts.of(BoxKind::Value)[0].text, "Monto");
  prompts.values = {"7000"};
  DAOTV();
  EXPECT_TRUE(fs::exists(exported("Ingresos.txt")));
}

TEST_F(DaotTest, ALimitThatIsNotAWholeNumberIsAskedAgain) {
  prompts.values = {"7000 soles", "3000.50", "", " 3000 "};
  DAOTC();
  EXPECT_EQ(prompts.of(BoxKind::Value).size(), 4u);
  EXPECT_EQ(prompts.of(BoxKind::Warning).size(), 3u);
  EXPECT_EQ(fileBytes(exported("Costos.txt")).size(), 514u) << "only the supplier above 3000";
  prompts.values = {"abc", std::nullopt};
  DAOTV();
  EXPECT_FALSE(fs::exists(exported("Ingresos.txt")));
}

}  // namespace
}  // namespace talmero
