#pragma once
// Use of a company database by running copies of the program: every copy that opens a
// company holds a shared lock on the sidecar file beside it (the database name with "ldb"
// as its last three characters); work that needs the database alone (file maintenance,
// compaction) takes the exclusive lock, which is refused while anyone has it open.
#include <filesystem>
#include <memory>

namespace talmero {

class UseLock {
 public:
  enum class Kind { Shared, Exclusive };
  // "c:/x/PX7043.mdb" -> "c:/x/PX7043.ldb".
  static std::filesystem::path sidecarFor(const std::filesystem::path& database);
  // The lock, or nullptr when another holder refuses it (`error` 0) or the sidecar cannot be
  // made (`error` the system's error number).
  static std::unique_ptr<UseLock> acquire(const std::filesystem::path& database, Kind kind, int* error = nullptr);
  ~UseLock();
  UseLock(const UseLock&) = delete;
  UseLock& operator=(const UseLock&) = delete;

 private:
  explicit UseLock(int fd) : fd_(fd) {}
  int fd_;
};

// Removes a database file and its journal files while holding the exclusive lock: false, with
// nothing removed, when another copy has the database open.
bool removeUnusedDatabase(const std::filesystem::path& database);

}  // namespace talmero
