/*
 * Keeps DBF tables in memory, one image per file and process, and writes their changes back lazily
 * while coordinating with other processes through open-file-description locks placed far beyond
 * the data. An Image holds a file's header, field layout and every record, and is shared by every
 * DbfTable handle of the process opened on the same device and inode. It tracks one contiguous run
 * of unwritten records and the record count the header on disk holds. Each handle's Impl has its
 * own lock descriptor, cursor, record locks and sort orders; a change counter on the image tells
 * each handle when its orders must be rebuilt. Reads and moves call checkDisk(), which reloads the
 * image when the file's size or modification time changed.
 */
#include "platform/dbf.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/ofd.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

// Lock layout: every byte lives far beyond the data, so locks never block plain reads.
constexpr off_t kLockBase = off_t(1) << 40;
// The byte just below kLockBase, so a whole-file lock starting at kLockBase never covers it.
// Shared opens hold read locks here; an exclusive open, zap and pack need a write lock, which
// fails while any other handle has the table open.
constexpr off_t kOpenMarker = kLockBase - 1;      // read lock per shared open, write lock when exclusive
constexpr off_t kHeaderLock = kLockBase;          // held while appending
// With kLockBase as start, the range covers the header byte and the bytes kLockBase + r that lock
// each record r, for r up to 2^33 - 1.
constexpr off_t kFileLockLen = off_t(1) << 33;    // header byte and every record
// markDirty() flushes once the contiguous run of unwritten records grows past this, bounding what
// a crash could lose and what memory holds.
constexpr size_t kMaxPending = 8u << 20;          // bytes of unwritten records kept in memory

std::string fileLabel(const fs::path& p) { return p.filename().string(); }

// Reads errno when called, so callers build the error before any call that may change errno
// (open() builds it before closing its descriptor).
DbfError sysError(const std::string& what, const fs::path& file) {
  return DbfError(what + " " + fileLabel(file) + " (" + systemReason(errno) + ").");
}

// Takes an open-file-description lock without waiting: false when someone else holds a
// conflicting one; other failures (no lock support on the file system) throw.
bool ofdLock(int fd, short type, off_t start, off_t len, const fs::path& file) {
  const int got = tryOfdLock(fd, type, start, len);
  if (got < 0) throw sysError("No se pudo bloquear", file);
  return got == 1;
}

// The result is ignored: removing a lock this descriptor does not hold is harmless.
void ofdUnlock(int fd, off_t start, off_t len) { tryOfdLock(fd, F_UNLCK, start, len); }

// Writes at explicit offsets, so the descriptor's file position never matters when several handles
// share it. Short writes continue from where they stopped, EINTR retries, and any other error
// throws.
void writeAll(int fd, const char* p, size_t n, off_t off, const fs::path& file) {
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, off);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw sysError("No se pudo escribir en", file);
    }
    p += w;
    n -= static_cast<size_t>(w);
    off += w;
  }
}

// A file that ends before n bytes counts as a failure, as does any error other than EINTR; callers
// decide whether that means truncation or keeping what they had.
bool readAll(int fd, char* p, size_t n, off_t off) {
  while (n > 0) {
    ssize_t r = pread(fd, p, n, off);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += r;
  }
  return true;
}

// Header numbers are little-endian: le32 reads the record count at offset 4, le16 the header and
// record lengths at 8 and 10.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Date of last update in the header: years since 1900, month, day.
void stampToday(unsigned char* p) {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  p[0] = static_cast<unsigned char>(tm.tm_year % 256);
  p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  p[2] = static_cast<unsigned char>(tm.tm_mday);
}

// Changes only a to z, so bytes above 0x7F are never altered; upperAscii uses std::toupper
// instead, which follows the C locale in effect.
inline char upperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Case-insensitive ASCII comparison, used for field names in key expressions and for order tags.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAsciiChar(a[i]) != upperAsciiChar(b[i])) return false;
  return true;
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Fixed-point value (units of 10^-unitDec) as the text of an N field: `dec` decimals,
// right-aligned in `width`. Empty when it does not fit.
std::string formatNumber(int64_t units, int unitDec, int dec, int width) {
  // 128 bits so that scaling up by 10^(dec - unitDec) cannot overflow before the width check.
  // Example: units 12345, unitDec 2, dec 1, width 6: the divisor is 10, the value becomes 1235 and
  // the text " 123.5".
  __int128 v = units;
  if (dec < unitDec) {
    int64_t div = 1;
    for (int i = 0; i < unitDec - dec; ++i) div *= 10;
    v = divRoundHalfAway(v, div);
  } else {
    for (int i = 0; i < dec - unitDec; ++i) v *= 10;
  }
  bool neg = v < 0;
  if (neg) v = -v;
  char buf[64];  // filled from the right
  int pos = 64, digits = 0;
  // Digits are placed from the right; the point goes in once dec digits were written, so "123.5"
  // comes out as 5, '.', 3, 2, 1.
  auto emit = [&](int digit) {
    if (digits == dec && dec > 0) buf[--pos] = '.';
    buf[--pos] = static_cast<char>('0' + digit);
    ++digits;
  };
  // Peels digits while the value exceeds the uint64 range, so the remainder fits the cheaper loop
  // below. pos > 2 keeps room for the sign.
  for (; v > static_cast<__int128>(UINT64_MAX) && pos > 2; v /= 10) emit(int(v % 10));
  uint64_t small = static_cast<uint64_t>(v);
  do {
    emit(int(small % 10));
    small /= 10;
  } while ((small > 0 || digits <= dec) && pos > 2);
  if (neg) buf[--pos] = '-';
  int len = 64 - pos;
  // An empty result means the value does not fit; fitsNumericField and numberText rely on that.
  if (len > width) return "";
  std::string text(static_cast<size_t>(width - len), ' ');
  text.append(buf + pos, static_cast<size_t>(len));
  return text;
}

// The whole-number value of an N field's text, rounded half away from zero.
int64_t parseInteger(std::string_view text) {
  // Only the first decimal digit decides the rounding, applied to the magnitude before the sign:
  // "12.5" gives 13, "-12.7" gives -13, "12.49" gives 12. Text after the digits is ignored, so "
  // 7abc" reads 7.
  std::string t = trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) v = v * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.' && i + 1 < t.size() && t[i + 1] >= '5' && t[i + 1] <= '9') ++v;
  return neg ? -v : v;
}

struct Field {
  DbfField def;
  // Counts the deletion flag, so the first field has offset 1.
  int offset = 0;  // within the record, after the deletion flag
};

// The file as this process sees it: one per file and process, shared by every handle.
struct Image {
  fs::path file;
  // Opened read-write when possible. Locks go on each handle's own descriptor because OFD locks
  // belong to an open file description, so two handles of one process can still exclude each
  // other.
  int fd = -1;  // I/O only; locks are taken on each handle's own descriptor
  bool readOnly = false;
  // findImage() refuses an image whose pid differs from getpid(), so a forked child never reuses
  // the parent's image.
  pid_t pid = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  unsigned char version = 0x03;
  unsigned char language = 0x03;
  int headerLen = 0;
  int recLen = 0;
  std::vector<Field> fields;
  std::vector<char> data;  // n records, recLen bytes each
  long n = 0;
  // Differs from n after in-memory appends, zap or pack; flush() then rewrites the end mark,
  // truncates if needed and rewrites the header count.
  long diskN = 0;           // records the header on disk counts
  // The run is empty when dirtyHi < dirtyLo, as with the initial 0 and -1.
  long dirtyLo = 0, dirtyHi = -1;  // 1-based range of records not yet written
  bool headerDirty = false;
  uint64_t changes = 0;     // bumped on every change; handles rebuild orders when behind
  // The file's stat after this process's last write or read; changedOnDisk() compares against it
  // to spot other processes' writes.
  struct timespec knownMtime {};
  off_t knownSize = 0;

