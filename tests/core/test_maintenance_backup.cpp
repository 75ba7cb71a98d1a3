// Backup archive, compaction and the clean-up of line breaks.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "file_bytes.h"
#include "maintenance/backup.h"
#include "maintenance/exclusive.h"
#include "session/sql.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/uselock.h"
#include "session/workareas.h"
#include "posting_fixture.h"
#include "work_folder.h"
#include "session/session.h"

namespace fs = std::filesystem;

namespace talmero::test {
namespace {

// The one entry of an archive, read with minizip.
struct Entry {
  // Name and contents of the first entry, its central-directory info, and the total number of
  // entries.
  std::string name, bytes;
  unz_file_info64 info{};
  int count = 0;
};

// Returns an empty Entry when the zip cannot be opened; only the first entry is read.
Entry readArchive(const fs::path& zip) {
  Entry e;
  unzFile uf = unzOpen64(zip.c_str());
  if (!uf) return e;
  unz_global_info64 g{};
  unzGetGlobalInfo64(uf, &g);
  e.count = static_cast<int>(g.number_entry);
  char name[512] = {};
  if (unzGoToFirstFile(uf) == UNZ_OK &&
      unzGetCurrentFileInfo64(uf, &e.info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
      unzOpenCurrentFile(uf) == UNZ_OK) {
    e.name = name;
    std::vector<char> buf(1 << 16);
    int n;
    while ((n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()))) > 0) e.bytes.append(buf.data(), n);
    // Closing the entry checks its CRC, and on a mismatch the bytes become a marker so every
    // byte-for-byte check fails.
    if (unzCloseCurrentFile(uf) != UNZ_OK) e.bytes = "<crc error>";
  }
  unzClose(uf);
  return e;
}

class BackupTest : public PostingTest {
 protected:
  // Points the session at the fixture's database with a padded company name and May as the working
  // month. An old backup date lets a successful backup show as a change.
  void SetUp() override {
    PostingTest::SetUp();
    S().W_RUTAACC = dbFile.string();
    S().NOMCIA = "Comercial Andina  ";
    S().W_MMES = "05";
    NMES("05");
    db().execute("UPDATE vkt_var SET fbackup = '2015-01-02'");
  }
  // The expected archive: trimmed company name and today's date, in the fixture's folder.
  fs::path archive() { return dir / backupArchiveName("Comercial Andina", Date::today()); }
  std::string fbackup() {
    auto r = db().query("SELECT fbackup FROM vkt_var");
    return r->str("fbackup");
  }
  // Row counts and contents of every company table, to compare two databases.
  static std::string contents(Database& d) {
    // Every row of every company table, nulls as <null>, one line per row, so any lost or changed
    // value shows in one string compare.
    std::string out;
    for (const std::string& t : companyTables()) {
      auto r = d.query("SELECT * FROM " + t);
      for (; !r->eof(); r->next()) {
        for (int i = 0; i < r->columnCount(); ++i) out += r->value(i).value_or("<null>") + "|";
        out += "\n";
      }
    }
    return out;
  }
};

TEST_F(BackupTest, ArchiveName) {
  struct Case {
    const char *company, *archive;
  } cases[] = {{" Comercial Andina ", "Comercial Andina 05-03-2015.ZIP"},
               {"TEXTILES R/S SAC", "TEXTILES R-S SAC 05-03-2015.ZIP"},
               {"../FUERA", "..-FUERA 05-03-2015.ZIP"},
               {"A\\B:C*D?E\"F<G>H|I", "A-B-C-D-E-F-G-H-I 05-03-2015.ZIP"},
               {"Ñandú E.I.R.L.", "Ñandú E.I.R.L. 05-03-2015.ZIP"}};
  for (const Case& c : cases) EXPECT_EQ(backupArchiveName(c.company, Date(2015, 3, 5)), c.archive) << c.company;
}

TEST_F(BackupTest, ACompanyNameWithASlashIsBackedUpInTheProgramFolder) {
  // A name that would lead outside the folder still lands in the current folder, and the entry
  // takes the database file's name.
  for (const char* company : {"TEXTILES R/S SAC", "../FUERA"}) {
    S().NOMCIA = company;
    BackupResult r = BACKUP();
    EXPECT_TRUE(r.written) << company;
    EXPECT_EQ(r.archive.parent_path(), fs::current_path()) << company;
    EXPECT_EQ(readArchive(r.archive).name, "PX7043.mdb") << company;
  }
  // Looks in the parent folder for anything starting FUERA, which a name with ../ would have made.
  for (const auto& f : fs::directory_iterator(fs::current_path().parent_path()))
    EXPECT_NE(f.path().filename().string().rfind("FUERA", 0), 0u) << "nothing written outside the folder";
}

// A copy that another station took for gone (its entry in the lock file cleared) makes no
// archive: what its -wal holds stays there, and the file is left byte for byte.
TEST_F(BackupTest, ACopyTakenForGoneMakesNoArchiveAndLeavesTheFile) {
  // Posts lines so there is content the backup would have to fold in, then snapshots the file.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(IV(line("6011101", Money::fromUnits(i + 1), Money())));
  const std::string before = fileBytes(dbFile);
  {
    // This process's entry in the list after the lock bytes, as the station that took it clears it.
    std::fstream lock(UseLock::sidecarFor(dbFile), std::ios::in | std::ios::out | std::ios::binary);
    const std::string mine = " " + std::to_string(::getpid()) + " ";
    std::string slot(256, '\0');
    // Scans up to 256 slots of 256 bytes for the one that starts with TALMERO and holds this pid
    // between spaces, then zeroes that slot.
    for (int k = 0; k < 256; ++k) {
      lock.seekg(64 + 256 * k);
      lock.read(slot.data(), 256);
      if (slot.rfind("TALMERO ", 0) != 0 || slot.find(mine) == std::string::npos) continue;
      lock.seekp(64 + 256 * k);
      lock.write(std::string(256, '\0').data(), 256);
      break;
    }
  }
  // The cleared entry must stop the backup before it writes any archive.
  const BackupResult r = BACKUP();
  EXPECT_FALSE(r.written);
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_TRUE(prompts.saw("otra estación dio por cerrada la empresa en esta")) << prompts.texts();
  EXPECT_TRUE(fileBytes(dbFile) == before) << "the -wal was folded into the file";
}

TEST_F(BackupTest, ArchiveHoldsTheWholeDatabaseByteForByte) {
  // Lines still in the journal must reach the archive.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(IV(line("6011101", Money::fromUnits(i + 1), Money())));
  { std::ofstream(archive()) << "old archive"; }  // an old file of that name goes first
  // source is taken on the first progress call, so it is the file as the compressor reads it.
  std::string source;
  std::vector<int> percents;
  BackupResult r = BACKUP([&](int percent, const std::string& text) {
    if (source.empty()) source = fileBytes(dbFile);  // the file as it is being compressed
    percents.push_back(percent);
    EXPECT_EQ(text, "Comprimiendo PX7043.mdb");
  });
  // The backup also ends the program, and its progress must finish at 100.
  EXPECT_TRUE(r.written);
  EXPECT_TRUE(r.endProgram);
  EXPECT_EQ(r.archive, archive());
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);

