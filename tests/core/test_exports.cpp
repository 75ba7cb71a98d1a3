// The tax authority's text files: electronic journal books, fees return files and the
// annual return of operations with third parties, checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "books_fixture.h"
#include "exports/daot.h"
#include "exports/ebooks.h"
#include "exports/fees.h"
#include "file_bytes.h"
#include "fixture.h"
#include "platform/dbf.h"
#include "platform/paths.h"
#include "posting/posting.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/textfiles.h"
#include "session/workfolder.h"

namespace talmero {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;

// Pads to 512 characters and adds CR LF, so each expected record is 514 bytes, the record size
// every book check below assumes.
std::string line512(const std::string& text) {
  return text + std::string(512 - text.size(), ' ') + "\r\n";
}

// The expected file of tests/data/exports (TALMERO_BLESS=1 rewrites it from `got`).
std::string golden(const std::string& name, const std::string& got) {
  // With TALMERO_BLESS set, got is written first and then read back, so the comparison passes and
  // the stored file becomes the new expectation; the temporary stream is closed at the end of its
  // statement, before the read.
  fs::path p = fs::path(TALMERO_TESTDATA) / "exports" / name;
  if (std::getenv("TALMERO_BLESS")) std::ofstream(p, std::ios::binary) << got;
  return fileBytes(p);
}

// The defaults describe a March line of type 05, voucher 1, in soles at rate 1, dated 5 March
// 2015; tests name only the fields they change, in declaration order as designated initializers
// require.
struct Line {
  std::string mtv{}, mesv = "03", t = "05";
  int64_t vou = 1;
  std::string cuenta{}, moneda = "S";
  Money debe{}, haber{};
  Rate tc = Rate::fromInt(1);
  std::string tl{}, doc{}, numero{}, rut{}, glosa = "LINEA", cc{};
  Date fecha{2015, 3, 5}, fechad{2015, 3, 5}, fechav{};
  Money neto{}, neto2{}, neto3{}, neto4{}, neto5{}, neto6{}, neto7{}, neto8{}, igv{};
  std::string rtdoc{}, rnumero{};
  Date rfecha{};
  std::string snumero{};
  Date sfecha{};
  std::string serie{}, rdoc{}, mpago{};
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
    // The export folder and the work folder must exist before the writers run; the failure tests
    // remove or replace them.
    fs::create_directories(mapPath("C:\\KR520"));
    fs::create_directories(workFile("x").parent_path());
    // P2 is a person whose names are split over four fields and carry accented letters; P3 has no
    // tax id.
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
  // The 35 placeholders match the 35 column names and the 35 values one to one; a new field in
  // Line needs all three lists changed together.
  void add(const Line& l) {
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, moneda, debe, haber, tc, tl, doc, numero,"
        " rut, glosa, cc, fecha, fechad, fechav, neto, neto2, neto3, neto4, neto5, neto6, neto7,"
        " neto8, igv, rtdoc, rnumero, rfecha, sfecha, snumero, serie, rdoc, mpago)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {l.mtv, l.mesv, l.t, l.vou, l.cuenta, l.moneda, l.debe, l.haber, l.tc, l.tl, l.doc,
         l.numero, l.rut, l.glosa, l.cc, l.fecha, l.fechad, l.fechav, l.neto, l.neto2,
         l.neto3, l.neto4, l.neto5, l.neto6, l.neto7, l.neto8, l.igv, l.rtdoc, l.rnumero, l.rfecha,
         l.sfecha, l.snumero, l.serie, l.rdoc, l.mpago});
  }
  fs::path exported(const std::string& name) { return mapPath("C:\\KR520\\" + name); }
  // Journal of March: a purchase voucher, a dollar line, a sales tax line, a zero line and a
  // line of February that stays out.
  void journalFixture() {
    // Seven lines are added; the February line and the last March line, which has no amounts, stay
    // out of the journal.
    add({.mtv = "0303000001", .vou = 12, .cuenta = "601101", .debe = M("1000"), .tl = "C",
         .doc = "01", .numero = "F001-000123", .rut = "P1", .glosa = "COMPRA MERCADERÍA",
         .cc = "CC01"});
    add({.mtv = "0303000002", .vou = 12, .cuenta = "401111", .debe = M("180"), .tl = "C",
         .doc = "97", .numero = "000123", .rut = "P1"});
    add({.mtv = "0303000003", .vou = 12, .cuenta = "421201", .haber = M("1180"), .tl = "C",
         .doc = "", .numero = "-5", .glosa = ""});
    // A dollar line at 3.2456 for the unknown party ZZ, with a description that starts with a
    // blank.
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
  // The month picks the letter (00 gives A, 13 gives C, 03 gives M), then come the type and the
  // voucher padded to five digits; a sixth digit is kept, not cut.
  EXPECT_EQ(leEntryCode("03", "05", 12), "M0500012");
  EXPECT_EQ(leEntryCode("00", "01", 1), "A0100001");
  EXPECT_EQ(leEntryCode("13", "99", 123456), "C99123456");
  // Soles always show 1.000 whatever the stored rate; dollars show three decimals, 3.2456 rounding
  // to 3.246.
  EXPECT_EQ(leRateText("S", Rate::parseOr0("3.2")), "1.000");
  EXPECT_EQ(leRateText("D", Rate::parseOr0("3.2456")), "3.246");
  EXPECT_EQ(leAmount(M("-80")), "-80.00");
  EXPECT_EQ(leAmount(M("1234.5")), "1234.50");
  // An empty date keeps its slashes, with blanks in place of the digits.
  EXPECT_EQ(leDate(Date()), "  /  /    ");
  EXPECT_EQ(leDate(Date(2015, 3, 1)), "01/03/2015");
  // Every field, the last included, is closed by a bar; bars, CR and LF inside a field each become
  // one blank, so "x\r\ny" keeps its width.
  EXPECT_EQ(leJoin({"a", "", "b"}), "a||b|");
  EXPECT_EQ(leJoin({"A|B", "x\r\ny", "|"}), "A B|x  y| |");
  // Folder, LE, the trimmed tax id, year and month, "00", the book code, then 001111 for a book
  // that has lines.
  EXPECT_EQ(leFileName("050100"), "C:\\KR520\\LE2000000000120150300050100001111.txt");
}

