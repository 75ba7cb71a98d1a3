#include "platform/uselock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ofd.h"

namespace talmero {

namespace {

// Bytes of the sidecar: the use lock, and the lock of a journal mode switch.
constexpr off_t kUseByte = 0;
constexpr off_t kSwitchByte = 1;

bool lockByte(int fd, off_t byte, short type) { return tryOfdLock(fd, type, byte, 1) == 1; }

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

std::unique_ptr<UseLock> UseLock::acquire(const std::filesystem::path& database, Kind kind, int* error) {
  if (error) *error = 0;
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
    if (locked && named) return std::unique_ptr<UseLock>(new UseLock(fd, sidecar, made, writable));
    ::close(fd);
    if (named) return nullptr;  // held by another copy
  }
  return nullptr;
}

UseLock::~UseLock() { ::close(fd_); }

void UseLock::dropMadeSidecar(std::unique_ptr<UseLock> lock) {
  if (!lock || !lock->made_ || !lock->writable_) return;
  // Another copy that opened the sidecar since holds its shared lock: the sidecar stays.
  if (!lockByte(lock->fd_, kUseByte, F_WRLCK)) return;
  if (stillNamed(lock->fd_, lock->path_)) ::unlink(lock->path_.c_str());
}

bool UseLock::tryAlone() { return writable_ && lockByte(fd_, kUseByte, F_WRLCK); }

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
