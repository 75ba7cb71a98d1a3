// Makes a process behave as a station behind a share, each trait set by the environment:
//   LOCKBLIND=1          blind to the file locks of every other process, as a share that does
//                        not pass locks to its server: each lock is granted at once, and no
//                        lock is ever reported held;
//   LOCKBLIND_LATE_MS=n  the first read of the lock file's list answers n ms late, with what
//                        the file held when it was asked (a share's slow round trip);
//   LOCKBLIND_RANDOM=n   the system's randomness gives n every time (two stations that draw
//                        the same numbers);
//   LOCKBLIND_STOP=file  the first sync of a rollback journal once `file` exists renames it to
//                        `file`-hecho and waits there until `file`-sigue exists: the test stops
//                        the process meanwhile, as a machine that sleeps in the middle of a
//                        commit (a process stops itself in vain as the first of its namespace).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

typedef int (*fcntl_fn)(int, int, ...);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);
typedef ssize_t (*getrandom_fn)(void*, size_t, unsigned int);

static int flag(const char* name) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : 0;
}

static int blind(const char* name, int fd, int cmd, void* arg) {
  if (flag("LOCKBLIND"))
    switch (cmd) {
      case F_SETLK:
      case F_SETLKW:
      case F_OFD_SETLK:
      case F_OFD_SETLKW:
        return 0;
      case F_GETLK:
      case F_OFD_GETLK:
        ((struct flock*)arg)->l_type = F_UNLCK;
        return 0;
    }
  fcntl_fn real = (fcntl_fn)dlsym(RTLD_NEXT, name);
  return real(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return blind("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return blind("fcntl64", fd, cmd, arg);
}

// The file behind `fd` has a name that ends in `suffix`.
static int endsWith(int fd, const char* suffix) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  const size_t k = strlen(suffix);
  if (n < (ssize_t)k) return 0;
  path[n] = 0;
  return strcmp(path + n - k, suffix) == 0;
}

// The list of the lock file: a read past its lock bytes of a file whose name ends in ".ldb".
static int readsTheList(int fd, size_t size, off_t at) { return at >= 64 && size >= 256 && endsWith(fd, ".ldb"); }

static ssize_t late(const char* name, int fd, void* buf, size_t size, off_t at) {
  static int answered = 0;
  pread_fn real = (pread_fn)dlsym(RTLD_NEXT, name);
  const ssize_t got = real(fd, buf, size, at);
  const int ms = flag("LOCKBLIND_LATE_MS");
  if (ms > 0 && !answered && readsTheList(fd, size, at)) {
    answered = 1;
    struct timespec wait = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
  }
  return got;
}

ssize_t pread(int fd, void* buf, size_t size, off_t at) { return late("pread", fd, buf, size, at); }
ssize_t pread64(int fd, void* buf, size_t size, off_t at) { return late("pread64", fd, buf, size, at); }

ssize_t getrandom(void* buf, size_t size, unsigned int flags) {
  const char* v = getenv("LOCKBLIND_RANDOM");
  if (!v || !*v) return ((getrandom_fn)dlsym(RTLD_NEXT, "getrandom"))(buf, size, flags);
  const uint64_t n = strtoull(v, NULL, 10);
  for (size_t i = 0; i < size; ++i) ((unsigned char*)buf)[i] = (unsigned char)(n >> (8 * (i % 8)));
  return (ssize_t)size;
}

typedef int (*sync_fn)(int);

static int synced(const char* name, int fd) {
  const char* marker = getenv("LOCKBLIND_STOP");
  if (marker && *marker && endsWith(fd, "-journal")) {
    char done[4096];
    snprintf(done, sizeof done, "%s-hecho", marker);
    if (rename(marker, done) == 0) {
      char go[4096];
      snprintf(go, sizeof go, "%s-sigue", marker);
      const struct timespec wait = {0, 5000000L};
      while (access(go, F_OK) != 0) nanosleep(&wait, NULL);
    }
  }
  return ((sync_fn)dlsym(RTLD_NEXT, name))(fd);
}

int fsync(int fd) { return synced("fsync", fd); }
int fdatasync(int fd) { return synced("fdatasync", fd); }