TEST_F(ExportsTest, JournalBooksGolden) {
  journalFixture();
  LE5DIARIO();
  const std::string got = fileBytes(exported("LE2000000000120150300050100001111.txt"));
  EXPECT_EQ(got, golden("LE_journal.txt", got));
  // Five records of 514 bytes: the seven lines added less the February line and the line without
  // amounts.
  EXPECT_EQ(got.size(), 5u * 514u);
  // Book 050200 holds the same bytes as 050100, and so does TMPLE.TXT in the work folder.
  EXPECT_EQ(fileBytes(exported("LE2000000000120150300050200001111.txt")), got);
  EXPECT_EQ(fileBytes(workFile("TMPLE.TXT")), got);
  // The tax account lines carry their register link.
  EXPECT_NE(got.find("|080200&20150300&0303000002&M0500012|1|"), std::string::npos);
  EXPECT_NE(got.find("|140100&20150300&0303000005&M0200001|1|"), std::string::npos);
}

TEST_F(ExportsTest, JournalRegisterLinkByDocumentType) {
  // Types 97 and 91 on a purchase link to 080200, type 01 on a purchase to 080100 and on a sale to
  // 140100; a sale on the purchase account or any line on a non-tax account gets no link.
  struct Case { const char* doc; const char* tl; const char* cuenta; const char* link; } cases[] = {
      {"97", "C", "401111", "080200&"}, {"91", "C", "40111", "080200&"},
      {"01", "C", "401111", "080100&"}, {"01", "V", "401121", "140100&"},
      {"01", "V", "401111", ""},        {"01", "C", "601101", ""},
  };
  for (const auto& c : cases) {
    // Each case empties the table first, so the book holds only the one line.
    S().OCON->execute("DELETE FROM vkt_vou");
    add({.mtv = "0303000009", .vou = 12, .cuenta = c.cuenta, .debe = M("1"), .tl = c.tl, .doc = c.doc});
    LE5DIARIO();
    std::string got = fileBytes(exported("LE2000000000120150300050100001111.txt"));
    // Without a link the field is empty, so the debit and credit are followed directly by "|1|".
    std::string want = *c.link ? std::string(c.link) + "20150300&0303000009&M0500012|1|" : "|1|";
    EXPECT_NE(got.find("|1.00|0.00|" + want), std::string::npos) << c.doc << c.tl << c.cuenta << got;
  }
}

TEST_F(ExportsTest, JanuaryJournalStartsWithTheOpening) {
  // In January the opening month 00 is written first with its A entry code, then January's own
  // lines; February stays out.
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
  // The only line has no amounts, so neither journal gets a line.
  add({.mtv = "0303000006", .cuenta = "401121", .moneda = "D", .tc = Rate::fromInt(3)});
  LE5DIARIO();
  for (const char* book : {"050100", "050200"}) {
    // Each empty book is written under its 001011 name with zero bytes, and no 001111 file
    // appears.
    fs::path empty = exported(std::string("LE2000000000120150300") + book + "001011.txt");
    ASSERT_TRUE(fs::exists(empty)) << book;
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_FALSE(fs::exists(exported(std::string("LE2000000000120150300") + book + "001111.txt")));
  }
  // WNOM ends on the last name written, the second journal's.
  EXPECT_EQ(S().WNOM, "C:\\KR520\\LE2000000000120150300050200001011.txt");
}

TEST_F(ExportsTest, DriverByMonth) {
  journalFixture();
  // Month 00 neither asks the regime nor writes; 13 asks but writes nothing; 03 asks and writes
  // seven books.
  struct Case { const char* month; bool asks, writes; } cases[] = {
      {"00", false, false}, {"13", true, false}, {"03", true, true}};
  for (const auto& c : cases) {
    fs::remove_all(mapPath("c:\\kr520\\DEMO"));
    fs::remove_all(mapPath("C:\\KR520"));
    fs::create_directories(mapPath("C:\\KR520"));
    prompts.clear();
    // The answer 2 is what WW holds afterwards.
    prompts.answers = {2};
    S().W_MMES = c.month;
    S().MA = 2;
    LIBROE520();
    // MA comes back as 1 in every case, although it was set to 2 before the call.
    EXPECT_EQ(S().MA, 1);
    EXPECT_EQ(prompts.of(BoxKind::Choice).size(), c.asks ? 1u : 0u) << c.month;
    if (c.asks) {
      ASSERT_FALSE(prompts.of(BoxKind::Choice).empty()) << c.month;
      EXPECT_EQ(prompts.of(BoxKind::Choice)[0].text, "Tipo de regimen");
      EXPECT_EQ(prompts.of(BoxKind::Choice)[0].title, "Seleccionar");
      EXPECT_EQ(S().WW, 2);
    }
    // The work folder is made once the regime is asked; the export folder never.
    EXPECT_EQ(fs::exists(mapPath("c:\\kr520\\DEMO")), c.asks) << c.month;
    EXPECT_EQ(std::distance(fs::directory_iterator(mapPath("C:\\KR520")), fs::directory_iterator()),
              (c.asks ? 1 : 0) + (c.writes ? 7 : 0)) << c.month;  // the work folder lies inside it
    // The note names the export folder the books are in, not the work folder inside it.
    const auto notes = prompts.of(BoxKind::Progress);
    ASSERT_EQ(notes.size(), c.writes ? 1u : 0u) << c.month;
    if (c.writes) {
      EXPECT_EQ(notes[0].text, "Archivos Generados en " + mapPath(S().RUTATXT).string());
      EXPECT_EQ(notes[0].seconds, 4);
    }
  }
  // The month has a sales line and a non-domiciled purchase on the tax accounts.
  for (const char* name : {"050100001111", "050200001111", "140100001111", "140200001111",
                           "080100001011", "080300001011", "080200001111"})
    EXPECT_TRUE(fs::exists(exported(std::string("LE2000000000120150300") + name + ".txt"))) << name;
}

