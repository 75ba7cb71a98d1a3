#include "session/textfiles.h"

#include <fstream>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace fs = std::filesystem;

namespace talmero {

namespace {

std::function<void(const fs::path&)>& opener() {
  static std::function<void(const fs::path&)> f;
  return f;
}

constexpr size_t kTextWidth = 300;  // the text table's field ltxt
constexpr size_t kLineWidth = 512;

// Appends one row's Windows-1252 text by the line rule; a blank row appends nothing.
void appendLine(std::string& out, std::string_view cp) {
  const size_t b = cp.find_first_not_of(' ');
  if (b == std::string_view::npos) return;
  const size_t e = cp.find_last_not_of(' ');
  const size_t len = e - b + 1;
  out.append(cp.data() + b, len);
  if (len < kLineWidth) out.append(kLineWidth - len, ' ');
  out += "\r\n";
}

// Replaces the file with the bytes; false when it cannot be written.
bool writeBytes(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::remove(file, ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The text table: the caller's, else the area "txt", else the work folder's tmptxt.
struct TxtHandle {
  std::unique_ptr<DbfTable> own;
  DbfTable* t = nullptr;
  bool area = false;
  explicit TxtHandle(DbfTable* given) : t(given) {
    if (!t && (t = talmero::area("txt"))) area = true;
    if (!t) {
      own = openWorkTable("tmptxt");
      t = own.get();
    }
  }
  void close() {
    if (area) CERRAR("txt");
    else t->close();
  }
};

void cannotWrite(const fs::path& file) {
  ui().stop("No se pudo crear el archivo " + file.string());
}

// Writes the text table (then closed) to the file; the rows it held, -1 after a stop box.
long writeAndClose(DbfTable* txt, const fs::path& file);

}  // namespace

long writeTextLines(DbfTable& txt, const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  txt.setOrder("");
  long rows = 0;
  std::string buf;
  for (txt.goTop(); !txt.eof(); txt.skip()) {
    ++rows;
    appendLine(buf, toCp1252(txt.raw("ltxt")));
    if (buf.size() > (1u << 20)) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  out.close();
  return out ? rows : -1;
}

std::string finalTextName(const std::string& wnom, long rows) {
  if (rows != 0 || wnom.size() < 7) return wnom;
  size_t slash = wnom.find_last_of("\\/");
  std::string name = slash == std::string::npos ? wnom : wnom.substr(slash + 1);
  if (name.compare(0, 2, "LE") != 0) return wnom;
  std::string out = wnom;
  out[out.size() - 7] = '0';
  return out;
}

namespace {
long writeAndClose(DbfTable* txt, const fs::path& file) {
  TxtHandle h(txt);
  long rows = writeTextLines(*h.t, file);
  h.close();
  if (rows < 0) cannotWrite(file);
  return rows;
}
}  // namespace

void TextLines::add(std::string_view utf8) {
  ++rows_;
  const std::string cp = toCp1252(utf8);
  appendLine(bytes_, std::string_view(cp).substr(0, kTextWidth));
}

namespace {
// The work file of `rows` rows is written: it becomes the final file.
bool placeFinal(const fs::path& work, long rows) {
  S().WNOM = finalTextName(S().WNOM, rows);
  fs::path target = mapPath(S().WNOM);
  std::error_code ec;
  fs::copy_file(work, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    cannotWrite(target);
    return false;
  }
  return true;
}
}  // namespace

bool G_TXT2(const std::string& workFileName, DbfTable* txt) {
  fs::path work = workFile(workFileName);
  long rows = writeAndClose(txt, work);
  if (rows < 0) return false;
  return placeFinal(work, rows);
}

bool G_TXT2(const std::string& workFileName, const TextLines& lines) {
  fs::path work = workFile(workFileName);
  if (!writeBytes(work, lines.bytes())) {
    cannotWrite(work);
    return false;
  }
  return placeFinal(work, lines.count());
}

namespace {
fs::path txt3File(const std::string& fileName) {
  return mapPath(joinProgramPath(S().RUTATXT, fileName));
}
void openWritten(const fs::path& file) {
  if (opener()) opener()(file);
}
}  // namespace

bool G_TXT3(const std::string& fileName, DbfTable* txt) {
  const fs::path file = txt3File(fileName);
  if (writeAndClose(txt, file) < 0) return false;
  openWritten(file);
  return true;
}

bool G_TXT3(const std::string& fileName, const TextLines& lines) {
  const fs::path file = txt3File(fileName);
  if (!writeBytes(file, lines.bytes())) {
    cannotWrite(file);
    return false;
  }
  openWritten(file);
  return true;
}

void setTextFileOpener(std::function<void(const fs::path&)> f) { opener() = std::move(f); }

}  // namespace talmero
