#include "books/worktable.h"

#include <cstring>

#include "platform/text.h"

namespace talmero {

namespace {
constexpr size_t kBufferBytes = 256u << 10;  // reused: few fresh pages to fault in

std::string upperAscii(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}
}  // namespace

WorkTableWriter::WorkTableWriter(const std::filesystem::path& file,
                                 const std::vector<DbfField>& fields)
    : file_(file) {
  std::filesystem::create_directories(file.parent_path());
  DbfTable::create(file, fields);  // refuses a table that is in use
  for (const DbfField& f : fields) {
    const int len = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.len;
    slots_.push_back({upperAscii(f.name), f.type, recLen_, len, f.dec});
    recLen_ += len;
  }
  headerLen_ = 32 + 32 * static_cast<long>(fields.size()) + 1;
  out_ = std::fopen(file.c_str(), "r+b");
  if (!out_) throw DbfError("No se pudo abrir " + file.string());
  std::fseek(out_, headerLen_, SEEK_SET);
  buf_.reserve(kBufferBytes + recLen_);
  open_ = true;
}

WorkTableWriter::~WorkTableWriter() {
  if (open_) {
    try {
      finish();
    } catch (...) {
    }
  }
}

int WorkTableWriter::field(std::string_view name) const {
  const std::string u = upperAscii(name);
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].name == u) return static_cast<int>(i);
  throw DbfError("El campo " + u + " no existe en " + file_.filename().string() + ".");
}

void WorkTableWriter::begin() {
  if (buf_.size() >= kBufferBytes) flushBuffer();
  cur_ = buf_.size();
  buf_.append(static_cast<size_t>(recLen_), ' ');
  ++count_;
}

void WorkTableWriter::setText(int f, std::string_view utf8) {
  if (utf8.empty()) return;
  const Slot& s = slots_[f];
  const std::string cp = toCp1252(utf8);
  std::memcpy(&buf_[cur_ + s.offset], cp.data(), std::min<size_t>(cp.size(), s.len));
}

void WorkTableWriter::putNumber(int f, const std::string& text) {
  const Slot& s = slots_[f];
  if (text.size() > static_cast<size_t>(s.len))
    throw DbfError("El valor " + text + " no cabe en el campo " + s.name + ".");
  std::memcpy(&buf_[cur_ + s.offset + s.len - text.size()], text.data(), text.size());
}

void WorkTableWriter::setMoney(int f, Money v) {
  const Slot& s = slots_[f];
  putNumber(f, s.dec == 2 ? v.toString() : Rate::fromUnits(v.cents() * 100000).toString(s.dec));
}

void WorkTableWriter::setRate(int f, Rate v) { putNumber(f, v.toString(slots_[f].dec)); }

void WorkTableWriter::setInt(int f, int64_t v) {
  const Slot& s = slots_[f];
  putNumber(f, s.dec == 0 ? std::to_string(v) : Rate::fromInt(v).toString(s.dec));
}

void WorkTableWriter::setDate(int f, const Date& v) {
  if (v.isEmpty()) return;
  const std::string d = v.toDbf();
  std::memcpy(&buf_[cur_ + slots_[f].offset], d.data(), 8);
}

void WorkTableWriter::setIsoDate(int f, std::string_view iso, bool blankEmpty) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return;
  if (blankEmpty && iso.substr(0, 10) == "1970-01-01") return;
  char* p = &buf_[cur_ + slots_[f].offset];
  std::memcpy(p, iso.data(), 4);
  std::memcpy(p + 4, iso.data() + 5, 2);
  std::memcpy(p + 6, iso.data() + 8, 2);
}

void WorkTableWriter::flushBuffer() {
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size())
    throw DbfError("No se pudo escribir " + file_.string());
  buf_.clear();
}

void WorkTableWriter::finish() {
  if (!open_) return;
  open_ = false;
  flushBuffer();
  std::fputc(0x1A, out_);
  unsigned char n[4] = {static_cast<unsigned char>(count_ & 0xFF),
                        static_cast<unsigned char>((count_ >> 8) & 0xFF),
                        static_cast<unsigned char>((count_ >> 16) & 0xFF),
                        static_cast<unsigned char>((count_ >> 24) & 0xFF)};
  std::fseek(out_, 4, SEEK_SET);
  std::fwrite(n, 1, 4, out_);
  const bool ok = std::fflush(out_) == 0;
  std::fclose(out_);
  out_ = nullptr;
  if (!ok) throw DbfError("No se pudo escribir " + file_.string());
}

}  // namespace talmero
