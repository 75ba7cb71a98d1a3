// Parties: the RUC check, the class and document texts, the save into the database and the
// party cache, the delete test, the printout's table and "*" in the party pickers.
#include <gtest/gtest.h>

#include "masters/parties.h"
#include "party_fixture.h"
#include "second_station.h"
#include "platform/dbf.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/pickers.h"
#include "session/workfolder.h"

namespace talmero::test {
namespace {

// Fixture over PartyCompanyTest that opens the party cache "vkt_pc" shared under alias "pc", in
// order "pc1" and at its first record, so each test seeks and counts from a known position.
class PartiesTest : public PartyCompanyTest {
 protected:
  void SetUp() override {
    PartyCompanyTest::SetUp();
    pc = &useWorkTable("vkt_pc", DbfMode::Shared, "pc");
    pc->setOrder("pc1");
    pc->goTop();
  }
  // Builds a "CLIENTES" party whose document text defaults to "6 RUC        ", one of the
  // 13-character texts partyDocTexts lists; the add test expects it stored as tipo "2" and pnj
  // "6".
  PartyValues newParty(const std::string& rut, const std::string& codigo, const std::string& doc = "6 RUC        ") {
    PartyValues v;
    v.rut = rut;
    v.codigo = codigo;
    v.rs = "NUEVA SAC";
    v.nom1 = "ANA";
    v.ape1 = "TORRES";
    v.tipoLabel = "CLIENTES";
    v.docText = doc;
    v.fono = "4445566";
    return v;
  }
  // Seeks under order "pc1" with the code padded to 15 characters; "20100070970" (11 characters)
  // is sought with four trailing blanks.
  bool seekCache(const std::string& rut) { return pc->seek(padRight(rut, 15)); }
  // Collects the texts of one kind of box in the order they were shown, so a test can compare the
  // whole sequence.
  std::vector<std::string> texts(BoxKind k) {
    std::vector<std::string> out;
    for (const auto& e : prompts.of(k)) out.push_back(e.text);
    return out;
  }
  // Points at the table useWorkTable keeps; it is set in SetUp and not owned here.
  DbfTable* pc = nullptr;
};

// A valid identifier returns true and shows nothing; an invalid one returns false and shows
// exactly one "Alert" warning whose text is one character: "10000000001" shows "6" where
// "10000000006" passes, and "20100070971" shows "0" where "20100070970" passes. Types "1" and "-"
// accept any text, the empty one included.
TEST(RucCheck, CheckDigitOfTheIdentifier) {
  struct Case { const char* id; const char* type; bool valid; const char* shown; };
  const Case cases[] = {{"10000000006", "6", true, ""},
                        {"10000000001", "6", false, "6"},
                        {"", "6", false, "1"},                // s = 0, r = 1, character 15 is "0"
                        {"20-10000000", "6", true, ""},       // the dash counts 0: s = 12, r = 0
                        {"  20100070970 ", "6", true, ""},
                        {"20100070971", "6", false, "0"},
                        {"10000000001", "1", true, ""},
                        {"", "1", true, ""},
                        {"ABC", "-", true, ""}};
  // Each case gets its own ScriptedPrompts, so the log holds only that case's boxes; resetting the
  // UI afterwards keeps later code from writing to the destroyed local.
  for (const Case& c : cases) {
    ScriptedPrompts p;
    setUi(&p);
    EXPECT_EQ(RUCVALIDO(c.id, c.type), c.valid) << c.id << " " << c.type;
    if (c.valid) {
      EXPECT_TRUE(p.log.empty()) << c.id;
    } else {
      ASSERT_EQ(p.log.size(), 1u) << c.id;
      EXPECT_EQ(p.log[0].kind, BoxKind::Warning);
      EXPECT_EQ(p.log[0].title, "Alert");
      EXPECT_EQ(p.log[0].text, c.shown) << c.id;
    }
    setUi(nullptr);
  }
}

// Unknown or empty classes fall back to "PROVEEDORES"; in reverse, "CLASE n" gives n, "OTROS Y
// MAS" gives "4" and an unknown label "9". An empty or unknown document type gives "0 Otro Tipos
// ".
TEST_F(PartiesTest, ClassLabelsAndDocumentTexts) {
  struct Tipo { const char* tipo; const char* label; };
  for (const Tipo& t : std::initializer_list<Tipo>{{"1", "PROVEEDORES"}, {"3", "HONORARIOS"}, {"9", "CLASE 9"},
                                                    {"", "PROVEEDORES"}, {"B", "PROVEEDORES"}})
    EXPECT_EQ(partyClassLabel(t.tipo), t.label) << t.tipo;
  struct Digit { const char* label; const char* digit; };
  for (const Digit& d : std::initializer_list<Digit>{{"CLIENTES", "2"}, {"CLASE 8", "8"}, {"CLASE 9", "9"},
                                                      {"OTROS Y MAS", "4"}, {"DESCONOCIDA", "9"}})
    EXPECT_EQ(partyClassDigit(d.label), d.digit) << d.label;
  struct Doc { const char* pnj; const char* text; };
  for (const Doc& d : std::initializer_list<Doc>{{"6", "6 RUC        "}, {"1", "1 DNI        "},
                                                  {"4", "4 Carnet Ext."}, {"7", "7 Pasaporte  "},
                                                  {"-", "- Otros      "}, {"0", "0 Otro Tipos "},
                                                  {"", "0 Otro Tipos "}, {"9", "0 Otro Tipos "}})
    EXPECT_EQ(partyDocText(d.pnj), d.text) << d.pnj;
  // Every text in the picker list has the same 13-character width as the ones compared above.
  for (const std::string& t : partyDocTexts()) EXPECT_EQ(t.size(), 13u) << t;
}

// A new row (true, with no shown values) is written to the database, then to the cache. The label
// "CLIENTES" becomes tipo "2" and the document text's first character becomes pnj "6"; ciudad
// starts as " 0" and the columns the dialog lacks stay empty.
TEST_F(PartiesTest, AddingWritesTheDatabaseThenTheCacheAndStaysOnTheNewParty) {
  const long before = pc->count();
  ASSERT_EQ(GRABARUC("pc", true, newParty("20600000001", "10000000006"), {}), RowChange::Written);
  EXPECT_TRUE(prompts.log.empty());
  EXPECT_EQ(stored("20600000001", "rs"), "NUEVA SAC");
  EXPECT_EQ(stored("20600000001", "tipo"), "2");
  EXPECT_EQ(stored("20600000001", "pnj"), "6");
  EXPECT_EQ(stored("20600000001", "codigo"), "10000000006");
  EXPECT_EQ(stored("20600000001", "ciudad"), " 0");
  for (const char* col : {"aten", "arut", "ars", "adi", "fax", "afono", "bcocta"})
    EXPECT_EQ(stored("20600000001", col), "") << col;
  EXPECT_EQ(pc->count(), before + 1);
  ASSERT_FALSE(pc->eof());
  EXPECT_EQ(pc->str("rut"), "20600000001");  // the saved record stays current
  // raw is read so that the leading blank of " 0" is compared as stored.
  EXPECT_EQ(pc->raw("ciudad").substr(0, 2), " 0");
  EXPECT_EQ(pc->str("nom1"), "ANA");
  EXPECT_EQ(pc->str("tipo"), "2");
}

// Passing the values read from the record as `shown` lets the save tell what the dialog changed:
// "OTROS" becomes tipo "4" and "1 DNI" becomes pnj "1", while ciudad, fax, bcocta and aten keep
// their stored values. The count of stored parties stays 4, since a change adds no row.
TEST_F(PartiesTest, ChangingKeepsWhatTheDialogDoesNotShow) {
  ASSERT_TRUE(seekCache("20100070970"));
  const PartyValues shown = partyFromRecord(*pc);
  PartyValues v = shown;
  EXPECT_EQ(v.docText, "6 RUC        ");
  EXPECT_EQ(v.tipoLabel, "PROVEEDORES");
  v.rs = "NORTE SOCIEDAD ANONIMA";
  v.tipoLabel = "OTROS";
  v.docText = "1 DNI        ";
  v.codigo = "07654321";
  ASSERT_EQ(GRABARUC("pc", false, v, shown), RowChange::Written);
  EXPECT_EQ(stored("20100070970", "rs"), "NORTE SOCIEDAD ANONIMA");
  EXPECT_EQ(stored("20100070970", "tipo"), "4");
  EXPECT_EQ(stored("20100070970", "pnj"), "1");
  EXPECT_EQ(stored("20100070970", "ciudad"), "30");
  EXPECT_EQ(stored("20100070970", "fax"), "PE");
  EXPECT_EQ(stored("20100070970", "bcocta"), "191-123");
  EXPECT_EQ(stored("20100070970", "aten"), "SR. PEREZ");
  EXPECT_EQ(pc->str("rut"), "20100070970");
  EXPECT_EQ(pc->str("rs"), "NORTE SOCIEDAD ANONIMA");
  EXPECT_EQ(pc->str("ciudad"), "30");
  EXPECT_EQ(storedParties(), 4);
}

// Two stations: this one's dialog changes the name; the other station changed the tax
// identifier meanwhile, or deleted the party. The first keeps the other's identifier; the
// second is not made again and leaves the list.
TEST_F(PartiesTest, AChangeWritesOnlyWhatThePersonChangedAndNoDeletedPartyComesBack) {
  // The first save keeps the codigo and fono the other station wrote, because this dialog's codigo
  // still equals `shown`. After the other station deletes the row, the save returns Gone, says so,
  // writes no row and drops the party from the cache.
  ASSERT_TRUE(seekCache("20100070970"));
  const PartyValues shown = partyFromRecord(*pc);
  PartyValues v = shown;
  v.rs = "NORTE SOCIEDAD ANONIMA";
  onSecondStation([this] { db().execute("UPDATE vkt_pc SET codigo = '20100070971', fono = '555' WHERE rut = '20100070970'"); });
  ASSERT_EQ(GRABARUC("pc", false, v, shown), RowChange::Written);
  EXPECT_EQ(stored("20100070970", "rs"), "NORTE SOCIEDAD ANONIMA");
  EXPECT_EQ(stored("20100070970", "codigo"), "20100070971");
  EXPECT_EQ(stored("20100070970", "fono"), "555");

  const long rows = pc->count();
  onSecondStation([this] { db().execute("DELETE FROM vkt_pc WHERE rut = '20100070970'"); });
  // Cleared so that saw() checks only the boxes of the save that follows.
  prompts.clear();
  v.rs = "NORTE SAC";
  EXPECT_EQ(GRABARUC("pc", false, v, shown), RowChange::Gone);
  EXPECT_TRUE(prompts.saw("el código 20100070970 ya no está en la base de datos"));
  EXPECT_EQ(stored("20100070970", "rs"), "<none>");
  EXPECT_EQ(pc->count(), rows - 1);
  EXPECT_FALSE(seekCache("20100070970"));
}

// The empty-code box comes from the rut, and the RUC check runs on codigo. A blank rut "  " counts
// as empty, so its box comes first, followed by the check's digit and "R.U.C. no es valido". Every
// case writes nothing to the cache or the database.
TEST_F(PartiesTest, RefusedSaveShowsItsBoxesOnceAndWritesNothing) {
  struct Case { const char* rut; const char* codigo; std::vector<std::string> warnings; };
  const Case cases[] = {
      {"20600000001", "10000000001", {"6", "R.U.C. no es valido"}},
      {"", "10000000006", {"Debe ingresar una Código para que el registro se valide"}},
      {"  ", "10000000001", {"Debe ingresar una Código para que el registro se valide", "6", "R.U.C. no es valido"}}};
  for (const Case& c : cases) {
    prompts.clear();
    const long rows = pc->count();
    EXPECT_EQ(GRABARUC("pc", true, newParty(c.rut, c.codigo), {}), RowChange::Failed) << c.rut;
    EXPECT_EQ(texts(BoxKind::Warning), c.warnings) << c.rut;
    for (const auto& w : prompts.of(BoxKind::Warning)) EXPECT_EQ(w.title, "Alert");
    EXPECT_EQ(pc->count(), rows);
    EXPECT_EQ(storedParties(), 4);
  }
}

// The empty codigo passes the check under "1 DNI". The database refuses the row, whose rut already
// belongs to ANDES SRL, and its description is shown as an Info box; the cache keeps its count and
// the stored row is untouched.
TEST_F(PartiesTest, ARowTheDatabaseRefusesStaysOutOfTheCache) {
  const long rows = pc->count();
  EXPECT_EQ(GRABARUC("pc", true, newParty("20512345678", "", "1 DNI        "), {}), RowChange::Failed);  // code taken meanwhile
  EXPECT_FALSE(prompts.of(BoxKind::Info).empty());  // the database's description
  EXPECT_EQ(pc->count(), rows);
  EXPECT_EQ(stored("20512345678", "rs"), "ANDES SRL");
}

// The code check compares whole codes, so a prefix of an existing code counts as new. The delete
// is refused while vkt_vou has lines for the rut, and deletePartyRow checks this again at delete
// time: lines moved onto 20100070970 after the question block its delete, and moving them back
// lets it go.
TEST_F(PartiesTest, CodeCheckAndDeleteTestReadTheDatabase) {
  EXPECT_FALSE(partyCodeIsNew("20100070970"));
  EXPECT_TRUE(partyCodeIsNew("20100070"));  // a shorter code is a new one
  EXPECT_TRUE(partyCodeIsNew("99999999999"));
  EXPECT_EQ(partyDeleteRefusal("20512345678"), "Esta código tiene movimiento");  // a line of month 11
  EXPECT_EQ(partyDeleteRefusal("20100070970"), "");
  // a line another station posts on the party between the question and the delete refuses it
  db().execute("UPDATE vkt_vou SET rut = '20100070970' WHERE rut = '20512345678'");
  EXPECT_EQ(deletePartyRow("20100070970"), "Esta código tiene movimiento");
  EXPECT_NE(stored("20100070970", "rs"), "<none>");
  db().execute("UPDATE vkt_vou SET rut = '20512345678' WHERE rut = '20100070970'");
  EXPECT_EQ(deletePartyRow("20100070970"), "");
  EXPECT_EQ(stored("20100070970", "rs"), "<none>");
}

TEST_F(PartiesTest, PrintTableTakesOneClassOrAllInTheCacheOrder) {
  // Refills "tmpctac" for option `op` and reads it from the top as "rut|tipo|pnj|dcred"; dcred is
  // read raw so that blanks show.
  auto rows = [&](int op) {
    fillPartyPrintTable(*pc, op);
    std::vector<std::string> out;
    auto t = openWorkTable("tmpctac", DbfMode::Shared);
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->str("rut") + "|" + t->str("tipo") + "|" + t->str("pnj") + "|" + t->raw("dcred"));
    return out;
  };
  EXPECT_EQ(rows(2), (std::vector<std::string>{"10203040|CLIENTES|1|  ", "20512345678|CLIENTES|6| 0"}));
  EXPECT_EQ(rows(1), (std::vector<std::string>{"20100070970|PROVEEDORES|6|30"}));
  EXPECT_TRUE(rows(5).empty());
  EXPECT_EQ(rows(10).size(), 4u);  // the class "B" only under "Todos"
  EXPECT_EQ(rows(10).back(), "X1|PROVEEDORES|0|  ");
  // Under "pc2" the same client rows come out in the other order, because the table follows the
  // cache's current order.
  pc->setOrder("pc2");  // by name, as after a search by name
  EXPECT_EQ(rows(2), (std::vector<std::string>{"20512345678|CLIENTES|6| 0", "10203040|CLIENTES|1|  "}));
  auto t = openWorkTable("tmpctac", DbfMode::Shared);
  EXPECT_EQ(t->str("nom1"), "JUAN");
  EXPECT_EQ(t->str("aten"), "SR. PEREZ");
}

// Installs the editor that "*" in the pickers calls; TearDown removes it so that no later test
// runs a lambda holding a destroyed fixture.
class PartyPickerTest : public PartiesTest {
 protected:
  void TearDown() override {
    setPartyAdder(nullptr);
    PartiesTest::TearDown();
  }
  // An editor that saves `v` (or nothing), as the record dialog does.
  void editorSaves(std::optional<PartyValues> v) {
    // Counts its runs, checks it was given a blank record (eof) under `alias`, and saves `v` as a
    // new party under that alias when one is given.
    setPartyAdder([this, v](const std::string& alias) {
      ++editorRuns;
      EXPECT_TRUE(area(alias)->eof()) << "the editor starts on a blank record";
      if (v) GRABARUC(alias, true, *v, {});
    });
  }
  int editorRuns = 0;
  PickerSlots sl;
};

// The editor runs once and saves the party; the result is chosen but not accepted until the code
// is passed back, and the field and slots hold the new code and name. The "pc" handle stays on
// 20512345678 because the editor works under another alias, and "pcnuevo" is closed afterwards.
TEST_F(PartyPickerTest, StarAddsAPartyAndTheFieldThenShowsItsCode) {
  ASSERT_TRUE(seekCache("20512345678"));
  PartyValues v = newParty("20600000001", "10000000006");
  editorSaves(v);
  PickResult r = HELPRUCN("*", sl);
  EXPECT_EQ(editorRuns, 1);
  EXPECT_FALSE(r.accepted);
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(r.fieldText, "20600000001");
  EXPECT_EQ(sl.W_RUT, "20600000001");
  EXPECT_EQ(sl.R_TEXTO, "NUEVA SAC");
  EXPECT_EQ(pc->str("rut"), "20512345678") << "the parties window keeps its own handle";
  EXPECT_EQ(area("pcnuevo"), nullptr);
  // Leaving the field again accepts the new code.
  PickResult again = HELPRUCN(r.fieldText, sl);
  EXPECT_TRUE(again.accepted);
}

// When the editor saves nothing, the code, name and due flag are cleared, WFECHAV keeps 2024-03-01
// and no party is added.
TEST_F(PartyPickerTest, StarCancelledLeavesTheFieldBlank) {
  sl.W_RUT = "20100070970";
  sl.R_TEXTO = "NORTE SA";
  sl.WFECHAD = Date(2024, 3, 1);
  sl.WFECHAV = Date(2024, 3, 1);
  editorSaves(std::nullopt);
  bool due = true;
  PickResult r = HELPRUCM("*", sl, &due);
  EXPECT_EQ(editorRuns, 1);
  EXPECT_TRUE(r.chosen);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.fieldText, "");
  EXPECT_EQ(sl.W_RUT, "");
  EXPECT_EQ(sl.R_TEXTO, "");
  EXPECT_FALSE(due);
  EXPECT_EQ(sl.WFECHAV, Date(2024, 3, 1));
  EXPECT_EQ(storedParties(), 4);
}

}  // namespace
}  // namespace talmero::test
