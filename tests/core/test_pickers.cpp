// The engine of the code pickers: direct acceptance, list contents and order, the growing
// search text, and the slots they write.
#include <gtest/gtest.h>

#include "fixture.h"
#include "plan_cache.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/pickers.h"
#include "session/session.h"
#include "session/workfolder.h"

namespace fs = std::filesystem;

namespace talmero {
namespace {


// A list chooser that records the rows it was shown (first field of each column set),
// optionally types a search text, then chooses or presses Esc.
struct ScriptedList {
  // Key of every row the list held, in list order; cleared on each call, so a stale value can't
  // survive a later listing.
  std::vector<std::string> shown;
  std::string title;
  std::vector<std::string> captions;
  std::string type;       // characters typed before choosing
  bool choose = false;
  std::string landedOn;   // key the list stood on after typing ("<eof>" past the end)
  // Counts how many times a picker opened the list; a test that expects 0 proves direct acceptance
  // never showed it.
  int calls = 0;

  ListChooser chooser() {
    // The lambda captures this, so the chooser must be cleared before the fixture and its
    // ScriptedList are destroyed, as TearDown does.
    return [this](DbfTable& list, const PickList& spec) {
      ++calls;
      shown.clear();
      captions.clear();
      title = spec.title;
      for (const auto& c : spec.columns) captions.push_back(c.caption);
      // The first column's field is used for both shown and landedOn, so party lists report codes
      // even when the table is ordered by name.
      const std::string key = spec.columns.front().field;
      // This walk leaves the table at eof, so the next step moves it back to the top before any
      // search is typed.
      for (list.goTop(); !list.eof(); list.skip()) shown.push_back(list.str(key));
      list.goTop();
      PickSearch search(list, spec);
      // The cast keeps bytes above 127, such as those of a UTF-8 "ñ", from arriving as negative
      // values.
      for (char ch : type) search.type(static_cast<unsigned char>(ch));
      // PickSearch moves the table's current row, so reading it here records where the typed text
      // landed.
      landedOn = list.eof() ? "<eof>" : list.str(key);
      // true means a row was chosen and false means Esc; the picker decides what to write from
      // this.
      return choose;
    };
  }
};

class PickersTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    // Each test gets its own copy of the template database in the temp folder, so inserts and
    // deletes never leak between tests.
    TempFolderTest::SetUp();
    fs::copy_file(test::templatePath(), dir / "empresa.mdb");
    S().OCON = std::make_shared<Database>(dir / "empresa.mdb");
    setListChooser(list.chooser());
    test::makePlanCache(test::samplePlan());
  }
  void TearDown() override {
    // Dropping the chooser first keeps no callback pointing at the list member once the fixture is
    // gone.
    setListChooser(nullptr);
    TempFolderTest::TearDown();
  }
  // Rows are appended in the given order; the HELPTO test inserts "02" before "01" yet expects
  // "01","02", so listing sorts by code.
  void makeSmallCache(const std::string& name, const std::string& key, const std::string& desc,
                      const std::vector<std::pair<std::string, std::string>>& rows) {
    createWorkTable(name);
    auto t = openWorkTable(name, DbfMode::Exclusive);
    for (const auto& [k, d] : rows) {
      t->appendFast();
      t->set(key, k);
      t->set(desc, d);
    }
    t->close();
  }
  void party(const std::string& rut, const std::string& rs, const std::string& ciudad = "",
             const std::string& bcocta = "") {
    // codigo is the rut with "2" in front, e.g. rut "12345" gives codigo "212345".
    S().OCON->execute("INSERT INTO vkt_pc (rut, codigo, rs, ciudad, bcocta) VALUES (?, ?, ?, ?, ?)",
                      {rut, "2" + rut, rs, ciudad, bcocta});
  }
  ScriptedList list;
  PickerSlots sl;
};

using Rows = std::vector<std::string>;

// Every case uses slot "1", so only W_PLAN1 is checked: it holds the code on acceptance and stays
// blank otherwise.
TEST_F(PickersTest, AccountModesDecideDirectAcceptance) {
  struct Case {
    const char *code, *mode;
    bool accepted;
  };
  const Case cases[] = {
      {"101", "2", true},  {"10", "2", false},  {"121", "1", true},  {"101", "1", false},
      {"104", "4", true},  {"121", "4", false}, {"10", "5", true},   {"4011", "5", true},
      {"999", "5", false}, {"", "2", false},    {"40", "5", true},   {"1041", "4", true},
  };
  for (const Case& c : cases) {
    // A fresh slot set per case keeps an earlier acceptance from leaving W_PLAN1 filled.
    PickerSlots s;
    PickResult r = HELPPLAN(c.code, c.mode, "1", s);
    EXPECT_EQ(r.accepted, c.accepted) << c.code << " mode " << c.mode;
    EXPECT_EQ(s.W_PLAN1, c.accepted ? std::string(c.code) : "") << c.code;
  }
}