  char* rec(long r) { return data.data() + (r - 1) * recLen; }
  const char* rec(long r) const { return data.data() + (r - 1) * recLen; }

  // Called after this process's own writes, so they are not later mistaken for another process's
  // change; a failed fstat keeps the old values.
  void rememberStat() {
    struct stat st {};
    if (fstat(fd, &st) == 0) {
      knownMtime = st.st_mtim;
      knownSize = st.st_size;
    }
  }

  bool changedOnDisk() const {
    struct stat st {};
    // A failed fstat counts as unchanged, so no reload is attempted.
    if (fstat(fd, &st) != 0) return false;
    return st.st_size != knownSize || st.st_mtim.tv_sec != knownMtime.tv_sec ||
           st.st_mtim.tv_nsec != knownMtime.tv_nsec;
  }

  void requireWritable() const {
    if (readOnly) throw DbfError("La tabla " + fileLabel(file) + " está abierta solo para lectura.");
  }

  // Keeps one contiguous run. A record inside or next to it widens it (run 5..7 and r = 8 gives
  // 5..8); a distant one (r = 20) flushes 5..7 first and starts 20..20. Throws on a read-only
  // image.
  void markDirty(long r) {
    requireWritable();
    if (dirtyHi < dirtyLo) {
      dirtyLo = dirtyHi = r;
    } else if (r >= dirtyLo - 1 && r <= dirtyHi + 1) {
      dirtyLo = std::min(dirtyLo, r);
      dirtyHi = std::max(dirtyHi, r);
    } else {
      flush();
      dirtyLo = dirtyHi = r;
    }
    if (static_cast<size_t>(dirtyHi - dirtyLo + 1) * recLen > kMaxPending) flush();
  }

  // Rewrites only the first 8 header bytes: version, date of update and record count; header and
  // record lengths stay as they are.
  void writeHeaderCount() {
    unsigned char h[8];
    h[0] = version;
    stampToday(h + 1);
    put32(h + 4, static_cast<uint32_t>(n));
    writeAll(fd, reinterpret_cast<char*>(h), 8, 0, file);
  }

  void flush() {
    bool wrote = false;
    if (dirtyHi >= dirtyLo) {
      // Clipped to n: records dropped by zap or pack beyond the new end are not written.
      long lo = dirtyLo, hi = std::min(dirtyHi, n);
      if (hi >= lo)
        writeAll(fd, rec(lo), static_cast<size_t>(hi - lo + 1) * recLen,
                 headerLen + off_t(lo - 1) * recLen, file);
      dirtyLo = 0;  // only once written: a failed write is tried again at the next flush
      dirtyHi = -1;
      wrote = true;
    }
    // Records are written before the header count, so a process that reads the new count from the
    // header finds those records already in the file.
    if (n != diskN || headerDirty) {
      off_t end = headerLen + off_t(n) * recLen;
      char eofMark = 0x1A;
      writeAll(fd, &eofMark, 1, end, file);
      // Truncation only when the table shrank; growing is done by writing the end mark past the
      // last record.
      if (n < diskN && ftruncate(fd, end + 1) != 0)
        throw sysError("No se pudo escribir en", file);
      writeHeaderCount();
      diskN = n;
      headerDirty = false;
      wrote = true;
    }
    if (wrote) rememberStat();
  }

  // Records the header on disk counts now (another process may have appended).
  long diskCount() const {
    unsigned char h[8];
    if (!readAll(fd, reinterpret_cast<char*>(h), 8, 0)) return diskN;
    return static_cast<long>(le32(h + 4));
  }

  // Reads every record again from the file.
  void reload() {
    // Flushes first so this process's pending records reach the file and are read back rather than
    // lost.
    flush();
    long count = diskCount();
    struct stat st {};
    fstat(fd, &st);
    long fit = st.st_size > headerLen ? static_cast<long>((st.st_size - headerLen) / recLen) : 0;
    // Takes only the records the file size actually holds: a header counting 100 with room for 98
    // full records loads 98.
    count = std::min(count, fit);
    std::vector<char> fresh(static_cast<size_t>(count) * recLen);
    if (count > 0 && !readAll(fd, fresh.data(), fresh.size(), headerLen))
      throw sysError("No se pudo leer", file);
    // The change counter is bumped only when something differs, so orders are not rebuilt for
    // nothing.
    if (count != n || fresh != data) {
      data.swap(fresh);
      n = diskN = count;
      ++changes;
    }
    rememberStat();
  }

  // Reads one record again from the file; answers whether it changed.
  bool reloadRecord(long r) {
    // Used after a record lock: pending writes go out first, then the record is replaced by the
    // file's version. r must be within 1..n; a short read leaves memory as it is and answers
    // false.
    flush();
    std::vector<char> buf(recLen);
    if (!readAll(fd, buf.data(), buf.size(), headerLen + off_t(r - 1) * recLen)) return false;
    if (std::memcmp(buf.data(), rec(r), recLen) == 0) return false;
    std::memcpy(rec(r), buf.data(), recLen);
    ++changes;
    return true;
  }

  // Picks up records other processes appended.
  bool loadAppended() {
    flush();
    long count = diskCount();
    // Only grows: a smaller header count (another process packed or zapped) leaves the image as it
    // is; reload() handles that.
    if (count <= n) return false;
    std::vector<char> extra(static_cast<size_t>(count - n) * recLen);
    if (!readAll(fd, extra.data(), extra.size(), headerLen + off_t(n) * recLen)) return false;
    data.insert(data.end(), extra.begin(), extra.end());
    n = diskN = count;
    ++changes;
    return true;
  }

  ~Image() {
    try {
      // Errors are swallowed because a destructor must not throw; close() reports them instead.
      if (!readOnly) flush();
    } catch (...) {
    }
    if (fd >= 0) ::close(fd);
  }
};

// Guards the registry of images; images() is a function-local static so it exists before any use.
std::mutex gImagesMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Image>>& images() {
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Image>> m;
  return m;
}

// An entry whose image has expired stays in the map and answers nullptr; loadImage() later
// overwrites it.
std::shared_ptr<Image> findImage(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> g(gImagesMutex);
  auto it = images().find({dev, ino});
  if (it == images().end()) return nullptr;
  auto img = it->second.lock();
  if (!img || img->pid != getpid()) return nullptr;
  return img;
}

