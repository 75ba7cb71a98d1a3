// The company database layer and the template built from the schema.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "file_bytes.h"
#include "fixture.h"
#include "full_disk.h"
#include "platform/db.h"
#include "platform/uselock.h"

namespace fs = std::filesystem;

namespace talmero {
namespace {

std::vector<std::string> months(const std::string& prefix, int last = 13) {
  std::vector<std::string> out;
  for (int m = 0; m <= last; ++m) out.push_back(prefix + (m < 10 ? "0" : "") + std::to_string(m));
  return out;
}

std::vector<std::string> cat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class DbTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    file = dir / "empresa.mdb";
    fs::copy_file(test::templatePath(), file);
    db = std::make_unique<Database>(file);
  }
  void TearDown() override {
    db.reset();
    TempFolderTest::TearDown();
  }
  fs::path file;
  std::unique_ptr<Database> db;
};

TEST_F(DbTest, TemplateHasTheTenTablesWithTheirColumnsInOrder) {
  const std::vector<std::string> fb = {"cuenta", "nombre", "tc", "cta2", "cta3", "sbs"};
  const std::map<std::string, std::vector<std::string>> expected = {
      {"vkt_vou",
       {"auser",  "afecha",  "ahora",  "moneda", "t",       "mtv",     "vou",      "cuenta",  "debe",    "haber",
        "tc",     "ecar",    "numero", "mesv",   "doc",     "fecha",   "fechad",   "neto",    "neto2",   "neto3",
        "neto4",  "neto5",   "neto6",  "neto7",  "neto8",   "igv",     "tl",       "rut",     "fechav",  "glosa",
        "pre",    "fe",      "cc",     "rnumero", "rtdoc",  "rfecha",  "rmonto",   "rigv",    "rdoc",    "rcoddes",
        "rnumdes", "rcodtasa", "rindret", "mpago", "snumero", "sfecha", "serie",   "mesc",    "neto9"}},
      {"vkt_plan", cat({{"cuenta", "cuenta2", "nombre", "bd", "rnf", "cta", "tdebe", "thaber", "sd", "bbanco",
                         "bmoneda", "bctacte", "bancoef", "cru", "bg", "bg2", "debesab", "habersab", "bancomo"},
                        months("debe"), months("haber"), months("debed"), months("haberd")})},
      {"vkt_pc", {"rut", "rs", "nom1", "nom2", "ape1", "ape2", "tipo", "di", "fono", "codigo", "aten", "ciudad",
                  "arut", "ars", "adi", "afono", "vend", "zona", "pnj", "bcocta", "fax", "saldos", "saldod"}},
      {"vkt_to", cat({{"tov", "origen"}, months("numero")})},
      {"vkt_td", {"td", "doc"}},
      {"vkt_tc", {"fecha", "tc", "tv"}},
      {"vkt_fb", fb},
      {"vkt_fb2", fb},
      {"vkt_cc", {"codigo", "nom", "tdebe", "thaber"}},
  };
  EXPECT_EQ(companyTables().size(), 10u);
  for (const std::string& t : companyTables()) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(db->tableExists(t));
    if (t == "vkt_var") continue;
    EXPECT_EQ(db->columns(t), expected.at(t));
  }
}

