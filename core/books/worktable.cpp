#include "books/worktable.h"

namespace talmero {

std::unique_ptr<DbfTable> openEmptyWorkTable(const std::filesystem::path& file,
                                             const std::vector<DbfField>& fields,
                                             const std::string& alias) {
  if (std::filesystem::exists(file)) {
    auto t = DbfTable::open(file, DbfMode::Exclusive, alias);
    t->zap();
    return t;
  }
  std::filesystem::create_directories(file.parent_path());
  DbfTable::create(file, fields);
  return DbfTable::open(file, DbfMode::Exclusive, alias);
}

int WorkTableWriter::field(const std::string& name) {
  if (t_.fieldIndex(name) < 0) throw DbfError("campo inexistente " + name + " en " + t_.path().string());
  names_.push_back(name);
  return static_cast<int>(names_.size()) - 1;
}

}  // namespace talmero