// The export folder names a folder that does not exist, and the driver does not create it.
TEST_F(ExportsTest, DriverNamesTheFilesItCouldNotWrite) {
  journalFixture();
  fs::remove_all(mapPath("C:\\KR520"));
  S().RUTATXT = "C:\\NOEXISTE";
  prompts.answers = {1};
  LIBROE520();
  EXPECT_FALSE(fs::exists(mapPath("C:\\NOEXISTE")));
  EXPECT_TRUE(prompts.saw("No se pudo crear el archivo"));
  EXPECT_FALSE(prompts.saw("Archivos Generados"));
  const auto stops = prompts.of(BoxKind::Stop);
  ASSERT_FALSE(stops.empty());
  const std::string last = stops.back().text;
  // The last stop box starts with the failure heading and lists all seven full paths.
  EXPECT_EQ(last.rfind("No se generaron los archivos:", 0), 0u) << last;
  for (const char* name : {"050100001111", "050200001111", "140100001111", "140200001111",
                           "080100001011", "080300001011", "080200001111"})
    EXPECT_NE(last.find("C:\\NOEXISTE\\LE2000000000120150300" + std::string(name) + ".txt"),
              std::string::npos) << name;
}

TEST_F(ExportsTest, DriverGoesOnAfterABookFailsAndNamesIt) {
  journalFixture();
  // The sales register's table held exclusively elsewhere: its books cannot be built.
  fs::create_directories(workFile("x").parent_path());
  // CREATMP makes the work tables; tmplv.dbf is then opened exclusively and stays so for the whole
  // driver run.
  CREATMP(S().RUTA);
  auto held = DbfTable::open(workFile("tmplv.dbf"), DbfMode::Exclusive);
  prompts.answers = {1};
  LIBROE520();
  held->close();
  EXPECT_FALSE(prompts.saw("Archivos Generados"));
  ASSERT_FALSE(prompts.of(BoxKind::Stop).empty());
  const std::string last = prompts.of(BoxKind::Stop).back().text;
  // Both sales books are named, while the full purchase book is neither named nor left unwritten,
  // so one failing book does not stop the rest.
  EXPECT_NE(last.find("140100001111.txt"), std::string::npos) << last;
  EXPECT_NE(last.find("140200001111.txt"), std::string::npos) << last;
  EXPECT_EQ(last.find("0801"), std::string::npos) << last;
  EXPECT_TRUE(fs::exists(exported("LE2000000000120150300080100001011.txt")));
}

// A line wider than the text table (a description stored longer than its field) is not cut:
// its book is not written and the stop names the book and the line's document.
TEST_F(ExportsTest, ALineTooWideStopsItsBookNamingTheDocument) {
  journalFixture();
  // The description alone fills the whole text line width, so the line cannot fit once its other
  // fields are added.
  S().OCON->execute("UPDATE vkt_vou SET glosa = ? WHERE mtv = '0303000002'",
                    {std::string(kTextLineWidth, 'G')});
  prompts.answers = {1};
  LIBROE520();
  EXPECT_FALSE(prompts.saw("Archivos Generados"));
  const auto stops = prompts.of(BoxKind::Stop);
  // Two stops: the first names book 050100, the operation and the entry code, the second lists the
  // files not written.
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].text.rfind("No se pudo generar el libro 050100: no cabe la línea de ", 0), 0u)
      << stops[0].text;
  EXPECT_NE(stops[0].text.find("de la operación 0303000002 del asiento M0500012"),
            std::string::npos) << stops[0].text;
  // 050200 carries the same lines, so neither journal is written, while the sales book still is.
  for (const char* journal : {"050100", "050200"}) {
    EXPECT_NE(stops[1].text.find(journal), std::string::npos) << stops[1].text;
    EXPECT_FALSE(fs::exists(exported("LE2000000000120150300" + std::string(journal) + "001111.txt")));
  }
  EXPECT_TRUE(fs::exists(exported("LE2000000000120150300140100001111.txt")));
}