  const Entry e = readArchive(archive());
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.name, "PX7043.mdb");
  EXPECT_EQ(e.info.compression_method, static_cast<uLong>(Z_DEFLATED));
  EXPECT_EQ(e.info.version >> 8, 3u) << "made by Unix";
  // The upper 16 bits hold the Unix mode: a regular file with rw-r--r--.
  EXPECT_EQ(e.info.external_fa >> 16, 0100644u);
  EXPECT_TRUE(e.info.flag & 0x800) << "UTF-8 name";
  ASSERT_FALSE(source.empty());
  EXPECT_TRUE(e.bytes == source) << "the archive holds the database byte for byte";
  // Restoring the entry and counting its 50 lines shows the journal's lines were in the compressed
  // file.
  fs::path restored = dir / "restored.mdb";
  { std::ofstream(restored, std::ios::binary) << e.bytes; }
  {
    Database back(restored, true);
    EXPECT_EQ(back.query("SELECT COUNT(*) AS n FROM vkt_vou")->integer("n"), 50);
  }

  // Afterwards the connection is open again, today's backup date is stored in vkt_var and in the
  // session, and no .parcial file remains.
  EXPECT_TRUE(prompts.saw("Compresión completada con éxito\n\nFichero guardado " + archive().filename().string()));
  ASSERT_TRUE(S().OCON) << "connection open again";
  EXPECT_EQ(fbackup(), Date::today().toIso());
  EXPECT_EQ(S().WFBACKUP, Date::today());
  EXPECT_FALSE(fs::exists(archive().string() + ".parcial"));
}

// The backup closes the company's work tables but keeps the work folder's log: the folder
// stays this copy's, and a second copy of the program started then is refused it.
TEST_F(BackupTest, TheWorkFolderStaysThisCopys) {
  holdWorkFolderLog();
  ASSERT_TRUE(BACKUP().written);
  // After the backup the nopaso work area is still open, and a second copy is refused the folder.
  EXPECT_NE(area("nopaso"), nullptr);
  EXPECT_FALSE(aSecondCopyTakesTheWorkFolder());
}