// Parses and checks the header of an open file.
void readHeader(Image& img) {
  struct stat st {};
  if (fstat(img.fd, &st) != 0)
    throw sysError("No se pudo leer", img.file);
  const std::string bad = "El archivo " + fileLabel(img.file) + " no es una tabla DBF válida.";
  unsigned char h[32];
  // At least 32 header bytes plus the terminator byte.
  if (st.st_size < 33 || !readAll(img.fd, reinterpret_cast<char*>(h), 32, 0)) throw DbfError(bad);
  unsigned char v = h[0];
  if ((v & 0x07) != 0x03 && v != 0x30 && v != 0x31) throw DbfError(bad);
  img.version = v;
  img.language = h[29];
  img.diskN = img.n = static_cast<long>(le32(h + 4));
  img.headerLen = le16(h + 8);
  img.recLen = le16(h + 10);
  // A record needs the deletion flag plus at least one byte; the header must lie within the file.
  if (img.headerLen < 33 || img.recLen < 2 || img.headerLen > st.st_size) throw DbfError(bad);
  std::vector<unsigned char> desc(static_cast<size_t>(img.headerLen - 32));
  if (!readAll(img.fd, reinterpret_cast<char*>(desc.data()), desc.size(), 32)) throw DbfError(bad);
  int offset = 0;
  size_t pos = 0;
  // Field descriptors are 32 bytes each and end at the 0x0D terminator.
  for (; pos + 32 <= desc.size() && desc[pos] != 0x0D; pos += 32) {
    const unsigned char* f = &desc[pos];
    Field fld;
    size_t nameLen = 0;
    while (nameLen < 11 && f[nameLen] != 0) ++nameLen;
    fld.def.name = upperAscii(std::string(reinterpret_cast<const char*>(f), nameLen));
    fld.def.type = static_cast<char>(std::toupper(f[11]));
    fld.def.len = f[16];
    fld.def.dec = f[17];
    // Character fields keep their length in two bytes, low at 16 and high at 17, so they may
    // exceed 255; create() writes them the same way.
    if (fld.def.type == 'C') fld.def.len = f[16] | f[17] << 8, fld.def.dec = 0;
    if (fld.def.name.empty() || fld.def.len == 0 ||
        !std::all_of(fld.def.name.begin(), fld.def.name.end(),
                     [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; }) ||
        !std::strchr("CNDLFMIBGTY0@+", fld.def.type))
      throw DbfError(bad);
    // One byte past the previous fields, because byte 0 of each record is the deletion flag.
    fld.offset = offset + 1;
    offset += fld.def.len;
    img.fields.push_back(fld);
  }
  // The record length must equal the flag plus the field lengths: fields of 10 and 8 bytes need
  // 19.
  if (pos >= desc.size() || desc[pos] != 0x0D || img.fields.empty() || offset + 1 != img.recLen)
    throw DbfError(bad);
  // The file must hold every record the header counts, or the table is refused as truncated.
  off_t need = img.headerLen + off_t(img.n) * img.recLen;
  if (st.st_size < need)
    throw DbfError("El archivo " + fileLabel(img.file) + " está incompleto (truncado).");
}

// Opens read-write, falls back to read-only when access or a read-only file system refuses, reads
// every record into memory and registers the image under device and inode so later opens share it.
std::shared_ptr<Image> loadImage(const fs::path& file, const struct stat& st) {
  auto img = std::make_shared<Image>();
  img->file = file;
  img->pid = getpid();
  img->dev = st.st_dev;
  img->ino = st.st_ino;
  img->fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (img->fd < 0 && (errno == EACCES || errno == EROFS)) {
    img->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    img->readOnly = true;
  }
  if (img->fd < 0)
    throw sysError("No se pudo abrir", file);
  readHeader(*img);
  img->data.resize(static_cast<size_t>(img->n) * img->recLen);
  if (img->n > 0 && !readAll(img->fd, img->data.data(), img->data.size(), img->headerLen))
    throw DbfError("El archivo " + fileLabel(file) + " está incompleto (truncado).");
  img->rememberStat();
  std::lock_guard<std::mutex> g(gImagesMutex);
  images()[{img->dev, img->ino}] = img;
  return img;
}

// --- key expressions ---

struct KeyPart {
  // Raw copies the field bytes, Upper uses collateKeyCp1252, Str formats a number, Literal adds
  // fixed text.
  enum Kind { Raw, Upper, Str, Literal } kind = Raw;
  int field = -1;
  // soughtKey() cuts a sought text into pieces of these widths, part by part.
  int width = 0;  // characters of the key the part takes
  int dec = 0;
  std::string literal;  // Windows-1252
};

struct Order {
  std::string tag;
  std::vector<KeyPart> parts;      // empty when fn is used
  DbfTable::KeyFn fn;
  // Marks fields the key reads, so changed() can skip orders a write cannot affect; left empty for
  // key functions.
  std::vector<bool> usesField;     // empty = may use any field
  struct Entry {
    std::string key;
    long rec;
    // Ties on key fall back to record number, so equal keys keep record order and seek's
    // lower_bound({k, 0}) reaches the first entry of a key.
    bool operator<(const Entry& o) const {
      int c = key.compare(o.key);
      return c != 0 ? c < 0 : rec < o.rec;
    }
  };
  // Deleted records stay out of the set but keep a key in keyOf, so a recalled record can be
  // inserted again and an old entry can be found for removal.
  std::set<Entry> sorted;          // visible records only
  std::vector<std::string> keyOf;  // sort key of each record
  uint64_t stamp = 0;              // bumped whenever `sorted` changes
  // ensureOrders() adds records beyond this before the order is read; changed() skips them until
  // then.
  long built = 0;                  // records covered; later appends join at the next read
};

}  // namespace

// Example: 123456 cents in an N field of length 6 with 2 decimals formats as "1234.56", 7
// characters, so it does not fit.
bool fitsNumericField(const DbfField& f, int64_t units, int unitDec) {
  return !formatNumber(units, unitDec, f.dec, f.len).empty();
}

struct DbfTable::Impl {
  std::shared_ptr<Image> img;
  // This handle's own descriptor, holding its open-marker, header, record and file locks; closing
  // it releases them all.
  int lockFd = -1;
  DbfMode mode = DbfMode::Shared;
  std::string alias;
  std::vector<DbfField> defs;
  // 1-based; at eof the cursor stands on n() + 1.
  long cur = 1;
  bool atEof = true, atBof = true;
  std::vector<Order> orders;
  int active = -1;                 // index into orders, -1 = record order
  // When this differs from img->changes, another handle, a reload or a pack changed the image and
  // syncOrders() rebuilds every order.
  uint64_t seen = 0;               // img->changes the orders reflect
  // Cached position in the active order.
  std::set<Order::Entry>::iterator it;
  // The cached iterator is valid only while itOrder, itStamp and itRec match; itOrder = -2 never
  // equals active (at least -1), forcing a new search.
  uint64_t itStamp = ~uint64_t(0);
  int itOrder = -2;
  long itRec = 0;
  std::set<long> lockedRecs;
  bool fileLocked = false;
  // While sortKeyOf() runs a key function on record r, reads of the record go there without moving
  // the cursor.
  long keyRec = 0;                 // record a key function reads (0 = the current one)

  long n() const { return img->n; }
  long readRec() const { return keyRec ? keyRec : cur; }
  bool visible(long r) const { return r >= 1 && r <= n() && img->rec(r)[0] != '*'; }

  // Field positions by upper-case name (the first of equal names), built for each image.
  mutable std::unordered_map<std::string, int> byName;
  mutable const Image* byNameOf = nullptr;

  static std::string nameKey(std::string_view name) {
    std::string k(name);
    for (char& c : k) c = upperAsciiChar(c);
    return k;
  }
  const Field& field(std::string_view name) const {
    const int i = fieldIdx(name);
    if (i >= 0) return img->fields[static_cast<size_t>(i)];
    throw DbfError("El campo " + std::string(name) + " no existe en " + fileLabel(img->file) + ".");
  }
  int fieldIdx(std::string_view name) const {
    if (byNameOf != img.get()) {
      byName.clear();
      for (size_t i = 0; i < img->fields.size(); ++i)
        byName.emplace(nameKey(img->fields[i].def.name), static_cast<int>(i));
      byNameOf = img.get();
    }
    const auto it = byName.find(nameKey(name));
    return it == byName.end() ? -1 : it->second;
  }

  // Bytes of a field of the record being read; nullptr at eof.
  const char* bytes(const Field& f) const {
    long r = readRec();
    // With keyRec set the eof check is skipped, because a key function may run while the cursor
    // stands at eof.
    if (!keyRec && (atEof || r < 1 || r > n())) return nullptr;
    return img->rec(r) + f.offset;
  }
  std::string rawCp(const Field& f) const {
    const char* p = bytes(f);
    // Blanks of the field's length at eof, so every reader parses an empty value instead of
    // failing.
    return p ? std::string(p, f.def.len) : std::string(f.def.len, ' ');
  }