// The register books of March 2015: sales and purchases on the tax accounts, with the cases
// their field rules tell apart.
class RegisterBooksTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // P5's name holds a bar, which the books write as a blank; P6 has a foreign id, and the 9249
    // of its fax field shows up as field 17 of 080200.
    party("P4", "00000000000", "0", "CLIENTES VARIOS", "", "", "", "");
    party("P5", "20300000003", "6", "IMPORT|EXPORT SAC", "", "", "", "");
    party("P6", "US1234567", "0", "GLOBAL SOFT INC", "", "", "", "");
    S().OCON->execute("UPDATE vkt_pc SET fax = '9249 USA' WHERE rut = 'P6'");
    const Rate usd = *Rate::parse("3.245");
    // Every other amount slot holds its own number (2 in neto2 ... 8 in neto8), so that each
    // column of the books shows which slot it was taken from.
    const auto slots = [](Line l) {
      l.neto2 = M("2"), l.neto3 = M("3"), l.neto4 = M("4"), l.neto5 = M("5");
      l.neto6 = M("6"), l.neto7 = M("7"), l.neto8 = M("8");
      return l;
    };
    // Sales.
    add(slots({.mtv = "0303000101", .t = "02", .vou = 1, .cuenta = "40112", .tl = "V",
               .doc = "01", .numero = "F001-000101", .rut = "P1", .neto = M("100"),
               .igv = M("18")}));
    // A dollar sale at 3.245: its base of 200 shows as 649.00 (200 × 3.245).
    add(slots({.mtv = "0303000102", .t = "02", .vou = 2, .cuenta = "40112", .moneda = "D",
               .tc = usd, .tl = "V", .doc = "01", .numero = "F001-000102", .rut = "P5",
               .fechad = Date(2015, 3, 6), .neto = M("200"), .igv = M("36")}));
    add(slots({.mtv = "0303000103", .t = "02", .vou = 3, .cuenta = "40112", .tl = "V",
               .doc = "07", .numero = "FC01-000005", .rut = "P1", .fechad = Date(2015, 3, 10),
               .neto = M("50"), .igv = M("9"), .rtdoc = "01", .rnumero = "F001-000050",
               .rfecha = Date(2015, 2, 20)}));
    // A ticket range: series, first number and last number are split into fields 6, 7 and 8.
    add(slots({.mtv = "0303000104", .t = "02", .vou = 4, .cuenta = "40112", .tl = "V",
               .doc = "03", .numero = "B001-000200-000250", .rut = "P4",
               .fechad = Date(2015, 3, 31), .neto = M("10"), .igv = M("1.80")}));
    // ZZ has no party row, so the sales book writes N and NO EXISTE for it.
    add(slots({.mtv = "0303000105", .t = "02", .vou = 5, .cuenta = "40112", .tl = "V",
               .doc = "01", .numero = "F001-000103", .rut = "ZZ", .neto = M("20"),
               .igv = M("3.60")}));
    // Purchases.
    add(slots({.mtv = "0303000201", .vou = 11, .cuenta = "40111", .tl = "C", .doc = "01",
               .numero = "F002-0001", .rut = "P1", .fechad = Date(2015, 3, 3),
               .neto = M("1000"), .igv = M("180"), .rdoc = "1", .mpago = "001"}));
    add(slots({.mtv = "0303000202", .vou = 12, .cuenta = "40111", .tl = "C", .doc = "01",
               .numero = "E001-77", .rut = "P2", .fechad = Date(2014, 2, 15), .neto = M("300"),
               .igv = M("54")}));
    add(slots({.mtv = "0303000203", .vou = 13, .cuenta = "40111", .tl = "C", .doc = "50",
               .numero = "118-2015-10-012345", .rut = "P1", .fechad = Date(2015, 3, 12),
               .neto = M("5000"), .igv = M("900"), .snumero = "DT-4567",
               .sfecha = Date(2015, 3, 14)}));
    // The type 91 invoice in dollars, with a series packed from four parts that 080200 unpacks.
    add(slots({.mtv = "0303000204", .vou = 14, .cuenta = "40111", .moneda = "D", .tc = usd,
               .tl = "C", .doc = "91", .numero = "INV-778", .rut = "P6",
               .fechad = Date(2015, 3, 2), .neto = M("1500"), .igv = M("9"),
               .serie = packSerie("1", "01", "5", "1")}));
    add(slots({.mtv = "0303000205", .vou = 15, .cuenta = "40111", .tl = "C", .doc = "07",
               .numero = "FC02-0009", .rut = "P5", .fechad = Date(2015, 3, 20), .neto = M("100"),
               .igv = M("18"), .rtdoc = "01", .rnumero = "F002-0001",
               .rfecha = Date(2015, 3, 3), .sfecha = Date(2015, 3, 21)}));
    // Neither on a tax account nor of March.
    add({.mtv = "0303000301", .cuenta = "601101", .tl = "C", .doc = "01", .neto = M("7")});
    add({.mtv = "0203000301", .mesv = "02", .cuenta = "40112", .tl = "V", .doc = "01", .neto = M("7")});
  }
  std::string book(const std::string& code, bool empty = false) {
    return fileBytes(exported("LE2000000000120150300" + code + (empty ? "001011.txt" : "001111.txt")));
  }
  // The lines of a book file without their padding; each must end in CR LF.
  static std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    for (size_t at = 0; at < file.size(); at += 514) {
      EXPECT_EQ(file.substr(at + 512, 2), "\r\n");
      std::string l = file.substr(at, 512);
      out.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
    }
    return out;
  }
  // Each field runs up to its closing bar and text after the last bar is dropped, so a line ending
  // in a bar yields as many fields as bars.
  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      f.push_back(line.substr(from, bar - from));
    return f;
  }
};

TEST_F(RegisterBooksTest, FiveBooksGolden) {
  S().WW = 1;
  // Each writer is expected to return an empty vector here; fields and lines are each book's bar
  // count per record and its record count.
  const struct { const char* code; std::vector<std::string> (*write)(); size_t fields, lines; } books[] = {
      {"140100", LE5VENTA, 34, 5},  {"140200", LE5VENTAS, 25, 5},   {"080100", LE5COMPRA, 41, 4},
      {"080300", LE5COMPRAS, 31, 4}, {"080200", LE5COMPRAND, 36, 1}};
  for (const auto& b : books) {
    EXPECT_TRUE(b.write().empty()) << b.code;
    const std::string got = book(b.code);
    EXPECT_EQ(got, golden("LE_" + std::string(b.code) + ".txt", got)) << b.code;
    const auto ls = lines(got);
    ASSERT_EQ(ls.size(), b.lines) << b.code;
    for (const auto& l : ls) {
      EXPECT_EQ(std::count(l.begin(), l.end(), '|'), static_cast<long>(b.fields)) << l;
      EXPECT_EQ(l.back(), '|') << l;
    }
  }
}

