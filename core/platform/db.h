#pragma once
// The company database: one SQLite file reached through SQLiteCpp.
// The journal mode lives with the file: a company made on a local disk is in WAL (the
// template is), and a local opener keeps whatever mode the file has. A database reached
// through a shared folder (a network file system, or every folder with TALMERO_SHARED=1) is
// never used in WAL and never memory-mapped: its opener switches it to a rollback journal
// with SQLite's file locks. A busy timeout, foreign keys off; every value is a bound
// parameter. Column storage:
//   amounts (N 17.2)      INTEGER cents            -> Money
//   rates (N 12.7, tc/tv, pigv, tcc00...) INTEGER 1e-7 units -> Rate
//   counters (N 5.0 ...)  INTEGER
//   dates                 TEXT "yyyy-mm-dd" (the empty date is "1970-01-01")
//   texts                 TEXT without trailing blanks
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/uselock.h"

namespace SQLite {
class Database;
class Exception;
class Statement;
}  // namespace SQLite

namespace talmero {

// A failed statement or opening; what() says its cause in Spanish with the file's name
// (SQLite's own text only as the detail of a statement's own error).
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The file is not a company database (not SQLite, or without the company tables).
class DbNotCompanyError : public DbError {
 public:
  using DbError::DbError;
};
// Another copy of the program (or another program) holds the company for its use alone,
// or holds it in WAL mode where a shared opener cannot use it.
class DbInUseError : public DbError {
 public:
  using DbError::DbError;
};
// Another connection held its lock past the busy timeout; the statement did nothing.
class DbBusyError : public DbError {
 public:
  using DbError::DbError;
};

struct SqlNull {};
// A bound value. Texts are right-trimmed before binding; Money binds its cents, Rate its
// 1e-7 units, Date its ISO text (the empty date as 1970-01-01).
using SqlValue = std::variant<SqlNull, int64_t, int, std::string, const char*, Money, Rate, Date, bool>;
using SqlParams = std::vector<SqlValue>;

// A forward-reading result set standing on its current row. Rows are streamed: the set
// holds its current row and reads one row ahead, so a one-row result (and any result
// walked to its end) ends its read of the database at once. A result still being walked
// holds a read snapshot of the database; when that snapshot makes SQLite refuse a write of
// this connection (another workstation committed since), every such result reads its
// remaining rows into memory, lets the snapshot go, and the write runs again.
// A recordset keeps its connection open for as long as it lives. Once its copy of the company
// was taken for gone by another station, it reads no further row (DbError).
struct ReaderList;
struct WriteGate;

class Recordset : public std::enable_shared_from_this<Recordset> {
 public:
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool eof() const { return eof_; }
  // Set only for an empty result, where both flags are set.
  bool bof() const { return bof_; }
  void next();
  // Back to the first row (runs the statement again).
  void first();

  int columnCount() const;
  std::string columnName(int i) const;
  bool hasColumn(std::string_view name) const;
  // Columns are found by name without regard to letter case; an unknown name throws DbError.
  // NULL (or a missing row) is distinct from empty and zero.
  bool isNull(std::string_view col) const;
  std::optional<std::string> value(std::string_view col) const;  // nullopt for NULL
  std::string str(std::string_view col) const;                   // "" for NULL
  int64_t integer(std::string_view col) const;                   // 0 for NULL
  Money money(std::string_view col) const;   // INTEGER cents; a decimal text is read in units
  Rate rate(std::string_view col) const;     // INTEGER 1e-7 units; a decimal text is read as is
  // Empty for NULL; the stored empty date reads as 1970-01-01 (Date::isBlank()).
  Date date(std::string_view col) const;
  // The same by position (0-based).
  std::optional<std::string> value(int i) const;

