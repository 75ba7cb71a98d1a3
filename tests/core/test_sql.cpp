// The command helpers and lookups over the open company.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/db.h"
#include "session/session.h"
#include "session/sql.h"

namespace fs = std::filesystem;

namespace talmero {
namespace {

class SqlTest : public test::TempFolderTest {
 protected:
  // Each test works on its own copy of the template, so writes never reach the template. The three
  // rows are inserted through OCON directly, not through CSQL, so they give later queries rows to
  // walk without being part of what is tested.
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::copy_file(test::templatePath(), dir / "empresa.mdb");
    S().OCON = std::make_shared<Database>(dir / "empresa.mdb");
    for (const char* td : {"01", "03", "07"})
      S().OCON->execute("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {td, std::string("DOC ") + td});
  }
  // ODBF stands on the first of the document types 01, 03, 07.
  void walkTypes() {
    ASSERT_TRUE(CSQL("SELECT td, doc FROM vkt_td ORDER BY td"));
    ASSERT_EQ(S().ODBF->str("td"), "01");
  }
  // Queries OCON directly and leaves every result slot alone. The table name is joined into the
  // text, so callers pass only fixed names.
  int64_t count(const std::string& table) {
    return S().OCON->query("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
};

TEST_F(SqlTest, QueryOrCommandByTheFirstSixCharacters) {
  struct Case {
    const char* sql;
    bool query;
  };
  // isQuery looks only at the first six characters, in any case. "SeLeCt*" counts as a query. A
  // leading blank or tab, the five-letter "SELEC", the empty string and a WITH … SELECT statement
  // are all run as commands.
  const Case cases[] = {{"SELECT 1", true},   {"select 1", true},  {"SeLeCt*", true}, {" SELECT 1", false},
                        {"\tSELECT 1", false}, {"SELEC", false},    {"", false},       {"INSERT INTO x", false},
                        {"WITH a AS (SELECT 1) SELECT * FROM a", false}};
  for (const Case& c : cases) EXPECT_EQ(isQuery(c.sql), c.query) << c.sql;
}

// ODBF is first moved on to 03 so the test can show that the second query replaces it with a fresh
// result on its first row, rather than continuing the old one.
TEST_F(SqlTest, QueryReplacesOdbfStandingOnTheFirstRow) {
  walkTypes();
  EXPECT_FALSE(S().ODBF->bof());
  S().ODBF->next();
  EXPECT_EQ(S().ODBF->str("doc"), "DOC 03");
  EXPECT_TRUE(CSQL("SELECT td FROM vkt_td WHERE td = ?", {"07"}));
  EXPECT_EQ(S().ODBF->str("td"), "07");
  EXPECT_TRUE(prompts.log.empty());
}

// The leading blank makes CSQL run the text as a command. ODBF stays the same object, still on 01,
// and no prompt appears.
TEST_F(SqlTest, QueryBeginningWithABlankRunsAsACommand) {
  walkTypes();
  auto before = S().ODBF;
  EXPECT_TRUE(CSQL(" SELECT td FROM vkt_td WHERE td = '07'"));
  EXPECT_EQ(S().ODBF, before);
  EXPECT_EQ(S().ODBF->str("td"), "01");
  EXPECT_TRUE(prompts.log.empty());
}

// A query that matches nothing (td 99) still replaces ODBF, with eof and bof both true. Callers
// therefore test eof, not whether the slot is set.
TEST_F(SqlTest, EmptyResultReplacesTheSlotWithBothFlagsSet) {
  walkTypes();
  EXPECT_TRUE(CSQL("SELECT td FROM vkt_td WHERE td = ?", {"99"}));
  EXPECT_TRUE(S().ODBF->eof());
  EXPECT_TRUE(S().ODBF->bof());
}

// A failure shows two boxes in order: Info with SQLite's message, then Alert with the statement.
// Each ? is replaced by its parameter quoted with doubled quotes ('O''Brien'), while the '?'
// inside a literal is left as it is. ODBF keeps its old result, still on 03.
TEST_F(SqlTest, FailedQueryShowsTheErrorThenTheStatementAndKeepsOdbf) {
  walkTypes();
  S().ODBF->next();
  EXPECT_FALSE(CSQL("SELECT nothere FROM vkt_td WHERE td = ? AND doc <> '?'", {"O'Brien"}));
  ASSERT_EQ(prompts.log.size(), 2u);
  EXPECT_EQ(prompts.log[0].kind, BoxKind::Info);
  EXPECT_NE(prompts.log[0].text.find("nothere"), std::string::npos);  // SQLite's description
  EXPECT_EQ(prompts.log[1].kind, BoxKind::Alert);
  EXPECT_EQ(prompts.log[1].text, "SELECT nothere FROM vkt_td WHERE td = 'O''Brien' AND doc <> '?'");
  // the caller goes on walking the rows it had
  EXPECT_EQ(S().ODBF->str("td"), "03");
  S().ODBF->next();
  EXPECT_EQ(S().ODBF->str("td"), "07");
}

// The duplicate td 01 fails with one Info box and one Alert box, and the table keeps its 3 rows. A
// later command with parameters still succeeds.
TEST_F(SqlTest, FailedCommandChangesNothing) {
  EXPECT_FALSE(CSQL("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {"01", "DUPLICADO"}));
  EXPECT_EQ(prompts.of(BoxKind::Info).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Alert).size(), 1u);
  EXPECT_EQ(count("vkt_td"), 3);
  EXPECT_TRUE(CSQL("UPDATE vkt_td SET doc = ? WHERE td = ?", {"FACTURA", "01"}));
  EXPECT_EQ(S().OCON->query("SELECT doc FROM vkt_td WHERE td = '01'")->str("doc"), "FACTURA");
}

// Without OCON, CSQL returns false after a single kNoCompanyOpen box and shows no statement. CSQL3
// and CSQL2 throw DbError instead of prompting.
TEST_F(SqlTest, WithoutAnOpenCompanyCsqlTellsAndGoesOn) {
  S().OCON.reset();
  EXPECT_FALSE(CSQL("SELECT 1"));
  EXPECT_EQ(prompts.texts(), kNoCompanyOpen) << "said once, no statement shown";
  EXPECT_THROW(CSQL3("SELECT 1"), DbError);
  EXPECT_THROW(CSQL2("SELECT 1"), DbError);
}

// CSQL3 fills ODBF3, and CSQL2 runs on OCON2 into ODBF2; neither touches ODBF. Both throw DbError
// on failure with no prompt, and the failed CSQL3 leaves ODBF3 on 03. The copy otra.mdb counts 0
// rows in vkt_td.
TEST_F(SqlTest, Csql3AndCsql2UseTheirOwnSlotsAndThrow) {
  walkTypes();
  CSQL3("SELECT td FROM vkt_td WHERE td = ?", {"03"});
  EXPECT_EQ(S().ODBF3->str("td"), "03");
  EXPECT_EQ(S().ODBF->str("td"), "01");
  EXPECT_THROW(CSQL3("SELECT nothere FROM vkt_td"), DbError);
  EXPECT_EQ(S().ODBF3->str("td"), "03");
  EXPECT_TRUE(prompts.log.empty());

  fs::copy_file(test::templatePath(), dir / "otra.mdb");
  S().OCON2 = std::make_shared<Database>(dir / "otra.mdb");
  CSQL2("SELECT COUNT(*) AS n FROM vkt_td");
  EXPECT_EQ(S().ODBF2->integer("n"), 0);
  EXPECT_EQ(S().ODBF->str("td"), "01");
  EXPECT_THROW(CSQL2("SELECT nothere FROM vkt_td"), DbError);
}

// An empty Date becomes 1970-01-01 and any other date passes through unchanged. An empty date can
// therefore be stored and found again with =.
TEST_F(SqlTest, FechasqlGivesTheStoredEmptyDate) {
  for (auto f : {&FECHASQL, &FECHASQL2}) {
    EXPECT_EQ(f(Date()), Date(1970, 1, 1));
    EXPECT_EQ(f(Date(2024, 3, 31)), Date(2024, 3, 31));
  }
  EXPECT_TRUE(CSQL("INSERT INTO vkt_tc (fecha, tc, tv) VALUES (?, ?, ?)",
                   {FECHASQL(Date()), Rate::parseOr0("3.712"), Rate::parseOr0("3.718")}));
  EXPECT_TRUE(CSQL("SELECT fecha, tv FROM vkt_tc WHERE fecha = ?", {FECHASQL2(Date())}));
  EXPECT_EQ(S().ODBF->str("fecha"), "1970-01-01");
  EXPECT_EQ(S().ODBF->rate("tv").toString(4), "3.7180");
}

// Trailing blanks in the searched value still find the stored ABC, but "abc" and "AB" do not.
// ODBF4 is set whether or not a row is found.
TEST_F(SqlTest, FBuscaIsACaseSensitivePrefixTestOnTheRowsTheQueryReturned) {
  S().OCON->execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {"ABC", "PROVEEDOR"});
  walkTypes();
  struct Case {
    const char* value;
    bool found;
  };
  const Case cases[] = {{"ABC", true}, {"ABC   ", true}, {"abc", false}, {"AB", false}, {"XYZ", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(F_BUSCA("vkt_pc", "rut", c.value), c.found) << c.value;
    EXPECT_NE(S().ODBF4, nullptr);
  }
  EXPECT_EQ(S().ODBF->str("td"), "01");  // F_BUSCA has a slot of its own
  EXPECT_TRUE(prompts.log.empty());
}

// The hold callback gets true before the lookup and false after it, both when nothing is found and
// when the unknown column makes it throw DbError.
TEST_F(SqlTest, FBuscaHoldsTheDialogAlsoWhenTheQueryFails) {
  std::vector<bool> calls;
  DialogHold hold = [&](bool h) { calls.push_back(h); };
  EXPECT_FALSE(F_BUSCA("vkt_pc", "rut", "X", hold));
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  calls.clear();
  EXPECT_THROW(F_BUSCA("vkt_pc", "nothere", "X", hold), DbError);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST_F(SqlTest, LookupsRefuseNamesThatAreNotPlainIdentifiers) {
  // An empty name, or one with a blank, a semicolon, "--", "=" or a leading digit, throws
  // std::invalid_argument before any statement runs, so vkt_td keeps its 3 rows. Values are bound
  // as data, so quotes inside them only fail to match.
  for (const char* bad : {"vkt_pc; DROP TABLE vkt_td", "rut = rut OR 1", "", "1abc", "vkt pc", "rs--"}) {
    EXPECT_THROW(F_BUSCA(bad, "rut", "X"), std::invalid_argument) << bad;
    EXPECT_THROW(F_BUSCA("vkt_pc", bad, "X"), std::invalid_argument) << bad;
    EXPECT_THROW(F_BUSCADX("vkt_pc", "rut", "X", bad), std::invalid_argument) << bad;
    EXPECT_THROW(F_BUSCA4("vkt_vou", "cuenta", "rut", "doc", bad, "1", "2", "3", "4"), std::invalid_argument)
        << bad;
  }
  EXPECT_EQ(count("vkt_td"), 3);
  // values are data, whatever they hold
  EXPECT_FALSE(F_BUSCA("vkt_pc", "rut", "X' OR '1'='1"));
}

// The same four values are not found on the row whose tl is blank, and are found once a row with
// tl 'C' exists. The result is left in ODBF.
TEST_F(SqlTest, FBusca4FindsOnlyDocumentsInARegister) {
  const SqlParams line = {"601101", "20100070970", "01", "F001-123"};
  S().OCON->execute("INSERT INTO vkt_vou (mtv, cuenta, rut, doc, numero, tl) VALUES ('A', ?, ?, ?, ?, '')", line);
  EXPECT_FALSE(F_BUSCA4("vkt_vou", "cuenta", "rut", "doc", "numero", "601101", "20100070970", "01", "F001-123"));
  S().OCON->execute("INSERT INTO vkt_vou (mtv, cuenta, rut, doc, numero, tl) VALUES ('B', ?, ?, ?, ?, 'C')", line);
  EXPECT_TRUE(F_BUSCA4("vkt_vou", "cuenta", "rut", "doc", "numero", "601101", "20100070970", "01", "F001-123"));
  EXPECT_EQ(S().ODBF->str("cuenta"), "601101");  // through CSQL's slot
  EXPECT_FALSE(F_BUSCA4("vkt_vou", "cuenta", "rut", "doc", "numero", "601101", "20100070970", "01", "F001-124"));
}

TEST_F(SqlTest, FBusca4AnswersFalseWhenItsQueryFails) {
  walkTypes();
  // Columns x and y do not exist in vkt_td, so the query fails. F_BUSCA4 answers false after
  // CSQL's two boxes, and ODBF stays on 01.
  EXPECT_FALSE(F_BUSCA4("vkt_td", "td", "doc", "x", "y", "01", "DOC 01", "", ""));
  EXPECT_EQ(prompts.log.size(), 2u);
  EXPECT_EQ(S().ODBF->str("td"), "01");
}

TEST_F(SqlTest, FBuscadxAnswersTheValueEmptyOrNoValue) {
  S().OCON->execute("INSERT INTO vkt_pc (rut, rs) VALUES (?, ?)", {"20100070970", "COMERCIAL ÑUÑOA S.A."});
  S().OCON->exec("CREATE TABLE extra (k TEXT, v TEXT); INSERT INTO extra VALUES ('N', NULL)");
  walkTypes();
  // The result is the column's text; an empty string when no row matches; std::nullopt when the
  // stored value is NULL. ODBF stays on 01, and an unknown column throws DbError.
  EXPECT_EQ(F_BUSCADX("vkt_pc", "rut", "20100070970", "rs"), std::optional<std::string>("COMERCIAL ÑUÑOA S.A."));
  EXPECT_EQ(F_BUSCADX("vkt_pc", "rut", "99999999999", "rs"), std::optional<std::string>(""));
  EXPECT_EQ(F_BUSCADX("extra", "k", "N", "v"), std::nullopt);
  EXPECT_EQ(S().ODBF->str("td"), "01");
  EXPECT_THROW(F_BUSCADX("vkt_pc", "rut", "X", "nothere"), DbError);
}

// In a shared folder a result slot left on its first row holds the lock that another
// workstation's commit waits for, until the program waits for the person.
TEST_F(SqlTest, OpenReadsEndWhenTheProgramWaitsInASharedFolder) {
  // The company is reopened with TALMERO_SHARED set. The other connection waits at most 200 ms, so
  // its update throws DbBusyError while ODBF stands on its first row. After endOpenReads the
  // update writes 1 row, and ODBF still yields 03 and 07 with the docs it had read, not X.
  S().OCON.reset();
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  S().OCON = std::make_shared<Database>(dir / "empresa.mdb");
  walkTypes();
  Database other(dir / "empresa.mdb");
  other.raw().setBusyTimeout(200);
  EXPECT_THROW(other.execute("UPDATE vkt_td SET doc = 'X' WHERE td = '07'"), DbBusyError);
  endOpenReads();
  EXPECT_EQ(other.execute("UPDATE vkt_td SET doc = 'X' WHERE td = '07'"), 1);
  std::string rest;  // the slot keeps the rows it had
  for (S().ODBF->next(); !S().ODBF->eof(); S().ODBF->next()) rest += S().ODBF->str("td") + "=" + S().ODBF->str("doc") + ",";
  EXPECT_EQ(rest, "03=DOC 03,07=DOC 07,");
}

TEST_F(SqlTest, ClosingTheCompanyLetsGoOfTheFile) {
  walkTypes();
  F_BUSCA("vkt_td", "td", "01");
  CSQL3("SELECT td FROM vkt_td");
  S().OCON->execute("UPDATE vkt_td SET doc = 'X' WHERE td = '07'");
  if (!S().OCON->shared()) {
    ASSERT_TRUE(fs::exists(dir / "empresa.mdb-wal"));
  }
  // Closing resets OCON and the ODBF, ODBF3 and ODBF4 slots. Outside shared mode the update leaves
  // a -wal file, which is gone after closing, and a fresh connection reads doc X.
  closeCompanyDatabase();
  EXPECT_FALSE(S().OCON);
  EXPECT_FALSE(S().ODBF || S().ODBF3 || S().ODBF4);
  EXPECT_FALSE(fs::exists(dir / "empresa.mdb-wal"));  // the last connection wrote it back and closed
  EXPECT_EQ(Database(dir / "empresa.mdb").query("SELECT doc FROM vkt_td WHERE td = '07'")->str("doc"), "X");
}

}  // namespace
}  // namespace talmero