TEST_F(RegisterBooksTest, SalesFieldRules) {
  S().WW = 1;
  LE5VENTA();
  const auto ls = lines(book("140100"));
  ASSERT_EQ(ls.size(), 5u);
  // Document order: 01 (three invoices by date and number), 03, 07.
  auto inv = fields(ls[0]), none = fields(ls[1]), usd = fields(ls[2]), bol = fields(ls[3]),
       nc = fields(ls[4]);
  EXPECT_EQ(inv[0], "20150300");
  EXPECT_EQ(inv[13], "100.00");
  EXPECT_EQ(inv[14], "0.00");
  EXPECT_EQ(inv[15], "18.00");
  EXPECT_EQ(inv[16], "0.00");
  EXPECT_EQ(inv[33], "1");
  EXPECT_EQ(usd[11], "IMPORT EXPORT SAC");  // "|" written as a blank
  EXPECT_EQ(usd[13], "649.00");
  EXPECT_EQ(usd[24], "USD");
  EXPECT_EQ(usd[25], "3.245");
  EXPECT_EQ(inv[24], "PEN");
  EXPECT_EQ(inv[25], "1.000");
  EXPECT_EQ((std::vector<std::string>{none[9], none[10], none[11]}),
            (std::vector<std::string>{"N", "NO EXISTE", "NO EXISTE"}));
  EXPECT_EQ((std::vector<std::string>{bol[6], bol[7], bol[8], bol[33]}),
            (std::vector<std::string>{"B001", "000200", "000250", "2"}));
  // The note of March on an invoice of February: amounts in the adjustment fields.
  EXPECT_EQ((std::vector<std::string>{nc[13], nc[14], nc[15], nc[16], nc[26], nc[27], nc[28], nc[29]}),
            (std::vector<std::string>{"0.00", "-50.00", "0.00", "-9.00", "20/02/2015", "01", "F001",
                                      "000050"}));
  LE5VENTAS();
  const auto nc2 = fields(lines(book("140200"))[4]);
  // -87.00 is the negated sum 50 + 9 + 2 + 5 + 6 + 7 + 8, the same slots the long-lines test finds
  // in the full sales book's total.
  EXPECT_EQ(nc2[12], "0.00");
  EXPECT_EQ(nc2[13], "0.00");
  EXPECT_EQ(nc2[15], "-87.00");
}

TEST_F(RegisterBooksTest, SalesNoteOfTheSameMonthAndStatesByDate) {
  // The register fixture is cleared, so only these five sales are in March.
  S().OCON->execute("DELETE FROM vkt_vou");
  add({.mtv = "1", .cuenta = "40112", .tl = "V", .doc = "07", .numero = "FC01-1", .rut = "P1",
       .fechad = Date(2015, 3, 10), .neto = M("50"), .igv = M("9"), .rtdoc = "01",
       .rnumero = "F001-2", .rfecha = Date(2015, 3, 2)});
  // Its month begins on the reference date: not later, so nothing moves.
  add({.mtv = "5", .cuenta = "40112", .tl = "V", .doc = "07", .numero = "FC01-2", .rut = "P1",
       .fechad = Date(2015, 3, 15), .neto = M("100"), .igv = M("18"), .rtdoc = "01",
       .rnumero = "F001-3", .rfecha = Date(2015, 3, 1)});
  add({.mtv = "2", .cuenta = "40112", .tl = "V", .doc = "08", .numero = "FD01-1", .rut = "P1",
       .fechad = Date(2015, 3, 11), .neto = M("5"), .igv = M("0.90")});
  add({.mtv = "3", .cuenta = "40112", .tl = "V", .doc = "14", .numero = "S1-1", .rut = "P1",
       .fechad = Date(2015, 1, 10), .fechav = Date(2015, 4, 10), .neto = M("1")});
  add({.mtv = "4", .cuenta = "40112", .tl = "V", .doc = "16", .numero = "1", .rut = "P1",
       .fechad = Date(2015, 4, 1), .neto = M("1")});
  LE5VENTA();
  const auto ls = lines(book("140100"));
  ASSERT_EQ(ls.size(), 5u);
  // The order is by type: the two 07 notes by date, then 08, 14 and 16.
  const auto same = fields(ls[0]), firstDay = fields(ls[1]), noRef = fields(ls[2]),
             due = fields(ls[3]), later = fields(ls[4]);
  // A reference within the same month leaves the amounts, negated, in fields 13 and 15.
  EXPECT_EQ(same[13], "-50.00");
  EXPECT_EQ(same[14], "0.00");
  EXPECT_EQ((std::vector<std::string>{firstDay[13], firstDay[14], firstDay[15], firstDay[16]}),
            (std::vector<std::string>{"-100.00", "0.00", "-18.00", "0.00"}));
  // Without reference: "00", "-", "-", amounts moved, its empty date written blank.
  EXPECT_EQ((std::vector<std::string>{noRef[13], noRef[14], noRef[26], noRef[27], noRef[28],
                                      noRef[29]}),
            (std::vector<std::string>{"0.00", "5.00", "  /  /    ", "00", "-", "-"}));
  // A document dated January: the period field follows the document's own month, and the due date
  // is written.
  EXPECT_EQ(due[0], "20150100");
  EXPECT_EQ(due[4], "10/04/2015");
  EXPECT_EQ(due[33], "8");
  EXPECT_EQ(due[8], "");
  // A document dated 1 April, after the month: state 9 and a blank due date.
  EXPECT_EQ(later[33], "9");
  EXPECT_EQ(later[4], " ");
}

TEST_F(RegisterBooksTest, PurchaseFieldRules) {
  S().WW = 1;
  LE5COMPRA();
  const auto ls = lines(book("080100"));
  ASSERT_EQ(ls.size(), 4u);
  // Document order: 01 by date (2014 first), 07, 50; the 91 is not in this book.
  const auto old = fields(ls[0]), inv = fields(ls[1]), nc = fields(ls[2]), dua = fields(ls[3]);
  EXPECT_EQ((std::vector<std::string>{inv[0], inv[6], inv[7], inv[8], inv[30], inv[31], inv[32],
                                      inv[33], inv[39], inv[40]}),
            (std::vector<std::string>{"20150300", "F002", "0", "0001", "01/01/0001", "0", "1", " ",
                                      "001", "1"}));
  EXPECT_EQ(old[3], "15/02/2014");
  // Surnames and the first given name only, without nom2; 0xC9 and 0xD3 are É and Ó in
  // Windows-1252.
  EXPECT_EQ(old[12], "P\xC9REZ G\xD3MEZ JUAN");  // Windows-1252
  EXPECT_EQ(old[40], "7");
  // The credit note shows P5's bar as a blank and its base negated, with the referenced invoice's
  // date, type, series and number.
  EXPECT_EQ((std::vector<std::string>{nc[12], nc[13], nc[25], nc[26], nc[27], nc[29], nc[30]}),
            (std::vector<std::string>{"IMPORT EXPORT SAC", "-100.00", "03/03/2015", "01", "F002",
                                      "0001", "01/01/0001"}));
  // The type 50 number splits at its first two hyphens into three fields, and sfecha and snumero
  // fill fields 30 and 31.
  EXPECT_EQ((std::vector<std::string>{dua[5], dua[6], dua[7], dua[8], dua[30], dua[31]}),
            (std::vector<std::string>{"50", "118", "2015", "2015-10-012345", "14/03/2015",
                                      "DT-4567"}));
  // The non-domiciled invoice is only in 080200, with its codes and country.
  LE5COMPRAND();
  const auto nd = fields(lines(book("080200"))[0]);
  // 4893.46 is (1500 + 2 + 6) × 3.245, neto plus neto2 and neto6 converted; the long-lines test
  // finds the same three slots in soles, and the packed series comes back as 01, 5 and 1.
  EXPECT_EQ((std::vector<std::string>{nd[4], nd[9], nd[15], nd[16], nd[17], nd[18], nd[20], nd[30],
                                      nd[32], nd[33], nd[35]}),
            (std::vector<std::string>{"91", "4893.46", "USD", "3.245", "9249", "GLOBAL SOFT INC",
                                      "US1234567", "01", "5", "1", "0"}));
}