 private:
  friend class Database;
  struct Cell {
    int type = 5;  // SQLite's type code; 5 is NULL
    int64_t i = 0;
    double d = 0;
    std::string s;
  };
  Recordset(std::shared_ptr<SQLite::Database> db, std::shared_ptr<ReaderList> readers,
            std::shared_ptr<WriteGate> gate, std::unique_ptr<SQLite::Statement> st);
  void enlist();     // joins the connection's readers while the statement runs
  int index(std::string_view col) const;
  const Cell* cell(std::string_view col) const;
  // Appends the next row to ahead_; false (and the read ended) at the end. Refuses (DbError)
  // where the copy was taken for gone; `quiet` ends the read there instead, unread.
  bool fetchOne(bool quiet = false);
  void start();      // first row of a fresh run
  void step();
  void detach();     // reads the remaining rows and ends the read
  // SQLite's error of the statement, as its database says it while it lives.
  [[noreturn]] void failed(const SQLite::Exception& e);
  // The copy was taken for gone: DbError, as its database says it.
  [[noreturn]] void lost();
  std::shared_ptr<SQLite::Database> db_;  // kept alive while the statement lives
  std::weak_ptr<ReaderList> readers_;     // the connection's results still reading
  std::shared_ptr<WriteGate> gate_;       // asked before each row is read; none for no hold
  std::unique_ptr<SQLite::Statement> st_;
  std::vector<std::string> names_;
  std::vector<Cell> row_, spare_;
  std::deque<std::vector<Cell>> ahead_;
  bool running_ = false;  // the statement may still produce rows
  bool cut_ = false;      // its read ended unread once the copy was taken for gone
  bool eof_ = true, bof_ = true;
};

// The ten tables every company database holds.
const std::vector<std::string>& companyTables();

class Database {
 public:
  // create = false: opens an existing company database; a missing file, a file that is not
  // SQLite or one that lacks a company table throws DbError, and nothing is written to it.
  // A writer is refused, before anything is made beside the file, when the file or its
  // folder does not let it write; a refused opening leaves no file of its own behind.
  // create = true: opens or creates any SQLite file (templates, tests). Throws DbError.
  explicit Database(const std::filesystem::path& file, bool create = false);
  // Opens an existing company database for reading only (the source of an import): the
  // same checks, and the company is left as it was found, whoever reads it: nothing is
  // written to the file or its journal mode, and nothing this reader makes stays beside it
  // after it closes. A WAL company that nobody else uses is read from its file alone (held
  // for this reader's use meanwhile); one in use, or whose -wal holds postings, is read
  // with its -wal as it is. Throws DbError, in Spanish, where that cannot be done without
  // writing beside it.
  static std::shared_ptr<Database> openReadOnly(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Opened as a shared-folder database: rollback journal, no memory map, a longer busy timeout.
  bool shared() const { return shared_; }
  // Runs a query; the result stands on its first row. Throws DbError. Every read (a query, a
  // value, a row of a result) of a copy taken for gone by another station is refused with the
  // lost hold's message: its view may mix its own -wal of before with that station's file.
  std::shared_ptr<Recordset> query(std::string_view sql, const SqlParams& params = {});
  // Runs any other statement; answers the number of rows changed. Throws DbError.
  int execute(std::string_view sql, const SqlParams& params = {});
  // The first column of the first row of a query run many times (per posted line): its
  // statement is prepared once and kept. Nothing for no row or NULL. Throws DbError.
  std::optional<std::string> queryValue(std::string_view sql, const SqlParams& params = {});
  // Runs several statements without parameters (schema scripts). Throws DbError.
  void exec(std::string_view script);
  bool tableExists(std::string_view table);
  // Column names of a table in their order (empty when the table does not exist).
  std::vector<std::string> columns(std::string_view table);
  int64_t lastInsertRowid() const;
  // Writes the WAL journal back into the database file (before copying the file), after a
  // fresh read of the lock file finds this copy's entry there.
  void checkpoint();
  // In a shared folder, results still being walked read their remaining rows into memory
  // and let their read of the file go (outside a transaction): with a rollback journal an
  // open read holds the lock that every other workstation's commit waits for. Nothing on a
  // local disk, where WAL readers keep nobody waiting.
  void endOpenReads() {
    if (shared_) releaseReaders();
  }
  // Direct access for code that needs SQLiteCpp itself (benchmarks, maintenance).
  SQLite::Database& raw() { return *db_; }
  // An error of a statement run through raw(), in Spanish as every DbError says it; and the
  // same thrown as DbError (DbBusyError, DbNotCompanyError).
  std::string errorMessage(const SQLite::Exception& e) const;
  [[noreturn]] void fail(const SQLite::Exception& e);

  // BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed without commit(). Inside another
  // transaction of the same connection it becomes a savepoint of that transaction.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
   private:
    Database& db_;
    std::string savepoint_;  // empty for the outermost transaction
    bool done_ = false;
  };

