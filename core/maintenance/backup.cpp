#include "maintenance/backup.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "maintenance/exclusive.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

void reopenRegistry() {
  if (fs::exists(registryPath())) openRegistry();
}

tm_zip zipTime(const fs::path& file) {
  struct stat st {};
  std::time_t t = ::stat(file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm_zip z{};
  z.tm_sec = tm.tm_sec;
  z.tm_min = tm.tm_min;
  z.tm_hour = tm.tm_hour;
  z.tm_mday = tm.tm_mday;
  z.tm_mon = tm.tm_mon;
  z.tm_year = tm.tm_year + 1900;
  return z;
}

// Writes `file` into a new archive at `target`; false on any failure.
bool writeArchive(const fs::path& target, const fs::path& file, const CompressProgress& progress) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return false;
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  zipFile zf = zipOpen64(target.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  zip_fileinfo info{};
  info.tmz_date = zipTime(file);
  info.external_fa = 0100644UL << 16;  // a regular file, rw-r--r--
  const std::string name = file.filename().string();
  const uLong kMadeByUnix = (3UL << 8) | 20, kUtf8Name = 0x800;
  bool ok = zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix,
                                    kUtf8Name, size >= 0xffffffffULL ? 1 : 0) == ZIP_OK;
  std::vector<char> buf(1 << 20);
  uintmax_t done = 0;
  int shown = -1;
  while (ok) {
    const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    if (n > 0) ok = zipWriteInFileInZip(zf, buf.data(), static_cast<unsigned>(n)) == ZIP_OK;
    done += n;
    const int percent = size ? static_cast<int>(done * 100 / size) : 100;
    if (progress && percent != shown) progress(shown = percent, "Comprimiendo " + name);
    if (n < buf.size()) {
      ok = ok && !std::ferror(in.get());
      break;
    }
  }
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  return ok && done == size;
}

// Holds the database file still while it is copied: the journal is written back into the
// file, and a read snapshot taken while the journal is empty reads the file alone, so that
// no connection (of any workstation) writes pages back into the file until it ends.
// nullptr (with the reason shown) when the journal could not be emptied.
std::unique_ptr<SQLite::Database> holdFileStill(const fs::path& file) {
  try {
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE, kBusyTimeoutMs);
      {
        SQLite::Statement cp(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
        if (!cp.executeStep() || cp.getColumn(0).getInt() != 0) continue;
      }
      db->exec("BEGIN");
      {
        SQLite::Statement read(*db, "SELECT COUNT(*) FROM sqlite_master");
        read.executeStep();
      }
      std::error_code ec;
      const uintmax_t journal = fs::file_size(file.string() + "-wal", ec);
      if (ec || journal == 0) return db;
      db->exec("ROLLBACK");  // written meanwhile: once more
    }
    ui().info("La base de datos está siendo modificada por otro usuario: no se pudo completar su diario.");
  } catch (const std::exception& e) {
    ui().info(e.what());
  }
  return nullptr;
}

// Copies a file whole: false (and nothing left at `to`) when the copy fails or comes out
// shorter or longer than its source.
bool copyWhole(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(from, ec);
  if (!ec && fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec &&
      fs::file_size(to, ec) == size && !ec)
    return true;
  fs::remove(to, ec);
  return false;
}

// Puts `from` in the place of `to` in one step; across file systems through a whole copy
// beside `to`. `to` is left as it was when this fails.
bool replaceFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  fs::path next = to;
  next += ".nuevo";
  if (!copyWhole(from, next)) return false;
  fs::rename(next, to, ec);
  if (ec) {
    fs::remove(next, ec);
    return false;
  }
  fs::remove(from, ec);
  return true;
}

// The compacted database opens and passes SQLite's quick check.
bool soundDatabase(const fs::path& file) {
  try {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
  } catch (const std::exception&) {
    return false;
  }
}

fs::path keptCopyOf(const fs::path& db) {
  std::string s = db.string();
  if (s.size() >= 3) s.replace(s.size() - 3, 3, "_db");
  return s;
}

void removeWithJournal(const fs::path& db) {
  std::error_code ec;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(db.string() + side, ec);
}

}  // namespace

std::string backupArchiveName(const std::string& nomcia, const Date& day) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", day.day(), day.month(), day.year());
  // The name stays one file name: what a file name cannot hold becomes "-".
  std::string name = trim(nomcia);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      c = '-';
  return name + " " + date + ".ZIP";
}

