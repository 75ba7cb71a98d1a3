#include "platform/workfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <stdexcept>

#include "platform/ofd.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

// The byte the holder locks: far beyond the data and just below the DBF layer's lock bytes
// (dbf.cpp), so that it never meets a table's own locks.
constexpr off_t kHoldByte = (off_t(1) << 40) - 2;
constexpr size_t kStemLength = 8;
// The prefixes in use, compared without regard to case ("TMPa" is its own: "a" is no digit).
const char* const kPrefixes[] = {"tmp", "tmpa", "v99"};

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool knownPrefix(const std::string& prefix) {
  const std::string p = lowerAscii(prefix);
  for (const char* known : kPrefixes)
    if (p == known) return true;
  return false;
}

// "v9904711.dbf": a known prefix, then digits up to eight characters.
bool isWorkFileName(const std::string& name) {
  if (name.size() != kStemLength + 4 || lowerAscii(name.substr(kStemLength)) != ".dbf") return false;
  const std::string stem = lowerAscii(name.substr(0, kStemLength));
  for (const char* known : kPrefixes) {
    const std::string p(known);
    if (stem.compare(0, p.size(), p) != 0) continue;
    if (stem.find_first_not_of("0123456789", p.size()) == std::string::npos) return true;
  }
  return false;
}

// The hold lock, one try: 1 taken, 0 held by someone else, -1 locks not supported here.
int holdLock(int fd) { return tryOfdLock(fd, F_WRLCK, kHoldByte, 1); }

}  // namespace

WorkFile::WorkFile(const std::string& prefix) {
  if (!knownPrefix(prefix))
    throw std::logic_error("prefijo de archivo de trabajo desconocido: " + prefix);
  const fs::path folder = fs::current_path();
  sweepWorkFiles(folder);
  std::random_device device;
  std::mt19937_64 rng((static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(::getpid()));
  const size_t digits = kStemLength - prefix.size();
  uint64_t limit = 1;
  for (size_t i = 0; i < digits; ++i) limit *= 10;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string stem = std::to_string(rng() % limit);
    stem = prefix + std::string(digits - stem.size(), '0') + stem;
    const fs::path candidate = folder / (stem + ".dbf");
    const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw std::runtime_error("No se pudo crear la tabla de trabajo " + candidate.string() + ": " +
                               systemReason(errno));
    }
    // Held before anyone may take it for a leftover; a sweep that came first keeps the lock
    // or has removed the name, and another name is tried. Where the file system has no
    // locks the file is used unheld (and no sweep removes it).
    const int held = holdLock(fd);
    if (held == 0 || !stillNamed(fd, candidate)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = candidate;
    return;
  }
  throw std::runtime_error("No se encontró un nombre libre para la tabla de trabajo en " + folder.string());
}

WorkFile::WorkFile(WorkFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.path_.clear();
  other.fd_ = -1;
}

WorkFile::~WorkFile() {
  std::error_code ec;
  if (!path_.empty()) fs::remove(path_, ec);  // still held: no sweep takes the name meanwhile
  if (fd_ >= 0) ::close(fd_);
}

void WorkFile::release() {
  path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int sweepWorkFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path file = it->path();
    if (!isWorkFileName(file.filename().string())) continue;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Removed only while this sweep holds it, and only when the name is still that file's.
    std::error_code gone;
    if (holdLock(fd) == 1 && stillNamed(fd, file) && fs::remove(file, gone)) ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace talmero
