// The company database layer and the template built from the schema.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "as_user.h"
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
    EXPECT_FALSE(fs::exists(UseLock::sidecarFor(dir / c.name))) << "the refused opening left its lock file";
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
// is: the capabilities that let root read and write past them, or give its files away, are
// set aside (a user who has none loses nothing).
class FilePermissionsApply {
 public:
  FilePermissionsApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct now[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN})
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

// The folder's entries, to compare before and after.
std::set<fs::path> entries(const fs::path& folder) { return {fs::directory_iterator(folder), fs::directory_iterator()}; }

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
       "el archivo no permite escribir"},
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
    const std::set<fs::path> files = entries(folder);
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
    EXPECT_EQ(entries(folder), files);
  }
}

// The journal mode lives with the file: a local opener keeps the file's mode, a shared writer
// takes it out of WAL, a reader never; a shared connection never maps the file.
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
      {"shared read-only opener of a WAL company", true, true, true, "wal"},
      {"shared read-only opener of a rollback company", true, false, true, "delete"},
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
      if (!c.readOnly) {
        EXPECT_EQ(d->query("PRAGMA journal_mode")->str("journal_mode"), c.mode);
      }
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

// Runs `post` in a child process, which is killed where `post` calls the function it is
// given: a posting left unfinished, as by a copy that ended without closing.
void endInTheMiddle(const std::function<void(const std::function<void()>&)>& post) {
  Pipe ready;
  ASSERT_TRUE(ready.ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ready.closeEnd(0);
    try {
      post([&] {
        if (write(ready.fd[1], "r", 1) != 1) _exit(2);
        pause();
      });
    } catch (const std::exception&) {
    }
    _exit(1);
  }
  Child child(pid);
  ready.closeEnd(1);
  char c = 0;
  ASSERT_EQ(read(ready.fd[0], &c, 1), 1);
}  // killed

// A copy in WAL that committed a posting and ended without closing: the posting stays in
// the company's -wal.
void endAfterAPosting(const fs::path& f) {
  endInTheMiddle([&](const std::function<void()>& stop) {
    Database d(f);
    d.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
    stop();
  });
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_GT(fs::file_size(f.string() + "-wal"), 0u);
}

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

// A refused opening leaves nothing beside the company: once the file is made writable the
// next opening works and posts, in either mode. A lock file that another user left with
// rights this user cannot write does not lock anyone out either.
TEST_F(DbOpenTest, ARefusedOpeningLeavesNothingThatBlocksTheNextOne) {
  using fs::perms;
  for (const char* shared : {static_cast<const char*>(nullptr), "1"}) {
    SCOPED_TRACE(shared ? "shared folder" : "local disk");
    test::ScopedEnv mode("TALMERO_SHARED", shared);
    const fs::path folder = dir / (shared ? "compartida" : "local");
    fs::create_directories(folder);
    fs::permissions(folder, perms::all);  // open to every user
    const fs::path f = folder / "a.mdb";
    fs::copy_file(test::templatePath(), f);  // in WAL, as made, never opened
    fs::permissions(f, perms::owner_read | perms::group_read | perms::others_read);
    const std::set<fs::path> before = entries(folder);
    {
      FilePermissionsApply rights;
      try {
        Database d(f);
        ADD_FAILURE() << "opened a read-only company";
      } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("el archivo no permite escribir"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(entries(folder), before);
    fs::permissions(f, perms(0666));
    {
      FilePermissionsApply rights;
      Database d(f);
      EXPECT_EQ(d.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')"), 1);
    }

    // The lock file as another user left it: it cannot be written here.
    fs::permissions(UseLock::sidecarFor(f), perms::owner_read | perms::group_read | perms::others_read);
    {
      FilePermissionsApply rights;
      Database d(f);
      EXPECT_EQ(d.execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')"), 1);
      EXPECT_EQ(UseLock::acquire(f, UseLock::Kind::Exclusive), nullptr) << "the company is still in use";
    }
  }
}

// Sets or clears the append-only flag of a folder (files can be made there, never removed);
// false where the file system or the rights do not allow it.
bool appendOnly(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// The hidden trial files of the opening beside a company.
int trialFiles(const fs::path& f) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(f.parent_path()))
    if (e.path().filename().string().rfind("." + f.filename().string() + "-", 0) == 0) ++n;
  return n;
}

// A folder that lets files be made but not removed refuses the opening for that cause, and
// trying again leaves no new file each time; once the folder allows it, the next opening
// takes the leftover away.
TEST_F(DbOpenTest, AFolderThatKeepsEveryFileIsRefusedForThatCause) {
  for (bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback journal");
    const fs::path folder = dir / (wal ? "wal" : "rollback");
    const fs::path f = companyIn(folder, wal);
    if (!appendOnly(folder, true)) GTEST_SKIP() << "the file system cannot keep a folder's files";
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        Database d(f);
        ADD_FAILURE() << "opened a company whose journal could not be removed";
      } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("permite crear archivos pero no borrarlos"), std::string::npos)
            << e.what();
      }
    }
    EXPECT_LE(trialFiles(f), 1);
    ASSERT_TRUE(appendOnly(folder, false));
    { Database d(f); }
    EXPECT_EQ(trialFiles(f), 0);
  }
}