 private:
  friend class Recordset;
  Database(const std::filesystem::path& file, bool create, bool readOnly);
  // The connection, before any page is read; a writer's read-only file is refused. An
  // immutable reader takes no lock and reads the file alone. SQLite's exceptions pass.
  void connect(bool create, bool readOnly, bool immutable = false);
  // A reader's use of the company and its connection; false when it reads the -wal.
  bool openReader();
  // Reads the schema (a company's tables) and sets the connection up. SQLite's exceptions pass.
  void settle(bool create, bool readOnly);
  // Removes the journal that a posting left before it wrote the file; refuses (DbError) one
  // that another user left where only that user may remove it.
  void clearLeftJournal();
  // Removes the -wal and -shm files that this user cannot write (or, in a shared folder, cannot
  // remove: another user's in a folder with the sticky bit) when nobody else uses the company
  // and they hold nothing; a -wal it can write first gives its postings to the file. Refuses
  // (DbError) the opening otherwise, naming them.
  void clearForeignSideFiles();
  // Removes what this opening made beside the file (-wal, -shm, the lock file) when no other
  // copy uses the company; the connection is closed.
  void removeWhatWasMade();
  // A -wal or -shm file as it was before the opening.
  struct Found {
    bool present = false;
    uint64_t dev = 0, ino = 0;
  };
  Found wal_, shm_;
  bool readOnly_ = false;
  bool confirmed_ = false;  // this copy's entry in the lock file was read back (confirmUse)
  std::unique_ptr<UseLock> useLock_;  // shared use of a company file (not for create)
  // The writes of a company opened for work into its file, each while this copy holds it, and
  // the rows its results read (a reader's too).
  std::shared_ptr<WriteGate> gate_;
  // Prepared commands of execute() and queryValue(), reused by their text.
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> commands_;
  // The kept statement of `sql`, reset and unbound; prepared on first use. Throws DbError.
  SQLite::Statement& prepared(std::string_view sql);
  std::filesystem::path path_;
  // Results still reading let their snapshot go (outside a transaction); false when none.
  bool releaseReaders();
  // Runs a write; retries once after releaseReaders() when an old snapshot refused it.
  template <class F>
  auto writing(F&& f) -> decltype(f());
  void control(const std::string& sql);  // transaction control, open results untouched
  // Waits until this copy's entry in the lock file was read back after the settle time, and
  // refuses (DbInUseError) where another copy that listed itself meanwhile cannot be seen.
  // Runs before the first write, and before anything folds or clears a side file.
  void confirmUse();
  // Refuses (DbError) a write once this copy lost its entry in the lock file: another station
  // took it for gone and may be using the company. Asked before the other stations are.
  void checkHold();
  // Refuses (DbError) a read once this copy was taken for gone (UseLock::takenForGone).
  void checkRead();
  // The lost hold's message as DbError; its close then writes nothing.
  [[noreturn]] void lost();
  // After a commit: refuses (DbError) where this copy was taken for gone meanwhile (what it
  // committed may not be in the file), and folds the -wal into the file once it has grown,
  // after a fresh read of the lock file finds this copy's entry there.
  void afterCommit();
  // This copy lost its entry in the lock file (read afresh): its close then writes nothing.
  bool lostHold();
  // SQLite's error as DbError; a copy that lost its entry in the lock file says that instead.
  [[noreturn]] void failed(const SQLite::Exception& e);
  // Runs `f` on the connection, its SQLite errors as failed() says them.
  template <class F>
  auto on(F&& f) -> decltype(f());
  // Frames the -wal gained since it was last folded into the file (counted at each commit).
  int walFrames_ = 0;
  std::shared_ptr<SQLite::Database> db_;
  std::shared_ptr<ReaderList> readers_;
  int savepoints_ = 0;
  bool shared_ = false;
};

// True when `file` (or, for a file not made yet, its folder) lies on a network file system
// (NFS, SMB/CIFS, FUSE shares such as sshfs, and the like), or TALMERO_SHARED is "1".
bool onSharedFolder(const std::filesystem::path& file);
// True when the database file's header asks for the WAL journal.
bool walFile(const std::filesystem::path& file);
// Puts a database file that nobody has open in WAL mode (a compacted copy of a WAL
// company). Throws DbError.
void startWal(const std::filesystem::path& file);

// Binds the values to the statement's parameters 1..n; a count that differs from the
// statement's parameters throws DbError.
void bindAll(SQLite::Statement& st, const SqlParams& params);
// Busy timeout of every connection, in milliseconds: on a local disk only writers wait for
// one another; in a shared folder a writer also waits for the reads of other workstations,
// the longest of them a whole book.
inline constexpr int kBusyTimeoutMs = 10000;
inline constexpr int kSharedBusyTimeoutMs = 60000;

}  // namespace talmero
