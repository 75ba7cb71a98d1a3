#include "platform/uselock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/db.h"
#include "platform/ofd.h"

namespace talmero {

namespace {

// Bytes of the sidecar: the use lock, and the lock of a journal mode switch.
constexpr off_t kUseByte = 0;
constexpr off_t kSwitchByte = 1;

bool lockByte(int fd, off_t byte, short type) { return tryOfdLock(fd, type, byte, 1) == 1; }

// The list of holders: one slot each after the lock bytes, a line of text padded to the slot:
// "TALMERO <renewal count> <mark> <boot id> <pid namespace> <pid> <start> <host> <user>", the
// count and the mark of the opening (drawn from the system's randomness) in 16 hex digits each.
// An empty slot holds anything else (zeros once its holder left).
constexpr off_t kSlotBase = 64;
constexpr off_t kSlotSize = 256;
constexpr int kSlots = 256;
constexpr char kTag[] = "TALMERO ";
constexpr size_t kTagSize = sizeof kTag - 1;
constexpr size_t kCountSize = 16;

off_t slotAt(int k) { return kSlotBase + static_cast<off_t>(k) * kSlotSize; }

// Who a copy is: the machine (its boot and process namespace tell a process number's meaning)
// and the process, with the names a person reads.
struct Identity {
  std::string boot;
  unsigned long long pidns = 0;
  long pid = 0;
  unsigned long long start = 0;  // the process's start, in clock ticks since the boot
  std::string host, user;
};

std::string firstLine(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A name as one word of the list.
std::string word(std::string text, size_t most) {
  for (char& c : text)
    if (c <= ' ' || c == 127) c = '_';
  if (text.empty()) text = "?";
  return text.substr(0, most);
}

// When the process `pid` started (field 22 of its stat line); 0 when it is not there.
unsigned long long startOf(long pid) {
  const std::string line = firstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

Identity me() {
  Identity id;
  id.boot = word(firstLine("/proc/sys/kernel/random/boot_id"), 40);
  struct stat ns {};
  if (::stat("/proc/self/ns/pid", &ns) == 0) id.pidns = ns.st_ino;
  id.pid = ::getpid();
  id.start = startOf(id.pid);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  id.host = word(host, 64);
  struct passwd entry {}, *found = nullptr;
  char buffer[1024];
  id.user = word(::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found
                     ? std::string(entry.pw_name)
                     : "uid" + std::to_string(::geteuid()),
                 32);
  return id;
}

// Random bits from the system: the mark of an opening and where it starts looking for a slot.
uint64_t randomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
  std::random_device device;  // reads the system's source another way
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// The machine's clock that also runs while it sleeps, in milliseconds.
int64_t bootMs() {
  timespec now {};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string hex16(uint64_t value) {
  char text[kCountSize + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return std::string(text, kCountSize);
}

std::string entryText(const Identity& id, uint64_t mark, uint64_t count) {
  std::string line = kTag + hex16(count) + " " + hex16(mark) + " " + id.boot + " " + std::to_string(id.pidns) + " " +
                     std::to_string(id.pid) + " " + std::to_string(id.start) + " " + id.host + " " + id.user;
  line.resize(kSlotSize - 1, ' ');
  return line + '\n';
}

std::optional<Identity> parseEntry(std::string_view slot) {
  if (slot.size() < kSlotSize || slot.substr(0, kTagSize) != kTag) return std::nullopt;
  std::istringstream in{std::string(slot.substr(kTagSize + kCountSize))};
  Identity id;
  std::string mark;
  if (!(in >> mark >> id.boot >> id.pidns >> id.pid >> id.start)) return std::nullopt;
  if (!(in >> id.host)) id.host = "?";
  if (!(in >> id.user)) id.user = "?";
  return id;
}

bool sameMachine(const Identity& a, const Identity& b) { return a.boot == b.boot && a.pidns == b.pidns; }

// A process of this machine still running: the same number started at the same moment.
bool running(const Identity& e) {
  if (e.pid <= 0) return false;
  const unsigned long long start = startOf(e.pid);
  if (start != 0) return start == e.start;
  return ::kill(static_cast<pid_t>(e.pid), 0) == 0 || errno == EPERM;  // /proc hides it
}

// `size` bytes of the sidecar at `at` as a reader opening it now sees them (a network share
// checks its server on each opening); through `fd` when it cannot be opened again. Fewer
// bytes where the file ends.
std::string readAt(const std::string& path, int fd, off_t at, size_t size) {
  const int fresh = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int from = fresh >= 0 ? fresh : fd;
  std::string all(size, '\0');
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(all.size())) {
    const ssize_t n = ::pread(from, all.data() + got, all.size() - got, at + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (fresh >= 0) ::close(fresh);
  all.resize(got);
  return all;
}

// The slots of the sidecar, read afresh.
std::vector<std::string> readSlots(const std::string& path, int fd) {
  const std::string all = readAt(path, fd, kSlotBase, kSlotSize * kSlots);
  std::vector<std::string> slots;
  for (size_t at = 0; at + kSlotSize <= all.size(); at += kSlotSize) slots.push_back(all.substr(at, kSlotSize));
  return slots;
}

bool writeAt(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Another holder's lock on `slot`, as this descriptor sees locks.
bool lockSeen(int fd, int slot) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = slotAt(slot);
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace

// A holder's entry in the list: what its slot holds while the entry is its own.
struct UseLock::Hold {
  int fd;
  std::string path;  // the sidecar
  off_t at;          // the slot
  bool flush;        // pushed to the share's server after each write
  uint64_t count = 0;
  std::string entry;  // the slot's text as this holder last wrote it
  std::string tail;   // what follows the count in it: the same in every renewal

  // `slot` is this holder's entry, whatever its count.
  bool isMine(const std::string& slot) const {
    return slot.size() == kSlotSize && slot.compare(0, kTagSize, kTag) == 0 &&
           slot.compare(kTagSize + kCountSize, std::string::npos, tail) == 0;
  }
  std::mutex mutex;
  std::atomic<bool> lost{false};
  // Written, and not read back yet: the slot is not this holder's own until then.
  std::atomic<bool> pending{true};
  std::atomic<int64_t> good{0};  // bootMs() of the last renewal that found the entry in place
  int64_t due = 0;               // bootMs() of its next read-back or renewal

  // Reads the slot and, while it still holds this holder's entry, writes the next count:
  // false (and lost for good) once it holds anything else. Never writes into an entry that is
  // not its own. Called with `mutex` held.
  bool renew() {
    if (lost) return false;
    if (readAt(path, fd, at, kSlotSize) != entry) {
      // Not read back for longer than another station waits before it takes an entry for gone:
      // this copy slept, and was taken for gone rather than written over as it listed itself.
      if (pending && bootMs() - good > kStaleMs) pending = false;
      lost = true;
      return false;
    }
    if (pending) {
      pending = false;  // what another copy wrote in that slot after reading the list shows by now
    } else {
      entry.replace(kTagSize, kCountSize, hex16(++count));
      writeAt(fd, entry.substr(kTagSize, kCountSize), at + static_cast<off_t>(kTagSize));
      if (flush) ::fdatasync(fd);
    }
    good = bootMs();
    return true;
  }
};

namespace {

// The renewal of every entry this process listed, by one thread of its own that runs while
// there are entries: nothing of it lies on the path of a posting.
class Renewals {
 public:
  static Renewals& get() {
    static Renewals* all = [] {
      auto* r = new Renewals;  // never destroyed: the thread may outlive static destruction
      ::pthread_atfork([] { ::pthread_mutex_lock(&get().mutex_); }, [] { ::pthread_mutex_unlock(&get().mutex_); },
                       [] {
                         // The thread is not in the child, nor are the parent's entries its own.
                         Renewals& r = get();
                         ::pthread_mutex_init(&r.mutex_, nullptr);
                         r.entries_.clear();
                         r.running_ = false;
                       });
      return r;
    }();
    return *all;
  }
  void add(const void* holder, std::shared_ptr<UseLock::Hold> hold) {
    ::pthread_mutex_lock(&mutex_);
    entries_[holder] = std::move(hold);
    if (!running_) {
      pthread_t thread;
      pthread_attr_t attr;
      ::pthread_attr_init(&attr);
      ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      running_ = ::pthread_create(&thread, &attr, &Renewals::run, this) == 0;
      ::pthread_attr_destroy(&attr);
    }
    ::pthread_mutex_unlock(&mutex_);
  }
  void remove(const void* holder) {
    ::pthread_mutex_lock(&mutex_);
    entries_.erase(holder);
    ::pthread_mutex_unlock(&mutex_);
  }

 private:
  Renewals() { ::pthread_mutex_init(&mutex_, nullptr); }
  static void* run(void* self) {
    auto& r = *static_cast<Renewals*>(self);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
      ::pthread_mutex_lock(&r.mutex_);
      if (r.entries_.empty()) {
        r.running_ = false;
        ::pthread_mutex_unlock(&r.mutex_);
        return nullptr;
      }
      const int64_t now = bootMs();
      for (auto e = r.entries_.begin(); e != r.entries_.end();) {
        UseLock::Hold& hold = *e->second;
        std::lock_guard<std::mutex> guard(hold.mutex);
        if (now < hold.due) {
          ++e;
        } else if (hold.renew()) {
          hold.due = now + UseLock::kRenewMs;
          ++e;
        } else {
          e = r.entries_.erase(e);
        }
      }
      ::pthread_mutex_unlock(&r.mutex_);
    }
  }
  static constexpr int kTickMs = 20;
  pthread_mutex_t mutex_;
  std::map<const void*, std::shared_ptr<UseLock::Hold>> entries_;
  bool running_ = false;
};

// A new sidecar may be written by everyone who may read the database: whoever opens the
// company must be able to lock it, whatever rights the database had when the sidecar was made.
mode_t sidecarMode(const std::filesystem::path& database) {
  struct stat db {};
  const mode_t mode = ::stat(database.c_str(), &db) == 0 ? (db.st_mode & 0777) : 0644;
  return mode | ((mode & 0444) >> 1);
}

}  // namespace

std::filesystem::path UseLock::sidecarFor(const std::filesystem::path& database) {
  std::string s = database.string();
  if (s.size() >= 3) s.replace(s.size() - 3, 3, "ldb");
  return s;
}

std::unique_ptr<UseLock> UseLock::acquire(const std::filesystem::path& database, Kind kind, int* error,
                                          std::optional<Station>* unseen) {
  if (error) *error = 0;
  if (unseen) unseen->reset();
  const mode_t mode = sidecarMode(database);
  const std::string sidecar = sidecarFor(database).string();
  const short type = kind == Kind::Shared ? F_RDLCK : F_WRLCK;
  for (int attempt = 0; attempt < 50; ++attempt) {
    bool made = false, writable = true;
    int fd = ::open(sidecar.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      made = true;
      ::fchmod(fd, mode);  // whatever the umask took away
    } else if (errno == EEXIST) {
      fd = ::open(sidecar.c_str(), O_RDWR | O_CLOEXEC);
      // A shared lock needs only to read: a sidecar left without write rights for this user
      // (by another user, or on a read-only disk) still serves.
      if (fd < 0 && kind == Kind::Shared && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(sidecar.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
      }
      if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile by its last holder
    }
    if (fd < 0) {
      if (error) *error = errno;
      return nullptr;
    }
    // A holder that removes the sidecar it made holds it alone for a moment: wait that out.
    bool locked = lockByte(fd, kUseByte, type);
    for (int wait = 0; !locked && wait < 3 && stillNamed(fd, sidecar); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      locked = lockByte(fd, kUseByte, type);
    }
    const bool named = stillNamed(fd, sidecar);
    if (locked && named) {
      std::unique_ptr<UseLock> lock(new UseLock(fd, sidecar, made, writable));
      lock->flush_ = onSharedFolder(database);
      lock->publish();
      if (kind == Kind::Exclusive) {
        if (!lock->confirm()) {
          if (error) *error = EBUSY;
          dropMadeSidecar(std::move(lock));
          return nullptr;
        }
        if (auto other = lock->unseenHolder()) {
          if (unseen) *unseen = other;
          return nullptr;
        }
      }
      return lock;
    }
    ::close(fd);
    if (named) return nullptr;  // held by another copy
  }
  return nullptr;
}

UseLock::~UseLock() {
  unpublish();
  ::close(fd_);
}

void UseLock::publish() {
  if (!writable_) return;
  const Identity id = me();
  // Two copies that cannot see each other's locks and list themselves at the same moment
  // most likely start from different slots; where they take the same one, the later write
  // stands and the other copy finds it there when it reads its own entry back.
  const uint64_t mark = randomBits();
  const int from = static_cast<int>(randomBits() % kSlots);
  const int64_t asked = bootMs();
  const std::vector<std::string> slots = readSlots(path_, fd_);
  int k = -1;
  for (int i = 0; i < kSlots && k < 0; ++i) {
    const int at = (from + i) % kSlots;
    if (at < static_cast<int>(slots.size()) && parseEntry(slots[at])) continue;
    if (lockByte(fd_, slotAt(at), F_WRLCK)) k = at;  // else another holder is taking it
  }
  if (k < 0) return;  // a full list: nothing more can be listed
  const std::string entry = entryText(id, mark, 0);
  if (!writeAt(fd_, entry, slotAt(k))) {
    lockByte(fd_, slotAt(k), F_UNLCK);
    return;
  }
  if (flush_) ::fdatasync(fd_);
  slot_ = k;
  owner_ = id.pid;
  hold_ = std::make_shared<Hold>();
  hold_->fd = fd_;
  hold_->path = path_;
  hold_->at = slotAt(k);
  hold_->flush = flush_;
  hold_->entry = entry;
  hold_->tail = entry.substr(kTagSize + kCountSize);
  // The entry is read back after the settle time, while the opening reads. A copy whose own
  // read of the list came late may have written over an entry that was already read back:
  // waiting as long as a renewal takes lets that copy find out and stop writing first.
  const int64_t now = bootMs();
  hold_->good = now;
  hold_->due = now + (now - asked < kSettleMs / 2 ? kSettleMs : kSettleMs + 2 * kRenewMs);
  Renewals::get().add(this, hold_);
}

bool UseLock::confirm() {
  for (int attempt = 0;; ++attempt) {
    if (!hold_) return true;  // not listed: a lock file it may only read, or a full list
    while (hold_->pending && !hold_->lost) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!hold_->lost || !hold_->pending) return true;  // held (or taken for gone since: holds() says so)
    if (attempt == 2) return false;
    // The slot holds another copy's entry (or was cleared): it is not this copy's to write.
    Renewals::get().remove(this);
    lockByte(fd_, slotAt(slot_), F_UNLCK);
    slot_ = -1;
    hold_.reset();
    publish();
  }
}

void UseLock::unpublish() {
  if (slot_ < 0 || owner_ != ::getpid()) return;
  Renewals::get().remove(this);
  {
    std::lock_guard<std::mutex> guard(hold_->mutex);
    // An entry cleared or replaced by another station is no longer this holder's to clear.
    if (!hold_->lost && readAt(path_, fd_, slotAt(slot_), kSlotSize) == hold_->entry) {
      writeAt(fd_, std::string(kSlotSize, '\0'), slotAt(slot_));
      if (flush_) ::fdatasync(fd_);
    } else {
      hold_->lost = true;
    }
  }
  lockByte(fd_, slotAt(slot_), F_UNLCK);
  slot_ = -1;
}

bool UseLock::holds() {
  if (!hold_) return true;
  if (hold_->lost) return false;
  const int64_t since = bootMs() - hold_->good;
  if (since <= kHoldMs || owner_ != ::getpid()) return true;
  // An entry not read back yet is read back by the renewal, after its settle time; unless this
  // copy slept longer than another station waits before it takes an entry for gone.
  if (hold_->pending && since <= kStaleMs) return true;
  // Not renewed for a while (a machine that slept, a stopped process): the slot decides.
  std::lock_guard<std::mutex> guard(hold_->mutex);
  return hold_->renew();
}

bool UseLock::holdsNow() {
  if (!hold_) return true;
  if (hold_->lost) return false;
  if (owner_ != ::getpid()) return true;
  std::lock_guard<std::mutex> guard(hold_->mutex);
  // Not read back yet: confirm() decides, unless this copy slept past the stale time meanwhile.
  if (hold_->pending && bootMs() - hold_->good <= kStaleMs) return true;
  return hold_->renew();
}

bool UseLock::takenForGone() { return hold_ && !holds() && !hold_->pending; }

std::optional<Station> UseLock::unseenHolder() {
  const Identity self = me();
  const auto station = [](const Identity& e) { return Station{e.host, e.user, e.pid}; };
  struct Found {
    int slot;
    std::string was;
  };
  std::vector<Found> watched, gone;
  const std::vector<std::string> slots = readSlots(path_, fd_);
  for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
    // This holder's own slot, while it holds its entry: anything else there is another copy's.
    if (k == slot_ && hold_ && hold_->isMine(slots[k])) continue;
    const auto e = parseEntry(slots[k]);
    if (!e || lockSeen(fd_, k)) continue;
    if (sameMachine(*e, self)) {
      if (e->pid == self.pid && k != slot_) continue;  // another holder of this process
      if (running(*e)) return station(*e);
      gone.push_back({k, slots[k]});  // its process is gone
    } else {
      watched.push_back({k, slots[k]});
    }
  }
  // Another machine's entry counts while its holder renews it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStaleMs);
  while (!watched.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> now = readSlots(path_, fd_);
    for (auto w = watched.begin(); w != watched.end();) {
      const std::string& is = w->slot < static_cast<int>(now.size()) ? now[w->slot] : std::string();
      if (is == w->was) {
        ++w;
        continue;
      }
      const auto e = parseEntry(is);
      if (e && !lockSeen(fd_, w->slot)) return station(*e);
      w = watched.erase(w);  // it left, or its lock shows now
    }
  }
  // Entries not renewed (their copy ended, or its machine sleeps) and of processes gone are
  // cleared, each only while it still holds what was judged: a copy may have just listed
  // itself in that slot.
  if (!writable_) return std::nullopt;
  for (const std::vector<Found>* list : {&gone, &watched})
    for (const Found& f : *list) {
      const std::string is = readAt(path_, fd_, slotAt(f.slot), kSlotSize);
      if (is == f.was) writeAt(fd_, std::string(kSlotSize, '\0'), slotAt(f.slot));
    }
  // A copy of another machine that was only paused finds its entry cleared at its next
  // renewal and writes nothing more: give it that time before this one goes on.
  if (!watched.empty()) {
    if (flush_) ::fdatasync(fd_);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRenewMs + kSettleMs));
  }
  return std::nullopt;
}

void UseLock::dropMadeSidecar(std::unique_ptr<UseLock> lock) {
  if (!lock) return;
  lock->unpublish();
  // A holder taken for gone leaves everything as it is: another station uses the company.
  if (!lock->made_ || !lock->writable_ || (lock->hold_ && lock->hold_->lost)) return;
  // Another copy that opened the sidecar since holds its shared lock, or lists itself in it
  // where its lock cannot be seen: the sidecar stays.
  if (!lockByte(lock->fd_, kUseByte, F_WRLCK) || lock->unseenHolder()) return;
  if (stillNamed(lock->fd_, lock->path_)) ::unlink(lock->path_.c_str());
}

bool UseLock::tryAlone() {
  unseen_.reset();
  if (!writable_ || !lockByte(fd_, kUseByte, F_WRLCK)) return false;
  unseen_ = unseenHolder();
  if (!unseen_) return true;
  share();
  return false;
}

void UseLock::share() { lockByte(fd_, kUseByte, F_RDLCK); }

bool UseLock::othersHold() const {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kUseByte;
  fl.l_len = 1;
  return ::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

bool UseLock::lockSwitch(int waitMs) {
  if (!writable_) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!lockByte(fd_, kSwitchByte, F_WRLCK)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void UseLock::unlockSwitch() { lockByte(fd_, kSwitchByte, F_UNLCK); }

bool removeUnusedDatabase(const std::filesystem::path& database) {
  auto lock = UseLock::acquire(database, UseLock::Kind::Exclusive);
  if (!lock) return false;
  std::error_code ec;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(database.string() + side, ec);
  return true;
}

}  // namespace talmero