TEST_F(PickersTest, LevelTwoCodeListsThePostingAccountsUnderIt) {
  PickResult r = HELPPLAN("10", "2", "1", sl);
  EXPECT_FALSE(r.accepted);
  EXPECT_FALSE(r.chosen);
  // Only accounts whose codes start with "10" are listed; "121", "401" and "4011" are left out.
  EXPECT_EQ(list.shown, (Rows{"101", "104", "1041"}));
  EXPECT_EQ(list.title, "Selecion de Registros");
  EXPECT_EQ(list.captions, (Rows{"Cuenta", "Nombre", "Tipo"}));
  // With choose left false the chooser answers Esc, so nothing is written to the slots.
  EXPECT_EQ(r.fieldText, "10");  // Esc: the field keeps the typed text
  EXPECT_EQ(sl.W_PLAN1, "");
  EXPECT_TRUE(fs::exists(workFile("tmppc.dbf")));
}

TEST_F(PickersTest, ListContentsPerMode) {
  struct Case {
    const char *code, *mode;
    Rows rows;
  };
  const Case cases[] = {
      {"", "2", {"101", "104", "1041", "121", "401", "4011"}},
      {"1", "1", {"121"}},          // every posting account kept by document
      {"9", "4", {"104", "1041"}},  // every bank account, whatever was typed
      {"4", "5", {"40", "401", "4011"}},
      {"99", "2", {}},
  };
  for (const Case& c : cases) {
    // The "99" case expects an empty list; since shown would otherwise still hold the previous
    // case's three rows, this proves the list is opened even with no rows.
    HELPPLAN(c.code, c.mode, "1", sl);
    EXPECT_EQ(list.shown, c.rows) << "'" << c.code << "' mode " << c.mode;
  }
}

TEST_F(PickersTest, SlotZeroSetsCurrencyKindOnlyOnDirectAcceptance) {
  // Chosen from the list: code and name, but not W_SD, and the answer is false.
  list.type = "104";
  list.choose = true;
  // Typing "104" lands on that row, and choose makes the chooser pick it.
  PickResult r = HELPPLAN("10", "2", "0", sl);
  EXPECT_FALSE(r.accepted);
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(r.fieldText, "104");
  EXPECT_EQ(sl.W_PLAN, "104");
  EXPECT_EQ(sl.P_TEXTO, "BANCO DE CREDITO");
  EXPECT_EQ(sl.W_SD, "");
  // Leaving the field again accepts the chosen code and writes the rest of the slot.
  r = HELPPLAN(r.fieldText, "2", "0", sl);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(sl.W_SD, "D");
  EXPECT_EQ(list.calls, 1);

  // Slot "4" writes W_SD as well; "3" does not.
  PickerSlots s4, s3;
  // Slot "4" fills W_PLAN4, P_TEXTO4 and W_SD; "101" gives W_SD "S" where "104" gave "D".
  EXPECT_TRUE(HELPPLAN("101", "2", "4", s4).accepted);
  EXPECT_EQ(s4.W_PLAN4, "101");
  EXPECT_EQ(s4.P_TEXTO4, "CAJA");
  EXPECT_EQ(s4.W_SD, "S");
  EXPECT_TRUE(HELPPLAN("101", "2", "3", s3).accepted);
  EXPECT_EQ(s3.W_PLAN3, "101");
  EXPECT_EQ(s3.W_SD, "");
}

// Characters are typed one at a time: "40" and "401" land on those rows, but the "9" in "409"
// matches nothing and leaves the table at eof.
TEST_F(PickersTest, SearchTextGrowsAndLandsPastTheEndOnAMiss) {
  list.type = "40";
  HELPPLAN("", "5", "1", sl);
  EXPECT_EQ(list.landedOn, "40");
  list.type = "401";
  HELPPLAN("", "5", "1", sl);
  EXPECT_EQ(list.landedOn, "401");
  list.type = "409";
  list.choose = true;
  // Choosing at eof still reports chosen, with blank fields.
  PickResult r = HELPPLAN("", "5", "1", sl);
  EXPECT_EQ(list.landedOn, "<eof>");
  // Choosing past the end writes a blank code and name.
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(sl.W_PLAN1, "");
  EXPECT_EQ(sl.P_TEXTO1, "");
}

TEST_F(PickersTest, AccountParametersPickerTakesDocumentAndBankAccounts) {
  // HELPPLAN2 takes a slot number: "6" writes W_PLAN16, "7" W_PLAN17 and "1" W_PLAN11.
  EXPECT_TRUE(HELPPLAN2("121", "6", sl).accepted);
  EXPECT_EQ(sl.W_PLAN16, "121");
  EXPECT_TRUE(HELPPLAN2("104", "7", sl).accepted);
  EXPECT_EQ(sl.W_PLAN17, "104");
  EXPECT_FALSE(HELPPLAN2("101", "1", sl).accepted);
  EXPECT_EQ(list.shown, (Rows{"104", "1041", "121"}));
  EXPECT_EQ(sl.W_PLAN11, "");
}

