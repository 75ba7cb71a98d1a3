#include "platform/db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <type_traits>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/writegate.h"

namespace talmero {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

bool busy(const SQLite::Exception& e) { return (e.getErrorCode() & 0xff) == SQLITE_BUSY; }

std::string folderOf(const std::filesystem::path& file) {
  return std::filesystem::absolute(file).parent_path().string();
}

std::string fullDiskMessage(const std::string& db) {
  return "no queda espacio en el disco para escribir en " + db + ": libere espacio y vuelva a intentarlo";
}

// The user's name, or "con número <uid>" for a number without one.
std::string userName(uid_t uid) {
  struct passwd entry {}, *found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return entry.pw_name;
  return "con número " + std::to_string(uid);
}

// Another user's file `at` (its status `st`) in a folder with the sticky bit, where only that
// user, the folder's owner or an administrator may remove it.
bool keptByTheStickyBit(const std::string& at, const struct stat& st) {
  struct stat folder {};
  return st.st_uid != ::geteuid() && ::stat(folderOf(at).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
         folder.st_uid != ::geteuid();
}

// The journal of a posting that another user left unfinished in a folder with the sticky
// bit (only that user, or an administrator, may remove it there): the message that names it
// and the user, or nothing.
std::optional<std::string> foreignJournal(const std::string& file) {
  const std::string journal = file + "-journal";
  struct stat j {};
  if (file.empty() || ::lstat(journal.c_str(), &j) != 0 || !keptByTheStickyBit(journal, j)) return std::nullopt;
  const std::string user = userName(j.st_uid);
  return "no se puede usar la base de datos " + file + ": quedó el archivo " + journal +
         " de una grabación que el usuario " + user +
         " no terminó, y en su carpeta solo ese usuario o el administrador pueden borrarlo: el usuario " + user +
         " debe abrir la empresa una vez, lo que deshace esa grabación y borra el archivo";
}

// SQLite's error as the person reads it: the cause in Spanish with the database file's
// name. Errors of a statement itself (a missing column, a repeated key) keep SQLite's
// text as their detail. `sysErrno` is the system's error number of the failed file
// operation (sqlite3_system_errno), 0 when unknown.
std::string dbMessage(const SQLite::Exception& e, const std::string& file, int sysErrno) {
  const int extended = e.getExtendedErrorCode() >= 0 ? e.getExtendedErrorCode() : e.getErrorCode();
  const int code = e.getErrorCode() & 0xff;
  const std::string db = "la base de datos" + (file.empty() ? std::string() : " " + file);
  if ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && (sysErrno == ENOSPC || sysErrno == EDQUOT))
    return fullDiskMessage(db);
  if (code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_PERM)
    if (auto journal = foreignJournal(file)) return *journal;
  if (extended == SQLITE_READONLY_ROLLBACK)  // a reader facing an unfinished posting
    return "no se puede leer " + db + ": quedó el archivo " + file + "-journal de una grabación que no terminó, " +
           "y solo quien abre la empresa para trabajar en ella la deshace: ábrala una vez y vuelva a intentarlo";
  switch (code) {
    case SQLITE_BUSY:
      return std::string("La base de datos está ocupada por otra estación de trabajo y no se liberó a tiempo (") +
             e.what() + "). Vuelva a intentarlo cuando termine.";
    case SQLITE_FULL:
      return fullDiskMessage(db);
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "no se puede escribir en " + db +
             ": no hay permiso para escribir en el archivo o en su carpeta, o el disco es de solo lectura";
    case SQLITE_CANTOPEN:
      return "no se puede abrir " + db + ": no hay permiso para usar el archivo o para crear en su carpeta los "
             "archivos que necesita";
    case SQLITE_NOTADB:
      return "el archivo" + (file.empty() ? std::string() : " " + file) + " no es una base de datos de empresa";
    case SQLITE_CORRUPT:
      return db + " está dañada y no se puede leer: recupere la empresa de una copia de seguridad";
    case SQLITE_IOERR:
      switch (extended) {
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_FSYNC:
        case SQLITE_IOERR_DIR_FSYNC:
        case SQLITE_IOERR_TRUNCATE:
        case SQLITE_IOERR_DELETE:
        case SQLITE_IOERR_ACCESS:
        case SQLITE_IOERR_LOCK:
        case SQLITE_IOERR_RDLOCK:
        case SQLITE_IOERR_UNLOCK:
        case SQLITE_IOERR_CHECKRESERVEDLOCK:
        case SQLITE_IOERR_SHMOPEN:
        case SQLITE_IOERR_SHMSIZE:
        case SQLITE_IOERR_SHMLOCK:
        case SQLITE_IOERR_SHMMAP:
          return "no se pudo escribir en " + db +
                 ": no hay permiso para escribir en el archivo o en su carpeta, o el disco es de solo lectura o falló";
        default:
          return "no se pudo leer " + db + ": el disco falló (error de entrada o salida)";
      }
    default:
      return "error en " + db + " (" + e.what() + ")";
  }
}

// SQLiteCpp's exception on the database `file` (of the connection `handle`, when known) as
// DbError; a lock held past the busy timeout as DbBusyError, a file that is not a database
// as DbNotCompanyError.
[[noreturn]] void throwDbError(const SQLite::Exception& e, const std::string& file, sqlite3* handle = nullptr) {
  const std::string said = dbMessage(e, file, handle ? sqlite3_system_errno(handle) : 0);
  if (busy(e)) throw DbBusyError(said);
  if ((e.getErrorCode() & 0xff) == SQLITE_NOTADB) throw DbNotCompanyError(said);
  throw DbError(said);
}

// Refuses (DbError) a writer whose folder does not let its journal (or its WAL files) be made
// beside the database, or removed after use: every posting would fail there.
// The trial file has one name for each user: a trial that could not remove it, or an opener
// ended in the middle, leaves one file at most, which the next trial removes or finds again.
// Trials of one user at once remove each other's file, which shows as well that removing works.
void checkJournalFolder(const std::filesystem::path& file) {
  const std::string db = "la base de datos " + file.string();
  const std::string folder = folderOf(file);
  const std::string refused = "no se puede escribir en " + db + ": su carpeta " + folder;
  const std::string trial =
      (std::filesystem::path(folder) / ("." + file.filename().string() + "-prueba-" + std::to_string(::geteuid())))
          .string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
    } else if (const int error = errno; error != EEXIST) {
      if (error == ENOSPC || error == EDQUOT) throw DbError(fullDiskMessage(db));
      throw DbError(refused + " no permite crear archivos (" + systemReason(error) + ")");
    }
    if (::unlink(trial.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      throw DbError(refused + " permite crear archivos pero no borrarlos (" + systemReason(error) +
                    "), y la base de datos borra después de cada grabación el diario que crea al grabar; quedó "
                    "en la carpeta el archivo de prueba " + trial);
    }
    if (fd >= 0) break;
  }
}