TEST_F(RegisterBooksTest, PurchaseStatesByBook) {
  S().OCON->execute("DELETE FROM vkt_vou");
  // Each case gives a document date and type with the state expected in the full book (field 40)
  // and the simple one (field 30); the books differ only for 20 March and 2 March 2014.
  const struct { Date fechad; const char* doc; const char* full; const char* simple; } cases[] = {
      {Date(2015, 3, 1), "01", "1", "1"},   {Date(2015, 2, 28), "01", "6", "6"},
      {Date(2014, 3, 20), "01", "6", "1"},  {Date(2014, 3, 1), "01", "7", "7"},
      {Date(2014, 3, 2), "01", "6", "1"},   {Date(2010, 1, 1), "02", "0", "0"},
      {Date(2015, 4, 1), "01", "6", "6"}};
  int vou = 1;
  for (const auto& c : cases)
    add({.mtv = std::to_string(vou), .vou = vou++, .cuenta = "40111", .tl = "C", .doc = c.doc,
         .numero = "F1-" + std::to_string(vou), .rut = "P1", .fechad = c.fechad, .neto = M("1")});
  LE5COMPRA();
  LE5COMPRAS();
  const auto full = lines(book("080100")), simple = lines(book("080300"));
  ASSERT_EQ(full.size(), std::size(cases));
  // Document order: type 01 by date, then 02.
  std::vector<size_t> order(std::size(cases));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The expected order is rebuilt by type, then ISO date, which sorts as text in date order;
  // stable_sort keeps the table order on ties.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::string(cases[a].doc) + cases[a].fechad.toIso() < std::string(cases[b].doc) + cases[b].fechad.toIso();
  });
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& c = cases[order[i]];
    EXPECT_EQ(fields(full[i])[40], c.full) << c.fechad.toString();
    EXPECT_EQ(fields(simple[i])[30], c.simple) << c.fechad.toString();
  }
}

TEST_F(RegisterBooksTest, RerRegime) {
  S().WW = 2;
  LE5VENTA();
  LE5VENTAS();
  LE5COMPRA();
  LE5COMPRAS();
  LE5COMPRAND();
  const auto v = fields(lines(book("140100"))[0]), v2 = fields(lines(book("140100"))[1]);
  EXPECT_EQ(v[1], "000001");
  EXPECT_EQ(v2[1], "000002");
  EXPECT_EQ(v[2], "M-RER");
  const auto vs = fields(lines(book("140200"))[0]);
  EXPECT_EQ(vs[1], "0303000101");
  EXPECT_EQ(vs[2], "M-RER");
  for (const char* code : {"080100", "080300"}) {
    const auto c = fields(lines(book(code))[0]);
    EXPECT_EQ(c[1], "0303000202") << code;
    EXPECT_EQ(c[2], "M-RER") << code;
  }
  EXPECT_EQ(fields(lines(book("080200"))[0])[2], "M0500014");
}

TEST_F(RegisterBooksTest, EmptyMonthWritesEmptyBooks) {
  // April has no lines, so each of the five writers leaves a zero-byte 001011 file.
  S().W_MMES = "04";
  for (auto write : {LE5VENTA, LE5VENTAS, LE5COMPRA, LE5COMPRAS, LE5COMPRAND}) EXPECT_TRUE(write().empty());
  for (const char* code : {"140100", "140200", "080100", "080300", "080200"}) {
    const fs::path empty = mapPath("C:\\KR520\\LE2000000000120150400" + std::string(code) + "001011.txt");
    ASSERT_TRUE(fs::exists(empty)) << code;
    EXPECT_EQ(fs::file_size(empty), 0u) << code;
  }
}