TEST_F(PickersTest, PartyCodeAcceptedOnlyWhenTheFirstCodeEqualsTheText) {
  party("12345", "ALFA SAC");
  party("123456", "BETA SAC");
  // An exact code is accepted without opening the list.
  PickResult r = HELPRUCN("12345", sl);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(sl.W_RUT, "12345");
  EXPECT_EQ(sl.R_TEXTO, "ALFA SAC");
  EXPECT_EQ(list.calls, 0);

  S().OCON->execute("DELETE FROM vkt_pc WHERE rut = '12345'");
  PickerSlots s;
  // Once "12345" is gone, the same text is a prefix of "123456", which is then listed instead.
  r = HELPRUCN("12345", s);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(list.shown, (Rows{"123456"}));
  EXPECT_EQ(list.captions, (Rows{"Código", "Cod.Tributario", "Razón Social"}));
  EXPECT_EQ(s.W_RUT, "");
}

TEST_F(PickersTest, PartyNameListsInAnyLetterCaseByName) {
  party("20100000001", "Comercial Zeta SRL");
  party("20100000002", "COMERCIAL ALFA SAC");
  party("20100000003", "comercial beta eirl");
  party("20100000004", "INDUSTRIAL COMERCIAL");
  party("20100000005", "Compañía Ñandú");
  // "INDUSTRIAL COMERCIAL" holds the word but is not listed. The rest come in upper-cased name
  // order: ALFA, BETA, ZETA.
  HELPRUCN("comercial", sl);
  // The list table is ordered by the upper-cased name; its first column is the code.
  EXPECT_EQ(list.shown, (Rows{"20100000002", "20100000003", "20100000001"}));
  // Non-ASCII letters compare after upper-casing too.
  HELPRUCN("compañía ñ", sl);
  EXPECT_EQ(list.shown, (Rows{"20100000005"}));
  // A blank text lists every party; digits in the first two characters look up codes.
  HELPRUCN("", sl);
  EXPECT_EQ(list.shown.size(), 5u);
  // The digit in the second character makes this a code lookup, and no code starts with "x2".
  HELPRUCN("x2", sl);
  EXPECT_EQ(list.shown, Rows{});
  // Search keys seek the upper-cased name.
  list.type = "comercial b";
  list.choose = true;
  // The name is written as stored, in its own letter case, not upper-cased.
  PickResult r = HELPRUCN("comercial", sl);
  EXPECT_EQ(list.landedOn, "20100000003");
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(sl.W_RUT, "20100000003");
  EXPECT_EQ(sl.R_TEXTO, "comercial beta eirl");
}

TEST_F(PickersTest, PartyTextWithWildcardsIsTakenLiterally) {
  party("12%45", "PORCENTAJE");
  party("12345", "ALFA");
  // "%" matches only itself, so "12345" is not listed. Likewise "_" in "1_3" matches no character,
  // and nothing is listed.
  HELPRUCN("12%", sl);
  EXPECT_EQ(list.shown, (Rows{"12%45"}));
  HELPRUCN("1_3", sl);
  EXPECT_EQ(list.shown, Rows{});
}

TEST_F(PickersTest, PartyCachePickerReloadsAndListsByCodeOrName) {
  // The cache is created empty before the parties are inserted, so accepting one below proves the
  // picker reloads it from the database.
  createWorkTable("vkt_pc");
  party("20100000002", "comercial beta");
  party("20100000001", "COMERCIAL ALFA");
  party("10400000001", "PEREZ JUAN");
  // Direct acceptance reads the cache, reloaded from the database first.
  PickResult r = HELPRUC("20100000001", sl);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(sl.R_TEXTO, "COMERCIAL ALFA");
  struct Case {
    const char* text;
    Rows rows;
  };
  // Results come in code order whatever was typed; " " lists everyone, and name text matches in
  // any letter case.
  const Case cases[] = {{"201", {"20100000001", "20100000002"}},
                        {" ", {"10400000001", "20100000001", "20100000002"}},
                        {"comercial", {"20100000001", "20100000002"}},
                        {"perez", {"10400000001"}},
                        {"9", {}}};
  for (const Case& c : cases) {
    PickerSlots s;
    EXPECT_FALSE(HELPRUC(c.text, s).accepted) << c.text;
    EXPECT_EQ(list.shown, c.rows) << "'" << c.text << "'";
  }
}