// A read-only opener (the import reads its source so) opens a company in a folder it cannot
// write, as on a read-only share or disc, with or without the lock file there, in WAL or not.
TEST_F(DbOpenTest, AReadOnlyOpenerOpensACompanyInAReadOnlyFolder) {
  using fs::perms;
  for (bool wal : {false, true})
  for (bool lockFile : {true, false}) {
    SCOPED_TRACE(std::string(wal ? "WAL, " : "rollback journal, ") + (lockFile ? "lock file there" : "no lock file"));
    const fs::path folder = dir / ((lockFile ? "con" : "sin") + std::string(wal ? "-wal" : ""));
    const fs::path f = companyIn(folder, wal);
    if (!lockFile) fs::remove(UseLock::sidecarFor(f));
    fs::permissions(folder, perms::owner_read | perms::owner_exec | perms::others_read | perms::others_exec);
    const std::set<fs::path> before = entries(folder);
    {
      FilePermissionsApply rights;
      ASSERT_FALSE(std::ofstream(folder / "prueba")) << "the folder lets files be made";
      auto d = Database::openReadOnly(f);
      EXPECT_EQ(d->query("SELECT COUNT(*) AS n FROM vkt_var")->integer("n"), 1);
    }
    EXPECT_EQ(entries(folder), before);
    fs::permissions(folder, perms::owner_all);
  }
}

// A reader of a company whose posting was left unfinished leaves it so (only a writer undoes
// it) and says what to do; once the company has been opened to work in it, it is read.
TEST_F(DbOpenTest, AReaderOfAnUnfinishedPostingLeavesItAndSaysWhatToDo) {
  const fs::path folder = dir / "empresa";
  const fs::path f = companyIn(folder, false);
  endInTheMiddle([&](const std::function<void()>& stop) {  // some of its pages already in the file
    SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA cache_size = 2");
    raw.exec("BEGIN IMMEDIATE");
    raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO vkt_td (td, doc) SELECT printf('%04d', i), printf('%0200d', i) FROM n");
    stop();
  });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(fs::exists(f.string() + "-journal"));
  ASSERT_NE(test::fileBytes(f.string() + "-journal").substr(0, 1), std::string(1, '\0')) << "not a journal to undo";
  const std::set<fs::path> files = entries(folder);
  const std::string bytes = test::fileBytes(f), journal = test::fileBytes(f.string() + "-journal");
  try {
    auto d = Database::openReadOnly(f);
    d->query("SELECT COUNT(*) FROM vkt_td");
    ADD_FAILURE() << "read a company in the middle of a posting";
  } catch (const DbError& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find(f.string() + "-journal de una grabación que no terminó"), std::string::npos) << said;
    EXPECT_NE(said.find("ábrala una vez"), std::string::npos) << said;
  }
  EXPECT_EQ(entries(folder), files);
  EXPECT_EQ(test::fileBytes(f), bytes);
  EXPECT_EQ(test::fileBytes(f.string() + "-journal"), journal);
  { Database d(f); }  // undoes the posting
  EXPECT_EQ(Database::openReadOnly(f)->query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 0);
}