TEST_F(DbTest, TemplateSettingsRowIsOneRowWithEveryMonthOpen) {
  auto rs = db->query("SELECT COUNT(*) AS n FROM vkt_var");
  EXPECT_EQ(rs->integer("n"), 1);

  const std::vector<std::string> cols = db->columns("vkt_var");
  for (const std::string& c : cat({{"var0", "var1", "var5", "var30", "var31", "var32", "var33", "monedas",
                                    "monedad", "codtrib", "codimp", "toa", "var21", "var22", "var23", "var15",
                                    "var28", "var81", "var82", "pigv", "pimp4", "pimp42", "cta11", "cta12",
                                    "cta13", "cta14", "cta15", "cta16", "cta17", "cta18", "cta19", "origen1",
                                    "origen2", "origen3", "origen4", "origen5", "var3", "fbackup", "var2",
                                    "var4", "var24", "var25", "var26", "var83", "vcompra", "decimal"},
                                   months("mes"), months("tcc", 12), months("tcv", 12),
                                   {"var71", "var72", "var73", "var74", "var75", "var76", "var77", "var78",
                                    "var79", "var91", "var92", "var93", "var94", "var95", "var96"}}))
    EXPECT_NE(std::find(cols.begin(), cols.end(), c), cols.end()) << c;

  rs = db->query("SELECT * FROM vkt_var");
  EXPECT_EQ(rs->str("var0"), "VAR");
  std::string flags;
  for (const std::string& m : months("mes")) flags += rs->str(m);
  EXPECT_EQ(flags, std::string(14, 'N'));
  EXPECT_TRUE(rs->date("fbackup").isValid());
  EXPECT_FALSE(rs->date("fbackup").isBlank());
  EXPECT_EQ(rs->rate("pigv"), Rate::parseOr0("0.18"));
  EXPECT_EQ(rs->rate("pimp4"), Rate::parseOr0("0.08"));
  EXPECT_EQ(rs->str("var5").size(), 4u);
  // Special accounts are prefixes of the accounts they open: a blank one would match every account.
  for (const char* c : {"var21", "var22", "var23", "var15", "cta18"}) EXPECT_NE(rs->str(c), "") << c;
  for (int i = 0; i < rs->columnCount(); ++i) EXPECT_TRUE(rs->value(i).has_value()) << rs->columnName(i);
}

TEST_F(DbTest, ColumnsLeftOutOfAnInsertGetZeroBlankAndTheEmptyDate) {
  db->execute("INSERT INTO vkt_plan (cuenta, nombre, bd) VALUES (?, ?, ?)", {"601101", "MERCADERIAS", "3"});
  db->execute("UPDATE vkt_plan SET debe05 = debe05 + ?, haberd13 = haberd13 + ? WHERE cuenta = ?",
              {Money::fromCents(12345), Money::fromCents(-5), "601101"});
  auto rs = db->query("SELECT * FROM vkt_plan WHERE cuenta = ?", {"601101"});
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->money("debe05"), Money::fromCents(12345));
  EXPECT_EQ(rs->money("haberd13"), Money::fromCents(-5));
  EXPECT_FALSE(rs->isNull("debe00"));
  EXPECT_EQ(rs->money("debe00"), Money());
  EXPECT_EQ(rs->str("cru"), "");
  EXPECT_EQ(rs->integer("debesab"), 0);

  db->execute("INSERT INTO vkt_vou (mtv) VALUES (?)", {"DEMO 01200001"});
  rs = db->query("SELECT fecha, neto9, tl FROM vkt_vou");
  EXPECT_EQ(rs->str("fecha"), "1970-01-01");
  EXPECT_TRUE(rs->date("fecha").isBlank());
  EXPECT_EQ(rs->money("neto9"), Money());
  EXPECT_EQ(rs->str("tl"), "");
}

TEST_F(DbTest, ValuesRoundTripExactly) {
  struct Case {
    Money amount;
    const char* rate;
    Date date;
    const char* stored;
  };
  const Case cases[] = {
      {Money::fromCents(0), "0", Date(), "1970-01-01"},
      {Money::fromCents(-2513), "3.4567", Date(2024, 2, 29), "2024-02-29"},
      {Money::fromCents(99999999999999), "9999.9999999", Date(2069, 12, 31), "2069-12-31"},
      {Money::fromCents(1), "0.0000001", Date(1999, 1, 1), "1999-01-01"},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string key = "DEMO 0120000" + std::to_string(k++);
    db->execute("INSERT INTO vkt_vou (mtv, debe, tc, fecha, glosa) VALUES (?, ?, ?, ?, ?)",
                {key, c.amount, Rate::parseOr0(c.rate), c.date, "GLOSA ñandú   "});
    auto rs = db->query("SELECT debe, tc, fecha, glosa FROM vkt_vou WHERE mtv = ?", {key + "  "});
    SCOPED_TRACE(c.stored);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->money("debe"), c.amount);
    EXPECT_EQ(rs->rate("tc"), Rate::parseOr0(c.rate));
    EXPECT_EQ(rs->str("fecha"), c.stored);
    EXPECT_EQ(rs->date("fecha").toIso(), c.date.toIso());
    EXPECT_EQ(rs->str("glosa"), "GLOSA ñandú");  // texts are stored without trailing blanks
  }
}

