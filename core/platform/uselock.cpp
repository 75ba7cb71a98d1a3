#include "platform/uselock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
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
// "TALMERO <renewal count, 16 hex digits> <boot id> <pid namespace> <pid> <start> <host> <user>".
// An empty slot holds anything else (zeros once its holder left).
constexpr off_t kSlotBase = 64;
constexpr off_t kSlotSize = 128;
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
  id.host = word(host, 40);
  struct passwd entry {}, *found = nullptr;
  char buffer[1024];
  id.user = word(::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found
                     ? std::string(entry.pw_name)
                     : "uid" + std::to_string(::geteuid()),
                 32);
  return id;
}

std::string countText(uint64_t count) {
  char text[kCountSize + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(count));
  return std::string(text, kCountSize);
}

std::string entryText(const Identity& id, uint64_t count) {
  std::string line = kTag + countText(count) + " " + id.boot + " " + std::to_string(id.pidns) + " " +
                     std::to_string(id.pid) + " " + std::to_string(id.start) + " " + id.host + " " + id.user;
  line.resize(kSlotSize - 1, ' ');
  return line + '\n';
}

std::optional<Identity> parseEntry(std::string_view slot) {
  if (slot.size() < kSlotSize || slot.substr(0, kTagSize) != kTag) return std::nullopt;
  std::istringstream in{std::string(slot.substr(kTagSize + kCountSize))};
  Identity id;
  if (!(in >> id.boot >> id.pidns >> id.pid >> id.start >> id.host >> id.user)) return std::nullopt;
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

// The slots of the sidecar as a reader opening it now sees them (a network share checks its
// server on each opening); `fd` when it cannot be opened again.
std::vector<std::string> readSlots(const std::string& path, int fd) {
  const int fresh = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int from = fresh >= 0 ? fresh : fd;
  std::string all(kSlotSize * kSlots, '\0');
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(all.size())) {
    const ssize_t n = ::pread(from, all.data() + got, all.size() - got, kSlotBase + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (fresh >= 0) ::close(fresh);
  std::vector<std::string> slots;
  for (ssize_t at = 0; at + kSlotSize <= got; at += kSlotSize) slots.push_back(all.substr(at, kSlotSize));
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
  void add(const void* holder, int fd, off_t at, bool flush) {
    ::pthread_mutex_lock(&mutex_);
    entries_[holder] = {fd, at, 0, flush};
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
  struct Entry {
    int fd;
    off_t at;
    uint64_t count;
    bool flush;
  };
  Renewals() { ::pthread_mutex_init(&mutex_, nullptr); }
  static void* run(void* self) {
    auto& r = *static_cast<Renewals*>(self);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kRenewMs));
      ::pthread_mutex_lock(&r.mutex_);
      if (r.entries_.empty()) {
        r.running_ = false;
        ::pthread_mutex_unlock(&r.mutex_);
        return nullptr;
      }
      for (auto& [holder, e] : r.entries_) {
        writeAt(e.fd, countText(++e.count), e.at + static_cast<off_t>(kTagSize));
        if (e.flush) ::fdatasync(e.fd);
      }
      ::pthread_mutex_unlock(&r.mutex_);
    }
  }
  pthread_mutex_t mutex_;
  std::map<const void*, Entry> entries_;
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
      if (kind == Kind::Exclusive)
        if (auto other = lock->unseenHolder()) {
          if (unseen) *unseen = other;
          return nullptr;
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
  const std::vector<std::string> slots = readSlots(path_, fd_);
  // Two copies that cannot see each other's locks and list themselves at the same moment
  // most likely take different slots.
  std::minstd_rand pick(static_cast<unsigned>(id.pid) ^ static_cast<unsigned>(std::time(nullptr)));
  const int from = static_cast<int>(pick() % 16);
  for (int i = 0; i < kSlots; ++i) {
    const int k = (from + i) % kSlots;
    if (k < static_cast<int>(slots.size()) && parseEntry(slots[k])) continue;
    if (!lockByte(fd_, slotAt(k), F_WRLCK)) continue;  // another holder is taking it
    if (!writeAt(fd_, entryText(id, 0), slotAt(k))) {
      lockByte(fd_, slotAt(k), F_UNLCK);
      return;
    }
    if (flush_) ::fdatasync(fd_);
    slot_ = k;
    owner_ = id.pid;
    Renewals::get().add(this, fd_, slotAt(k), flush_);
    return;
  }
}

void UseLock::unpublish() {
  if (slot_ < 0 || owner_ != ::getpid()) return;
  Renewals::get().remove(this);
  writeAt(fd_, std::string(kSlotSize, '\0'), slotAt(slot_));
  if (flush_) ::fdatasync(fd_);
  lockByte(fd_, slotAt(slot_), F_UNLCK);
  slot_ = -1;
}

std::optional<Station> UseLock::unseenHolder() {
  const Identity self = me();
  const auto station = [](const Identity& e) { return Station{e.host, e.user, e.pid}; };
  const auto clear = [&](int k, const std::string& was) {
    if (!writable_) return;
    const std::vector<std::string> now = readSlots(path_, fd_);
    if (k < static_cast<int>(now.size()) && now[k] == was) writeAt(fd_, std::string(kSlotSize, '\0'), slotAt(k));
  };
  struct Watched {
    int slot;
    std::string was;
  };
  std::vector<Watched> watched;
  const std::vector<std::string> slots = readSlots(path_, fd_);
  for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
    if (k == slot_) continue;
    const auto e = parseEntry(slots[k]);
    if (!e || lockSeen(fd_, k)) continue;
    if (sameMachine(*e, self)) {
      if (e->pid == self.pid) continue;  // this process's own
      if (running(*e)) return station(*e);
      clear(k, slots[k]);  // its process is gone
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
  for (const Watched& w : watched) clear(w.slot, w.was);  // not renewed: its copy ended
  return std::nullopt;
}

void UseLock::dropMadeSidecar(std::unique_ptr<UseLock> lock) {
  if (!lock) return;
  lock->unpublish();
  if (!lock->made_ || !lock->writable_) return;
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