// Other copies kept writing over the slot this one listed itself in (a share without locks).
std::string crowdedMessage(const std::filesystem::path& file, bool reader) {
  return std::string(reader ? "no se puede leer" : "no se puede usar") + " la base de datos " + file.string() +
         ": otras estaciones se anotaban a la vez en su archivo de bloqueo " + UseLock::sidecarFor(file).string() +
         " en el mismo lugar que esta, y la carpeta no transmite los bloqueos de archivo: vuelva a intentarlo en "
         "unos segundos";
}

// The shared use of the company `file`, refused (DbInUseError) while another copy holds it
// for its use alone. A reader goes on without the lock file where it cannot be made (a
// read-only share or disk): nothing it does needs the others kept out.
std::unique_ptr<UseLock> sharedUse(const std::filesystem::path& file, bool readOnly) {
  int error = 0;
  auto use = UseLock::acquire(file, UseLock::Kind::Shared, &error);
  if (use) return use;
  if (error == 0) throw DbInUseError("la base de datos " + file.string() + " está en uso exclusivo por otro usuario");
  if (readOnly && (error == EACCES || error == EPERM || error == EROFS)) return nullptr;
  const std::string sidecar = UseLock::sidecarFor(file).string();
  struct stat left {};
  if ((error == EACCES || error == EPERM) && ::lstat(sidecar.c_str(), &left) == 0 && left.st_uid != ::geteuid()) {
    const std::string user = userName(left.st_uid);
    throw DbError("no se puede usar la base de datos " + file.string() + ": su archivo de bloqueo " + sidecar +
                  " es del usuario " + user + " y este usuario no puede leerlo ni escribirlo (" +
                  systemReason(error) + "), y sin él otra estación podría tomar la empresa para sí mientras usted "
                  "graba: el usuario " + user + " o el administrador debe darle permiso sobre él, o borrarlo con la "
                  "empresa cerrada en todas las estaciones");
  }
  throw DbError("no se pudo crear el archivo de bloqueo " + sidecar + " (" + systemReason(error) + ")");
}

// A copy listed in the lock file whose lock cannot be seen from here: the folder does not
// pass file locks, and two copies there would damage the company.
std::string unseenMessage(const std::filesystem::path& file, const Station& other, bool reader) {
  return std::string(reader ? "no se puede leer" : "no se puede usar") + " la base de datos " + file.string() +
         ": la tiene abierta la estación " + other.host + " (usuario " + other.user + ", proceso " +
         std::to_string(other.pid) + "), y desde aquí no se ve su bloqueo: la carpeta de la empresa no transmite los "
         "bloqueos de archivo (por ejemplo, una carpeta montada sin reenvío de bloqueos, o NFS montado con nolock), y "
         "dos estaciones que no se ven dañarían la base de datos. En esa carpeta solo una estación a la vez puede usar "
         "la empresa: ciérrela en la estación " + other.host + " (si se acaba de cerrar, espere unos segundos) y "
         "vuelva a intentarlo, o monte la carpeta de modo que transmita los bloqueos de archivo";
}

// Why another station took this copy for gone.
std::string pausedReason() {
  return "porque este equipo estuvo en pausa (suspendido o detenido) más de " +
         std::to_string(UseLock::kStaleMs / 1000) + " segundos sin avisar que la seguía usando";
}

// A copy that another station took for gone (its entry in the lock file cleared or replaced):
// that station may be using the company, and nothing more is read or written from here (what
// this copy would read may mix its own -wal of before the pause with that station's file).
std::string lostMessage(const std::filesystem::path& file, bool reader) {
  const std::string why = ": otra estación dio por cerrada la empresa en esta, " + pausedReason();
  if (reader)
    return "ya no se puede leer desde aquí la base de datos " + file.string() + why +
           ", y puede haberla cambiado mientras tanto: vuelva a intentarlo";
  return "ya no se puede usar desde aquí la base de datos " + file.string() + why +
         ", y puede haberla usado mientras tanto. Lo grabado antes de la pausa queda guardado, pero desde aquí ya no "
         "se lee ni se graba nada más: cierre la empresa y vuelva a abrirla";
}

// A copy found taken for gone once its commit ended: that station may have emptied the -wal or
// written the file while this copy was paused inside its commit.
std::string lostAfterCommitMessage(const std::filesystem::path& file) {
  return "puede que no se haya grabado lo último en la base de datos " + file.string() +
         ": otra estación dio por cerrada la empresa en esta mientras grababa, " + pausedReason() +
         ". Desde aquí ya no se graba nada más: cierre la empresa, vuelva a abrirla y revise allí el comprobante";
}

// Refuses (DbInUseError) while the lock file lists a live copy whose lock cannot be seen.
void refuseUnseen(const std::filesystem::path& file, UseLock* use, bool reader) {
  if (!use) return;
  if (auto other = use->unseenHolder()) throw DbInUseError(unseenMessage(file, *other, reader));
}

// Runs `f` on the database `file`, turning SQLiteCpp's exceptions into DbError.
template <class F>
auto guarded(const std::string& file, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const SQLite::Exception& e) {
    throwDbError(e, file);
  }
}

// File system types of network shares (statfs f_type).
constexpr uint32_t kNetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs and other user-space shares)
    0x564C,      // NCP
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x01021997,  // 9P (virtual machines' shared folders)
    0x786F4256,  // VirtualBox shared folders
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
};

