// Makes a process blind to the file locks of every other process, as a share that does not
// pass locks to its server: each lock is granted at once, and no lock is ever reported held.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*fcntl_fn)(int, int, ...);

static int blind(const char* name, int fd, int cmd, void* arg) {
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
    default: {
      fcntl_fn real = (fcntl_fn)dlsym(RTLD_NEXT, name);
      return real(fd, cmd, arg);
    }
  }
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