// Runs `body` in a child process whose folder `at` is a small file system of its own, filled
// to the last byte after the company file `company` is copied into it; the child's exit code
// (77 when such a file system cannot be made here) and what it wrote to `said`.
int onAFullDisk(const fs::path& at, const fs::path& company, const std::function<std::string(const fs::path&)>& body,
                std::string& said) {
  fs::create_directories(at);
  Pipe out;
  if (!out.ok()) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    out.closeEnd(0);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("lleno", at.c_str(), "tmpfs", 0, "size=512k") != 0)
      _exit(77);
    std::string text;
    try {
      fs::copy_file(company, at / company.filename());
      {
        std::ofstream filler(at / "relleno", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
      }
      {
        std::ofstream filler(at / "relleno2", std::ios::binary);
        while (filler.put('x')) {
        }
      }
      text = body(at / company.filename());
    } catch (const std::exception& e) {
      text = std::string("excepción: ") + e.what();
    }
    const bool written = ::write(out.fd[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 1);
  }
  Child child(pid);
  out.closeEnd(1);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out.fd[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  return child.wait();
}

// A disk that is full when a company opens is named as such, as it is after the opening.
TEST_F(DbOpenTest, AFullDiskAtOpeningSaysSo) {
  for (bool wal : {true, false}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback journal");
    const fs::path company = dir / (wal ? "wal.mdb" : "rollback.mdb");
    fs::copy_file(test::templatePath(), company);
    if (!wal) {
      SQLite::Database raw(company.string(), SQLite::OPEN_READWRITE);
      raw.exec("PRAGMA journal_mode = DELETE");
    }
    std::string said;
    const int rc = onAFullDisk(dir / (wal ? "wal" : "rollback"), company,
                               [&](const fs::path& f) -> std::string {
                                 std::unique_ptr<Database> d;
                                 try {
                                   d = std::make_unique<Database>(f);
                                 } catch (const DbError& e) {
                                   std::string said = e.what();  // a refused opening leaves nothing
                                   for (const auto& e : fs::directory_iterator(f.parent_path()))
                                     if (e.path() != f && e.path().filename().string().rfind("relleno", 0) != 0)
                                       said += " [quedó " + e.path().filename().string() + "]";
                                   return said;
                                 }
                                 try {
                                   Database::Transaction tx(*d);
                                   d->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
                                   tx.commit();
                                   return std::string("abrió y grabó");
                                 } catch (const DbError& e) {
                                   return std::string(e.what());
                                 }
                               },
                               said);
    if (rc == 77) GTEST_SKIP() << "no small file system can be made here";
    ASSERT_EQ(rc, 0);
    EXPECT_NE(said.find("no queda espacio en el disco"), std::string::npos) << said;
    EXPECT_EQ(said.find("permiso"), std::string::npos) << said;
    EXPECT_EQ(said.find("quedó"), std::string::npos) << said;
  }
}

// The journal of a posting that another user left unfinished in a folder with the sticky bit
// can be removed only by that user: the refusal names the file and who must open the company.
TEST_F(DbOpenTest, AnotherUsersUnfinishedJournalIsNamedWithWhoMustOpenTheCompany) {
  const uid_t other = 65534;
  const fs::path folder = dir / "compartida";
  const fs::path f = companyIn(folder, false);
  fs::permissions(f, fs::perms(0666));
  endInTheMiddle([&](const std::function<void()>& stop) {  // the other user's posting
    Database d(f);
    d.execute("BEGIN IMMEDIATE");
    d.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
    stop();
  });
  if (HasFatalFailure()) return;
  const fs::path journal = f.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  if (::geteuid() == other || ::chown(journal.c_str(), other, other) != 0 ||
      ::chown(folder.c_str(), other, other) != 0)
    GTEST_SKIP() << "files of another user cannot be made here";
  fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
  std::string user = "con número " + std::to_string(other);
  if (const struct passwd* pw = ::getpwuid(other)) user = pw->pw_name;
  {
    FilePermissionsApply rights;
    try {
      Database d(f);
      d.execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')");
      ADD_FAILURE() << "posted in a company with another user's unfinished journal";
    } catch (const DbError& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(journal.string()), std::string::npos) << said;
      EXPECT_NE(said.find("el usuario " + user + " debe abrir la empresa una vez"), std::string::npos) << said;
    }
  }
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
  Database d(f);  // as its owner can: the unfinished posting left nothing in the file
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(d.execute("INSERT INTO vkt_td (td, doc) VALUES ('03', 'BOLETA')"), 1);
  EXPECT_EQ(d.query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 1);
}