  // --- orders ---
  std::string sortKeyOf(Order& o, long r, DbfTable& self) {
    // keyRec is restored even when the key function throws, so a failed key never leaves reads
    // redirected.
    if (o.fn) {
      long saved = keyRec;
      keyRec = r;
      std::string k;
      try {
        k = toCp1252(o.fn(self));
      } catch (...) {
        keyRec = saved;
        throw;
      }
      keyRec = saved;
      return k;
    }
    std::string k;
    // Expression keys read the record bytes directly, not through bytes(), so eof does not matter
    // here.
    const char* rec = img->rec(r);
    for (const auto& p : o.parts) {
      if (p.kind == KeyPart::Literal) {
        k += p.literal;
        continue;
      }
      const Field& f = img->fields[p.field];
      std::string_view raw(rec + f.offset, f.def.len);
      if (p.kind == KeyPart::Upper) k += collateKeyCp1252(raw);
      else if (p.kind == KeyPart::Str) k += strPart(p, raw, f);
      else k += raw;
    }
    return k;
  }

  static std::string strPart(const KeyPart& p, std::string_view raw, const Field& f) {
    // Numeric fields are parsed as a Rate (7 decimals) and formatted with the part's decimals and
    // width: " 12.5" under STR(F,8,2) gives "   12.50". A value too wide becomes a run of '*' of
    // the part's width.
    if (f.def.type != 'N' && f.def.type != 'F') return padRight(std::string(raw), p.width);
    Rate v = Rate::parseOr0(trim(raw));
    std::string t = formatNumber(v.units(), 7, p.dec, p.width);
    return t.empty() ? std::string(p.width, '*') : t;
  }

  // The sought text (UTF-8) in the form of the order's sort keys.
  std::string soughtKey(const Order& o, std::string_view key) const {
    // For expression orders the sought text is cut into pieces of the parts' widths; a short text
    // stops early, giving a prefix search. Literal pieces are taken from the sought text as they
    // are, not compared with the literal.
    std::string cp = toCp1252(key);
    if (o.fn) return cp;
    std::string k;
    size_t pos = 0;
    for (const auto& p : o.parts) {
      if (pos >= cp.size()) break;
      std::string_view piece = std::string_view(cp).substr(pos, p.width);
      pos += piece.size();
      k += p.kind == KeyPart::Upper ? collateKeyCp1252(piece) : std::string(piece);
    }
    return k;
  }

  void rebuild(Order& o, DbfTable& self) {
    o.sorted.clear();
    // Keys are computed for every record, deleted ones included; only visible ones enter the set.
    o.keyOf.assign(static_cast<size_t>(n()), std::string());
    std::vector<Order::Entry> all;
    all.reserve(static_cast<size_t>(n()));
    for (long r = 1; r <= n(); ++r) {
      o.keyOf[r - 1] = sortKeyOf(o, r, self);
      if (visible(r)) all.push_back({o.keyOf[r - 1], r});
    }
    std::sort(all.begin(), all.end());
    // The set is built from an already sorted range, then stamp is bumped so cached iterators of
    // this order are dropped.
    o.sorted = std::set<Order::Entry>(std::make_move_iterator(all.begin()),
                                      std::make_move_iterator(all.end()));
    o.built = n();
    ++o.stamp;
  }

  // Brings the orders up to date with changes other handles made.
  void syncOrders(DbfTable& self) {
    // Nothing to do while the image's counter matches what this handle's orders reflect.
    if (seen == img->changes) return;
    for (auto& o : orders) rebuild(o, self);
    seen = img->changes;
  }

  // Before an order is read: also takes in the records appended since it was last read
  // (bulk loads pay for their keys once, here).
  void ensureOrders(DbfTable& self) {
    syncOrders(self);
    for (auto& o : orders) {
      long pending = n() - o.built;
      if (pending <= 0) continue;
      // Many pending appends rebuild the order; few are inserted one by one. With n = 1000: built
      // = 800 leaves 200 pending, 1600 > 1000, so rebuild; built = 990 leaves 10, which are
      // inserted.
      if (pending * 8 > n()) {
        rebuild(o, self);
        continue;
      }
      o.keyOf.resize(static_cast<size_t>(n()));
      for (long r = o.built + 1; r <= n(); ++r) {
        o.keyOf[r - 1] = sortKeyOf(o, r, self);
        if (visible(r)) o.sorted.insert({o.keyOf[r - 1], r});
      }
      o.built = n();
      ++o.stamp;
    }
  }

  // After this handle changed record r: keeps the orders current.
  void changed(long r, DbfTable& self, int fieldChanged = -1) {
    bool current = seen == img->changes;
    ++img->changes;
    // A handle already behind only bumps the counter: its orders are rebuilt in full at their next
    // use, so updating them now would be wasted.
    if (!current) return;  // the orders are rebuilt at their next use
    seen = img->changes;
    for (auto& o : orders) {
      // Appended records beyond built are left to ensureOrders().
      if (r > o.built) continue;  // appended: joins at the next read
      // A field write is skipped for orders known not to read that field; fieldChanged -1 (flag
      // changes, appends) checks every order.
      if (fieldChanged >= 0 && !o.usesField.empty() && !o.usesField[fieldChanged]) continue;
      std::string& old = o.keyOf[r - 1];
      std::string fresh = sortKeyOf(o, r, self);
      bool vis = visible(r);
      auto existing = o.sorted.find({old, r});
      bool inSet = existing != o.sorted.end();
      // Same key and still visible: the entry stays and the stamp is left alone, keeping cached
      // iterators valid.
      if (inSet && vis && fresh == old) continue;
      if (inSet) o.sorted.erase(existing);
      if (vis) o.sorted.insert({fresh, r});
      old = std::move(fresh);
      ++o.stamp;
    }
  }

  // Iterator of the current record in the active order (end() when not in it).
  std::set<Order::Entry>::iterator orderPos() {
    Order& o = orders[active];
    if (itOrder == active && itStamp == o.stamp && itRec == cur) return it;
    // lower_bound finds the entry of cur when it is in the order, or the entry it would precede
    // when cur is deleted; skip() tells these apart. A record beyond keyOf (not yet built) has no
    // position.
    it = cur >= 1 && cur <= n() && static_cast<long>(o.keyOf.size()) >= cur
             ? o.sorted.lower_bound({o.keyOf[cur - 1], cur})
             : o.sorted.end();
    itOrder = active;
    itStamp = o.stamp;
    itRec = cur;
    return it;
  }
  // Standing on end() means eof; otherwise the iterator is cached so the next skip needs no
  // search.
  void standOn(std::set<Order::Entry>::iterator i) {
    Order& o = orders[active];
    if (i == o.sorted.end()) {
      cur = n() + 1;
      atEof = true;
      return;
    }
    cur = i->rec;
    atEof = false;
    it = i;
    itOrder = active;
    itStamp = o.stamp;
    itRec = cur;
  }

  void setEof() {
    cur = n() + 1;
    atEof = true;
  }

  // Builds an order and adds it (or replaces the one of the same tag).
  void install(DbfTable& self, const std::string& tag, Order o) {
    // Tags are kept upper-case; setOrder() compares without regard to case.
    o.tag = upperAscii(tag);
    // Other orders are brought up to date first so that seen stays true for all of them once the
    // new one is built.
    syncOrders(self);
    rebuild(o, self);
    auto same = std::find_if(orders.begin(), orders.end(), [&](const Order& x) { return x.tag == o.tag; });
    if (same != orders.end()) *same = std::move(o);
    else orders.push_back(std::move(o));
    // An order of the same tag may have been replaced in place, so the cached iterator is dropped.
    itOrder = -2;
  }

  // Marks the current record deleted ('*') or not (' ').
  void setFlag(DbfTable& self, char flag);

  // Writes a field of the current record and keeps the orders current.
  void write(DbfTable& self, const Field& f, std::string_view cp, bool rightAlign);

