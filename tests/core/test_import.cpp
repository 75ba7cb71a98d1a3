// Master data of another company: what is copied, what starts from zero, and a failed read
// that leaves the company as it was.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "as_user.h"
#include "company_fixture.h"
#include "file_bytes.h"
#include "maintenance/import.h"
#include "maintenance/rebuild.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace talmero::test {
namespace {

Rate r(const char* s) { return Rate::parseOr0(s); }

class ImportTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    source = makeCompany("ORIGEN.MDB");
    fillSource(*source);
    S().OCON = makeCompany("DESTINO.MDB");
    S().W_RUTAACC = "C:\\KR520\\DESTINO.MDB";
    // the new company's own line and a row of each master table that the import replaces
    target().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc) "
                     "VALUES ('PROPIA', '01', '01', 1, '1011', 100, 'S', 0)");
    target().execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES ('ZZZ', 'DE LA PLANTILLA', '3')");
    target().execute("INSERT INTO vkt_pc (rut, rs) VALUES ('ZZZ', 'DE LA PLANTILLA')");
    prompts.dialogAnswers = {true};
  }
  void TearDown() override {
    closeImportDatabase();
    closeCompanyDatabase();
    source.reset();
    CompanyFolderTest::TearDown();
  }
  Database& target() { return *S().OCON; }
  fs::path sourceFile() { return mapPath("C:\\KR520\\ORIGEN.MDB"); }

  // 300 accounts, 40 origins, 1,000 parties, all with totals, counters and balances, source
  // vouchers, formats, rates and settings.
  static void fillSource(Database& db) {
    Database::Transaction txn(db);
    for (int i = 0; i < 300; ++i)
      db.execute("INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, cta, sd, bg, debesab, debe05, haberd12, debe13) "
                 "VALUES (?, ?, '3', 'A', 'S', 'S', 'A1', 5, 123, 456, 789)",
                 {std::to_string(1000000 + i), "CUENTA " + std::to_string(i)});
    for (int i = 0; i < 40; ++i)
      db.execute("INSERT INTO vkt_to (tov, origen, numero01, numero13) VALUES (?, ?, 7, 9)",
                 {std::to_string(10 + i), "ORIGEN " + std::to_string(i)});
    for (int i = 0; i < 1000; ++i)
      db.execute("INSERT INTO vkt_pc (rut, rs, di, codigo, bcocta, fax, saldos, saldod) VALUES (?, ?, 'LIMA', ?, "
                 "'191-1', '51', 1000, 2000)",
                 {std::to_string(20100000000 + i), "PARTE " + std::to_string(i), std::to_string(i)});
    db.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA'), ('03', 'BOLETA')");
    db.execute("INSERT INTO vkt_tc (fecha, tc, tv) VALUES ('2015-03-02', ?, ?)", {r("3.1234567"), r("3.2")});
    db.execute("INSERT INTO vkt_fb (cuenta, nombre, tc, cta2, cta3, sbs) VALUES ('A1', 'CAJA', 'A', 'X', '10', '1')");
    db.execute("INSERT INTO vkt_fb2 (cuenta, nombre, tc, cta2, cta3, sbs) VALUES ('R1', 'VENTAS', 'R', 'Y', '70', '')");
    db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc) "
               "VALUES ('AJENA', '03', '01', 1, '1000000', 100, 'S', 10000000)");
    db.execute(
        "UPDATE vkt_var SET var1 = 'ORIGEN SAC', var5 = '2015', var33 = '20512345678', toa = '98', var21 = '401111', "
        "var28 = '591', pigv = ?, pimp4 = ?, tcc12 = ?, tcv12 = ?, var81 = '7761234567890', cta18 = '40173', "
        "origen1 = '05', mes03 = 'S'",
        {r("0.185"), r("0.08"), r("3.4567"), r("3.412")});
    txn.commit();
  }

  static int64_t one(Database& db, const std::string& sql) {
    auto q = db.query(sql);
    return q->integer(q->columnName(0));
  }

  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (const std::string& t : companyTables())
      for (auto q = target().query("SELECT * FROM " + t); !q->eof(); q->next()) {
        std::string row;
        for (int i = 0; i < q->columnCount(); ++i) row += q->value(i).value_or("NULL") + "|";
        out[t + " " + row] += "+";
      }
    return out;
  }

  std::shared_ptr<Database> source;
};

