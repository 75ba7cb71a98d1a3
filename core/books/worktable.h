#pragma once
// Filling a report's work table: opened exclusively and emptied, then rows appended in bulk.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

// Opens the work table exclusively under the alias and empties it; a missing table is
// created with the given layout. Throws DbfError when another handle holds it open.
std::unique_ptr<DbfTable> openEmptyWorkTable(const std::filesystem::path& file,
                                             const std::vector<DbfField>& fields,
                                             const std::string& alias);

// Appends rows to an open table, fields addressed by position (looked up once).
class WorkTableWriter {
 public:
  explicit WorkTableWriter(DbfTable& t) : t_(t) {}
  int field(const std::string& name);
  void begin() { t_.appendFast(); }
  void setText(int f, std::string_view v) { t_.set(names_[f], v); }
  void setMoney(int f, Money v) { t_.set(names_[f], v); }
  void setRate(int f, Rate v) { t_.set(names_[f], v); }
  void setInt(int f, int64_t v) { t_.set(names_[f], v); }
  void setDate(int f, const Date& v) { t_.set(names_[f], v); }
  void end() {}
  void finish() { t_.flush(); }

 private:
  DbfTable& t_;
  std::vector<std::string> names_;
};

}  // namespace talmero