// A shared opener tries this many times, waiting this long each time, for a WAL copy to let
// the file go before refusing.
constexpr int kWalSwitchAttempts = 10;
constexpr int kWalSwitchWaitMs = 300;

std::string walHeldMessage(const std::filesystem::path& file) {
  return "la base de datos " + file.string() +
         " está abierta en otra estación de trabajo que la usa en su disco local: cierre primero la empresa "
         "en esa estación y vuelva a abrirla aquí";
}

// The -wal file beside `file` holds frames (postings not yet in the file, or already in it:
// only SQLite's index tells).
bool walHoldsFrames(const std::filesystem::path& file) {
  struct stat wal {};
  return ::lstat((file.string() + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
}

// SQLite uses `file` in WAL: its header asks for it, or a -wal with frames lies beside it
// (SQLite opens any -wal it finds that is not empty, whatever the header says).
bool runsWal(const std::filesystem::path& file) { return walFile(file) || walHoldsFrames(file); }

// Writes what the -wal left beside `file` holds into the file and empties the -wal, the
// journal mode as it was: false when a connection has the company open meanwhile. Its index
// lives in this connection's memory (the -shm is never used), and the first read takes the
// exclusive lock, which any copy with the file open holds off. Throws DbError.
bool emptyLeftWal(const std::filesystem::path& file) {
  try {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, kWalSwitchWaitMs);
    db.exec("PRAGMA locking_mode = EXCLUSIVE");
    db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
    SQLite::Statement done(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return done.executeStep() && done.getColumn(0).getInt() == 0 && !walHoldsFrames(file);
  } catch (const SQLite::Exception& e) {
    if (!busy(e)) throwDbError(e, file.string());
    return false;
  }
}

std::string walReadMessage(const std::filesystem::path& file, const std::string& where) {
  return "no se puede leer la base de datos " + file.string() + " sin escribir junto a ella: el archivo " +
         file.string() + "-wal guarda grabaciones que aún no pasaron a la base de datos, y leerlas pide " + where +
         ": ábrala una vez para trabajar en ella (con lo que esas grabaciones pasan a la base de datos) y vuelva a "
         "intentarlo";
}

// The file as an SQLite URI that reads it alone: no lock, no -wal, no -shm.
std::string immutableUri(const std::filesystem::path& file) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : std::filesystem::absolute(file).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

std::string walKeptMessage(const std::filesystem::path& file, uid_t owner) {
  const std::string user = userName(owner);
  return "no se puede usar la base de datos " + file.string() + ": quedó junto a ella el archivo " + file.string() +
         "-wal (del usuario " + user + "), que este usuario no puede borrar, y en una carpeta compartida la empresa "
         "no se usa con él a su lado; ya no guarda nada (lo que guardaba pasó a la base de datos): el usuario " + user +
         " o el administrador debe borrarlo, con la empresa cerrada en todas las estaciones, y luego vuelva a abrirla";
}

std::string switchingMessage(const std::filesystem::path& file) {
  return "la base de datos " + file.string() +
         " la está preparando otra estación de trabajo para usarla en la carpeta compartida y no terminó a tiempo: "
         "vuelva a intentarlo en unos momentos";
}

// Takes a WAL database of a shared folder out of WAL. With the exclusive locking mode the
// WAL index lives in this connection's memory, so the shared-memory file of another copy is
// never mapped or written, and the first read needs the exclusive lock: a copy that has the
// file open in WAL holds a shared lock on it, and the switch is then refused before any
// write. Throws DbInUseError when held, DbError otherwise.
void leaveWal(const std::filesystem::path& file, UseLock* use) {
  // One shared opener at a time makes the switch, under the switch lock of the lock file;
  // the others wait for it (a large WAL file is written back over the network first) and
  // then find the file out of WAL. An opener that waited and still finds it in WAL saw the
  // last one refused: one try tells it whether the copy in WAL is still there.
  int attempts = kWalSwitchAttempts;
  struct SwitchLock {
    UseLock* held = nullptr;
    ~SwitchLock() {
      if (held) held->unlockSwitch();
    }
  } alone;
  if (use && use->writable()) {
    if (!use->lockSwitch(0)) {
      if (!use->lockSwitch(kSharedBusyTimeoutMs)) throw DbInUseError(switchingMessage(file));
      attempts = 1;
    }
    alone.held = use;
    if (!runsWal(file)) return;
  }
  // Without the switch lock (a lock file this user can only read), two openers can hold each
  // other off: each tries again after a pause of its own. A copy in WAL holds the file for as
  // long as it has it open.
  std::minstd_rand pause(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
  for (int attempt = 0;; ++attempt) {
    try {
      SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, kWalSwitchWaitMs);
      try {
        db.exec("PRAGMA locking_mode = EXCLUSIVE");
        // Emptied first: a -wal that could not be removed holds nothing of the file's past.
        db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        SQLite::Statement mode(db, "PRAGMA journal_mode = DELETE");
        const std::string now = mode.executeStep() ? mode.getColumn(0).getString() : std::string();
        mode.reset();
        if (now == "delete") {
          // A WAL index left by a copy that ended without closing; no one can use it now.
          std::error_code ec;
          std::filesystem::remove(file.string() + "-shm", ec);
          // SQLite had the -wal open and could not remove it.
          struct stat left {};
          if (::lstat((file.string() + "-wal").c_str(), &left) == 0) throw DbError(walKeptMessage(file, left.st_uid));
          return;
        }
      } catch (const SQLite::Exception& e) {
        if (!busy(e)) throwDbError(e, file.string(), db.getHandle());
      }
    } catch (const SQLite::Exception& e) {
      if (!busy(e)) throwDbError(e, file.string());
    }
    if (!runsWal(file)) return;
    if (attempt >= attempts - 1) throw DbInUseError(walHeldMessage(file));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause() % kWalSwitchWaitMs));
  }
}

}  // namespace

struct ReaderList {
  std::vector<std::weak_ptr<Recordset>> list;
  Database* owner = nullptr;  // while it lives
};