  // Sees records other processes wrote when the file changed on disk.
  void checkDisk() {
    // An exclusive open keeps every other handle out, so the file cannot change underneath it.
    if (mode == DbfMode::Exclusive) return;  // nobody else can write it
    if (img->changedOnDisk()) img->reload();
  }
};

DbfTable::DbfTable() : d(std::make_unique<Impl>()) {}

DbfTable::~DbfTable() {
  try {
    // Errors of the final flush are swallowed because a destructor must not throw.
    close();
  } catch (...) {
  }
}

void DbfTable::create(const fs::path& file, const std::vector<DbfField>& fields) {
  // Fields must have names of 1 to 10 characters and types C, N, D or L. N fields with decimals
  // keep room for the point and a digit: N(5,2) passes, N(3,2) is refused.
  if (fields.empty()) throw DbfError("Una tabla necesita al menos un campo.");
  int recLen = 1;
  std::vector<unsigned char> header(32 + 32 * fields.size() + 1, 0);
  for (size_t i = 0; i < fields.size(); ++i) {
    const DbfField& f = fields[i];
    std::string name = upperAscii(f.name);
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (name.empty() || name.size() > 10 || !std::strchr("CNDL", type) || f.len <= 0 ||
        (type != 'C' && f.len > 255) || f.len > 65535 || f.dec < 0 ||
        (type == 'N' && f.dec > 0 && f.dec > f.len - 2))
      throw DbfError("Definición de campo no válida: " + f.name + ".");
    // D is always 8 bytes and L always 1, whatever length was asked. Example: C 30, N 12, D gives
    // a record of 1 + 30 + 12 + 8 = 51 bytes and a header of 32 + 96 + 1 = 129.
    int len = type == 'D' ? 8 : type == 'L' ? 1 : f.len;
    unsigned char* d = &header[32 + 32 * i];
    std::memcpy(d, name.data(), name.size());
    d[11] = static_cast<unsigned char>(type);
    if (type == 'C') {
      d[16] = static_cast<unsigned char>(len & 0xFF);
      d[17] = static_cast<unsigned char>(len >> 8);
    } else {
      d[16] = static_cast<unsigned char>(len);
      d[17] = static_cast<unsigned char>(type == 'N' ? f.dec : 0);
    }
    recLen += len;
  }
  if (recLen > 65535) throw DbfError("Los registros de la tabla son demasiado largos.");
  header[0] = 0x03;
  stampToday(&header[1]);
  put16(&header[8], static_cast<uint16_t>(header.size()));
  put16(&header[10], static_cast<uint16_t>(recLen));
  header[29] = 0x03;  // language driver: Windows-1252
  header.back() = 0x0D;
  // The end mark right after the header is what flush() writes after zero records, so the new
  // table reads as empty.
  header.push_back(0x1A);

  struct stat st {};
  // A file this process already has open as an image is refused before it is touched.
  if (stat(file.c_str(), &st) == 0 && findImage(st.st_dev, st.st_ino))
    throw DbfInUseError("La tabla " + fileLabel(file) + " está en uso.");
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw sysError("No se pudo crear", file);
  try {
    // The file is emptied only after the write lock on the open marker is held, so a table any
    // other handle has open is never truncated.
    if (!ofdLock(fd, F_WRLCK, kOpenMarker, 1, file))
      throw DbfInUseError("La tabla " + fileLabel(file) + " está en uso.");
    if (ftruncate(fd, 0) != 0)
      throw sysError("No se pudo crear", file);
    writeAll(fd, reinterpret_cast<const char*>(header.data()), header.size(), 0, file);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

std::unique_ptr<DbfTable> DbfTable::open(const fs::path& file, DbfMode mode, std::string alias) {
  std::unique_ptr<DbfTable> t(new DbfTable());
  Impl& d = *t->d;
  d.mode = mode;
  d.alias = alias.empty() ? upperAscii(file.stem().string()) : alias;
  d.lockFd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  // Only a shared open may fall back to read-only: an exclusive open needs a write lock, which
  // needs a descriptor open for writing.
  if (d.lockFd < 0 && (errno == EACCES || errno == EROFS) && mode == DbfMode::Shared)
    d.lockFd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (d.lockFd < 0) {
    if (errno == ENOENT) throw DbfError("No existe el archivo " + file.string() + ".");
    throw sysError("No se pudo abrir", file);
  }
  bool got = false;
  try {
    // Shared opens take a read lock on the open marker and exclusive ones a write lock, without
    // waiting.
    got = ofdLock(d.lockFd, mode == DbfMode::Exclusive ? F_WRLCK : F_RDLCK, kOpenMarker, 1, file);
  } catch (...) {
    ::close(d.lockFd);
    d.lockFd = -1;
    throw;
  }
  if (!got) {
    ::close(d.lockFd);
    d.lockFd = -1;
    throw DbfInUseError("La tabla " + fileLabel(file) + " está en uso por otro usuario.");
  }
  struct stat st {};
  if (fstat(d.lockFd, &st) != 0) {
    // Built before close so its message reflects fstat's errno.
    DbfError err = sysError("No se pudo abrir", file);
    ::close(d.lockFd);
    d.lockFd = -1;
    throw err;
  }
  try {
    d.img = findImage(st.st_dev, st.st_ino);
    // An image already held by this process flushes its pending records before checkDisk(), so
    // they do not count as another process's change and are not lost to a reload.
    if (d.img) d.img->flush(), d.checkDisk();
    else d.img = loadImage(file, st);
  } catch (...) {
    ::close(d.lockFd);
    d.lockFd = -1;
    throw;
  }
  for (const auto& f : d.img->fields) d.defs.push_back(f.def);
  // No orders exist yet, so the image's current count is taken as seen.
  d.seen = d.img->changes;
  t->goTop();
  return t;
}

void DbfTable::close() {
  if (!d || !d->img) return;
  // The image is moved out first, so the handle counts as closed even when the flush throws; the
  // error is rethrown only after locks and state are released.
  std::shared_ptr<Image> img = std::move(d->img);
  d->img.reset();
  d->byNameOf = nullptr;
  std::exception_ptr err;
  try {
    if (!img->readOnly) img->flush();
  } catch (...) {
    err = std::current_exception();
  }
  // Dropping the last reference runs ~Image(), which closes the shared I/O descriptor.
  img.reset();
  // Closing the descriptor releases every lock of this handle: open marker, header, records and
  // file.
  if (d->lockFd >= 0) ::close(d->lockFd);  // releases every lock of this handle
  d->lockFd = -1;
  d->orders.clear();
  d->lockedRecs.clear();
  d->fileLocked = false;
  if (err) std::rethrow_exception(err);
}

const std::string& DbfTable::alias() const { return d->alias; }
// path() and readOnly() need an open table: they read through the image.
const fs::path& DbfTable::path() const { return d->img->file; }
const std::vector<DbfField>& DbfTable::fields() const { return d->defs; }
bool DbfTable::readOnly() const { return d->img->readOnly; }
DbfMode DbfTable::mode() const { return d->mode; }
int DbfTable::fieldIndex(std::string_view name) const { return d->fieldIdx(name); }

// --- position ---

void DbfTable::goTop() {
  d->checkDisk();
  d->atBof = false;
  // With an active order the cursor stands on its first entry; otherwise on the first record not
  // deleted. An empty table sets both eof and bof.
  if (d->active >= 0) {
    d->ensureOrders(*this);
    d->standOn(d->orders[d->active].sorted.begin());
  } else {
    long r = 1;
    while (r <= d->n() && !d->visible(r)) ++r;
    if (r > d->n()) d->setEof();
    else d->cur = r, d->atEof = false;
  }
  if (d->atEof) d->atBof = true;
}

void DbfTable::goBottom() {
  d->checkDisk();
  d->atBof = false;
  if (d->active >= 0) {
    d->ensureOrders(*this);
    auto& s = d->orders[d->active].sorted;
    // An empty order stands on end(), which means eof.
    d->standOn(s.empty() ? s.end() : std::prev(s.end()));
  } else {
    long r = d->n();
    while (r >= 1 && !d->visible(r)) --r;
    if (r < 1) d->setEof();
    else d->cur = r, d->atEof = false;
  }
  if (d->atEof) d->atBof = true;
}

void DbfTable::skip(long n) {
  d->atBof = false;
  // skip() does not look at the disk; only atBof is cleared for a zero step.
  if (n == 0) return;
  if (d->active >= 0) {
    d->ensureOrders(*this);
    auto& s = d->orders[d->active].sorted;
    if (n > 0) {
      if (d->atEof) return;
      auto i = d->orderPos();
      // When cur is deleted or not in the order, lower_bound already stands on the following
      // entry, which then counts as the first step. Example: order 4, 2, 9 standing on 2, skip(2)
      // moves to 9 and then to eof.
      bool onIt = i != s.end() && i->rec == d->cur;
      if (onIt) ++i;  // else lower_bound already stands on the next entry
      for (long k = 1; k < n && i != s.end(); ++k) ++i;
      d->standOn(i);
    } else {
      // From eof a backward step starts at end(), so skip(-1) reaches the last entry.
      auto i = d->atEof ? s.end() : d->orderPos();
      for (long k = 0; k < -n; ++k) {
        // Running into the start before the steps are done stands on the first entry and sets bof.
        if (i == s.begin()) {
          d->standOn(s.begin());
          d->atBof = true;
          return;
        }
        --i;
      }
      d->standOn(i);
    }
    return;
  }
  long r = d->cur;
  if (n > 0) {
    if (d->atEof) return;
    // Each forward step passes over deleted records; running past the last record gives eof.
    for (long k = 0; k < n && r <= d->n(); ++k) {
      ++r;
      while (r <= d->n() && !d->visible(r)) ++r;
    }
    if (r > d->n()) d->setEof();
    else d->cur = r, d->atEof = false;
  } else {
    // From eof the walk starts at n() + 1, so skip(-1) lands on the last visible record.
    if (d->atEof) r = d->n() + 1;
    for (long k = 0; k < -n; ++k) {
      long p = r - 1;
      while (p >= 1 && !d->visible(p)) --p;
      if (p < 1) {
        // Going past the first visible record stands on the top with bof set; goTop() also checks
        // the disk.
        goTop();
        d->atBof = true;
        return;
      }
      r = p;
    }
    d->cur = r;
    d->atEof = false;
  }
}

bool DbfTable::goTo(long recno) {
  d->atBof = false;
  // Deleted or out-of-range records give eof and false; the active order is not consulted, and
  // orderPos() finds the record's place at the next skip.
  if (!d->visible(recno)) {
    d->setEof();
    return false;
  }
  d->cur = recno;
  d->atEof = false;
  return true;
}

// At eof this is n() + 1, as the cursor itself.
long DbfTable::recno() const { return d->atEof ? d->n() + 1 : d->cur; }
long DbfTable::lastRec() const { return d->n(); }

// Counts records not deleted, after checking the disk; lastRec() counts every record.
long DbfTable::count() {
  d->checkDisk();
  long c = 0;
  for (long r = 1; r <= d->n(); ++r)
    if (d->img->rec(r)[0] != '*') ++c;
  return c;
}

bool DbfTable::eof() const { return d->atEof; }
bool DbfTable::bof() const { return d->atBof; }

// --- current record ---

std::string DbfTable::raw(std::string_view field) const { return fromCp1252(d->rawCp(d->field(field))); }
// The field converted from Windows-1252 with trailing blanks removed.
std::string DbfTable::str(std::string_view field) const { return trimRight(raw(field)); }

Money DbfTable::money(std::string_view field) const {
  // The trimmed field text, blanks at eof included, goes to Money::parseOr0.
  return Money::parseOr0(trim(d->rawCp(d->field(field))));
}
Rate DbfTable::rate(std::string_view field) const {
  return Rate::parseOr0(trim(d->rawCp(d->field(field))));
}
// Whole numbers are rounded on the first decimal by parseInteger().
int64_t DbfTable::integer(std::string_view field) const { return parseInteger(d->rawCp(d->field(field))); }
Date DbfTable::date(std::string_view field) const { return Date::fromDbf(d->rawCp(d->field(field))); }
bool DbfTable::logical(std::string_view field) const {
  const char* p = d->bytes(d->field(field));
  // True only for T, t, Y or y; the trailing *p stops a zero byte matching strchr's terminator.
  // False at eof.
  return p && std::strchr("TtYy", *p) && *p;
}
bool DbfTable::deleted() const {
  // False at eof and for records out of range.
  return !d->atEof && d->cur >= 1 && d->cur <= d->n() && d->img->rec(d->cur)[0] == '*';
}

namespace {
// Writes Windows-1252 text into a field: left-aligned for C, D and L, right-aligned numbers.
void putField(Image& img, long r, const Field& f, std::string_view cp, bool rightAlign) {
  char* p = img.rec(r) + f.offset;
  size_t len = static_cast<size_t>(f.def.len);
  // Text longer than the field is cut to its length. Numbers are padded with blanks on the left,
  // other text on the right.
  std::string_view t = cp.substr(0, std::min(cp.size(), len));
  if (rightAlign) {
    std::memset(p, ' ', len - t.size());
    std::memcpy(p + len - t.size(), t.data(), t.size());
  } else {
    std::memcpy(p, t.data(), t.size());
    std::memset(p + t.size(), ' ', len - t.size());
  }
  // Marks the record in the image's unwritten run; throws for a read-only image.
  img.markDirty(r);
}
}  // namespace

void DbfTable::Impl::write(DbfTable& self, const Field& f, std::string_view cp, bool rightAlign) {
  // A write needs a current record: at eof it throws instead of writing.
  if (atEof || cur < 1 || cur > n())
    throw DbfError("No hay registro actual en " + fileLabel(img->file) + ".");
  // Orders are synced before the write so changed() can find and remove the record's old keys.
  syncOrders(self);
  putField(*img, cur, f, cp, rightAlign);
  // The field index comes from f's place in img->fields, so f must be a field of this image.
  changed(cur, self, static_cast<int>(&f - img->fields.data()));
}

void DbfTable::set(std::string_view field, std::string_view text) {
  const Field& f = d->field(field);
  bool isNum = f.def.type == 'N' || f.def.type == 'F';
  // Numbers are trimmed and refused when longer than the field rather than cut; other text is cut
  // silently by putField().
  std::string cp = isNum ? trim(toCp1252(text)) : toCp1252(text);
  if (isNum && cp.size() > static_cast<size_t>(f.def.len))
    throw DbfError("El valor " + cp + " no cabe en el campo " + f.def.name + ".");
  d->write(*this, f, cp, isNum);
}

namespace {
std::string numberText(const Field& f, int64_t units, int unitDec) {
  bool isNum = f.def.type == 'N' || f.def.type == 'F';
  // N and F fields get their own decimals and length; other fields get the value at its own
  // decimals, up to 40 characters, then trimmed.
  int dec = isNum ? f.def.dec : unitDec;
  std::string t = formatNumber(units, unitDec, dec, isNum ? f.def.len : 40);
  // The message shows the value at its own decimals, not the field's.
  if (t.empty())
    throw DbfError("El valor " + trim(formatNumber(units, unitDec, unitDec, 40)) +
                   " no cabe en el campo " + f.def.name + ".");
  return isNum ? t : trim(t);
}
}  // namespace

void DbfTable::set(std::string_view field, Money v) {
  const Field& f = d->field(field);
  // Cents as units with 2 decimals: 123456 cents in an N(8,2) field writes " 1234.56".
  std::string t = numberText(f, v.cents(), 2);
  d->write(*this, f, t, f.def.type == 'N' || f.def.type == 'F');
}

void DbfTable::set(std::string_view field, Rate v) {
  const Field& f = d->field(field);
  std::string t = numberText(f, v.units(), 7);
  d->write(*this, f, t, f.def.type == 'N' || f.def.type == 'F');
}

void DbfTable::set(std::string_view field, int64_t v) {
  const Field& f = d->field(field);
  std::string t = numberText(f, v, 0);
  d->write(*this, f, t, f.def.type == 'N' || f.def.type == 'F');
}

void DbfTable::set(std::string_view field, const Date& v) {
  const Field& f = d->field(field);
  // D fields get Date::toDbf(); other field types get Date::toString().
  std::string t = f.def.type == 'D' ? v.toDbf() : v.toString();
  d->write(*this, f, t, false);
}

void DbfTable::set(std::string_view field, bool v) {
  const Field& f = d->field(field);
  // L fields get T or F; other field types get ".T." or ".F.".
  std::string t = f.def.type == 'L' ? (v ? "T" : "F") : (v ? ".T." : ".F.");
  d->write(*this, f, t, false);
}

namespace {
void appendBlank(Image& img) {
  img.requireWritable();
  // A blank record also has a blank deletion flag, so it is visible.
  img.data.resize(img.data.size() + img.recLen, ' ');
  ++img.n;
  img.markDirty(img.n);
}
}  // namespace

bool DbfTable::append() {
  d->img->requireWritable();
  // The header lock is taken without waiting; another appender holding it gives false.
  if (!ofdLock(d->lockFd, F_WRLCK, kHeaderLock, 1, d->img->file)) return false;
  try {
    d->syncOrders(*this);
    // Records other processes appended are loaded first so the new record number follows theirs;
    // the orders are rebuilt because the image grew.
    if (d->img->loadAppended()) {
      for (auto& o : d->orders) d->rebuild(o, *this);
      d->seen = d->img->changes;
    }
    appendBlank(*d->img);
    // Flushed under the header lock so the header count on disk already includes the new record
    // when the next appender reads it.
    d->img->flush();
  } catch (...) {
    ofdUnlock(d->lockFd, kHeaderLock, 1);
    throw;
  }
  long r = d->n();
  // The new record is locked when possible; if that fails it stays unlocked and append() still
  // answers true.
  if (ofdLock(d->lockFd, F_WRLCK, kLockBase + r, 1, d->img->file)) d->lockedRecs.insert(r);
  // Under a file lock the header byte stays locked: unlocking it would open a hole in the file
  // lock's range.
  if (!d->fileLocked) ofdUnlock(d->lockFd, kHeaderLock, 1);
  d->cur = r;
  d->atEof = d->atBof = false;
  // The new record lies beyond each order's built count, so it joins the orders at their next
  // read.
  d->changed(r, *this);
  return true;
}

void DbfTable::appendFast() {
  // Takes no header lock, reads no appends from disk and does not flush: the record is written at
  // the next flush, numbered after this image's own count.
  d->syncOrders(*this);
  appendBlank(*d->img);
  d->cur = d->n();
  d->atEof = d->atBof = false;
  d->changed(d->cur, *this);
}

void DbfTable::Impl::setFlag(DbfTable& self, char flag) {
  // No current record: nothing happens.
  if (atEof || cur < 1 || cur > n()) return;
  syncOrders(self);
  img->rec(cur)[0] = flag;
  img->markDirty(cur);
  // Goes through changed() with every order checked, because the flag decides whether the record
  // is in the sorted sets.
  changed(cur, self);
}

void DbfTable::deleteRecord() { d->setFlag(*this, '*'); }
void DbfTable::recall() { d->setFlag(*this, ' '); }

namespace {
// Runs `work` holding the table exclusively: answers false when anyone else has it open.
bool withExclusive(int fd, DbfMode mode, const fs::path& file, const std::function<void()>& work) {
  if (mode == DbfMode::Exclusive) {
    work();
    return true;
  }
  // A shared handle upgrades its read lock on the open marker; any other open's read lock makes
  // this fail at once.
  if (!ofdLock(fd, F_WRLCK, kOpenMarker, 1, file)) return false;
  // Back to a shared open: converting our own lock never conflicts.
  try {
    work();
  } catch (...) {
    // Back to a read lock even when the work throws, so the handle stays a shared open.
    ofdLock(fd, F_RDLCK, kOpenMarker, 1, file);
    throw;
  }
  ofdLock(fd, F_RDLCK, kOpenMarker, 1, file);
  return true;
}
}  // namespace

void DbfTable::zap() {
  d->img->requireWritable();
  bool ok = withExclusive(d->lockFd, d->mode, d->img->file, [&] {
    d->img->data.clear();
    d->img->n = 0;
    // The unwritten run is emptied so flush() does not write the old records.
    d->img->dirtyLo = 0;
    d->img->dirtyHi = -1;
    // Forces the header count to be rewritten even when the table was already empty on disk.
    d->img->headerDirty = true;
    d->img->flush();
    // Bumping the counter makes every handle of the image rebuild its orders.
    ++d->img->changes;
  });
  if (!ok) throw DbfError("La tabla " + fileLabel(d->img->file) + " está en uso; no se puede vaciar.");
  d->syncOrders(*this);
  d->setEof();
  // An empty table stands at eof with bof set.
  d->atBof = true;
}

void DbfTable::pack() {
  d->img->requireWritable();
  bool ok = withExclusive(d->lockFd, d->mode, d->img->file, [&] {
    Image& img = *d->img;
    // Pending records reach the file before it is rewritten.
    img.flush();
    std::vector<char> kept;
    kept.reserve(img.data.size());
    for (long r = 1; r <= img.n; ++r)
      if (img.rec(r)[0] != '*') kept.insert(kept.end(), img.rec(r), img.rec(r) + img.recLen);
    long count = static_cast<long>(kept.size() / img.recLen);
    // Nothing deleted: the file is left as it is.
    if (count == img.n) return;
    img.data.swap(kept);
    img.n = count;
    // Every kept record is rewritten from record 1 and flush() truncates after the last. Example:
    // records 2 and 4 of 5 deleted: 1, 3 and 5 become 1, 2 and 3.
    if (count > 0) img.dirtyLo = 1, img.dirtyHi = count;
    img.headerDirty = true;
    img.flush();
    ++img.changes;
  });
  if (!ok) throw DbfError("La tabla " + fileLabel(d->img->file) + " está en uso; no se puede compactar.");
  d->syncOrders(*this);
  goTop();
}

// --- locks ---

bool DbfTable::lockRecord() {
  d->img->requireWritable();
  if (d->atEof || d->cur < 1 || d->cur > d->n()) return false;
  long r = d->cur;
  if (!d->fileLocked && !d->lockedRecs.count(r)) {
    // The lock byte of record r is kLockBase + r, taken without waiting; no new lock is needed
    // under a file lock or when the record is already locked.
    if (!ofdLock(d->lockFd, F_WRLCK, kLockBase + r, 1, d->img->file)) return false;
    d->lockedRecs.insert(r);
  }
  d->syncOrders(*this);
  // The record is read again from the file so edits start from what another process last flushed.
  if (d->img->reloadRecord(r)) {
    // reloadRecord() already counted the change; without this, changed() would find the orders
    // behind and only mark them for a full rebuild.
    --d->img->changes;  // changed() counts this change once
    d->changed(r, *this);
  }
  return true;
}

void DbfTable::unlockRecord() {
  if (d->atEof) return;
  long r = d->cur;
  if (!d->lockedRecs.count(r)) return;
  // Pending writes reach the file before the lock goes, so the next holder reads them.
  if (!d->img->readOnly) d->img->flush();
  // Under a file lock the record's byte stays covered; unlocking it would open a hole in that
  // lock.
  if (!d->fileLocked) ofdUnlock(d->lockFd, kLockBase + r, 1);
  d->lockedRecs.erase(r);
}

bool DbfTable::lockFile() {
  if (d->fileLocked) return true;
  d->img->requireWritable();
  // Covers the header byte and every record byte, so it fails while another handle holds any
  // record lock or is appending.
  if (!ofdLock(d->lockFd, F_WRLCK, kLockBase, kFileLockLen, d->img->file)) return false;
  d->fileLocked = true;
  // The whole image is read again because other processes may have written anything before the
  // lock.
  d->img->reload();
  d->syncOrders(*this);
  return true;
}

void DbfTable::unlockAll() {
  if (!d->img->readOnly) d->img->flush();
  if (d->fileLocked || !d->lockedRecs.empty())
    ofdUnlock(d->lockFd, kLockBase, kFileLockLen);
  d->fileLocked = false;
  d->lockedRecs.clear();
}

// --- orders ---

namespace {
std::vector<KeyPart> parseKey(const std::string& expr, const Image& img, std::vector<bool>& uses) {
  // Terms are joined by '+' outside quotes and parentheses: a quoted literal, UPPER(f), DTOS(f)
  // (raw bytes like a plain field), STR(f[,width[,dec]]) or a field name. Example:
  // UPPER(NAME)+DTOS(DAY) gives an Upper part and a Raw part.
  auto bad = [&] { return DbfError("Expresión de orden no válida: " + expr + "."); };
  auto fieldOf = [&](std::string name) {
    name = trim(name);
    for (size_t i = 0; i < img.fields.size(); ++i)
      if (sameName(img.fields[i].def.name, name)) {
        uses[i] = true;
        return static_cast<int>(i);
      }
    throw DbfError("El campo " + name + " no existe en " + fileLabel(img.file) + ".");
  };
  std::vector<KeyPart> parts;
  std::string rest = expr;
  size_t pos = 0;
  // `<=` lets an empty expression produce one empty term, which is refused.
  while (pos <= rest.size()) {
    // Split on '+' outside quotes and parentheses.
    size_t end = pos;
    int depth = 0;
    char quote = 0;
    for (; end < rest.size(); ++end) {
      char c = rest[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (c == '+' && depth == 0) {
        break;
      }
    }
    std::string term = trim(rest.substr(pos, end - pos));
    // An empty term, as in "A++B" or a trailing '+', is refused.
    if (term.empty()) throw bad();
    KeyPart p;
    std::string up = upperAscii(term);
    if (term.front() == '"' || term.front() == '\'') {
      if (term.size() < 2 || term.back() != term.front()) throw bad();
      p.kind = KeyPart::Literal;
      p.literal = toCp1252(term.substr(1, term.size() - 2));
      p.width = static_cast<int>(p.literal.size());
    } else if (up.rfind("UPPER(", 0) == 0 && up.back() == ')') {
      p.kind = KeyPart::Upper;
      p.field = fieldOf(term.substr(6, term.size() - 7));
      p.width = img.fields[p.field].def.len;
    } else if (up.rfind("DTOS(", 0) == 0 && up.back() == ')') {
      p.kind = KeyPart::Raw;
      p.field = fieldOf(term.substr(5, term.size() - 6));
      p.width = img.fields[p.field].def.len;
    } else if (up.rfind("STR(", 0) == 0 && up.back() == ')') {
      std::string args = term.substr(4, term.size() - 5);
      std::vector<std::string> a;
      size_t s = 0, c;
      while ((c = args.find(',', s)) != std::string::npos) a.push_back(args.substr(s, c - s)), s = c + 1;
      a.push_back(args.substr(s));
      p.kind = KeyPart::Str;
      p.field = fieldOf(a[0]);
      // Width defaults to the field's length; a text atoi cannot read gives 0 and is refused
      // below.
      p.width = a.size() > 1 ? std::atoi(a[1].c_str()) : img.fields[p.field].def.len;
      p.dec = a.size() > 2 ? std::atoi(a[2].c_str()) : 0;
      if (p.width <= 0 || p.dec < 0 || a.size() > 3) throw bad();
    } else {
      p.kind = KeyPart::Raw;
      p.field = fieldOf(term);
      p.width = img.fields[p.field].def.len;
    }
    parts.push_back(p);
    if (end >= rest.size()) break;
    pos = end + 1;
  }
  return parts;
}
}  // namespace

void DbfTable::addOrder(const std::string& tag, const std::string& keyExpr) {
  Order o;
  // usesField is sized before parsing so fieldOf() can mark each field the key reads.
  o.usesField.assign(d->img->fields.size(), false);
  o.parts = parseKey(keyExpr, *d->img, o.usesField);
  d->install(*this, tag, std::move(o));
}

void DbfTable::addOrder(const std::string& tag, KeyFn key) {
  Order o;
  o.fn = std::move(key);
  // Function keys leave usesField empty, so every write to a record recomputes its key.
  d->install(*this, tag, std::move(o));
}

void DbfTable::setOrder(const std::string& tag) {
  // An empty tag returns to record order; the cursor does not move.
  if (tag.empty()) {
    d->active = -1;
    return;
  }
  for (size_t i = 0; i < d->orders.size(); ++i)
    if (sameName(d->orders[i].tag, tag)) {
      d->active = static_cast<int>(i);
      d->itOrder = -2;
      return;
    }
  throw DbfError("El orden " + tag + " no existe en " + fileLabel(d->img->file) + ".");
}

std::string DbfTable::order() const { return d->active < 0 ? std::string() : d->orders[d->active].tag; }

std::string DbfTable::currentKey() const {
  if (d->active < 0) return std::string();
  const Order& o = d->orders[d->active];
  // Function orders give an empty key at eof; expression orders there read blanks.
  if (o.fn) {
    if (d->atEof) return std::string();
    return o.fn(*this);
  }
  std::string k;
  for (const auto& p : o.parts) {
    if (p.kind == KeyPart::Literal) {
      k += p.literal;
      continue;
    }
    const Field& f = d->img->fields[p.field];
    std::string raw = d->rawCp(f);
    // The key in readable form: Upper parts use upperCp1252 rather than the collation form the
    // sorted set holds, and the result goes back to UTF-8.
    if (p.kind == KeyPart::Upper) k += upperCp1252(raw);
    else if (p.kind == KeyPart::Str) k += Impl::strPart(p, raw, f);
    else k += raw;
  }
  return fromCp1252(k);
}

bool DbfTable::seek(std::string_view key, SeekMode mode) {
  if (d->active < 0) throw DbfError("No hay un orden activo en " + fileLabel(d->img->file) + ".");
  d->checkDisk();
  d->ensureOrders(*this);
  d->atBof = false;
  Order& o = d->orders[d->active];
  std::string k = d->soughtKey(o, key);
  // lower_bound at record 0 finds the first entry whose key is not below the sought one; a match
  // means that entry begins with the sought key. With keys ALFA and BETA, "BE" is found on BETA,
  // while "AM" fails and a soft seek stands on BETA.
  auto i = o.sorted.lower_bound({k, 0});
  bool found = i != o.sorted.end() && i->key.compare(0, k.size(), k) == 0;
  // A soft seek stands on the next entry even without a match, which may be eof.
  if (found || mode == SeekMode::Soft) d->standOn(i);
  else d->setEof();
  return found;
}

void DbfTable::refresh() {
  // Reloads whatever the mode, then leaves the cursor at eof if its record is now deleted or gone.
  d->img->reload();
  d->syncOrders(*this);
  if (!d->atEof && !d->visible(d->cur)) d->setEof();
}

void DbfTable::flush() {
  // Read-only images never write.
  if (!d->img->readOnly) d->img->flush();
}

}  // namespace talmero