TEST_F(ImportTest, CopiesTheMastersWithTotalsCountersAndBalancesAtZero) {
  ASSERT_TRUE(FIMPO(sourceFile()));
  Database& db = target();
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_plan"), 300);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_plan WHERE nombre = 'CUENTA 299' AND bd = '3' AND rnf = 'A' AND "
                    "cta = 'S' AND sd = 'S' AND bg = 'A1' AND debesab = 5"),
            1);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_plan WHERE debe05 <> 0 OR haberd12 <> 0 OR debe13 <> 0"), 0);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_to"), 40);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_to WHERE numero01 <> 0 OR numero13 <> 0"), 0);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_pc"), 1000);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_pc WHERE saldos <> 0 OR saldod <> 0 OR fax <> ''"), 0);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_pc WHERE rut = '20100000999' AND rs = 'PARTE 999' AND di = 'LIMA' "
                    "AND bcocta = '191-1'"),
            1);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_td"), 2);
  EXPECT_EQ(db.query("SELECT tc FROM vkt_tc")->rate("tc"), r("3.1235"));  // four decimals
  EXPECT_EQ(db.query("SELECT cta2 FROM vkt_fb")->str("cta2"), "");        // not copied
  EXPECT_EQ(db.query("SELECT cta3 FROM vkt_fb2")->str("cta3"), "70");
  // vouchers: the source's never, the company's own stay
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_vou WHERE mtv = 'AJENA'"), 0);
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM vkt_vou WHERE mtv = 'PROPIA'"), 1);
  // the settings row: special accounts, tax rates (two decimals), month-end rates (three),
  // company name, year and tax id; the month locks are not copied
  auto v = db.query("SELECT * FROM vkt_var");
  EXPECT_EQ(v->str("toa"), "98");
  EXPECT_EQ(v->str("var21"), "401111");
  EXPECT_EQ(v->str("var28"), "591");
  EXPECT_EQ(v->str("cta18"), "40173");
  EXPECT_EQ(v->str("origen1"), "05");
  EXPECT_EQ(v->rate("pigv"), r("0.19"));
  EXPECT_EQ(v->rate("pimp4"), r("0.08"));
  EXPECT_EQ(v->rate("tcc12"), r("3.457"));
  EXPECT_EQ(v->rate("tcv12"), r("3.412"));
  EXPECT_EQ(v->str("var81"), "7761234567");
  EXPECT_EQ(v->str("var1"), "ORIGEN SAC");
  EXPECT_EQ(v->str("var5"), "2015");
  EXPECT_EQ(v->str("var33"), "20512345678");
  EXPECT_EQ(v->str("mes03"), "N");
  v.reset();
  // then the rebuild dialog and the notice
  ASSERT_EQ(prompts.of(BoxKind::Dialog).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Dialog)[0].text, kMaintenanceDialog);
  ASSERT_FALSE(prompts.of(BoxKind::Alert).empty());
  EXPECT_EQ(prompts.of(BoxKind::Alert).back().text, " Salir y reingresar para que los cambios se validen");
  EXPECT_FALSE(S().OCON2) << "the second connection is closed";
}

// A source whose rates table cannot be read: the tables copied before it are back as they
// were; nothing of the company changed, and the rebuild is not offered.
TEST_F(ImportTest, FailedReadLeavesTheCompanyUntouched) {
  source->exec("DROP TABLE vkt_tc; CREATE TABLE vkt_tc (fecha TEXT, tc INTEGER)");
  source.reset();
  const auto before = snapshot();
  EXPECT_FALSE(FIMPO(sourceFile()));
  auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].text.find("tv"), std::string::npos) << stops[0].text;
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(prompts.of(BoxKind::Dialog).empty());
  EXPECT_FALSE(S().OCON2);
}

// The import closes the company's work tables but keeps the work folder's log: the folder
// stays this copy's, and a second copy of the program started then is refused it.
TEST_F(ImportTest, TheWorkFolderStaysThisCopys) {
  holdWorkFolderLog();
  ASSERT_TRUE(FIMPO(sourceFile()));
  EXPECT_NE(area("nopaso"), nullptr);
  EXPECT_FALSE(aSecondCopyTakesTheWorkFolder());
}