TEST_F(DbTest, AmountOfTheWrongTypeIsRefused) {
  EXPECT_THROW(db->execute("INSERT INTO vkt_vou (mtv, debe) VALUES ('X', 12.5)"), DbError);
  EXPECT_THROW(db->execute("INSERT INTO vkt_vou (mtv, debe) VALUES ('X', NULL)"), DbError);
  EXPECT_EQ(db->query("SELECT COUNT(*) AS n FROM vkt_vou")->integer("n"), 0);
}

TEST_F(DbTest, LineKeyIsUnique) {
  db->execute("INSERT INTO vkt_vou (mtv) VALUES (?)", {"DEMO 01200001"});
  EXPECT_THROW(db->execute("INSERT INTO vkt_vou (mtv) VALUES (?)", {"DEMO 01200001"}), DbError);
}

TEST_F(DbTest, NullIsDistinctFromEmptyAndZero) {
  auto rs = db->query("SELECT NULL AS n, '' AS e, 0 AS z, 'x' AS Mixed");
  EXPECT_TRUE(rs->isNull("n"));
  EXPECT_EQ(rs->value("n"), std::nullopt);
  EXPECT_EQ(rs->str("n"), "");
  EXPECT_TRUE(rs->date("n").isEmpty());
  EXPECT_FALSE(rs->isNull("e"));
  EXPECT_EQ(rs->value("e"), std::optional<std::string>(""));
  EXPECT_FALSE(rs->isNull("z"));
  EXPECT_EQ(rs->value("z"), std::optional<std::string>("0"));
  EXPECT_EQ(rs->str("MIXED"), "x");  // column names ignore letter case
  EXPECT_TRUE(rs->hasColumn("mixed"));
  EXPECT_FALSE(rs->hasColumn("other"));
  EXPECT_THROW(rs->str("other"), DbError);
}

