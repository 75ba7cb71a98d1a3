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

std::string trimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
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
    std::string line = trimBlanks(toCp1252(txt.raw("ltxt")));
    if (line.empty()) continue;
    if (line.size() < 512) line.append(512 - line.size(), ' ');
    buf += line;
    buf += "\r\n";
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

bool G_TXT2(const std::string& workFileName, DbfTable* txt) {
  fs::path work = workFile(workFileName);
  long rows = writeAndClose(txt, work);
  if (rows < 0) return false;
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

bool G_TXT3(const std::string& fileName, DbfTable* txt) {
  fs::path file = mapPath(joinProgramPath(S().RUTATXT, fileName));
  if (writeAndClose(txt, file) < 0) return false;
  if (opener()) opener()(file);
  return true;
}

void setTextFileOpener(std::function<void(const fs::path&)> f) { opener() = std::move(f); }

}  // namespace talmero
