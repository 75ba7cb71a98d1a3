// Statement formats: line writes with their derived kind, deletion, and the account links.
#include <gtest/gtest.h>

#include <string>

#include "books_fixture.h"
#include "second_station.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "session/caches.h"
#include "session/session.h"
#include "statements/formats.h"

using namespace talmero;

namespace {

class FormatsTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    test::openTemplateCompany(dir, "03");
    CREATMP(S().RUTA);
  }
  void TearDown() override {
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  std::string col(const std::string& table, const std::string& column, const std::string& key) {
    auto rs = db().query("SELECT " + column + " FROM " + table + " WHERE cuenta = ?", {key});
    return rs->eof() ? "<none>" : rs->str(column);
  }
};

TEST(FormatChoice, AnswersMapToFormats) {
  EXPECT_EQ(formatFromAnswer(1), 1);
  EXPECT_EQ(formatFromAnswer(2), 2);
  EXPECT_EQ(formatFromAnswer(0), 2);  // closing the question opens format two
  EXPECT_EQ(formatTable(1), "vkt_fb");
  EXPECT_EQ(formatTable(2), "vkt_fb2");
  EXPECT_EQ(linkFormatFromAnswer(1), "1");
  EXPECT_EQ(linkFormatFromAnswer(2), "2");
  EXPECT_EQ(linkFormatFromAnswer(0), "0");
}

TEST_F(FormatsTest, SavingALineDerivesItsKindAndUpperCases) {
  struct Case {
    const char *typed, *stored, *kind;
  } cases[] = {{"a105", "A105", "B"}, {"P305", "P305", "B"}, {"n105", "N105", "R"},
               {"F199", "F199", "R"}, {"X100", "X100", ""},  {"R105", "R105", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(saveFormatLine(1, {}, {c.typed, "Línea " + std::string(c.stored), "ab12", ""}, true), RowChange::Written);
    EXPECT_EQ(col("vkt_fb", "tc", c.stored), c.kind);  // " " is stored as the empty text
    EXPECT_EQ(col("vkt_fb", "sbs", c.stored), "AB12");
    EXPECT_EQ(col("vkt_fb2", "cuenta", c.stored), "<none>");
  }
  // Editing rewrites the name, kind and classification of that line only.
  ASSERT_EQ(saveFormatLine(1, {"A105", "Línea A105", "AB12", "B"}, {"A105", "Efectivo", "z9", ""}, false), RowChange::Written);
  EXPECT_EQ(col("vkt_fb", "nombre", "A105"), "Efectivo");
  EXPECT_EQ(col("vkt_fb", "sbs", "A105"), "Z9");
  EXPECT_EQ(col("vkt_fb", "nombre", "P305"), "Línea P305");

  // A second insert of the same code fails through CSQL: the person is told, nothing changes.
  prompts.clear();
  EXPECT_EQ(saveFormatLine(1, {}, {"A105", "Otra", "", ""}, true), RowChange::Failed);
  EXPECT_FALSE(prompts.log.empty());
  EXPECT_EQ(col("vkt_fb", "nombre", "A105"), "Efectivo");

  // The cache reloads from the database with the lines written.
  ASSERT_TRUE(loadFormatCache(1));
  auto cache = openWorkTable("vkt_fb");
  EXPECT_EQ(cache->count(), 6);
  cache->close();

  ASSERT_TRUE(deleteFormatLine(1, "A105"));
  EXPECT_EQ(col("vkt_fb", "cuenta", "A105"), "<none>");
  // Format two is written in its own table.
  ASSERT_EQ(saveFormatLine(2, {}, {"p105", "Sobregiros", "", ""}, true), RowChange::Written);
  EXPECT_EQ(col("vkt_fb2", "tc", "P105"), "B");
}

// Two stations: this one changes a line's name while the other changed its classification; a
// line the other deleted is not made again.
TEST_F(FormatsTest, AChangeWritesOnlyWhatThePersonChanged) {
  db().execute("INSERT INTO vkt_fb (cuenta, nombre, tc, sbs) VALUES ('A105', 'Caja', 'B', 'X1')");
  const FormatLine shown{"A105", "Caja", "X1", "B"};
  test::onSecondStation([this] { db().execute("UPDATE vkt_fb SET sbs = 'Y2' WHERE cuenta = 'A105'"); });
  ASSERT_EQ(saveFormatLine(1, shown, {"A105", "Caja y bancos", "X1", ""}, false), RowChange::Written);
  EXPECT_EQ(col("vkt_fb", "nombre", "A105") + "|" + col("vkt_fb", "sbs", "A105"), "Caja y bancos|Y2");
  test::onSecondStation([this] { db().execute("DELETE FROM vkt_fb WHERE cuenta = 'A105'"); });
  prompts.clear();
  EXPECT_EQ(saveFormatLine(1, shown, {"A105", "Efectivo", "X1", ""}, false), RowChange::Gone);
  EXPECT_TRUE(prompts.saw("la línea A105 ya no está en la base de datos"));
  EXPECT_EQ(col("vkt_fb", "cuenta", "A105"), "<none>");
}

TEST_F(FormatsTest, LinkTableShowsEachAccountWithItsLineInTheChosenFormat) {
  db().execute("INSERT INTO vkt_fb (cuenta, nombre) VALUES ('A105', 'Caja y bancos')");
  db().execute("INSERT INTO vkt_fb2 (cuenta, nombre) VALUES ('A110', 'Efectivo')");
  db().execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, bg, bg2) VALUES "
               "('1041', 'Bancos', '3', 'A', 'A105', 'A110'), ('10', 'Caja', '2', 'A', '', ''), "
               "('7011', 'Ventas', '3', 'R', 'R105', 'A999')");
  struct Case {
    const char* tfb;
    const char *bg1041, *nom1041, *bg7011;
  } cases[] = {{"1", "A105", "Caja y bancos", "R105"}, {"2", "A110", "Efectivo", "A999"},
               {"0", "A110", "Efectivo", "A999"}};  // a closed question shows format two
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tfb);
    ASSERT_EQ(fillAccountLinks(c.tfb), 3);
    auto t = openWorkTable("vkt_plan2");
    t->goTop();
    EXPECT_EQ(t->str("cuenta"), "10");  // account order
    ASSERT_TRUE(t->seek("1041"));
    EXPECT_EQ(t->str("bg"), c.bg1041);
    EXPECT_EQ(t->str("bgnom"), c.nom1041);
    EXPECT_EQ(t->str("bd"), "3");
    EXPECT_EQ(t->str("rnf"), "A");
    ASSERT_TRUE(t->seek("7011"));
    EXPECT_EQ(t->str("bg"), c.bg7011);
    EXPECT_EQ(t->str("bgnom"), "");  // R105 / A999 name no line
    t->close();
  }

  ASSERT_TRUE(saveAccountLink("1", "1041", "p105"));
  EXPECT_EQ(col("vkt_plan", "bg", "1041"), "P105");
  EXPECT_EQ(col("vkt_plan", "bg2", "1041"), "A110");
  ASSERT_TRUE(saveAccountLink("2", "1041", ""));
  EXPECT_EQ(col("vkt_plan", "bg2", "1041"), "");
}

}  // namespace