TEST_F(PickersTest, DueDateFollowsTheCityDays) {
  party("20111111111", "TREINTA DIAS SAC", "30 DIAS", "191-000");
  party("20222222222", "LIMA SAC", "LIMA");
  struct Case {
    const char* rut;
    Date due;
    bool changed;
  };
  // 15 Mar 2024 plus 30 days is 14 Apr, since March has 31 days. "LIMA" gives 0 days, so WFECHAV
  // keeps its old 1 Mar rather than the document date, and changed stays false.
  const Case cases[] = {{"20111111111", Date(2024, 4, 14), true}, {"20222222222", Date(2024, 3, 1), false}};
  for (const Case& c : cases) {
    PickerSlots s;
    s.WFECHAD = Date(2024, 3, 15);
    s.WFECHAV = Date(2024, 3, 1);
    bool changed = false;
    PickResult r = HELPRUCM(c.rut, s, &changed);
    EXPECT_TRUE(r.accepted) << c.rut;
    EXPECT_EQ(s.WFECHAV, c.due) << c.rut;
    EXPECT_EQ(changed, c.changed) << c.rut;
  }
  PickerSlots s;
  // The changed flag is optional; this call passes none.
  HELPRUCM("20111111111", s);
  EXPECT_EQ(s.W_BCOCTA, "191-000");
  // HELPRUCM wants the whole code.
  EXPECT_FALSE(HELPRUCM("2011", s).accepted);
}

TEST_F(PickersTest, CityDays) {
  struct Case {
    const char* ciudad;
    int days;
  };
  // Leading spaces are skipped and at most two digits are read: "123" gives 12 and " 5X" gives 5.
  // With no digit the result is 0.
  const Case cases[] = {{"30 DIAS", 30}, {"LIMA", 0}, {"7", 7}, {" 5X", 5}, {"", 0}, {"00", 0}, {"123", 12}};
  for (const Case& c : cases) EXPECT_EQ(dueDays(c.ciudad), c.days) << c.ciudad;
}

TEST_F(PickersTest, FormatLines) {
  S().OCON->execute("INSERT INTO vkt_fb (cuenta, nombre) VALUES ('A1', 'CAJA'), ('A11', 'BANCOS'), ('B1', 'PASIVO')");
  sl.W_FB = "XX";
  // "R1" is accepted without opening the list and leaves W_FB as it was.
  PickResult r = HELPFB("R1", "1", sl);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(sl.W_FB, "XX");
  EXPECT_EQ(list.calls, 0);

  EXPECT_TRUE(HELPFB("A1", "1", sl).accepted);
  EXPECT_EQ(sl.W_FB, "A1");
  EXPECT_EQ(sl.P_FB, "CAJA");

  EXPECT_FALSE(HELPFB("A", "1", sl).accepted);
  // "A" lists both codes starting with A and leaves out "B1".
  EXPECT_EQ(list.shown, (Rows{"A1", "A11"}));
  EXPECT_EQ(list.captions, (Rows{"Codigo", "Nombre"}));
  EXPECT_FALSE(HELPFB("Z", "1", sl).accepted);
  EXPECT_EQ(list.shown, Rows{});
  // Format "2" reads vkt_fb2.
  EXPECT_FALSE(HELPFB("A1", "2", sl).accepted);
}

TEST_F(PickersTest, OriginsAndDocumentTypes) {
  makeSmallCache("vkt_to", "tov", "origen", {{"02", "VENTAS"}, {"01", "COMPRAS"}});
  makeSmallCache("vkt_td", "td", "doc", {{"01", "FACTURA"}, {"03", "BOLETA"}});

  EXPECT_TRUE(HELPTO("02", sl).accepted);
  EXPECT_EQ(sl.W_TO, "02");
  EXPECT_EQ(sl.P_TO, "VENTAS");
  // Slot "3" writes W_ORIGEN3.
  EXPECT_TRUE(HELPTO2("01", "3", sl).accepted);
  EXPECT_EQ(sl.W_ORIGEN3, "01");
  // The miss lists every origin, sorted by code.
  EXPECT_FALSE(HELPTO("9", sl).accepted);
  EXPECT_EQ(list.shown, (Rows{"01", "02"}));

  // HELPTD2: only the code on direct acceptance, code and name from the list.
  PickerSlots s;
  EXPECT_TRUE(HELPTD2("03", s).accepted);
  EXPECT_EQ(s.W_DOC, "03");
  EXPECT_EQ(s.R_TD, "");
  list.type = "01";
  list.choose = true;
  // "x" is not a document code, so the list opens and the typed "01" is chosen.
  PickResult r = HELPTD2("x", s);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(s.W_DOC, "01");
  EXPECT_EQ(s.R_TD, "FACTURA");
  // Unlike HELPTD2, direct acceptance here also writes the name.
  EXPECT_TRUE(HELPTD("03", s).accepted);
  EXPECT_EQ(s.R_TD, "BOLETA");
}

}  // namespace
}  // namespace talmero