// Another workstation writing during the compression leaves the file being read untouched:
// in WAL its lines wait in the journal, with a rollback journal its commit waits for the copy.
TEST_F(BackupTest, FileStaysStillWhileAnotherCopyWrites) {
  std::string before, after;
  std::atomic<bool> written{false};
  std::thread writer;
  // Only the first progress call acts: it snapshots the file, starts a writer, waits up to 100 ×
  // 10 ms for it, then snapshots again.
  BackupResult r = BACKUP([&](int, const std::string&) {
    if (!before.empty()) return;
    before = fileBytes(dbFile);
    writer = std::thread([&] {
      // The writer commits 200 lines in one transaction and, in WAL mode, asks for a passive
      // checkpoint, which must not reach the file while the backup reads it.
      Database other(dbFile);
      Database::Transaction t(other);
      for (int i = 0; i < 200; ++i)
        other.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe) VALUES (?, '05', '01', 1, '6011101', 100)",
                      {"X" + std::to_string(i)});
      t.commit();
      if (!other.shared()) other.exec("PRAGMA wal_checkpoint(PASSIVE)");
      written = true;
    });
    // With a rollback journal the commit can wait for the copy, so the wait gives up after about a
    // second and after is read anyway.
    for (int i = 0; i < 100 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = fileBytes(dbFile);
  });
  // Joined before any check, since the writer may finish only once the backup is over.
  writer.join();
  ASSERT_TRUE(written);
  ASSERT_TRUE(r.written);
  EXPECT_TRUE(before == after) << "nothing was written back into the file during the copy";
  const Entry e = readArchive(archive());
  EXPECT_TRUE(e.bytes == before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 200) << "the other copy's lines are kept";
}

TEST_F(BackupTest, FailedCompressionRecordsNoDate) {
  // A folder at the archive's path makes the write fail.
  fs::create_directories(archive() / "occupied");  // a folder where the archive should go
  BackupResult r = BACKUP();
  EXPECT_FALSE(r.written);
  EXPECT_TRUE(r.endProgram);
  EXPECT_TRUE(prompts.saw("No pudo realizarse la compresión"));
  ASSERT_TRUE(S().OCON);
  // The old backup date stays and no .parcial file is left.
  EXPECT_EQ(fbackup(), "2015-01-02");
  EXPECT_FALSE(fs::exists(archive().string() + ".parcial"));
}

TEST_F(BackupTest, CompactionKeepsEveryRowAndThePreviousFile) {
  // Deleting all but the first 100 of 400 lines leaves free space, so the compacted file must be
  // smaller.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(IV(line("6011101", Money::fromUnits(i + 1), Money())));
  db().execute("DELETE FROM vkt_vou WHERE debe > 100");
  const std::string before = contents(db());
  // Work tables are closed and a checkpoint taken first, so the bytes read hold every row.
  const std::string original = (closeAllTables(), S().OCON->checkpoint(), fileBytes(dbFile));
  prompts.answers = {1};
  EXPECT_TRUE(REPAIRUM());
  EXPECT_TRUE(prompts.saw("Proceso terminado "));
  ASSERT_TRUE(S().OCON);
  EXPECT_EQ(contents(db()), before);
  // The previous file is kept beside the database as PX7043._db and must equal it byte for byte.
  const fs::path kept = dir / "PX7043._db";
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fileBytes(kept) == original);
  EXPECT_LT(fs::file_size(dbFile), original.size());
  // The temporary database at its mapped path must be gone.
  EXPECT_FALSE(fs::exists(mapPath("C:\\KR520\\bdtemporal.mdb")));
  // The compacted database keeps the company's journal mode and takes new lines as before.
  EXPECT_EQ(walFile(dbFile), !db().shared());
  EXPECT_EQ(db().query("PRAGMA journal_mode")->str("journal_mode"), db().shared() ? "delete" : "wal");
  EXPECT_TRUE(IV(line("6011101", Money::fromUnits(7), Money())));
}

// Nothing of the temporary database stays behind, its WAL index and journal neither; the
// company opens again and posts.
TEST_F(BackupTest, CompactionLeavesOnlyTheKeptCopyBehind) {
  ASSERT_TRUE(IV(line("6011101", Money::fromUnits(5), Money())));
  // Every file under the folder, as a relative path, so any leftover temporary or journal file
  // shows.
  auto files = [this] {
    std::set<std::string> out;
    for (const auto& f : fs::recursive_directory_iterator(dir))
      if (!f.is_directory()) out.insert(fs::relative(f.path(), dir).string());
    return out;
  };
  std::set<std::string> expected = files();
  expected.insert("PX7043._db");
  prompts.answers = {1};
  ASSERT_TRUE(REPAIRUM());
  EXPECT_EQ(files(), expected);
  // Reopening from disk and posting 7 more must give debe05 = 5 + 7 = 12.
  closeCompanyDatabase();
  ASSERT_TRUE(reconnectCompany());
  EXPECT_TRUE(IV(line("6011101", Money::fromUnits(7), Money())));
  EXPECT_EQ(planCol("6011101", "debe05"), Money::fromUnits(12));
}

