#pragma once
// Filling a report's work table in bulk. The table is made anew (empty, with its layout) and
// its records are streamed to the end of the file through a buffer, so a book of hundreds of
// thousands of rows is neither held in memory nor written field by field.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

class WorkTableWriter {
 public:
  // Makes the table anew with the layout; throws DbfError when it is open elsewhere.
  WorkTableWriter(const std::filesystem::path& file, const std::vector<DbfField>& fields);
  ~WorkTableWriter();
  WorkTableWriter(const WorkTableWriter&) = delete;
  WorkTableWriter& operator=(const WorkTableWriter&) = delete;

  // Position of a field of the layout (looked up once per build).
  int field(std::string_view name) const;
  // Starts a new blank record; the setters fill fields of it.
  void begin();
  void setText(int f, std::string_view utf8);
  void setMoney(int f, Money v);
  void setRate(int f, Rate v);
  void setInt(int f, int64_t v);
  void setDate(int f, const Date& v);
  // A date as the database stores it ("yyyy-mm-dd"); blankEmpty also leaves 1970-01-01 empty.
  void setIsoDate(int f, std::string_view iso, bool blankEmpty);
  // Writes what is pending and the record count; the table is then complete.
  void finish();
  long count() const { return count_; }
  const std::filesystem::path& path() const { return file_; }

 private:
  struct Slot {
    std::string name;
    char type;
    int offset, len, dec;
  };
  void putNumber(int f, const std::string& text);
  void flushBuffer();

  std::filesystem::path file_;
  std::vector<Slot> slots_;
  int recLen_ = 1;
  long headerLen_ = 0;
  long count_ = 0;
  std::FILE* out_ = nullptr;
  std::string buf_;   // pending records
  size_t cur_ = 0;    // offset of the current record in buf_
  bool open_ = false;
};

}  // namespace talmero
