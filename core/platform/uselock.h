#pragma once
// Use of a company database by running copies of the program: every copy that opens a
// company holds a shared lock on the sidecar file beside it (the database name with "ldb"
// as its last three characters); work that needs the database alone (file maintenance,
// compaction) takes the exclusive lock, which is refused while anyone has it open.
// A new sidecar lets every user who may read the company write it too, and a shared lock
// needs only to read it: a sidecar that another user left never locks out the next one.
// Besides the lock, every holder that can write the sidecar lists itself in it (station, user,
// process), in a slot of its own whose time it renews while it holds the company: a share that
// does not pass file locks to the machine that serves it still passes the list, so a copy
// whose lock cannot be seen is still found there. A slot is a copy's own only once it has read
// its own entry back there after a settle time; a copy whose entry was cleared or replaced
// (another station took it for gone, as after a pause of its machine) writes nothing more.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace talmero {

// A copy of the program listed in a company's lock file.
struct Station {
  std::string host;  // the machine's name
  std::string user;
  long pid = 0;
};

class UseLock {
 public:
  enum class Kind { Shared, Exclusive };
  // How often a holder renews its entry, and how long an entry of another machine that was
  // not renewed still counts: a copy that was killed stops counting within that time.
  static constexpr int kRenewMs = 1000;
  static constexpr int kStaleMs = 4000;
  // How long a copy waits after writing its entry before it reads it back: longer than a
  // share takes to show one station's write to another.
  static constexpr int kSettleMs = 400;
  // A holder whose last good renewal is older than this (by a clock that counts the machine's
  // sleep) reads its slot again before it writes: well within kStaleMs, after which another
  // station takes it for gone.
  static constexpr int kHoldMs = kStaleMs / 2;
  // "c:/x/PX7043.mdb" -> "c:/x/PX7043.ldb".
  static std::filesystem::path sidecarFor(const std::filesystem::path& database);
  // The lock, or nullptr when another holder refuses it (`error` 0) or the sidecar cannot be
  // made or opened (`error` the system's error number; EBUSY for the exclusive lock: other
  // copies kept writing over the slot this one wrote itself in). The exclusive lock is also refused while the list names a
  // live copy whose lock cannot be seen from here (`unseen` then names it).
  static std::unique_ptr<UseLock> acquire(const std::filesystem::path& database, Kind kind, int* error = nullptr,
                                          std::optional<Station>* unseen = nullptr);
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
  // (the lock as it was) while another does, also one seen only in the list (unseen() then
  // names it), or when the sidecar is open for reading only.
  bool tryAlone();
  // A live copy listed in the sidecar whose lock this holder cannot see: the sidecar lies on a
  // share that does not pass file locks. An entry of this machine counts while its process
  // lives; one of another machine while it is renewed (watched up to kStaleMs when unsure).
  // Entries found dead are cleared.
  std::optional<Station> unseenHolder();
  // What the last refused tryAlone() found in the list.
  const std::optional<Station>& unseen() const { return unseen_; }
  // Turns the exclusive lock back into a shared one.
  void share();
  // Another copy holds the lock at this moment.
  bool othersHold() const;
  // Waits until this holder's entry was read back in its slot after the settle time (listing
  // it again where another copy wrote over it): false when that could not be had. Nothing
  // that needs the company alone, folds, truncates or clears a side file, and no write
  // happens before. The exclusive lock is confirmed when acquired.
  bool confirm();
  // This copy still holds its entry in the list, checked before every write: false for good
  // once the entry was found cleared or replaced (another station took this copy for gone and
  // may be using the company), and then nothing more may be written to the company, its close
  // included. A holder not renewed for kHoldMs reads its slot again first. True for a holder
  // that could not list itself (a lock file it may only read).
  bool holds();
  // The same after a fresh read of the slot, whenever the last renewal was: checked before
  // this copy folds its -wal into the file, or closes, and before a failure is shown. The
  // read renews the entry, so that no other station takes it for gone for a while after.
  bool holdsNow();
  // This copy's entry, once its own, was cleared or replaced since, as holds() finds it: another
  // station took it for gone, and what this copy reads may mix its own -wal of before with that
  // station's file. False for an entry not read back yet that another copy wrote over as both
  // listed themselves: confirm() lists it again.
  bool takenForGone();

  struct Hold;  // a listed entry and its renewal

 private:
  UseLock(int fd, std::string path, bool made, bool writable)
      : fd_(fd), path_(std::move(path)), made_(made), writable_(writable) {}
  // Lists this holder in a free slot of the sidecar (nothing when it cannot be written); the
  // renewal reads the entry back after the settle time.
  void publish();
  // Takes this holder's entry out of the list, if it is still its own.
  void unpublish();
  int fd_;
  std::string path_;  // the sidecar
  bool made_;      // this holder made the sidecar
  bool writable_;  // the sidecar is open for writing
  bool flush_ = false;  // the sidecar lies on a network share: writes are pushed to its server
  int slot_ = -1;  // this holder's entry, -1 for none
  long owner_ = 0;  // the process that listed it (a forked child never takes it out)
  std::shared_ptr<Hold> hold_;  // while listed
  std::optional<Station> unseen_;
};

// Removes a database file and its journal files while holding the exclusive lock: false, with
// nothing removed, when another copy has the database open.
bool removeUnusedDatabase(const std::filesystem::path& database);

}  // namespace talmero