// A file left beside a company, of the user `uid`, with `size` zero bytes.
void leaveFile(const fs::path& at, uid_t uid, fs::perms mode, size_t size) {
  std::ofstream(at, std::ios::binary) << std::string(size, '\0');
  ASSERT_EQ(::chown(at.c_str(), uid, uid), 0);
  fs::permissions(at, mode);
}

// A company opens only where it can post: what was left beside it that this user cannot
// write (another user's -wal and -shm, her own made read-only, a journal, a lock file) is
// cleared at the opening where nobody else uses the company and it holds nothing, or the
// opening itself refuses, naming the files, their owner and what to do. One that cleared them
// lets other stations in again. Run as its owner.
TEST_F(DbOpenTest, ACompanyOpensOnlyWhereItCanPost) {
  if (!test::canRunAsUsers()) GTEST_SKIP() << "only root can run the test as two users";
  using test::kOther;
  using test::kOwner;
  const struct passwd* pw = ::getpwuid(kOther);
  const std::string other = "del usuario " + (pw ? std::string(pw->pw_name) : "con número " + std::to_string(kOther));
  enum class Folder { Sticky, Open, Hers, HersSticky };
  struct Left {
    const char* side;
    uid_t uid;
    fs::perms mode;
    size_t size;
  };
  struct Case {
    const char* name;
    bool wal;
    Folder folder;
    std::vector<Left> left;
    bool inUse;  // another user's copy holds the company meanwhile
    std::vector<std::string> said;  // "grabó", or parts of the refusal
    bool sharedFolder = false;      // opened as through a network share
  };
  const fs::perms r = fs::perms(0444), rw = fs::perms(0644), rwAll = fs::perms(0666), own = fs::perms(0600);
  const Case cases[] = {
      {"another user's empty -wal and -shm, sticky folder", true, Folder::Sticky,
       {{"-wal", kOther, rw, 0}, {"-shm", kOther, rw, 32768}}, false,
       {"rehusó", "empresa.mdb-wal (" + other + ")", "empresa.mdb-shm (" + other + ")", "no guardan nada",
        "el administrador"}},
      {"another user's empty -wal and -shm", true, Folder::Open,
       {{"-wal", kOther, rw, 0}, {"-shm", kOther, rw, 32768}}, false, {"grabó"}},
      {"her own -wal and -shm made read-only", true, Folder::Hers,
       {{"-wal", kOwner, r, 0}, {"-shm", kOwner, r, 32768}}, false, {"grabó"}},
      {"another user's -shm only", true, Folder::Open, {{"-shm", kOther, rw, 32768}}, false, {"grabó"}},
      {"another user's files while his copy uses the company", true, Folder::Open,
       {{"-wal", kOther, rw, 0}, {"-shm", kOther, rw, 32768}}, true,
       {"rehusó", "empresa.mdb-wal (" + other + ")", "otra estación la está usando"}},
      {"another user's -wal with postings", true, Folder::Open,
       {{"-wal", kOther, rw, 8192}, {"-shm", kOther, rw, 32768}}, false,
       {"rehusó", "empresa.mdb-wal (" + other + ")", "guarda grabaciones que aún no pasaron"}},
      {"another user's lock file she can neither read nor write", true, Folder::Sticky,
       {{".ldb", kOther, own, 0}}, false, {"rehusó", "empresa.ldb es " + other, "no puede leerlo"}},
      {"her own journal of a copy that ended before writing", false, Folder::Hers,
       {{"-journal", kOwner, rw, 0}}, false, {"grabó"}},
      {"another user's journal, sticky folder", false, Folder::Sticky, {{"-journal", kOther, rw, 0}}, false,
       {"rehusó", "empresa.mdb-journal", "debe abrir la empresa una vez"}},
      // The folder's owner may remove what another user left in it: nothing keeps her out.
      {"another user's empty -wal and -shm in her own sticky shared folder while his copy uses it", false,
       Folder::HersSticky, {{"-wal", kOther, rwAll, 0}, {"-shm", kOther, rwAll, 32768}}, true, {"grabó"}, true},
  };
  test::ScopedEnv local("TALMERO_SHARED", nullptr);
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / ("c" + std::to_string(k++));
    const fs::path f = companyIn(folder, c.wal);
    fs::remove(UseLock::sidecarFor(f));
    const fs::path ldb = UseLock::sidecarFor(f);
    ASSERT_EQ(::chown(f.c_str(), kOwner, kOwner), 0);
    fs::permissions(f, rwAll);
    std::optional<test::ScopedEnv> mode;
    if (c.sharedFolder) mode.emplace("TALMERO_SHARED", "1");
    if (c.folder == Folder::Hers || c.folder == Folder::HersSticky) {
      ASSERT_EQ(::chown(folder.c_str(), kOwner, kOwner), 0);
      fs::permissions(folder, c.folder == Folder::Hers ? fs::perms(0755) : fs::perms::all | fs::perms::sticky_bit);
    } else {
      fs::permissions(folder, c.folder == Folder::Sticky ? fs::perms::all | fs::perms::sticky_bit : fs::perms::all);
    }
    for (const Left& l : c.left)
      leaveFile(l.side[0] == '.' ? ldb : fs::path(f.string() + l.side), l.uid, l.mode, l.size);
    std::optional<test::HeldAsUser> his;
    if (c.inUse) {
      his.emplace(
          kOther, [&] { return std::string(UseLock::acquire(f, UseLock::Kind::Shared).release() ? "usa" : "no"); },
          [] { return std::string(); });
      ASSERT_EQ(his->first(), "usa");
    }
    const std::set<fs::path> before = entries(folder);
    const auto said = test::asUser(kOwner, [&] {
      std::unique_ptr<Database> d;
      try {
        d = std::make_unique<Database>(f);
      } catch (const DbError& e) {
        return std::string("rehusó: ") + e.what();
      }
      std::string out;
      for (const char* side : {"-wal", "-shm", "-journal"}) {
        const std::string at = f.string() + side;
        if (fs::exists(at) && (std::string(side) == "-journal" || ::access(at.c_str(), W_OK) != 0))
          out += std::string("quedó ") + side + "; ";
      }
      try {  // the opening shares the company again with every other station
        Database another(f);
      } catch (const DbError& e) {
        out += std::string("otra estación no pudo abrirla: ") + e.what() + "; ";
      }
      try {
        Database::Transaction tx(*d);
        d->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
        tx.commit();
        return out + "grabó";
      } catch (const DbError& e) {
        return out + "falló al grabar: " + e.what();
      }
    });
    ASSERT_TRUE(said.has_value());
    for (const std::string& part : c.said) EXPECT_NE(said->find(part), std::string::npos) << *said;
    if (c.said.front() == "grabó") {
      EXPECT_EQ(*said, "grabó");
    } else {
      EXPECT_EQ(entries(folder), before) << "the refused opening left something";
    }
    if (his) his->finish();
  }
}