TEST_F(BackupTest, CompactionLeavesTheDatabaseAsItWasWhenTheKeptCopyFails) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(IV(line("6011101", Money::fromUnits(i + 1), Money())));
  db().execute("DELETE FROM vkt_vou WHERE debe > 100");
  const std::string original = (closeAllTables(), S().OCON->checkpoint(), fileBytes(dbFile));
  // A folder under the kept copy's name makes that copy fail.
  fs::create_directories(dir / "PX7043._db" / "occupied");  // the kept copy cannot be written
  prompts.answers = {1};
  EXPECT_FALSE(REPAIRUM());
  EXPECT_TRUE(prompts.saw("Fallo la copia "));
  EXPECT_FALSE(prompts.saw("Proceso terminado "));
  ASSERT_TRUE(S().OCON);
  // Checkpointed before comparing, so the file holds all the connection holds.
  S().OCON->checkpoint();
  EXPECT_TRUE(fileBytes(dbFile) == original) << "the database is not replaced";
  EXPECT_FALSE(fs::exists(mapPath("C:\\KR520\\bdtemporal.mdb")));
}

TEST_F(BackupTest, CompactionAnsweredNoChangesNothing) {
  // Answer 0 declines, and the very same connection object must still be in place.
  const auto connection = S().OCON;
  prompts.answers = {0};
  EXPECT_FALSE(REPAIRUM());
  EXPECT_EQ(S().OCON, connection);
  EXPECT_FALSE(fs::exists(dir / "PX7043._db"));
}

TEST_F(BackupTest, CompactionRefusedWhileAnotherCopyHasTheCompanyOpen) {
  prompts.answers = {1};
  {
    // A second open connection, even an idle one, means the company is not held exclusively.
    Database other(dbFile);
    EXPECT_FALSE(REPAIRUM());
  }
  EXPECT_TRUE(prompts.saw("no se encuentra en forma exclusiva la BD"));
  EXPECT_FALSE(fs::exists(dir / "PX7043._db"));
  ASSERT_TRUE(S().OCON) << "the connection is open again";
}

TEST_F(BackupTest, CleanUpReplacesLineBreaksInTheMonthAndInPartyNames) {
  // Each \r and each \n becomes one space, so \r\n becomes two.
  EXPECT_EQ(withoutLineBreaks("Pago factura\r\nF001-12"), "Pago factura  F001-12");
  EXPECT_EQ(withoutLineBreaks("a\nb\rc"), "a b c");
  db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, glosa) VALUES ('A', '05', '01', 1, ?)",
               {"Pago factura\r\nF001-12"});
  db().execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, glosa) VALUES ('B', '04', '01', 1, ?)", {"Abril\r\nx"});
  db().execute("UPDATE vkt_pc SET rs = ? WHERE rut = '20100070970'", {"Andina\nS.A.C."});
  db().execute("UPDATE vkt_pc SET rs = ? WHERE rut = '20512345678'", {"Sur\r\n"});
  // Only month 05 lines change, and April keeps its breaks. Party names get spaces too, with
  // trailing ones dropped: Sur followed by \r\n ends as Sur.
  B_DATO("1");
  EXPECT_EQ(lineCol("A", "glosa"), "Pago factura  F001-12");
  EXPECT_EQ(lineCol("B", "glosa"), "Abril\r\nx");
  auto rs = [&](const char* rut) { return db().query("SELECT rs FROM vkt_pc WHERE rut = ?", {rut})->str("rs"); };
  EXPECT_EQ(rs("20100070970"), "Andina S.A.C.");
  EXPECT_EQ(rs("20512345678"), "Sur");
  EXPECT_TRUE(prompts.saw("Proceso terminado para el mes de MAYO     "));
}

TEST_F(BackupTest, NothingToDoWithoutACompany) {
  // A blank path counts as no company: no ZIP is made, compaction is refused, each call shows one
  // stop box, and no drives folder appears.
  S().W_RUTAACC = "  ";
  EXPECT_FALSE(BACKUP().written);
  for (const auto& f : fs::directory_iterator(dir)) EXPECT_NE(f.path().extension(), ".ZIP");
  prompts.answers = {1};
  EXPECT_FALSE(REPAIRUM());
  EXPECT_EQ(prompts.of(BoxKind::Stop).size(), 2u);
  EXPECT_TRUE(prompts.saw("No hay una empresa abierta."));
  EXPECT_FALSE(fs::exists(dir / "drives"));
}

}  // namespace
}  // namespace talmero::test