// A source that is not a company database, or a damaged one, is said in Spanish with its
// cause and the file's name; the company stays as it was.
TEST_F(ImportTest, ABadSourceIsSaidInSpanish) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* cause;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string(8192, 'x'); },
       "no es una base de datos de empresa"},
      {"truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }, "está dañada"},
  };
  source->checkpoint();
  source.reset();
  const auto before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = sourceFile().parent_path() / (std::string(c.name) + ".mdb");
    fs::copy_file(sourceFile(), f);
    c.spoil(f);
    prompts.clear();
    EXPECT_FALSE(FIMPO(f));
    auto stops = prompts.of(BoxKind::Stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].text.find(c.cause), std::string::npos) << stops[0].text;
    EXPECT_NE(stops[0].text.find(f.string()), std::string::npos) << stops[0].text;
    for (const char* english : {"file is not a database", "database disk image is malformed"})
      EXPECT_EQ(stops[0].text.find(english), std::string::npos) << stops[0].text;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(ImportTest, TheCompanyItselfIsRefused) {
  const auto before = snapshot();
  EXPECT_FALSE(FIMPO(mapPath("c:\\kr520\\destino.mdb")));
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_EQ(snapshot(), before);
}

// The path question: only ".mdb" files (any letter case) are imported; a missing one is said.
TEST_F(ImportTest, PathQuestion) {
  struct Case {
    std::optional<std::string> answer;
    bool imported;
    bool missing;
  };
  const Case cases[] = {{std::nullopt, false, false},
                        {"c:\\kr520\\origen.accdb", false, false},
                        {"c:\\kr520\\NOESTA.MDB", false, true},
                        {"  c:\\kr520\\origen.mdb  ", true, false}};
  for (const Case& c : cases) {
    prompts.clear();
    prompts.values = {c.answer};
    prompts.dialogAnswers = {true};
    U_IMPO2();
    auto asked = prompts.of(BoxKind::Value);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Ruta o archivo");
    EXPECT_EQ(prompts.saw("No esta el archivo"), c.missing) << c.answer.value_or("<cancel>");
    EXPECT_EQ(one(target(), "SELECT COUNT(*) FROM vkt_plan") == 300, c.imported) << c.answer.value_or("<cancel>");
  }
}

// Every file in a folder with its mode and owner.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out[e.path().filename().string()] = std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_uid) + ":" +
                                        std::to_string(st.st_gid);
  }
  return out;
}

// Opens the company, then posts in it: what happened, told apart.
std::string openAndPost(const fs::path& f, const char* td) {
  std::unique_ptr<Database> d;
  try {
    d = std::make_unique<Database>(f);
  } catch (const DbError& e) {
    return std::string("rehusó: ") + e.what();
  }
  try {
    Database::Transaction tx(*d);
    d->execute("INSERT INTO vkt_td (td, doc) VALUES (?, 'DOCUMENTO')", {td});
    tx.commit();
    return "grabó";
  } catch (const DbError& e) {
    return std::string("falló al grabar: ") + e.what();
  }
}

class ImportAsUsersTest : public CompanyFolderTest {};

