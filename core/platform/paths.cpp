/*
 * Maps the program's Windows-style paths onto this machine's folders, and supplies small helpers
 * for settings and error text. mapPath splits on either slash, puts a drive letter under the
 * drives root, and extends the path one component at a time through appendComponent. That function
 * reuses an existing entry whose name differs only in letter case.
 */
#include "platform/paths.h"

#include <cerrno>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace talmero {

std::string setting(const char* name, const char* defaultValue) {
  const char* v = std::getenv(name);
  // A variable set to an empty text counts as unset.
  return v && *v ? std::string(v) : std::string(defaultValue);
}

fs::path drivesRoot() {
  const char* v = std::getenv("TALMERO_DRIVES");
  if (v && *v) return fs::path(v);
  return fs::current_path() / "drives";
}

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return upperEs(a) == upperEs(b);
}

// Appends one component, reusing an existing entry whose name differs only in case.
fs::path appendComponent(const fs::path& base, const std::string& comp) {
  fs::path exact = base / comp;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  if (fs::is_directory(base, ec)) {
    // The error-code overloads keep an unreadable folder from throwing. The first entry matching
    // under upperEs wins; with none, the exact name is returned even though it does not exist.
    for (const auto& e : fs::directory_iterator(base, ec)) {
      if (sameIgnoringCase(e.path().filename().string(), comp)) return e.path();
    }
  }
  return exact;
}

}  // namespace

fs::path mapPath(std::string_view p) {
  std::string s(p);
  if (!s.empty() && s[0] == '/') return fs::path(s);
  fs::path base;
  size_t start = 0;
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    // The drive letter becomes a lower-case folder under the drives root, so "C:\KR520" and
    // "c:/kr520" reach the same existing folder.
    base = appendComponent(drivesRoot(), std::string(1, static_cast<char>(std::tolower(s[0]))));
    start = 2;
  } else {
    base = fs::current_path();
  }
  std::vector<std::string> comps;
  std::string cur;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] == '\\' || s[i] == '/') {
      if (!cur.empty()) comps.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  if (!cur.empty()) comps.push_back(cur);
  for (const auto& c : comps) {
    if (c == ".") continue;
    // ".." is resolved lexically on the path built so far.
    if (c == "..") { base = base.parent_path(); continue; }
    base = appendComponent(base, c);
  }
  return base;
}

std::string joinProgramPath(std::string_view folder, std::string_view name) {
  std::string f(folder);
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  std::string n(name);
  size_t b = 0;
  while (b < n.size() && (n[b] == '\\' || n[b] == '/')) ++b;
  // Separators are trimmed from both sides of the join, so "C:\KR\" and "\X.DBF" give
  // "C:\KR\X.DBF".
  return f + "\\" + n.substr(b);
}

std::string systemReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return "permiso denegado";
    case ENOENT: return "el archivo o la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EROFS: return "el disco es de solo lectura";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    case EISDIR: return "es una carpeta";
    case EIO: return "error de entrada o salida";
    default: return "error del sistema " + std::to_string(err);
  }
}

}  // namespace talmero