// A supplier with a 60-character name, every amount in the hundreds of thousands, a reference
// and a deposit number: each book line is written whole, every field in its place.
TEST_F(RegisterBooksTest, LongLinesOfTheSevenBooksAreWrittenWhole) {
  S().OCON->execute("DELETE FROM vkt_vou");
  // Exactly 60 characters, which every book must fit next to all its amounts.
  const std::string name = "CORPORACION DE INVERSIONES Y SERVICIOS GENERALES DEL SUR SAC";
  ASSERT_EQ(name.size(), 60u);
  party("P7", "20512345678", "6", name.c_str(), "", "", "", "");
  const auto everyAmount = [](Line l) {
    l.neto = M("123456.78"), l.neto2 = M("234567.89"), l.neto3 = M("345678.90");
    l.neto4 = M("456789.01"), l.neto5 = M("567890.12"), l.neto6 = M("678901.23");
    l.neto7 = M("789012.34"), l.neto8 = M("890123.45"), l.igv = M("111111.11");
    return l;
  };
  // A credit note, a sale and a type 91 invoice, all of P7, each with every amount slot filled.
  add(everyAmount({.mtv = "0303000401", .vou = 21, .cuenta = "40111", .haber = M("111111.11"),
                   .tl = "C", .doc = "07", .numero = "FC01-00004567", .rut = "P7",
                   .fechad = Date(2015, 3, 25), .rtdoc = "01", .rnumero = "F001-00001234",
                   .rfecha = Date(2015, 2, 10), .snumero = "0004-1234567",
                   .sfecha = Date(2015, 3, 26), .rdoc = "1", .mpago = "001"}));
  add(everyAmount({.mtv = "0303000402", .t = "02", .vou = 22, .cuenta = "40112",
                   .haber = M("111111.11"), .tl = "V", .doc = "01", .numero = "F001-00012345",
                   .rut = "P7"}));
  add(everyAmount({.mtv = "0303000403", .vou = 23, .cuenta = "40111", .debe = M("111111.11"),
                   .tl = "C", .doc = "91", .numero = "INV-2015-000778", .rut = "P7"}));
  prompts.answers = {1};
  LIBROE520();
  // No stop box at all: none of the seven books fails on width.
  EXPECT_TRUE(prompts.of(BoxKind::Stop).empty());
  EXPECT_TRUE(prompts.saw("Archivos Generados en "));

  const struct { const char* code; size_t fields, lines; } books[] = {
      {"050100", 21, 3}, {"050200", 21, 3}, {"140100", 34, 1}, {"140200", 25, 1},
      {"080100", 41, 1}, {"080300", 31, 1}, {"080200", 36, 1}};
  for (const auto& b : books) {
    const auto ls = lines(book(b.code));
    ASSERT_EQ(ls.size(), b.lines) << b.code;
    for (const auto& l : ls) {
      EXPECT_EQ(fields(l).size(), b.fields) << b.code << ": " << l;
      EXPECT_EQ(l.back(), '|') << b.code;
    }
  }
  // The negated sum of all nine amounts: 123456.78 + 111111.11 + 234567.89 + 345678.90 + 567890.12
  // + 456789.01 + 678901.23 + 890123.45 + 789012.34 = 4197530.83.
  const std::string total = "-4197530.83";
  // The full purchase book lists neto, igv, neto2, neto3, neto5, neto4, neto6, neto8 and neto7 in
  // that order, each negated for the credit note.
  EXPECT_EQ(fields(lines(book("080100"))[0]),
            (std::vector<std::string>{
                "20150300", "0303000401", "M0500021", "25/03/2015", " ", "07", "FC01", "0",
                "00004567", "", "6", "20512345678", name, "-123456.78", "-111111.11",
                "-234567.89", "-345678.90", "-567890.12", "-456789.01", "-678901.23",
                "-890123.45", "-789012.34", total, "PEN", "1.000", "10/02/2015", "01", "F001",
                " ", "00001234", "01/01/0001", "0004-1234567", "1", " ", "", "", "", "", "",
                "001", "1"}));
  // The simple book shows only neto, igv and neto7 among the amounts, yet carries the same full
  // total.
  EXPECT_EQ(fields(lines(book("080300"))[0]),
            (std::vector<std::string>{
                "20150300", "0303000401", "M0500021", "25/03/2015", " ", "07", "FC01", "00004567",
                "", "6", "20512345678", name, "-123456.78", "-111111.11", "-789012.34", total,
                "PEN", "1.000", "10/02/2015", "01", "F001", "00001234", "01/01/0001",
                "0004-1234567", "1", " ", "", "", "", "001", "1"}));
  const auto nd = fields(lines(book("080200"))[0]);
  // 1036925.90 is neto + neto2 + neto6: 123456.78 + 234567.89 + 678901.23.
  EXPECT_EQ((std::vector<std::string>{nd[6], nd[9], nd[14], nd[18], nd[20], nd[35]}),
            (std::vector<std::string>{"2015-000778", "1036925.90", "111111.11", name,
                                      "20512345678", "0"}));
  const auto v = fields(lines(book("140100"))[0]);
  // 3395062.92 adds the seven amounts shown: 123456.78 + 111111.11 + 234567.89 + 567890.12 +
  // 678901.23 + 890123.45 + 789012.34.
  EXPECT_EQ((std::vector<std::string>{v[11], v[12], v[13], v[15], v[17], v[18], v[19], v[22],
                                      v[23], v[33]}),
            (std::vector<std::string>{name, "234567.89", "123456.78", "111111.11", "567890.12",
                                      "678901.23", "890123.45", "789012.34", "3395062.92", "1"}));
  EXPECT_EQ(fields(lines(book("140200"))[0])[11], name);
}

// March's fees: a dollar receipt, a receipt with withholding, one of a party without tax id
// and one of February.
TEST_F(ExportsTest, FeesFilesGolden) {
  // Soles receipt: 1380 + 120 gives 1500.00 in the fees file, dated 10 and 12 March.
  add({.mtv = "1", .cuenta = "424101", .tl = "H", .doc = "02", .numero = "E001-123", .rut = "P2",
       .fechad = Date(2015, 3, 10), .fechav = Date(2015, 3, 12), .neto = M("1380"), .neto3 = M("120")});
  // Dollar receipt: (500 + 40) × 3.30 = 1782.00; having no fechav, its second date is written as
  // 01/01/1970.
  add({.mtv = "2", .cuenta = "424101", .moneda = "D", .tc = Rate::parseOr0("3.30"), .tl = "H",
       .doc = "87", .numero = "00123", .rut = "P2", .fechad = Date(2015, 3, 2),
       .neto = M("500"), .neto3 = M("40")});
  // P3 has no tax id: this receipt is not in the .4ta file, but the party is listed in the .ps4
  // file.
  add({.mtv = "3", .cuenta = "424101", .tl = "H", .doc = "01", .numero = "7", .rut = "P3",
       .fechad = Date(2015, 3, 1), .neto = M("100")});
  // The February line and the line on account 421201 stay out of both files.
  add({.mtv = "4", .mesv = "02", .cuenta = "424101", .tl = "H", .doc = "02", .rut = "P1",
       .neto = M("100")});
  add({.mtv = "5", .cuenta = "421201", .tl = "H", .doc = "02", .rut = "P1", .neto = M("100")});
  PDT0601();
  const std::string r = fileBytes(exported("060120150320000000001.4ta"));
  const std::string p = fileBytes(exported("060120150320000000001.ps4"));
  EXPECT_EQ(r, golden("fees.4ta", r));
  EXPECT_EQ(p, golden("fees.ps4", p));
  // Receipts come by date, 2 March before 10 March; type 87 gives N with a blank series, type 02
  // gives R with the series split off.
  EXPECT_EQ(r, line512("06|10400000001|N| |00123|1782.00|02/03/2015|01/01/1970|1|||") +
                   line512("06|10400000001|R|E001|123|1500.00|10/03/2015|12/03/2015|1|||"));
  // P2's surnames take separate fields and the two given names are joined by a blank.
  EXPECT_EQ(p, line512("01||||ANA|1|0|") + line512("06|10400000001|P\xC9REZ|G\xD3MEZ|JUAN CARLOS|1|0|"));
  ASSERT_FALSE(prompts.of(BoxKind::Alert).empty());
  EXPECT_EQ(prompts.of(BoxKind::Alert).back().text,
            "Proceso Terminado\nArchivos Generados en " + mapPath(S().RUTATXT).string());
}