TEST_F(DbTest, RecordsetFlagsWalkAndFirst) {
  auto empty = db->query("SELECT td FROM vkt_td");
  EXPECT_TRUE(empty->eof());
  EXPECT_TRUE(empty->bof());
  EXPECT_TRUE(empty->isNull("td"));
  empty->next();  // harmless at the end
  EXPECT_TRUE(empty->eof());

  for (const char* td : {"01", "03", "07"}) db->execute("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {td, "D"});
  auto rs = db->query("SELECT td FROM vkt_td ORDER BY td");
  EXPECT_FALSE(rs->eof());
  EXPECT_FALSE(rs->bof());
  std::string seen;
  for (; !rs->eof(); rs->next()) seen += rs->str("td") + ",";
  EXPECT_EQ(seen, "01,03,07,");
  EXPECT_TRUE(rs->isNull("td"));  // past the last row

  db->execute("DELETE FROM vkt_td WHERE td = ?", {"03"});
  rs->first();  // runs again: sees the table as it is now
  EXPECT_FALSE(rs->eof());
  EXPECT_EQ(rs->str("td"), "01");
  rs->next();
  EXPECT_EQ(rs->str("td"), "07");
  rs->next();
  EXPECT_TRUE(rs->eof());
}

TEST_F(DbTest, RecordsetStreamsInsteadOfLoadingTheResult) {
  db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO vkt_vou (mtv, vou) SELECT printf('DEMO 01%06d', i), i FROM n");
  // A function that counts the rows SQLite has produced so far.
  static int produced;
  produced = 0;
  ASSERT_EQ(sqlite3_create_function(
                db->raw().getHandle(), "counted", 1, SQLITE_UTF8, nullptr,
                [](sqlite3_context* ctx, int, sqlite3_value** argv) {
                  ++produced;
                  sqlite3_result_value(ctx, argv[0]);
                },
                nullptr, nullptr),
            SQLITE_OK);
  auto rs = db->query("SELECT counted(vou) AS vou FROM vkt_vou ORDER BY mtv");
  EXPECT_EQ(rs->integer("vou"), 1);
  EXPECT_LE(produced, 2);
  for (int i = 0; i < 10; ++i) rs->next();
  EXPECT_EQ(rs->integer("vou"), 11);
  EXPECT_LE(produced, 12);
  db->execute("INSERT INTO vkt_td (td) VALUES ('01')");  // writing alongside keeps it streaming
  EXPECT_LE(produced, 12);
  int64_t rows = 11;
  while (!rs->eof()) {
    rs->next();
    if (!rs->eof()) ++rows;
  }
  EXPECT_EQ(rows, 100000);
}

TEST_F(DbTest, ParameterCountMustMatch) {
  EXPECT_THROW(db->query("SELECT * FROM vkt_td WHERE td = ?"), DbError);
  EXPECT_THROW(db->execute("DELETE FROM vkt_td WHERE td = ?", {"01", "02"}), DbError);
}

TEST_F(DbTest, ExecuteAnswersRowsChangedAndDiscardsRows) {
  for (const char* td : {"01", "03"}) db->execute("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {td, "D"});
  EXPECT_EQ(db->execute("UPDATE vkt_td SET doc = ?", {"X"}), 2);
  EXPECT_EQ(db->execute(" SELECT * FROM vkt_td"), 0);
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted) {
  auto count = [&] { return db->query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"); };
  {
    Database::Transaction tx(*db);
    db->execute("INSERT INTO vkt_td (td) VALUES ('01')");
  }
  EXPECT_EQ(count(), 0);
  {
    Database::Transaction tx(*db);
    db->execute("INSERT INTO vkt_td (td) VALUES ('01')");
    {
      Database::Transaction inner(*db);  // a savepoint of the outer one
      db->execute("INSERT INTO vkt_td (td) VALUES ('02')");
    }
    {
      Database::Transaction inner(*db);
      db->execute("INSERT INTO vkt_td (td) VALUES ('03')");
      inner.commit();
    }
    tx.commit();
  }
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(db->query("SELECT td FROM vkt_td WHERE td = '02'")->eof());
}

// Another workstation commits while this one stands in the middle of a result: this
// one's writes must still go through and see that commit.
TEST_F(DbTest, OpenResultDoesNotBlockWritesAfterAnotherConnectionCommits) {
  // With a rollback journal the other connection's commit waits for this read instead
  // (SharedFolderTest).
  if (db->shared()) GTEST_SKIP() << "WAL only";
  for (const char* td : {"01", "03", "07"}) db->execute("INSERT INTO vkt_td (td, doc) VALUES (?, ?)", {td, "D"});
  Database other(file);
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction);
    auto walking = db->query("SELECT td FROM vkt_td WHERE td < '10' ORDER BY td");
    ASSERT_EQ(walking->str("td"), "01");
    other.execute("INSERT INTO vkt_td (td) VALUES (?)", {inTransaction ? "99" : "98"});
    if (inTransaction) {
      Database::Transaction tx(*db);
      db->execute("UPDATE vkt_td SET doc = 'T' WHERE td = '99'");
      tx.commit();
      EXPECT_EQ(db->query("SELECT doc FROM vkt_td WHERE td = '99'")->str("doc"), "T");
    } else {
      db->execute("UPDATE vkt_td SET doc = 'P' WHERE td = '98'");
      EXPECT_EQ(db->query("SELECT doc FROM vkt_td WHERE td = '98'")->str("doc"), "P");
    }
    std::string rest;  // the walk goes on over the rows it had
    for (walking->next(); !walking->eof(); walking->next()) rest += walking->str("td") + ",";
    EXPECT_EQ(rest, "03,07,");
  }
}

class DbOpenTest : public test::TempFolderTest {};

TEST_F(DbOpenTest, RefusesFilesThatAreNotCompanyDatabases) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"garbage.mdb", std::string(4096, 'x')},
      {"text.mdb", "Standard Jet DB\nnot this one"},
      {"empty.mdb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(dir / c.name, std::ios::binary) << c.bytes; }
    EXPECT_THROW(Database(dir / c.name), DbError);
    std::ifstream in(dir / c.name, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, c.bytes);  // nothing written
  }
  EXPECT_THROW(Database(dir / "missing.mdb"), DbError);
  EXPECT_FALSE(fs::exists(dir / "missing.mdb"));

  fs::copy_file(test::templatePath(), dir / "partial.mdb");
  {
    SQLite::Database raw((dir / "partial.mdb").string(), SQLite::OPEN_READWRITE);
    raw.exec("DROP TABLE vkt_cc");
  }
  try {
    Database d(dir / "partial.mdb");
    FAIL() << "opened a database without vkt_cc";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("vkt_cc"), std::string::npos);
  }
}