const std::vector<std::string>& companyTables() {
  static const std::vector<std::string> tables = {"vkt_vou", "vkt_plan", "vkt_pc",  "vkt_to", "vkt_td",
                                                  "vkt_tc",  "vkt_fb",   "vkt_fb2", "vkt_cc", "vkt_var"};
  return tables;
}

void bindAll(SQLite::Statement& st, const SqlParams& params) {
  const int expected = st.getBindParameterCount();
  if (static_cast<int>(params.size()) != expected)
    throw DbError("la sentencia espera " + std::to_string(expected) + " valores y recibió " +
                  std::to_string(params.size()) + ": " + st.getQuery());
  guarded("", [&] {
    int i = 1;
    for (const SqlValue& v : params) {
      std::visit(Overload{
                     [&](SqlNull) { st.bind(i); },
                     [&](int64_t x) { st.bind(i, x); },
                     [&](int x) { st.bind(i, x); },
                     [&](bool x) { st.bind(i, x ? 1 : 0); },
                     [&](const std::string& x) { st.bind(i, trimRight(x)); },
                     [&](const char* x) { st.bind(i, trimRight(x ? x : "")); },
                     [&](Money x) { st.bind(i, x.cents()); },
                     [&](Rate x) { st.bind(i, x.units()); },
                     [&](Date x) { st.bind(i, x.toIso()); },
                 },
                 v);
      ++i;
    }
  });
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(std::shared_ptr<SQLite::Database> db, std::shared_ptr<ReaderList> readers,
                     std::shared_ptr<WriteGate> gate, std::unique_ptr<SQLite::Statement> st)
    : db_(std::move(db)), readers_(readers), gate_(std::move(gate)), st_(std::move(st)) {
  const int n = st_->getColumnCount();
  names_.reserve(n);
  for (int i = 0; i < n; ++i) names_.emplace_back(st_->getColumnName(i));
  start();
}

Recordset::~Recordset() = default;

void Recordset::failed(const SQLite::Exception& e) {
  if (auto r = readers_.lock(); r && r->owner) r->owner->failed(e);
  throwDbError(e, db_->getFilename(), db_->getHandle());
}

void Recordset::lost() {
  if (auto r = readers_.lock(); r && r->owner) r->owner->lost();
  throw DbError(lostMessage(db_->getFilename(), false));
}

bool Recordset::fetchOne(bool quiet) {
  if (!running_) return false;
  if (gate_ && !gate_->reads()) {
    if (!quiet) lost();
    st_->tryReset();
    running_ = false;
    cut_ = true;
    return false;
  }
  try {
    if (!st_->executeStep()) {
      st_->reset();  // ends the statement's read of the database
      running_ = false;
      return false;
    }
    const int n = static_cast<int>(names_.size());
    std::vector<Cell>& row = ahead_.emplace_back(std::move(spare_));  // reuses the last row's buffers
    row.resize(n);
    for (int i = 0; i < n; ++i) {
      SQLite::Column c = st_->getColumn(i);
      Cell& cell = row[i];
      cell.type = c.getType();
      switch (cell.type) {
        case SQLITE_INTEGER: cell.i = c.getInt64(); break;
        case SQLITE_FLOAT: cell.d = c.getDouble(); break;
        case SQLITE_NULL: break;
        default: cell.s.assign(static_cast<const char*>(c.getBlob()), c.getBytes()); break;
      }
    }
    return true;
  } catch (const SQLite::Exception& e) {
    failed(e);
  }
}

void Recordset::start() {
  row_.clear();
  ahead_.clear();
  running_ = true;
  cut_ = false;
  if (!fetchOne()) {
    eof_ = bof_ = true;
    return;
  }
  eof_ = bof_ = false;
  step();
}

void Recordset::step() {
  if (ahead_.empty()) {
    if (cut_) lost();  // not the end: the rows after it were never read
    eof_ = true;
    row_.clear();
    return;
  }
  row_.swap(ahead_.front());
  spare_ = std::move(ahead_.front());
  ahead_.pop_front();
  if (ahead_.empty()) fetchOne();
}

void Recordset::detach() {
  // Outside any step of the person's (the program waiting for input): a copy taken for gone
  // ends the read unread, and says so when the result is walked on.
  while (fetchOne(true)) {
  }
}

void Recordset::next() {
  if (!eof_) step();
}

void Recordset::first() {
  try {
    st_->tryReset();
  } catch (const SQLite::Exception& e) {
    failed(e);
  }
  start();
  enlist();
}

void Recordset::enlist() {
  auto readers = readers_.lock();
  if (!running_ || !readers) return;
  std::erase_if(readers->list, [](const std::weak_ptr<Recordset>& w) { return w.expired(); });
  readers->list.push_back(weak_from_this());
}

int Recordset::columnCount() const { return static_cast<int>(names_.size()); }

std::string Recordset::columnName(int i) const { return names_.at(i); }

bool Recordset::hasColumn(std::string_view name) const {
  return std::any_of(names_.begin(), names_.end(), [&](const std::string& n) { return sameName(n, name); });
}

int Recordset::index(std::string_view col) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (sameName(names_[i], col)) return static_cast<int>(i);
  throw DbError("columna desconocida en el resultado: " + std::string(col));
}

const Recordset::Cell* Recordset::cell(std::string_view col) const {
  const int i = index(col);
  if (row_.empty() || row_[i].type == SQLITE_NULL) return nullptr;
  return &row_[i];
}

bool Recordset::isNull(std::string_view col) const { return cell(col) == nullptr; }

std::optional<std::string> Recordset::value(int i) const {
  if (i < 0 || i >= columnCount()) throw DbError("columna fuera del resultado: " + std::to_string(i));
  if (row_.empty() || row_[i].type == SQLITE_NULL) return std::nullopt;
  const Cell& c = row_[i];
  if (c.type == SQLITE_INTEGER) return std::to_string(c.i);
  if (c.type == SQLITE_FLOAT) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", c.d);
    return std::string(buf);
  }
  return c.s;
}

std::optional<std::string> Recordset::value(std::string_view col) const { return value(index(col)); }

