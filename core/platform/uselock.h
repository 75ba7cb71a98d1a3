#pragma once
// Use of a company database by running copies of the program: every copy that opens a
// company holds a shared lock on the sidecar file beside it (the database name with "ldb"
// as its last three characters); work that needs the database alone (file maintenance,
// compaction) takes the exclusive lock, which is refused while anyone has it open.
// A new sidecar lets every user who may read the company write it too, and a shared lock
// needs only to read it: a sidecar that another user left never locks out the next one.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace talmero {

class UseLock {
 public:
  enum class Kind { Shared, Exclusive };
  // "c:/x/PX7043.mdb" -> "c:/x/PX7043.ldb".
  static std::filesystem::path sidecarFor(const std::filesystem::path& database);
  // The lock, or nullptr when another holder refuses it (`error` 0) or the sidecar cannot be
  // made or opened (`error` the system's error number).
  static std::unique_ptr<UseLock> acquire(const std::filesystem::path& database, Kind kind, int* error = nullptr);
  ~UseLock();
  UseLock(const UseLock&) = delete;
  UseLock& operator=(const UseLock&) = delete;

  // Lets the lock go and removes the sidecar this holder made, unless another copy holds it
  // meanwhile: a refused opening leaves nothing behind.
  static void dropMadeSidecar(std::unique_ptr<UseLock> lock);
  // The lock that one opener at a time holds while it changes the database's journal mode,
  // waiting up to `waitMs` for another opener doing the same: false when it could not be had
  // in that time (or the sidecar is open for reading only). Held until unlockSwitch() or the
  // end of the lock.
  bool lockSwitch(int waitMs);
  void unlockSwitch();
  // The sidecar is open for writing (else only the shared use lock can be held).
  bool writable() const { return writable_; }
  // Turns a shared lock into the exclusive one when no other copy holds the company: false
  // (the lock as it was) while another does, or when the sidecar is open for reading only.
  bool tryAlone();
  // Turns the exclusive lock back into a shared one.
  void share();
  // Another copy holds the lock at this moment.
  bool othersHold() const;

 private:
  UseLock(int fd, std::string path, bool made, bool writable)
      : fd_(fd), path_(std::move(path)), made_(made), writable_(writable) {}
  int fd_;
  std::string path_;  // the sidecar
  bool made_;      // this holder made the sidecar
  bool writable_;  // the sidecar is open for writing
};

// Removes a database file and its journal files while holding the exclusive lock: false, with
// nothing removed, when another copy has the database open.
bool removeUnusedDatabase(const std::filesystem::path& database);

}  // namespace talmero
