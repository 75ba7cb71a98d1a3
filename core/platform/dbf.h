#pragma once
// dBase III tables (.dbf) for the local caches, work tables, the company registry and the
// year-end hand-off file. Texts are Windows-1252 on disk and UTF-8 in this interface.
// Records marked deleted are hidden from every read, seek, skip and count.
// Several handles (in this process or others) may open one file shared; record and file
// locks are open-file-description fcntl locks, so handles of one process contend too.
// Handles of one process share one image of the file and see each other's writes at once;
// other processes' writes are picked up by goTop, goBottom, seek, count and refresh when the
// file changed, and a record lock always reads its record afresh.
// Orders (indexes) live in memory: each is a key expression over fields, kept current on
// every write (records appended join the order when it is next read).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

class DbfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The table is open for its use alone in another window or another copy of the program.
class DbfInUseError : public DbfError {
 public:
  using DbfError::DbfError;
};

struct DbfField {
  std::string name;  // up to 10 characters, stored upper-case, matched without regard to case
  char type = 'C';   // 'C' text, 'N' number, 'D' date, 'L' logical
  int len = 10;
  int dec = 0;
};

// Whether a fixed-point value (units of 10^-unitDec) can be written in the N field `f`, sign
// and decimals included.
bool fitsNumericField(const DbfField& f, int64_t units, int unitDec);

enum class DbfMode { Shared, Exclusive };
// Seek: exact/prefix = the first key that begins with the sought key (texts compare as
// prefixes); soft = when none does, stand on the next greater key instead of at the end.
enum class SeekMode { Prefix, Soft };

class DbfTable {
 public:
  // Creates (or overwrites) an empty table with the given fields. Throws DbfError.
  static void create(const std::filesystem::path& file, const std::vector<DbfField>& fields);
  // Opens a table; throws DbfError when it is missing, not a dBase III file, or held
  // exclusively elsewhere (Exclusive also fails while anyone else has it open).
  static std::unique_ptr<DbfTable> open(const std::filesystem::path& file,
                                        DbfMode mode = DbfMode::Shared, std::string alias = "");
  ~DbfTable();
  void close();

  const std::string& alias() const;
  const std::filesystem::path& path() const;
  const std::vector<DbfField>& fields() const;
  bool readOnly() const;  // the file could only be opened for reading
  DbfMode mode() const;   // as it was opened
  int fieldIndex(std::string_view name) const;  // -1 when missing

  // --- position (the current order's sequence, or record order) ---
  void goTop();
  void goBottom();
  void skip(long n = 1);
  bool goTo(long recno);       // false when out of range
  long recno() const;          // 1-based; lastRec()+1 at eof
  long lastRec() const;        // records in the file, deleted included
  long count();                // visible records
  bool eof() const;
  bool bof() const;

  // --- current record ---
  std::string raw(std::string_view field) const;   // as stored, padded to the width (UTF-8)
  std::string str(std::string_view field) const;   // right-trimmed text
  Money money(std::string_view field) const;       // N with 2 decimals (any N, rounded)
  Rate rate(std::string_view field) const;         // N with up to 7 decimals
  int64_t integer(std::string_view field) const;   // N with 0 decimals
  Date date(std::string_view field) const;
  bool logical(std::string_view field) const;
  bool deleted() const;

  // Setting a field changes the current record for every handle of this process at once; the
  // file gets it on unlock, flush or close (other processes see it then). Texts are cut to the
  // width; a number too wide for its field throws DbfError and leaves the field as it was.
  void set(std::string_view field, std::string_view text);
  void set(std::string_view field, const char* text) { set(field, std::string_view(text)); }
  void set(std::string_view field, Money v);
  void set(std::string_view field, Rate v);
  void set(std::string_view field, int64_t v);
  void set(std::string_view field, int v) { set(field, static_cast<int64_t>(v)); }
  void set(std::string_view field, const Date& v);
  void set(std::string_view field, bool v);

  // Appends a blank record, makes it current and holds its lock (one try; false when the
  // file is locked by someone else). The record and the new count reach the file at once.
  bool append();
  // Bulk load: appends a blank current record without locking (exclusive or fresh tables).
  void appendFast();
  void deleteRecord();   // marks the current record deleted
  void recall();
  // Both need the table to oneself: opened Exclusive, or shared while no other handle or
  // process has it open (else DbfError).
  void zap();            // removes every record
  void pack();           // drops deleted records (record numbers change)

  // --- locks (one try each; the retrying helpers live in the session layer) ---
  // false = held by someone else; a table open only for reading throws DbfError.
  bool lockRecord();     // current record
  void unlockRecord();
  bool lockFile();
  void unlockAll();

  // --- orders ---
  using KeyFn = std::function<std::string(const DbfTable&)>;
  // Key expression: fields joined by "+", each "field", "UPPER(field)", "DTOS(field)",
  // "STR(field,n[,dec])" or a quoted text. UPPER parts compare in Spanish collation without
  // regard to letter case; every other part (and a KeyFn's keys) compares as Windows-1252
  // bytes. Records with equal keys keep their record order. Adding a tag again replaces it.
  void addOrder(const std::string& tag, const std::string& keyExpr);
  void addOrder(const std::string& tag, KeyFn key);
  void setOrder(const std::string& tag);  // "" = record order
  std::string order() const;
  std::string currentKey() const;          // key of the current record in the current order
  // Seeks in the current order. Answers whether a key beginning with `key` was found (the
  // first such one). Not found: eof, or with Soft the next greater key. The sought text is
  // laid over the key's parts by their widths ("1011    " + name). No order: DbfError.
  bool seek(std::string_view key, SeekMode mode = SeekMode::Prefix);

  // Re-reads the whole file (sees records other processes wrote).
  void refresh();
  // Writes pending changes to the file (also done on unlock and close).
  void flush();

 private:
  DbfTable();
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace talmero