bool COMPRIME(const fs::path& archive, const fs::path& file, const CompressProgress& progress) {
  fs::path partial = archive;
  partial += ".parcial";
  std::error_code ec;
  bool ok = writeArchive(partial, file, progress);
  if (ok) {
    fs::rename(partial, archive, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(partial, ec);
    ui().stop("No pudo realizarse la compresión");
    return false;
  }
  ui().alert("Compresión completada con éxito\n\nFichero guardado " + archive.filename().string(), "BackUp");
  return true;
}

BackupResult BACKUP(const CompressProgress& progress) {
  Session& s = S();
  BackupResult result;
  if (!companyIsOpen()) return result;
  result.archive = fs::current_path() / backupArchiveName(s.NOMCIA, Date::today());
  // The -wal goes into the file only while this copy still holds the company.
  try {
    if (s.OCON) s.OCON->checkpoint();
  } catch (const DbError& e) {
    ui().stop(e.what());
    return result;
  }
  closeAllTablesBut("nopaso");  // the work folder stays this copy's
  auto still = holdFileStill(companyFile());
  closeCompanyDatabase();
  std::error_code ec;
  fs::remove(result.archive, ec);
  if (still)
    result.written = COMPRIME(result.archive, companyFile(), progress);
  else
    ui().stop("No pudo realizarse la compresión");
  still.reset();
  if (reconnectCompany() && result.written) {
    if (!CSQL("UPDATE vkt_var SET fbackup = ?", {Date::today()})) result.written = false;
    else s.WFBACKUP = Date::today();
  }
  reopenRegistry();
  return result;
}

bool REPAIRUM() {
  if (!companyIsOpen()) return false;
  if (!ui().noYes("Atención:\n¿ Esta seguro de querer compactar y reparar la base de datos ?")) return false;
  const fs::path db = companyFile();
  const fs::path temp = mapPath("C:\\KR520\\bdtemporal.mdb");
  closeCompanyDatabase();
  removeWithJournal(temp);
  auto lock = UseLock::acquire(db, UseLock::Kind::Exclusive);
  if (!lock) {
    ui().alert("no se encuentra en forma exclusiva la BD");
    reconnectCompany();
    return false;
  }
  // Compact into the temporary database through a connection of the process's own.
  try {
    std::error_code ec;
    fs::create_directories(temp.parent_path(), ec);
    Database work(db, true);
    SQLite::Statement vacuum(work.raw(), "VACUUM INTO ?");
    vacuum.bind(1, temp.string());
    try {
      vacuum.exec();
    } catch (const SQLite::Exception& e) {
      work.fail(e);
    }
    work.checkpoint();
  } catch (const std::exception& e) {
    ui().info(e.what());
    ui().alert("No se pudo compactar la BD");
    removeWithJournal(temp);
    lock.reset();
    reconnectCompany();
    return false;
  }
  // With every connection closed the journal files are gone; one that remains belongs to a
  // connection still open in this program, which the file swap would corrupt.
  if (fs::exists(db.string() + "-wal") || fs::exists(db.string() + "-shm")) {
    ui().alert("no se encuentra en forma exclusiva la BD");
    removeWithJournal(temp);
    lock.reset();
    reconnectCompany();
    return false;
  }
  // Each step is checked; on any failure the database stays as it was.
  auto fail = [&](const char* text) {
    ui().alert(text);
    removeWithJournal(temp);
    lock.reset();
    reconnectCompany();
    return false;
  };
  if (!fs::exists(temp) || !soundDatabase(temp)) return fail(" No se puede repara la BD");
  // The copy comes out with a rollback journal: it keeps the company's own mode. Switched
  // after the check, whose reader would leave a WAL index and journal beside a WAL copy.
  try {
    if (walFile(db)) startWal(temp);
  } catch (const std::exception& e) {
    ui().info(e.what());
    return fail("No se pudo compactar la BD");
  }
  const fs::path kept = keptCopyOf(db);
  std::error_code ec;
  fs::remove(kept, ec);
  if (!copyWhole(db, kept)) return fail("Fallo la copia ");
  if (!replaceFile(temp, db)) return fail("Fallo el crear la BD");
  ui().alert("Proceso terminado ");
  lock.reset();
  return reconnectCompany();
}

std::string withoutLineBreaks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void B_CARACTER() {
  Session& s = S();
  struct Row {
    std::string key, text;
  };
  auto clean = [](const std::string& select, const SqlParams& params, const char* update) {
    std::vector<Row> rows;
    if (!CSQL(select, params)) return;
    for (auto& r = *S().ODBF; !r.eof(); r.next()) rows.push_back({r.value(0).value_or(""), r.value(1).value_or("")});
    for (const Row& r : rows) {
      const std::string cleaned = withoutLineBreaks(r.text);
      if (cleaned != r.text) CSQL(update, {cleaned, r.key});
    }
  };
  if (s.OCON) {
    clean("SELECT mtv, glosa FROM vkt_vou WHERE mesv = ?", {s.W_MMES}, "UPDATE vkt_vou SET glosa = ? WHERE mtv = ?");
    clean("SELECT rut, rs FROM vkt_pc", {}, "UPDATE vkt_pc SET rs = ? WHERE rut = ?");
  }
  ui().alert("Proceso terminado para el mes de " + s.MES);
}

void B_DATO(const std::string& which) {
  if (which == "1") B_CARACTER();
}

}  // namespace talmero