// A new company of one user imports the master data of another user's company (closed, or
// open at its owner's), or of a company made read-only: the import leaves it exactly as it
// was found, and its owner then opens it and posts. On a local disk in WAL and with a
// rollback journal, and through a shared folder.
TEST_F(ImportAsUsersTest, TheSourceIsLeftAsItWasAndItsOwnerPostsAfter) {
  if (!canRunAsUsers()) GTEST_SKIP() << "only root can run the test as two users";
  enum class Source { AnothersClosed, AnothersOpen, OwnReadOnly };
  const struct {
    const char* name;
    bool wal;
    const char* shared;
  } modes[] = {{"local WAL", true, nullptr},
               {"local rollback journal", false, nullptr},
               {"shared folder, WAL", true, "1"},
               {"shared folder, rollback journal", false, "1"}};
  const struct {
    const char* name;
    Source source;
  } sources[] = {{"another user's company", Source::AnothersClosed},
                 {"another user's company, open at hers", Source::AnothersOpen},
                 {"a company made read-only", Source::OwnReadOnly}};
  int k = 0;
  for (const auto& mode : modes)
    for (const auto& source : sources) {
      SCOPED_TRACE(std::string(mode.name) + ", " + source.name);
      const std::string n = std::to_string(k++);
      const uid_t importer = source.source == Source::OwnReadOnly ? kOwner : kOther;
      const fs::path folder = dir / ("comun" + n), home = dir / ("casa" + n);
      fs::create_directories(folder);
      fs::create_directories(home);
      fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
      ASSERT_EQ(::chown(home.c_str(), importer, importer), 0);
      const fs::path f = folder / "s.mdb", target = home / "nueva.mdb";
      fs::copy_file(templatePath(), f);
      fs::copy_file(templatePath(), target);
      if (!mode.wal) {
        SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
        raw.exec("PRAGMA journal_mode = DELETE");
      }
      ASSERT_EQ(::chown(f.c_str(), kOwner, kOwner), 0);
      ASSERT_EQ(::chown(target.c_str(), importer, importer), 0);
      fs::permissions(f, fs::perms(0644));
      fs::permissions(target, fs::perms(0644));
      {
        ScopedEnv local("TALMERO_SHARED", nullptr);  // made and used on her disk
        ASSERT_EQ(asUser(kOwner, [&] { return openAndPost(f, "01"); }), "grabó");
      }
      ScopedEnv shared("TALMERO_SHARED", mode.shared);
      if (source.source == Source::OwnReadOnly) fs::permissions(f, fs::perms(0444));
      const auto atRest = filesIn(folder);
      std::shared_ptr<Database> hers;
      std::optional<HeldAsUser> open;
      if (source.source == Source::AnothersOpen) {
        open.emplace(
            kOwner,
            [&] {
              hers = std::make_shared<Database>(f);
              hers->execute("INSERT INTO vkt_td (td, doc) VALUES ('02', 'ABIERTA')");
              return std::string("abrió");
            },
            [&] {
              Database::Transaction tx(*hers);
              hers->execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'DESPUES')");
              tx.commit();
              hers.reset();
              return std::string("grabó");
            });
        ASSERT_EQ(open->first(), "abrió");
      }
      const auto before = filesIn(folder);
      const std::string bytes = fileBytes(f);

      const auto imported = asUser(importer, [&] {
        fs::current_path(home);
        S().OCON = std::make_shared<Database>(target);
        prompts.clear();
        prompts.dialogAnswers = {true};
        std::string said = FIMPO(f) ? "importó " + S().OCON->query("SELECT COUNT(*) AS n FROM vkt_td")->str("n")
                                    : "no importó";
        for (const auto& b : prompts.of(BoxKind::Stop)) said += ": " + b.text;
        S().OCON.reset();
        if (filesIn(folder) != before) said += " [dejó o cambió archivos]";
        if (fileBytes(f) != bytes) said += " [cambió la empresa]";
        if (source.source == Source::OwnReadOnly) {  // writable again, in the same run of the program
          fs::permissions(f, fs::perms(0666));
          said += "; " + openAndPost(f, "05");
        }
        return said;
      });
      EXPECT_EQ(imported, source.source == Source::AnothersOpen ? "importó 2"
                          : source.source == Source::OwnReadOnly ? "importó 1; grabó"
                                                                 : "importó 1");
      if (open) {
        EXPECT_EQ(open->finish(), "grabó");
      }
      EXPECT_EQ(asUser(kOwner, [&] { return openAndPost(f, "04"); }), "grabó");
      auto rest = filesIn(folder);
      if (source.source == Source::OwnReadOnly) rest["s.mdb"] = atRest.at("s.mdb");
      EXPECT_EQ(rest, atRest);
    }
}

// Prompts whose rebuild dialog runs the rebuild at once ("Procesar").
struct RebuildingPrompts : ScriptedPrompts {
  bool dialog(const std::string& name) override {
    ScriptedPrompts::dialog(name);
    if (name == "DatosEmpresa") rucShown = S().NOMCIA33;
    if (name != kMaintenanceDialog) return true;
    rebuilt = MANT3();
    return rebuilt;
  }
  bool rebuilt = false;
  std::string rucShown;
};

// The set-up of a new company imports and then rebuilds: the opening holds no connection
// of its own that would keep the rebuild from taking the company.
TEST_F(ImportTest, NewCompanySetUpImportsAndRebuilds) {
  closeCompanyDatabase();
  RebuildingPrompts p;
  p.answers = {1};
  p.values = {"C:\\KR520\\ORIGEN.MDB"};
  setUi(&p);
  const bool opened = openCompany({"NUEVA", "C:\\KR520\\", "NUEVA.MDB"}, false);
  setUi(&prompts);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(p.rebuilt);
  EXPECT_FALSE(p.saw("DEBEN SALIR TODOS LOS USUARIOS"));
  EXPECT_EQ(one(target(), "SELECT COUNT(*) FROM vkt_plan"), 300);
  // The company data dialog shows the imported settings, so that "Grabar" keeps them.
  EXPECT_EQ(p.rucShown.substr(0, 11), "20512345678");
}