// For its life, this thread is held to the permissions of files and folders as any user
// is: the capabilities that let root read and write past them are set aside (a user who
// has none loses nothing).
class FilePermissionsApply {
 public:
  FilePermissionsApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct now[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      now[cap / 32].effective &= ~(1u << (cap % 32));
    set_ = ::syscall(SYS_capset, &header_, now) == 0;
  }
  ~FilePermissionsApply() {
    if (set_) ::syscall(SYS_capset, &header_, saved_);
  }
  FilePermissionsApply(const FilePermissionsApply&) = delete;
  FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool set_ = false;
};

// A company made from the template in its own folder, in WAL or with a rollback journal,
// opened once (its lock file is there).
fs::path companyIn(const fs::path& folder, bool wal) {
  fs::create_directories(folder);
  const fs::path f = folder / "empresa.mdb";
  fs::copy_file(test::templatePath(), f);
  if (!wal) {
    SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode = DELETE");
  }
  { test::ScopedEnv local("TALMERO_SHARED", nullptr); Database once(f); }
  return f;
}

// SQLite's errors reach the person in Spanish: their cause and the file's name, never
// SQLite's own English text.
TEST_F(DbOpenTest, DatabaseErrorsSayTheirCauseInSpanish) {
  using Run = std::function<void(const fs::path&)>;
  struct Case {
    const char* name;
    bool wal;
    Run prepare;  // what is done to the company file before
    Run fail;     // what then fails
    const char* cause;
  };
  const Run nothing = [](const fs::path&) {};
  const Run open = [](const fs::path& f) { Database d(f); };
  const Run readOnly = [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::group_read); };
  const Case cases[] = {
      {"disk full while posting", true, nothing,
       [](const fs::path& f) {
         Database d(f);
         Database::Transaction tx(d);
         d.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");  // the pages it needs are read
         test::FullDisk full(f);
         std::optional<test::FullDisk> log;
         if (fs::exists(f.string() + "-wal")) log.emplace(f.string() + "-wal");
         d.execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')");
         tx.commit();
       },
       "no queda espacio en el disco"},
      {"not a company file", false,
       [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); },
       open, "no es una base de datos de empresa"},
      {"truncated file", false, [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
       [](const fs::path& f) {
         Database d(f);
         for (const std::string& t : companyTables()) d.query("SELECT COUNT(*) FROM " + t);
       },
       "está dañada"},
      {"read-only WAL company opened shared", true, readOnly,
       [](const fs::path& f) {
         test::ScopedEnv shared("TALMERO_SHARED", "1");
         FilePermissionsApply rights;
         Database d(f);
       },
       "no hay permiso para escribir"},
      {"unreadable file", false, [](const fs::path& f) { fs::permissions(f, fs::perms::none); },
       [](const fs::path& f) {
         FilePermissionsApply rights;
         Database d(f);
       },
       "no hay permiso"},
  };
  const char* english[] = {"database or disk is full", "disk I/O error", "file is not a database",
                           "database disk image is malformed", "attempt to write a readonly database",
                           "unable to open database file"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = companyIn(dir / c.name, c.wal);
    c.prepare(f);
    try {
      c.fail(f);
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(c.cause), std::string::npos) << said;
      EXPECT_NE(said.find(f.string()), std::string::npos) << said;
      for (const char* text : english) EXPECT_EQ(said.find(text), std::string::npos) << said;
    }
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A company that cannot be written is refused at opening, before anything is written: a
// read-only file, or a folder that does not let the journal be made (the lock file is
// already there), with the same refusal.
TEST_F(DbOpenTest, ACompanyThatCannotBeWrittenIsRefusedAtOpening) {
  struct Case {
    const char* name;
    bool wal, fileWritable, folderWritable;
    const char* cause;
  };
  const Case cases[] = {
      {"read-only file", false, false, true, "el archivo no permite escribir"},
      {"read-only folder, rollback journal", false, true, false, "no permite crear archivos"},
      {"read-only folder, WAL", true, true, false, "no permite crear archivos"},
  };
  using fs::perms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    const fs::path f = companyIn(folder, c.wal);
    ASSERT_TRUE(fs::exists(UseLock::sidecarFor(f)));
    if (!c.fileWritable) fs::permissions(f, perms::owner_read | perms::group_read | perms::others_read);
    if (!c.folderWritable) fs::permissions(folder, perms::owner_read | perms::owner_exec);
    const std::set<fs::path> files = {fs::directory_iterator(folder), fs::directory_iterator()};
    const std::string before = test::fileBytes(f);
    {
      FilePermissionsApply rights;
      if (!c.folderWritable) {
        ASSERT_FALSE(std::ofstream(folder / "prueba")) << "the folder lets files be made";
      }
      try {
        Database d(f);
        ADD_FAILURE() << "opened a company that cannot be written";
      } catch (const DbError& e) {
        const std::string said = e.what();
        EXPECT_EQ(said.rfind("no se puede escribir en la base de datos " + f.string(), 0), 0u) << said;
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
      }
    }
    fs::permissions(folder, perms::owner_all);
    fs::permissions(f, perms::owner_read | perms::owner_write);
    EXPECT_EQ(test::fileBytes(f), before);
    EXPECT_EQ((std::set<fs::path>{fs::directory_iterator(folder), fs::directory_iterator()}), files);
  }
}