std::string Recordset::str(std::string_view col) const { return value(col).value_or(std::string()); }

int64_t Recordset::integer(std::string_view col) const {
  const Cell* c = cell(col);
  if (!c) return 0;
  if (c->type == SQLITE_INTEGER) return c->i;
  if (c->type == SQLITE_FLOAT) return std::llround(c->d);
  try {
    return std::stoll(trim(c->s));
  } catch (...) {
    return 0;
  }
}

Money Recordset::money(std::string_view col) const {
  const Cell* c = cell(col);
  if (!c) return Money();
  if (c->type == SQLITE_INTEGER) return Money::fromCents(c->i);
  if (c->type == SQLITE_FLOAT) {
    // SQLite turns an integer sum that leaves int64 into a real: never read it as a wrapped amount.
    if (!(std::fabs(c->d) < 9.2e18)) throw MoneyOverflow();
    return Money::fromCents(std::llround(c->d));
  }
  return Money::parseOr0(c->s);
}

Rate Recordset::rate(std::string_view col) const {
  const Cell* c = cell(col);
  if (!c) return Rate();
  if (c->type == SQLITE_INTEGER) return Rate::fromUnits(c->i);
  if (c->type == SQLITE_FLOAT) return Rate::fromUnits(std::llround(c->d));
  return Rate::parseOr0(c->s);
}

Date Recordset::date(std::string_view col) const {
  const Cell* c = cell(col);
  if (!c || c->type != SQLITE_TEXT) return Date();
  return Date::fromIso(c->s);
}

// ---------------------------------------------------------------- Database

Database::Database(const std::filesystem::path& file, bool create) : Database(file, create, false) {}

std::shared_ptr<Database> Database::openReadOnly(const std::filesystem::path& file) {
  return std::shared_ptr<Database>(new Database(file, false, true));
}

bool onSharedFolder(const std::filesystem::path& file) {
  if (setting("TALMERO_SHARED", "") == "1") return true;
  std::filesystem::path at = file;
  struct statfs fs {};
  while (::statfs(at.empty() ? "." : at.c_str(), &fs) != 0) {
    if (at.empty() || at == at.root_path()) return false;
    at = at.parent_path();  // a file not made yet: its folder
  }
  const uint32_t type = static_cast<uint32_t>(fs.f_type);
  return std::find(std::begin(kNetworkFileSystems), std::end(kNetworkFileSystems), type) !=
         std::end(kNetworkFileSystems);
}

bool walFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[20] = {};
  return in.read(header, sizeof header) && std::string_view(header, 16) == std::string_view("SQLite format 3\0", 16) &&
         header[18] == 2 && header[19] == 2;
}

void startWal(const std::filesystem::path& file) {
  try {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, kBusyTimeoutMs);
    db.exec("PRAGMA journal_mode = WAL");
  } catch (const SQLite::Exception& e) {
    throwDbError(e, file.string());
  }
}

Database::Database(const std::filesystem::path& file, bool create, bool readOnly)
    : readOnly_(readOnly), path_(file), readers_(std::make_shared<ReaderList>()), shared_(onSharedFolder(file)) {
  readers_->owner = this;
  if (!create && !std::filesystem::exists(file))
    throw DbError("no existe la base de datos " + file.string());
  for (auto [side, found] : {std::pair{"-wal", &wal_}, std::pair{"-shm", &shm_}}) {
    struct stat st {};
    if (::lstat((file.string() + side).c_str(), &st) == 0) *found = {true, st.st_dev, st.st_ino};
  }
  // Every check that can refuse a writer comes before anything is made beside the file, and a
  // refused opening leaves nothing of its own behind.
  try {
    bool readsWal = false;
    try {
      if (create) {
        connect(true, false);
      } else if (readOnly) {
        readsWal = openReader();
        gate_->holder = useLock_.get();
      } else {
        connect(false, false);
        checkJournalFolder(file);
        useLock_ = sharedUse(file, false);
        gate_->holder = useLock_.get();
        // Before SQLite reads a page, and before the -wal is folded or side files cleared: a
        // journal or -wal of a copy that cannot be seen would look left over, and be rolled
        // back or folded under it.
        refuseUnseen(file, useLock_.get(), false);
        clearForeignSideFiles();
        if (shared_ && runsWal(file)) {
          confirmUse();
          leaveWal(file, useLock_.get());
        }
        // A journal left beside the file is rolled back as the schema is read.
        struct stat journal {};
        if (::lstat((file.string() + "-journal").c_str(), &journal) == 0) confirmUse();
      }
      settle(create, readOnly);
    } catch (const SQLite::Exception& e) {
      const int code = e.getErrorCode() & 0xff, extended = e.getExtendedErrorCode();
      if (readsWal && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_PERM ||
                       extended == SQLITE_IOERR_SHMOPEN || extended == SQLITE_IOERR_SHMSIZE ||
                       extended == SQLITE_IOERR_SHMMAP || extended == SQLITE_IOERR_SHMLOCK))
        throw DbError(walHoldsFrames(file)
                          ? walReadMessage(file, "crear o escribir el archivo " + file.string() +
                                                     "-shm en su carpeta, y aquí no se puede")
                          : "no se puede leer la base de datos " + file.string() +
                                " sin escribir junto a ella: otra estación la está usando, y leerla a la vez pide "
                                "crear o escribir en su carpeta los archivos " + file.string() + "-wal y " +
                                file.string() + "-shm, y aquí no se puede: vuelva a intentarlo cuando la cierre");
      throwDbError(e, file.string(), db_ ? db_->getHandle() : nullptr);
    }
  } catch (const DbError&) {
    removeWhatWasMade();
    throw;
  }
}