// An empty month still writes both files, at zero bytes, under the usual names.
TEST_F(ExportsTest, FeesEmptyMonthKeepsItsNames) {
  PDT0601();
  for (const char* ext : {".4ta", ".ps4"}) {
    fs::path f = exported(std::string("060120150320000000001") + ext);
    ASSERT_TRUE(fs::exists(f)) << ext;
    EXPECT_EQ(fs::file_size(f), 0u);
  }
}

// A file that cannot be written has its stop box; the closing alert then names no folder,
// whether one file failed or both.
TEST_F(ExportsTest, FeesNotWrittenAreNotAnnounced) {
  struct Case {
    const char* folder;
    const char* blocked;  // extension whose final name is taken by a folder, or ""
    const char* written;  // extension still written, or ""
  } cases[] = {{"C:\\NOHAY", "", ""}, {"C:\\KR520", ".4ta", ".ps4"}, {"C:\\KR520", ".ps4", ".4ta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.blocked);
    fs::remove_all(mapPath("C:\\KR520"));
    fs::create_directories(mapPath("C:\\KR520"));
    fs::create_directories(workFile("x").parent_path());
    const std::string name = "060120150320000000001";
    if (*c.blocked) fs::create_directories(exported(name + c.blocked));
    S().RUTATXT = c.folder;
    prompts.clear();
    PDT0601();
    const auto stops = prompts.of(BoxKind::Stop);
    ASSERT_EQ(stops.size(), *c.blocked ? 1u : 2u);
    if (*c.blocked) {
      EXPECT_NE(stops[0].text.find(name + c.blocked), std::string::npos) << stops[0].text;
      EXPECT_TRUE(fs::is_regular_file(exported(name + c.written)));
    }
    ASSERT_FALSE(prompts.of(BoxKind::Alert).empty());
    // Whenever a file fails, the closing alert stops at its first line and names no folder.
    EXPECT_EQ(prompts.of(BoxKind::Alert).back().text, "Proceso Terminado");
  }
}

TEST(FeeReceiptNumber, Split) {
  // A hyphen splits series from number, dropping the blanks around it; with no hyphen, or with 20
  // characters before it, the series is a single blank and the whole text is the number.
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
  // The hook receives the path of the text file once it is written; it is reset to nullptr right
  // after.
  setTextFileOpener([&](const fs::path& f) { opened = f.string(); });
  // With limit 1000: the line without a party totals 1200 from neto5; P2 has 1000 at 3.20 = 3200,
  // less 500, plus 100 = 2800; P1 has 3000 + 2500.50 + 2000 + 0.01 = 7500.51, written rounded to
  // 7501.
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
  // At 3000 only P1's 7501 passes, numbered 1; at 8000 nobody does and the file is written empty.
  writeDaot('C', M("3000"));
  const std::string got = fileBytes(exported("Costos.txt"));
  ASSERT_EQ(got.size(), 1u * 514u);
  EXPECT_EQ(got.substr(0, 36), "1|6|20000000001|2015|02|6|2010000000");
  writeDaot('C', M("8000"));
  EXPECT_EQ(fs::file_size(exported("Costos.txt")), 0u);
  // A total equal to the limit stays: 1,000.00 at 3.20 less 500.00 plus 100.00 is 2,800.00.
  writeDaot('C', M("2800"));
  EXPECT_EQ(fileBytes(exported("Costos.txt")).substr(0, 514),
            line512("1|6|20000000001|2015|01|6|10400000001|2800|P\xC9REZ|G\xD3MEZ|JUAN|CARLOS||"));
  // Limit 0 keeps totals of 0 or more and drops the negative one.
  writeDaot('V', M("0"));
  EXPECT_EQ(fileBytes(exported("Ingresos.txt")),
            line512("1|6|20000000001|2015|01|6|10400000001|1|P\xC9REZ|G\xD3MEZ|JUAN|CARLOS||"));
}

TEST_F(DaotTest, CancelWritesNothing) {
  // A cancelled limit writes no file.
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
  // Text around the number, a fraction and an empty answer each get a warning and are asked again;
  // blanks around 3000 are accepted.
  prompts.values = {"7000 soles", "3000.50", "", " 3000 "};
  DAOTC();
  EXPECT_EQ(prompts.of(BoxKind::Value).size(), 4u);
  EXPECT_EQ(prompts.of(BoxKind::Warning).size(), 3u);
  EXPECT_EQ(fileBytes(exported("Costos.txt")).size(), 514u) << "only the supplier above 3000";
  // A rejected value followed by a cancel writes nothing.
  prompts.values = {"abc", std::nullopt};
  DAOTV();
  EXPECT_FALSE(fs::exists(exported("Ingresos.txt")));
}

}  // namespace
}  // namespace talmero