// The journal mode lives with the file: a local opener keeps the file's mode, a shared one
// takes it out of WAL; a shared connection never maps the file.
TEST_F(DbOpenTest, JournalModeLivesWithTheFile) {
  struct Case {
    const char* name;
    bool shared, walFile, readOnly;
    const char* mode;
  };
  const Case cases[] = {
      {"local opener of a WAL company", false, true, false, "wal"},
      {"local opener of a rollback company", false, false, false, "delete"},
      {"shared opener of a WAL company", true, true, false, "delete"},
      {"shared opener of a rollback company", true, false, false, "delete"},
      {"shared read-only opener of a WAL company", true, true, true, "delete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = dir / (std::string(c.name) + ".mdb");
    fs::copy_file(test::templatePath(), f);
    ASSERT_TRUE(walFile(f));  // a company made from the template on a local disk
    if (!c.walFile) {
      SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
      raw.exec("PRAGMA journal_mode = DELETE");
    }
    {
      test::ScopedEnv env("TALMERO_SHARED", c.shared ? "1" : nullptr);
      std::shared_ptr<Database> d = c.readOnly ? Database::openReadOnly(f) : std::make_shared<Database>(f);
      EXPECT_EQ(d->shared(), c.shared);
      EXPECT_EQ(d->query("PRAGMA journal_mode")->str("journal_mode"), c.mode);
      EXPECT_EQ(d->query("PRAGMA mmap_size")->integer("mmap_size") == 0, c.shared);
      EXPECT_EQ(d->query("PRAGMA foreign_keys")->integer("foreign_keys"), 0);
      EXPECT_EQ(d->query("PRAGMA busy_timeout")->integer("timeout"), c.shared ? kSharedBusyTimeoutMs : kBusyTimeoutMs);
      EXPECT_EQ(d->query("SELECT COUNT(*) AS n FROM vkt_var")->integer("n"), 1);
    }
    EXPECT_EQ(walFile(f), std::string(c.mode) == "wal");
    for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(f.string() + side)) << side;
  }
}