// Sources of their own: a company nobody holds now, in a folder of its own, with a rollback
// journal (as a shared folder keeps every company) and a document type of its own ("07").
class ImportSourceTest : public ImportTest {
 protected:
  fs::path rollbackSource() {
    makeCompany("VIEJA.MDB", "D:\\DATOS\\").reset();
    const fs::path f = mapPath("D:\\DATOS\\VIEJA.MDB");
    SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode = DELETE");
    raw.exec("INSERT INTO vkt_td (td, doc) VALUES ('07', 'NOTA DE CREDITO')");
    return f;
  }
};

// A header that says rollback beside a -wal that still holds postings (a copy that ended
// without closing): SQLite reads the company in WAL, and so does the import. On a local disk
// it imports the postings of the -wal; through a shared folder, where reading them asks for
// an index made there, it refuses and says why. Either way the source is left as it was.
TEST_F(ImportSourceTest, ARollbackHeaderBesideAWalWithPostingsIsReadAsWal) {
  const fs::path f = rollbackSource();
  {
    SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode = WAL");
    ASSERT_EQ(sqlite3_db_config(raw.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    raw.exec("INSERT INTO vkt_td (td, doc) VALUES ('08', 'NOTA DE DEBITO')");
  }  // ended without passing its postings to the file
  ASSERT_GT(fs::file_size(f.string() + "-wal"), 0u);
  {
    std::fstream header(f, std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(18);
    header.write("\1\1", 2);
  }
  ASSERT_FALSE(walFile(f));
  const auto files = filesIn(f.parent_path());
  const std::string bytes = fileBytes(f), wal = fileBytes(f.string() + "-wal");
  struct Case {
    const char* name;
    const char* shared;
    const char* refusal;  // nullptr: imported
  } cases[] = {
      {"shared folder", "1", "-wal guarda grabaciones que aún no pasaron a la base de datos"},
      {"local disk", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv mode("TALMERO_SHARED", c.shared);
    const auto before = snapshot();
    prompts.clear();
    prompts.dialogAnswers = {true};
    EXPECT_EQ(FIMPO(f), !c.refusal);
    const auto stops = prompts.of(BoxKind::Stop);
    if (c.refusal) {
      ASSERT_EQ(stops.size(), 1u);
      EXPECT_NE(stops[0].text.find(c.refusal), std::string::npos) << stops[0].text;
      EXPECT_EQ(snapshot(), before);
    } else {
      EXPECT_TRUE(stops.empty()) << stops[0].text;
      EXPECT_EQ(one(target(), "SELECT COUNT(*) FROM vkt_td WHERE td IN ('07', '08')"), 2);
    }
    EXPECT_EQ(filesIn(f.parent_path()), files);
    EXPECT_EQ(fileBytes(f), bytes);
    EXPECT_EQ(fileBytes(f.string() + "-wal"), wal);
  }
}

// Read alone, a company with a rollback journal (as every company is in a shared folder) is
// open to another copy while the import reads it: that copy opens it and posts, and nothing
// it posts is lost.
TEST_F(ImportSourceTest, AnotherCopyOpensTheSourceAndPostsWhileTheImportReadsIt) {
  const fs::path f = rollbackSource();
  struct OtherCopyMeanwhile : ScriptedPrompts {
    fs::path company;
    std::string said;
    void progress(const std::string& t, const std::string& ti) override {
      ScriptedPrompts::progress(t, ti);
      if (said.empty()) said = openAndPost(company, "09");
    }
  } p;
  p.company = f;
  p.dialogAnswers = {true};
  setUi(&p);
  const bool imported = FIMPO(f);
  setUi(&prompts);
  EXPECT_TRUE(imported) << (p.of(BoxKind::Stop).empty() ? "" : p.of(BoxKind::Stop)[0].text);
  EXPECT_EQ(p.said, "grabó");
  EXPECT_EQ(one(*Database::openReadOnly(f), "SELECT COUNT(*) FROM vkt_td WHERE td IN ('07', '09')"), 2);
}

}  // namespace
}  // namespace talmero::test