bool Database::openReader() {
  const std::filesystem::path& file = path_;
  // Nobody else using the company: this reader holds it alone while it reads, so that the
  // file does not change under a reader that takes no lock of SQLite's.
  int error = 0;
  std::optional<Station> unseen;
  useLock_ = UseLock::acquire(file, UseLock::Kind::Exclusive, &error, &unseen);
  if (unseen) throw DbInUseError(unseenMessage(file, *unseen, true));
  if (error == EBUSY) throw DbInUseError(crowdedMessage(file, true));
  bool alone = useLock_ != nullptr;
  if (!alone) {
    if (error != 0 && error != EACCES && error != EPERM && error != EROFS)
      throw DbError("no se pudo crear el archivo de bloqueo " + UseLock::sidecarFor(file).string() + " (" +
                    systemReason(error) + ")");
    useLock_ = sharedUse(file, true);
    confirmUse();
    // A lock file this user cannot write (or make, on a read-only share or disk): nobody
    // holding it now is all that can be known.
    alone = error != 0 && (!useLock_ || !useLock_->othersHold());
  }
  bool wal = runsWal(file);
  if (wal && shared_ && !alone) {
    // A shared writer taking it out of WAL is waited for; a copy that uses it in WAL on the
    // machine that serves the folder keeps its index where this station cannot reach it.
    if (useLock_ && useLock_->lockSwitch(kSharedBusyTimeoutMs)) useLock_->unlockSwitch();
    wal = runsWal(file);
    if (wal) throw DbInUseError(walHeldMessage(file));
  }
  const bool frames = walHoldsFrames(file);
  if (wal && shared_ && frames) throw DbError(walReadMessage(file, "hacer en la carpeta compartida su índice"));
  const bool immutable = wal && alone && !frames;
  if (useLock_ && alone && !immutable && !(wal && frames)) useLock_->share();
  connect(false, true, immutable);
  return wal && !immutable;
}