TEST_F(DbOpenTest, TheSharedSettingMarksEveryFolderShared) {
  {
    test::ScopedEnv env("TALMERO_SHARED", nullptr);
    EXPECT_FALSE(onSharedFolder(dir / "empresa.mdb"));  // the test folder is on a local disk
    EXPECT_FALSE(onSharedFolder(dir / "no" / "hay" / "empresa.mdb"));
  }
  test::ScopedEnv env("TALMERO_SHARED", "1");
  EXPECT_TRUE(onSharedFolder(dir / "empresa.mdb"));
}

// The two ends of a pipe, closed when the object goes.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe(fd) != 0) fd[0] = fd[1] = -1;
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  bool ok() const { return fd[0] >= 0; }
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// A forked child, ended and reaped on every way out of the test that forked it.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Waits for the child to end by itself; its exit code, or -1 when it did not exit.
  int wait() {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
};

// A copy of the program holds the company open in WAL on the machine that serves the folder;
// a workstation that reaches it through the share must not open it and writes nothing.
TEST_F(DbOpenTest, SharedOpenerRefusesAWalCompanyHeldByAnotherCopy) {
  const fs::path f = dir / "empresa.mdb";
  fs::copy_file(test::templatePath(), f);
  test::ScopedEnv local("TALMERO_SHARED", nullptr);
  Pipe ready, done;
  ASSERT_TRUE(ready.ok() && done.ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // the other copy: opens in WAL, writes, waits, writes again and closes
    ready.closeEnd(0);
    done.closeEnd(1);  // a parent that ends early ends this read
    char c = 0;
    int rc = 0;
    try {
      Database held(f);
      held.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'ANTES')");
      if (write(ready.fd[1], "r", 1) != 1 || read(done.fd[0], &c, 1) != 1) _exit(2);
      held.execute("INSERT INTO vkt_td (td, doc) VALUES ('02', 'DESPUES')");
    } catch (const std::exception&) {
      rc = 1;
    }
    _exit(rc);
  }
  Child child(pid);
  ready.closeEnd(1);  // a child that ends early ends this read
  done.closeEnd(0);
  char c = 0;
  ASSERT_EQ(read(ready.fd[0], &c, 1), 1);
  ASSERT_TRUE(fs::exists(f.string() + "-wal"));
  const std::string before = test::fileBytes(f), walBefore = test::fileBytes(f.string() + "-wal"),
                    shmBefore = test::fileBytes(f.string() + "-shm");
  {
    test::ScopedEnv shared("TALMERO_SHARED", "1");
    for (bool readOnly : {false, true}) {
      SCOPED_TRACE(readOnly);
      try {
        auto d = readOnly ? Database::openReadOnly(f) : std::make_shared<Database>(f);
        ADD_FAILURE() << "opened a WAL company that another copy holds";
      } catch (const DbInUseError& e) {
        EXPECT_NE(std::string(e.what()).find("cierre primero la empresa en esa estación"), std::string::npos)
            << e.what();
      }
      EXPECT_EQ(test::fileBytes(f), before);
      EXPECT_EQ(test::fileBytes(f.string() + "-wal"), walBefore);
      EXPECT_EQ(test::fileBytes(f.string() + "-shm"), shmBefore);
      EXPECT_FALSE(fs::exists(f.string() + "-journal"));
    }
  }
  ASSERT_EQ(write(done.fd[1], "d", 1), 1);
  ASSERT_EQ(child.wait(), 0);

  // Closed there: the shared opener takes the file out of WAL with every row.
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  Database d(f);
  EXPECT_EQ(d.query("SELECT COUNT(*) AS n FROM vkt_td WHERE td IN ('01', '02')")->integer("n"), 2);
  EXPECT_EQ(d.query("PRAGMA journal_mode")->str("journal_mode"), "delete");
  EXPECT_FALSE(walFile(f));
}

}  // namespace
}  // namespace talmero
