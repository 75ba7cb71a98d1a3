#pragma once
// Open-file-description locks (fcntl F_OFD_SETLK), without waiting, and the check that a
// path still names the file a descriptor holds.
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace talmero {

// One try at the lock (or F_UNLCK): 1 taken, 0 held by someone else, -1 locks not supported
// here (errno says why).
inline int tryOfdLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
  }
}

// Whether `path` still names the file open on `fd` (its last holder may have removed it).
inline bool stillNamed(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace talmero