// A reader (the import) of a company nobody uses reads it as its last posting left it, and
// leaves the folder as it found it: a company never opened here (without its lock file), and
// one whose last copy ended without closing, postings in its -wal, with its -shm or copied
// without it and its lock file. Through a shared folder such a -wal cannot be read without
// making its index there: the reader says so.
TEST_F(DbOpenTest, AReaderOfACompanyNobodyUsesReadsItsLastPostingsAndLeavesNothing) {
  struct Case {
    const char* name;
    bool ended, withShm;
    const char* shared;
    const char* read;  // the rows read, or part of the refusal
  };
  const Case cases[] = {
      {"never opened here", false, false, nullptr, "0"},
      {"ended without closing", true, true, nullptr, "1"},
      {"ended without closing, copied without its -shm", true, false, nullptr, "1"},
      {"ended without closing, shared folder", true, true, "1", "guarda grabaciones que aún no pasaron"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv local("TALMERO_SHARED", nullptr);
    const fs::path folder = dir / ("r" + std::to_string(k++));
    const fs::path f = companyIn(folder, true);
    if (c.ended) {
      endAfterAPosting(f);
      if (HasFatalFailure()) return;
    }
    if (!c.withShm) {
      fs::remove(f.string() + "-shm");
      fs::remove(UseLock::sidecarFor(f));
    }
    const std::set<fs::path> before = entries(folder);
    const std::string bytes = test::fileBytes(f), wal = test::fileBytes(f.string() + "-wal");
    std::string read;
    {
      test::ScopedEnv mode("TALMERO_SHARED", c.shared);
      try {
        read = Database::openReadOnly(f)->query("SELECT COUNT(*) AS n FROM vkt_td")->str("n");
      } catch (const DbError& e) {
        read = e.what();
      }
    }
    EXPECT_NE(read.find(c.read), std::string::npos) << read;
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(test::fileBytes(f), bytes);
    EXPECT_EQ(test::fileBytes(f.string() + "-wal"), wal);
  }
}

// A reader that made the -wal, another copy having held the company without one, leaves it at
// its closing when that copy posted in it meanwhile: its postings are not in the file yet.
TEST_F(DbOpenTest, AReaderLeavesTheWalAnotherCopyPostedInWhileItRead) {
  test::ScopedEnv local("TALMERO_SHARED", nullptr);
  const fs::path f = companyIn(dir / "empresa", true);
  auto starting = UseLock::acquire(f, UseLock::Kind::Shared);  // another copy, still opening
  ASSERT_NE(starting, nullptr);
  auto reader = Database::openReadOnly(f);
  EXPECT_EQ(reader->query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 0);
  ASSERT_TRUE(fs::exists(f.string() + "-wal")) << "the reader made no -wal";
  {
    Database other(f);
    other.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
  }
  starting.reset();
  reader.reset();
  EXPECT_EQ(Database(f).query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 1) << "the posting was lost";
}

// A reader that cannot write the lock file (another user's, or on a read-only share) asks
// whether another copy holds the company: with one that posts meanwhile it reads through the
// -wal, and sees the posting.
TEST_F(DbOpenTest, AReaderThatCannotWriteTheLockFileSeesAnotherCopysPostings) {
  test::ScopedEnv local("TALMERO_SHARED", nullptr);
  const fs::path f = companyIn(dir / "empresa", true);
  Database writer(f);
  ASSERT_EQ(writer.query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 0);
  ASSERT_EQ(fs::file_size(f.string() + "-wal"), 0u);
  fs::permissions(UseLock::sidecarFor(f), fs::perms(0444));
  std::shared_ptr<Database> reader;
  {
    FilePermissionsApply rights;
    reader = Database::openReadOnly(f);
  }
  EXPECT_EQ(reader->query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 0);
  writer.execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
  EXPECT_EQ(reader->query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 1)
      << "read the company file alone while another copy posts";
}

// SQLite runs a company beside a -wal with frames in WAL, whatever its header says: a shared
// writer takes such a company out of WAL too, with the postings the -wal holds. Here the
// header says rollback beside the -wal of a copy that ended without closing, as a shared
// writer that could not remove the -wal used to leave it.
TEST_F(DbOpenTest, ASharedWriterLeavesTheWalBesideARollbackCompany) {
  test::ScopedEnv local("TALMERO_SHARED", nullptr);
  const fs::path f = companyIn(dir / "empresa", true);
  endAfterAPosting(f);
  if (HasFatalFailure()) return;
  {
    std::fstream header(f, std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(18);
    header.write("\1\1", 2);
  }
  ASSERT_FALSE(walFile(f));
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  Database d(f);
  EXPECT_EQ(d.query("PRAGMA journal_mode")->str("journal_mode"), "delete");
  EXPECT_FALSE(fs::exists(f.string() + "-wal"));
  EXPECT_EQ(d.query("SELECT COUNT(*) AS n FROM vkt_td")->integer("n"), 1);
}

// The rows of `table` in the company file itself, without whatever a -wal beside it holds.
int64_t rowsInTheFileAlone(const fs::path& f, const std::string& table) {
  SQLite::Database raw("file:" + f.string() + "?immutable=1", SQLite::OPEN_READONLY | SQLite::OPEN_URI);
  return raw.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

// In a folder with the sticky bit, another user's copy that used the owner's company on the
// machine that serves the folder leaves its -wal and -shm there when the owner closed last
// (only he may remove them), or when it ended without closing, with postings in the -wal. A
// shared writer never posts through them: it writes what the -wal holds into the company,
// then refuses, naming the files, their owner and what to do; once they are gone it takes the
// company out of WAL and posts, and no posting is lost. Run as two users.
TEST_F(DbOpenTest, ASharedWriterNeverPostsThroughAWalItCannotRemove) {
  if (!test::canRunAsUsers()) GTEST_SKIP() << "only root can run the test as two users";
  using test::kOther;
  using test::kOwner;
  const struct passwd* pw = ::getpwuid(kOther);
  const std::string other = "del usuario " + (pw ? std::string(pw->pw_name) : "con número " + std::to_string(kOther));
  // Opens the company and posts `lines` lines, each in its transaction: what happened, and
  // whether a -wal stood beside the company at the end.
  const auto post = [](const fs::path& f, int from, int lines) {
    std::unique_ptr<Database> d;
    try {
      d = std::make_unique<Database>(f);
    } catch (const DbError& e) {
      return std::string("rehusó: ") + e.what();
    }
    try {
      for (int i = from; i < from + lines; ++i) {
        Database::Transaction tx(*d);
        d->execute("INSERT INTO vkt_td (td, doc) VALUES (?, 'FACTURA')", {std::to_string(i)});
        tx.commit();
      }
    } catch (const DbError& e) {
      return std::string("falló al grabar: ") + e.what();
    }
    return std::string(fs::exists(f.string() + "-wal") ? "grabó con -wal" : "grabó");
  };
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "his copy ended without closing" : "her copy closed last");
    test::ScopedEnv local("TALMERO_SHARED", nullptr);
    const fs::path folder = dir / (killed ? "cortada" : "cerrada");
    const fs::path f = companyIn(folder, true);
    ASSERT_EQ(::chown(f.c_str(), kOwner, kOwner), 0);
    fs::permissions(f, fs::perms(0666));
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    std::shared_ptr<Database> his, hers;
    {
      test::HeldAsUser him(
          kOther,
          [&] {
            his = std::make_shared<Database>(f);
            if (killed) his->execute("INSERT INTO vkt_td (td, doc) VALUES ('900', 'SUYA')");
            return std::string("abrió");
          },
          [&] {
            his.reset();
            return std::string("cerró");
          });
      ASSERT_EQ(him.first(), "abrió");
      if (!killed) {
        test::HeldAsUser her(
            kOwner,
            [&] {
              hers = std::make_shared<Database>(f);
              hers->execute("INSERT INTO vkt_td (td, doc) VALUES ('900', 'SUYA')");
              return std::string("grabó");
            },
            [&] {
              hers.reset();
              return std::string("cerró");
            });
        ASSERT_EQ(her.first(), "grabó");
        EXPECT_EQ(him.finish(), "cerró");
        EXPECT_EQ(her.finish(), "cerró");
      }
    }  // a copy still running here is killed
    for (const char* side : {"-wal", "-shm"}) {
      struct stat st {};
      ASSERT_EQ(::lstat((f.string() + side).c_str(), &st), 0) << side << " was removed";
      ASSERT_EQ(st.st_uid, kOther) << side;
    }
    ASSERT_GT(fs::file_size(f.string() + "-wal"), 0u);

    const std::set<fs::path> before = entries(folder);
    const auto refused = test::asUser(kOwner, [&] {
      test::ScopedEnv shared("TALMERO_SHARED", "1");
      return post(f, 0, 20);
    });
    ASSERT_TRUE(refused.has_value());
    ASSERT_EQ(refused->rfind("rehusó", 0), 0u) << *refused;
    for (const std::string& part : {f.string() + "-wal (" + other + ")",
                                    f.string() + "-shm (" + other + ")", std::string("no puede borrar"),
                                    std::string("el administrador debe borrarlos")})
      EXPECT_NE(refused->find(part), std::string::npos) << part << " in: " << *refused;
    EXPECT_EQ(entries(folder), before) << "the refused opening left something";
    // What the -wal held is in the company file: removing the files loses nothing.
    EXPECT_EQ(fs::file_size(f.string() + "-wal"), 0u);
    EXPECT_EQ(rowsInTheFileAlone(f, "vkt_td"), 1);

    // The administrator removes them: she takes the company out of WAL and posts.
    fs::remove(f.string() + "-wal");
    fs::remove(f.string() + "-shm");
    EXPECT_EQ(test::asUser(kOwner, [&] {
                test::ScopedEnv shared("TALMERO_SHARED", "1");
                return post(f, 0, 20);
              }),
              "grabó");
    EXPECT_FALSE(walFile(f));
    EXPECT_FALSE(fs::exists(f.string() + "-wal"));
    EXPECT_EQ(rowsInTheFileAlone(f, "vkt_td"), 21);
  }
}

// Shared openers that take a WAL company out of WAL together wait for one another instead of
// refusing: here another opener holds the file for longer than all the tries of the switch.
TEST_F(DbOpenTest, SharedOpenersLeavingWalTogetherWaitForEachOther) {
  const fs::path f = dir / "empresa.mdb";
  fs::copy_file(test::templatePath(), f);
  ASSERT_TRUE(walFile(f));
  test::ScopedEnv shared("TALMERO_SHARED", "1");
  Pipe ready;
  ASSERT_TRUE(ready.ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // an opener in the middle of a slow switch
    ready.closeEnd(0);
    int rc = 0;
    try {
      auto use = UseLock::acquire(f, UseLock::Kind::Shared);
      if (!use || !use->lockSwitch(0)) _exit(3);
      SQLite::Database raw(f.string(), SQLite::OPEN_READWRITE);
      raw.exec("PRAGMA locking_mode = EXCLUSIVE");
      raw.exec("SELECT COUNT(*) FROM vkt_var");  // holds the file as the switch does
      if (write(ready.fd[1], "r", 1) != 1) _exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(6500));
      raw.exec("PRAGMA journal_mode = DELETE");
    } catch (const std::exception&) {
      rc = 1;
    }
    _exit(rc);
  }
  Child child(pid);
  ready.closeEnd(1);
  char c = 0;
  ASSERT_EQ(read(ready.fd[0], &c, 1), 1);
  try {
    Database d(f);
    EXPECT_EQ(d.query("PRAGMA journal_mode")->str("journal_mode"), "delete");
  } catch (const DbError& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(child.wait(), 0);

  // Many openers at once: every one opens.
  fs::remove(f);
  fs::copy_file(test::templatePath(), f);
  std::vector<std::unique_ptr<Child>> openers;
  for (int i = 0; i < 12; ++i) {
    const pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      try {
        Database d(f);
        d.execute("INSERT INTO vkt_td (td, doc) VALUES (?, 'X')", {std::to_string(i)});
      } catch (const std::exception&) {
        _exit(1);
      }
      _exit(0);
    }
    openers.push_back(std::make_unique<Child>(p));
  }
  for (auto& o : openers) EXPECT_EQ(o->wait(), 0);
}

}  // namespace
}  // namespace talmero
