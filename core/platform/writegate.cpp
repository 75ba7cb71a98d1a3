#include "platform/writegate.h"

#include <sqlite3.h>

#include <cstddef>
#include <mutex>

#include "platform/uselock.h"

namespace talmero {

namespace {

thread_local std::shared_ptr<WriteGate> opening;

sqlite3_vfs* real = nullptr;
sqlite3_vfs gated;

// A file of the gated file system: the real file's object follows it in the same block.
struct GatedFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::shared_ptr<WriteGate>* gate;  // the main file's, else nullptr
};
constexpr size_t kHead = (sizeof(GatedFile) + 7) & ~size_t(7);

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<GatedFile*>(f)->real; }

bool passes(sqlite3_file* f) {
  const auto* g = reinterpret_cast<GatedFile*>(f);
  if (!g->gate) return true;
  UseLock* holder = (*g->gate)->holder.load();
  return !holder || holder->holds();
}

int gClose(sqlite3_file* f) {
  auto* g = reinterpret_cast<GatedFile*>(f);
  const int rc = g->real->pMethods->xClose(g->real);
  delete g->gate;
  g->gate = nullptr;
  return rc;
}
int gRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return inner(f)->pMethods->xRead(inner(f), p, n, at); }
int gWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  if (!passes(f)) return SQLITE_IOERR_WRITE;
  return inner(f)->pMethods->xWrite(inner(f), p, n, at);
}
int gTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (!passes(f)) return SQLITE_IOERR_TRUNCATE;
  return inner(f)->pMethods->xTruncate(inner(f), size);
}
int gSync(sqlite3_file* f, int flags) {
  if (!passes(f)) return SQLITE_IOERR_FSYNC;
  return inner(f)->pMethods->xSync(inner(f), flags);
}
int gFileSize(sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); }
int gLock(sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); }
int gUnlock(sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
int gCheckReservedLock(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
int gFileControl(sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); }
int gSectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int gDeviceCharacteristics(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
int gShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, out);
}
int gShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void gShmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int gShmUnmap(sqlite3_file* f, int deleteFlag) { return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); }
int gFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return inner(f)->pMethods->xFetch(inner(f), at, n, out);
}
int gUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return inner(f)->pMethods->xUnfetch(inner(f), at, p); }

const sqlite3_io_methods methods = {
    3,         gClose,        gRead,         gWrite,  gTruncate, gSync,
    gFileSize, gLock,         gUnlock,       gCheckReservedLock, gFileControl, gSectorSize,
    gDeviceCharacteristics, gShmMap, gShmLock, gShmBarrier, gShmUnmap, gFetch, gUnfetch,
};

int gOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* g = reinterpret_cast<GatedFile*>(f);
  g->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kHead);
  g->gate = nullptr;
  const int rc = real->xOpen(real, name, g->real, flags, outFlags);
  if (!g->real->pMethods) {
    f->pMethods = nullptr;
    return rc;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) && opening) g->gate = new std::shared_ptr<WriteGate>(opening);
  f->pMethods = &methods;
  return rc;
}

}  // namespace

bool WriteGate::reads() const {
  UseLock* h = holder.load();
  return !h || !h->takenForGone();
}

const char* gatedFileSystem() {
  static std::once_flag once;
  std::call_once(once, [] {
    real = sqlite3_vfs_find(nullptr);
    gated = *real;  // every call but the opening of a file goes to the system's own
    gated.szOsFile = static_cast<int>(kHead) + real->szOsFile;
    gated.pNext = nullptr;
    gated.zName = "talmero-gated";
    gated.xOpen = gOpen;
    sqlite3_vfs_register(&gated, 0);
  });
  return gated.zName;
}

OpeningGate::OpeningGate(std::shared_ptr<WriteGate> gate) { opening = std::move(gate); }
OpeningGate::~OpeningGate() { opening.reset(); }

}  // namespace talmero