void Database::connect(bool create, bool readOnly, bool immutable) {
  const int flags = immutable  ? (SQLite::OPEN_READONLY | SQLite::OPEN_URI)
                    : readOnly ? SQLite::OPEN_READONLY
                    : create   ? (SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
                               : SQLite::OPEN_READWRITE;
  // Opening reads no page: nothing is made beside the file yet.
  const bool work = !create && !readOnly;
  if (!create) gate_ = std::make_shared<WriteGate>();
  const OpeningGate gate(work ? gate_ : nullptr);
  db_ = std::make_shared<SQLite::Database>(immutable ? immutableUri(path_) : path_.string(), flags,
                                           shared_ ? kSharedBusyTimeoutMs : kBusyTimeoutMs,
                                           std::string(work ? gatedFileSystem() : ""));
  if (!readOnly && sqlite3_db_readonly(db_->getHandle(), "main") == 1)
    throw DbError("no se puede escribir en la base de datos " + path_.string() +
                  ": el archivo no permite escribir (es de solo lectura o no hay permiso de escritura)");
}

void Database::clearForeignSideFiles() {
  struct Blocked {
    std::string path;
    uid_t owner;
    bool writable;
  };
  std::vector<Blocked> blocked;
  for (const char* side : {"-wal", "-shm"}) {
    const std::string at = path_.string() + side;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) continue;
    const bool writable = ::faccessat(AT_FDCWD, at.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    // A shared writer leaves WAL, which a -wal or -shm that stays beside the company undoes.
    if (writable && !(shared_ && keptByTheStickyBit(at, st))) continue;
    blocked.push_back({at, st.st_uid, writable});
  }
  if (blocked.empty()) return;
  confirmUse();
  const bool alone = useLock_ && useLock_->tryAlone();
  if (useLock_ && useLock_->unseen()) throw DbInUseError(unseenMessage(path_, *useLock_->unseen(), false));
  // With nobody else in the company the index is made again from the -wal, and a -wal
  // without frames holds nothing. One this user can write gives its postings to the file.
  const Blocked& first = blocked.front();
  const bool wal = first.path.ends_with("-wal");
  bool frames = wal && walHoldsFrames(path_), passed = false;
  if (alone && frames && first.writable) frames = !(passed = emptyLeftWal(path_));
  int removeError = 0;
  if (alone && !frames)
    std::erase_if(blocked, [&](const Blocked& b) {
      if (::unlink(b.path.c_str()) == 0 || errno == ENOENT) return true;
      removeError = errno;
      return false;
    });
  if (alone) useLock_->share();
  if (blocked.empty()) return;
  const std::string reason = removeError ? " (" + systemReason(removeError) + ")" : "";
  std::string files, owners;
  bool writable = true;
  for (const Blocked& b : blocked) {
    files += (files.empty() ? "" : " y ") + b.path + " (del usuario " + userName(b.owner) + ")";
    const std::string name = "el usuario " + userName(b.owner);
    if (owners.find(name) == std::string::npos) owners += (owners.empty() ? "" : " o ") + name;
    writable = writable && b.writable;
  }
  std::string said = "no se puede usar la base de datos " + path_.string() + ": junto a ella " +
                     (blocked.size() > 1 ? "están los archivos " : "está el archivo ") + files +
                     (writable ? ", que este usuario no puede borrar" + reason +
                                     ", y en una carpeta compartida la empresa no se usa con " +
                                     (blocked.size() > 1 ? "ellos" : "él") + " a su lado"
                               : ", que este usuario no puede escribir, y cada grabación fallaría");
  if (!alone)
    said += "; otra estación la está usando ahora (quizá leyéndola para importar sus datos): vuelva a abrirla "
            "cuando termine, y si siguen allí, " + owners + " o el administrador debe borrarlos con la empresa "
            "cerrada en todas las estaciones";
  else if (frames)
    said += "; el archivo " + path_.string() + "-wal guarda grabaciones que aún no pasaron a la base de datos: " +
            owners + " debe abrir la empresa una vez, con lo que pasan a ella y el archivo se borra" +
            (first.writable ? "" : ", o el administrador darle a este usuario permiso de escritura sobre él");
  else
    said += (passed ? "; lo que guardaba el archivo " + path_.string() + "-wal ya pasó a la base de datos" : "") +
            (writable ? "; no guardan nada: " : "; no guardan nada, pero en su carpeta este usuario no puede borrarlos" +
                                                    reason + ": ") +
            owners + " o el administrador debe borrarlos, con la empresa cerrada en todas las estaciones, y luego "
            "vuelva a abrirla";
  throw DbError(said);
}

void Database::removeWhatWasMade() {
  commands_.clear();
  if (db_.use_count() > 1) return;  // a result still reads through the connection
  db_.reset();
  if (useLock_ && !useLock_->holds()) return;  // taken for gone: another station may use what lies there
  if (useLock_ && useLock_->tryAlone()) {
    for (auto [side, found] : {std::pair{"-wal", &wal_}, std::pair{"-shm", &shm_}}) {
      const std::string at = path_.string() + side;
      struct stat st {};
      if (::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
      if (found->present && found->dev == st.st_dev && found->ino == st.st_ino) continue;
      // A -wal with frames holds another copy's postings, written while this one had it open.
      if (std::string_view(side) == "-wal" && st.st_size > 0) continue;
      ::unlink(at.c_str());
    }
  }
  if (gate_) gate_->holder = nullptr;
  UseLock::dropMadeSidecar(std::move(useLock_));
}

void Database::settle(bool create, bool readOnly) {
  const std::filesystem::path& file = path_;
  if (shared_) db_->exec("PRAGMA mmap_size = 0");  // pages of a network file are read, never mapped
  if (!create) {
    // Reading the schema fails on a file that is not SQLite; nothing is written before.
    std::set<std::string> have;
    SQLite::Statement st(*db_, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (st.executeStep()) have.insert(st.getColumn(0).getString());
    for (const std::string& t : companyTables())
      if (!have.count(t)) throw DbNotCompanyError("la base de datos " + file.string() + " no tiene la tabla " + t);
  }
  if (readOnly) {
    db_->exec("PRAGMA query_only = ON");
    return;
  }
  clearLeftJournal();
  // The journal mode stays as the file has it: WAL for a company made on a local disk, a
  // rollback journal once a shared opener has used it (see leaveWal).
  db_->exec("PRAGMA foreign_keys = OFF");
  db_->exec("PRAGMA synchronous = FULL");
  db_->exec("PRAGMA cache_size = -65536");  // 64 MB: large books read from memory
  // The pages a savepoint or statement may have to undo are kept in memory, not written
  // to a temporary file: a process posts each of its lines under a savepoint.
  db_->exec("PRAGMA temp_store = MEMORY");
  if (!shared_) db_->exec("PRAGMA mmap_size = 1073741824");  // read pages in place, without copies
  // A company opened for work folds its -wal itself after a commit, only while it still holds
  // the company (SQLite's own checkpoint would fold it also after another station took this
  // copy for gone and emptied the -wal under it): the hook counts the frames instead.
  if (useLock_)
    sqlite3_wal_hook(
        db_->getHandle(),
        [](void* self, sqlite3*, const char*, int frames) {
          static_cast<Database*>(self)->walFrames_ = frames;
          return SQLITE_OK;
        },
        this);
}

void Database::clearLeftJournal() {
  const std::string journal = path_.string() + "-journal";
  struct stat left {};
  if (::lstat(journal.c_str(), &left) != 0) return;
  // A hot journal was rolled back as the schema was read; what is left is the journal of a
  // posting that ended before it wrote the file. Holding the write lock (without waiting for
  // another station's posting) no one else is writing it.
  sqlite3_busy_timeout(db_->getHandle(), 0);
  int error = 0;
  try {
    db_->exec("BEGIN IMMEDIATE");
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) error = errno;
    db_->exec("COMMIT");
  } catch (const SQLite::Exception& e) {
    if (!sqlite3_get_autocommit(db_->getHandle())) db_->tryExec("ROLLBACK");
    if (!busy(e)) throw;
  }
  sqlite3_busy_timeout(db_->getHandle(), shared_ ? kSharedBusyTimeoutMs : kBusyTimeoutMs);
  // Every posting would fail on it.
  if (error)
    if (auto other = foreignJournal(path_.string())) throw DbError(*other);
}

void Database::confirmUse() {
  if (confirmed_ || !useLock_) return;
  if (!useLock_->confirm()) throw DbInUseError(crowdedMessage(path_, readOnly_));
  // A copy that listed itself at the same moment shows by now.
  refuseUnseen(path_, useLock_.get(), readOnly_);
  confirmed_ = true;
}

namespace {

// Frames of the -wal after which a copy folds it into the file (SQLite's own default).
constexpr int kCheckpointFrames = 1000;

// Its close then writes nothing either: the -wal stays as it is.
void keepWalOnClose(SQLite::Database& db) {
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace

void Database::checkHold() {
  // Asked first: a copy taken for gone says so, not that the station that took its slot holds
  // the company.
  checkRead();
  confirmUse();
  if (!useLock_ || useLock_->holds()) return;
  lost();
}

void Database::checkRead() {
  if (useLock_ && useLock_->takenForGone()) lost();
}

void Database::lost() {
  keepWalOnClose(*db_);
  throw DbError(lostMessage(path_, readOnly_));
}

bool Database::lostHold() {
  if (!useLock_ || useLock_->holdsNow()) return false;
  keepWalOnClose(*db_);
  return true;
}

void Database::failed(const SQLite::Exception& e) {
  if (!readOnly_ && useLock_) {
    // What the disk or the share answers may come of another station that took this copy for
    // gone (a side file emptied or removed, a lock it holds now): the lock file is read afresh.
    // A statement's own error reads it only where the last renewal is old.
    const int code = e.getErrorCode() & 0xff;
    const bool ofTheFile = code == SQLITE_IOERR || code == SQLITE_BUSY || code == SQLITE_LOCKED ||
                           code == SQLITE_CANTOPEN || code == SQLITE_CORRUPT || code == SQLITE_NOTADB ||
                           code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_PROTOCOL ||
                           code == SQLITE_FULL;
    if (ofTheFile ? !useLock_->holdsNow() : !useLock_->holds()) lost();
  }
  throwDbError(e, db_->getFilename(), db_->getHandle());
}

template <class F>
auto Database::on(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const SQLite::Exception& e) {
    failed(e);
  }
}

void Database::afterCommit() {
  if (!useLock_) return;
  if (!useLock_->holds()) {
    keepWalOnClose(*db_);
    throw DbError(lostAfterCommitMessage(path_));
  }
  if (walFrames_ < kCheckpointFrames) return;
  walFrames_ = 0;
  // Read afresh: a copy paused since its commit would fold a -wal that another station emptied.
  if (lostHold()) return;  // what it committed was in the -wal while it held the company
  sqlite3_wal_checkpoint_v2(db_->getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

Database::~Database() {
  // A result still reading keeps the connection open after its lock file entry is gone.
  if (db_ && useLock_ && (db_.use_count() > 1 || lostHold())) keepWalOnClose(*db_);
  if (gate_ && db_.use_count() > 1) gate_->holder = nullptr;
  commands_.clear();
  // SQLite's close clears a writer's files; a reader leaves the company as it found it.
  if (readOnly_) removeWhatWasMade();
}

std::shared_ptr<Recordset> Database::query(std::string_view sql, const SqlParams& params) {
  checkRead();
  auto st = on([&] { return std::make_unique<SQLite::Statement>(*db_, std::string(sql)); });
  bindAll(*st, params);
  std::shared_ptr<Recordset> rs(new Recordset(db_, readers_, gate_, std::move(st)));
  rs->enlist();
  return rs;
}

bool Database::releaseReaders() {
  std::erase_if(readers_->list, [](const std::weak_ptr<Recordset>& w) { return w.expired(); });
  if (readers_->list.empty() || !sqlite3_get_autocommit(db_->getHandle())) return false;
  for (const std::weak_ptr<Recordset>& w : readers_->list)
    if (auto rs = w.lock()) rs->detach();
  readers_->list.clear();
  return true;
}

template <class F>
auto Database::writing(F&& f) -> decltype(f()) {
  const bool opens = sqlite3_get_autocommit(db_->getHandle());
  if (opens) checkHold();  // a write that opens a transaction
  // A statement that committed by itself (outside BEGIN ... COMMIT).
  const auto committed = [&] {
    if (opens && sqlite3_get_autocommit(db_->getHandle())) afterCommit();
  };
  const auto run = [&]() -> decltype(f()) {
    try {
      return f();
    } catch (const SQLite::Exception& e) {
      // Refused because an open result holds an older snapshot than another connection's
      // commit (WAL), or holds the read lock that another connection's commit waits for
      // (rollback journal): let the reads go and write again.
      if (busy(e) && releaseReaders()) return on(f);
      failed(e);
    }
  };
  if constexpr (std::is_void_v<decltype(f())>) {
    run();
    committed();
  } else {
    auto result = run();
    committed();
    return result;
  }
}

SQLite::Statement& Database::prepared(std::string_view sql) {
  const std::string text(sql);
  if (auto it = commands_.find(text); it != commands_.end()) {
    it->second->tryReset();
    it->second->clearBindings();
    return *it->second;
  }
  if (commands_.size() > 256) commands_.clear();  // texts built per call: keep the cache bounded
  auto st = on([&] { return std::make_unique<SQLite::Statement>(*db_, text); });
  return *commands_.emplace(text, std::move(st)).first->second;
}

int Database::execute(std::string_view sql, const SqlParams& params) {
  SQLite::Statement* st = &prepared(sql);
  bindAll(*st, params);
  return writing([&] {
    st->tryReset();  // a refused first run leaves its error in the statement
    const sqlite3_int64 before = sqlite3_total_changes64(db_->getHandle());
    while (st->executeStep()) {
    }
    const int changed = static_cast<int>(sqlite3_total_changes64(db_->getHandle()) - before);
    st->tryReset();
    return changed;
  });
}

std::optional<std::string> Database::queryValue(std::string_view sql, const SqlParams& params) {
  checkRead();
  SQLite::Statement& st = prepared(sql);
  bindAll(st, params);
  return on([&] {
    std::optional<std::string> value;
    if (st.executeStep() && !st.getColumn(0).isNull()) value = st.getColumn(0).getString();
    st.tryReset();  // ends the read at once
    return value;
  });
}

void Database::exec(std::string_view script) {
  writing([&] { db_->exec(std::string(script)); });
}

bool Database::tableExists(std::string_view table) {
  checkRead();
  return on([&] { return db_->tableExists(std::string(table)); });
}

std::vector<std::string> Database::columns(std::string_view table) {
  std::vector<std::string> out;
  auto rs = query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {std::string(table)});
  for (; !rs->eof(); rs->next()) out.push_back(rs->str("name"));
  return out;
}

int64_t Database::lastInsertRowid() const { return db_->getLastInsertRowid(); }

void Database::control(const std::string& sql) {
  on([&] { db_->exec(sql); });
}

std::string Database::errorMessage(const SQLite::Exception& e) const {
  return dbMessage(e, db_->getFilename(), sqlite3_system_errno(db_->getHandle()));
}

void Database::fail(const SQLite::Exception& e) { failed(e); }

void Database::checkpoint() {
  if (lostHold()) lost();
  walFrames_ = 0;
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

Database::Transaction::Transaction(Database& db) : db_(db) {
  if (sqlite3_get_autocommit(db_.db_->getHandle())) {
    db_.exec("BEGIN IMMEDIATE");  // lets the snapshots of open results go first
  } else {
    savepoint_ = "tx" + std::to_string(++db_.savepoints_);
    db_.control("SAVEPOINT " + savepoint_);
  }
}

void Database::Transaction::commit() {
  if (done_) return;
  if (savepoint_.empty()) db_.checkHold();  // the machine may have slept since it began
  db_.control(savepoint_.empty() ? std::string("COMMIT") : "RELEASE " + savepoint_);
  done_ = true;
  if (!savepoint_.empty()) --db_.savepoints_;
  else db_.afterCommit();  // it may have slept inside its COMMIT
}

Database::Transaction::~Transaction() {
  if (done_) return;
  try {
    if (savepoint_.empty()) {
      if (!sqlite3_get_autocommit(db_.db_->getHandle())) db_.control("ROLLBACK");
    } else {
      --db_.savepoints_;
      if (!sqlite3_get_autocommit(db_.db_->getHandle()))
        db_.control("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
    }
  } catch (...) {
    // a failed rollback leaves nothing more to undo here
  }
}

}  // namespace talmero
