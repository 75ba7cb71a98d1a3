#pragma once
// The company database: one SQLite file reached through SQLiteCpp.
// WAL journal, a busy timeout of several seconds, foreign keys off; every value is a
// bound parameter. Column storage:
//   amounts (N 17.2)      INTEGER cents            -> Money
//   rates (N 12.7, tc/tv, pigv, tcc00...) INTEGER 1e-7 units -> Rate
//   counters (N 5.0 ...)  INTEGER
//   dates                 TEXT "yyyy-mm-dd" (the empty date is "1970-01-01")
//   texts                 TEXT without trailing blanks
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace talmero {

// A failed statement; what() is SQLite's error message.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SqlNull {};
// A bound value. Texts are right-trimmed before binding; Money binds its cents, Rate its
// 1e-7 units, Date its ISO text (the empty date as 1970-01-01).
using SqlValue = std::variant<SqlNull, int64_t, int, std::string, const char*, Money, Rate, Date, bool>;
using SqlParams = std::vector<SqlValue>;

// A forward-reading result set standing on its current row (streamed, never loaded whole).
class Recordset {
 public:
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool eof() const { return eof_; }
  // True only for an empty result (begin and end flags both set), or before the first row.
  bool bof() const { return bof_; }
  void next();
  // Back to the first row (runs the statement again).
  void first();

  int columnCount() const;
  std::string columnName(int i) const;
  bool hasColumn(std::string_view name) const;
  // NULL (or a missing row) is distinct from empty and zero.
  bool isNull(std::string_view col) const;
  std::optional<std::string> value(std::string_view col) const;  // nullopt for NULL
  std::string str(std::string_view col) const;                   // "" for NULL
  int64_t integer(std::string_view col) const;                   // 0 for NULL
  Money money(std::string_view col) const;
  Rate rate(std::string_view col) const;
  Date date(std::string_view col) const;                         // empty for NULL

 private:
  friend class Database;
  Recordset(std::unique_ptr<SQLite::Statement> st);
  int index(std::string_view col) const;
  void step();
  std::unique_ptr<SQLite::Statement> st_;
  std::vector<std::string> names_;
  bool eof_ = true, bof_ = true;
};

class Database {
 public:
  // Opens an existing file (create = false) or creates it. Throws DbError.
  explicit Database(const std::filesystem::path& file, bool create = false);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Runs a query; the result stands on its first row. Throws DbError.
  std::shared_ptr<Recordset> query(std::string_view sql, const SqlParams& params = {});
  // Runs any other statement; answers the number of rows changed. Throws DbError.
  int execute(std::string_view sql, const SqlParams& params = {});
  // Runs several statements without parameters (schema scripts). Throws DbError.
  void exec(std::string_view script);
  bool tableExists(std::string_view table);
  int64_t lastInsertRowid() const;
  // Direct access for code that needs SQLiteCpp itself (benchmarks, maintenance).
  SQLite::Database& raw() { return *db_; }

  // BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed without commit().
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();
   private:
    Database& db_;
    bool done_ = false;
  };

 private:
  std::filesystem::path path_;
  std::unique_ptr<SQLite::Database> db_;
};

void bindAll(SQLite::Statement& st, const SqlParams& params);

}  // namespace talmero
