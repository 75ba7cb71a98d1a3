#include "session/company.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/workareas.h"
#include "session/workfolder.h"

namespace fs = std::filesystem;

namespace talmero {

const char* const kLineKeysExhausted =
    "Se agotaron las claves de línea de este mes (secuencia 999999): no se puede grabar la línea";

namespace {

const char* const kSampleData = "PX7043.MDB";

void useNopaso() { useWorkTable("NoPaso", DbfMode::Exclusive, "nopaso"); }

// The work folder of this copy's user ("c:\kr520\DEMO").
std::string workFolder() { return "c:\\kr520\\" + trim(S().W_USER); }

// The work folder's log as a path of this machine.
fs::path workFolderLog() { return mapPath(joinProgramPath(workFolder(), "NoPaso.dbf")); }

bool holdsWorkFolder() {
  const DbfTable* log = area("nopaso");
  std::error_code ec;
  return log && log->mode() == DbfMode::Exclusive && fs::equivalent(log->path(), workFolderLog(), ec);
}

// The work folder's log is held by another copy of the program.
class WorkFolderHeld : public DbfInUseError {
 public:
  using DbfInUseError::DbfInUseError;
};

// What the person reads when the work folder cannot be prepared.
std::string workFolderRefusal(const std::string& folder, const DbfError& e) {
  if (dynamic_cast<const WorkFolderHeld*>(&e))
    return "Otra copia del programa ya está usando esta carpeta del programa (su carpeta de trabajo " + folder +
           " está en uso), así que esta copia no abre ninguna empresa: siga trabajando en la otra copia.";
  return "No se pudo preparar la carpeta de trabajo " + folder + ": " + e.what();
}

// Takes the work folder for this copy alone: its log `nopaso`, held open exclusively, before
// anything in the folder is rebuilt. A copy that holds it keeps it. Throws WorkFolderHeld
// when another copy holds it; nothing in the folder has changed then.
void holdWorkFolder() {
  Session& s = S();
  s.RUTA = s.TMPRUTA = workFolder();
  if (holdsWorkFolder()) return;
  CERRAR("nopaso");
  std::error_code ec;
  fs::create_directories(workFile(""), ec);
  if (ec) throw DbfError("No se pudo crear la carpeta (" + systemReason(ec.value()) + ").");
  if (!fs::exists(workFile("NoPaso.dbf"), ec)) createWorkTable("NoPaso");
  try {
    try {
      useNopaso();
    } catch (const DbfInUseError&) {
      throw;
    } catch (const DbfError&) {
      // Unreadable: made afresh (which the creation refuses while another copy holds it).
      createWorkTable("NoPaso");
      useNopaso();
    }
  } catch (const DbfInUseError& e) {
    throw WorkFolderHeld(e.what());
  }
}

// Settings-row columns that load a text session variable.
struct TextSetting {
  const char* column;
  std::string Session::*var;
};
const TextSetting kTextSettings[] = {
    {"var1", &Session::NOMCIA},     {"var5", &Session::NOMCIA4},     {"var30", &Session::NOMCIA30},
    {"var31", &Session::NOMCIA31},  {"var32", &Session::NOMCIA32},   {"var33", &Session::NOMCIA33},
    {"monedas", &Session::CMONEDAS}, {"monedad", &Session::CMONEDAD}, {"codtrib", &Session::CCODTRIB},
    {"codimp", &Session::CCODIMP},  {"toa", &Session::VTOA},         {"var21", &Session::VALIVAC},
    {"var22", &Session::VALIVAV},   {"var23", &Session::VALIH},      {"var15", &Session::VALIT},
    {"var81", &Session::VAUDC},     {"var82", &Session::VAPDC},      {"var28", &Session::VAUPD},
    {"cta18", &Session::WCTA18}};

// The settings of the company row, read before anything of the session changes.
struct Settings {
  std::vector<std::string> texts;  // in the order of kTextSettings
  std::string flags;               // mes00 .. mes13
  std::string classes[10];         // var71 .. var79 at [1] .. [9]
  Rate pimp4;
  Date fbackup;
};

std::string two(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// Reads the settings row (nullopt when the table is empty); throws DbError (a column missing).
std::optional<Settings> readSettings(Database& db) {
  std::string cols = "pimp4, fbackup";
  for (const auto& t : kTextSettings) cols += std::string(", ") + t.column;
  for (int m = 0; m <= 13; ++m) cols += ", mes" + two(m);
  for (int i = 1; i <= 9; ++i) cols += ", var7" + std::to_string(i);
  auto rs = db.query("SELECT " + cols + " FROM vkt_var");
  if (rs->eof()) return std::nullopt;
  Settings st;
  for (const auto& t : kTextSettings) st.texts.push_back(rs->str(t.column));
  for (int m = 0; m <= 13; ++m) st.flags += padRight(rs->str("mes" + two(m)), 1);
  for (int i = 1; i <= 9; ++i) st.classes[i] = rs->str("var7" + std::to_string(i));
  st.pimp4 = rs->rate("pimp4");
  st.fbackup = rs->date("fbackup");
  return st;
}

void applySettings(const Settings& st) {
  Session& s = S();
  for (size_t i = 0; i < st.texts.size(); ++i) s.*kTextSettings[i].var = st.texts[i];
  s.FLAGXMES = st.flags;
  s.FLAGMES = st.flags.substr(std::stoi(s.W_MMES), 1);
  for (int i = 1; i <= 9; ++i) s.VARC[i] = st.classes[i];
  s.CPIMP4 = st.pimp4;
  s.WFBACKUP = st.fbackup;
}

// Copies the template to `target` (through a temporary file, so a failed copy leaves no
// half database). Answers an error text, or "" on success.
std::string copyTemplate(const fs::path& target) {
  fs::path tpl = templateFile();
  std::error_code ec;
  if (!fs::is_regular_file(tpl, ec))
    return "No se encuentra la plantilla de empresas \"talmero.mdb\" (" + tpl.string() + ").";
  fs::create_directories(target.parent_path(), ec);
  if (ec)
    return "No se pudo crear la carpeta " + target.parent_path().string() + " (" + systemReason(ec.value()) + ").";
  fs::path tmp = target;
  tmp += ".nuevo" + std::to_string(::getpid());
  fs::copy_file(tpl, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    const std::string why = systemReason(ec.value());
    fs::remove(tmp, ec);
    return "No se pudo copiar la plantilla de empresas \"talmero.mdb\" en " + target.string() + " (" + why + ").";
  }
  return "";
}

std::string backupWarning(long days) {
  return "TIENE " + padLeft(std::to_string(days), 10) + " DIAS SIN REALIZAR UNA COPIA DE SEGURIDAD DE ESTA EMPRESA";
}

// Data file name of the open company, for the backup warning.
std::string& openDataName() {
  static std::string n;
  return n;
}

}  // namespace

CompanyHooks& companyHooks() {
  static CompanyHooks h;
  return h;
}

fs::path templateFile() {
  std::string p = setting("TALMERO_TEMPLATE_PATH", "");
  return p.empty() ? fs::current_path() / "talmero.mdb" : fs::path(p);
}

bool SELEEMP(bool withWindows) {
  DbfTable* emp = area("emp");
  if (!emp || emp->eof()) return false;
  return openCompany({emp->str("des"), emp->str("servidor"), emp->str("datos")}, withWindows);
}

bool openCompany(const CompanyRow& row, bool withWindows) {
  Session& s = S();
  bool isNew = false;
  const std::string datos = trim(row.datos);
  const std::string servidor = trim(row.servidor);
  if (datos.size() < 4 || upperEs(datos.substr(datos.size() - 4)) != ".MDB") {
    ui().warning("Tiene que seleccionar una base de datos Acces");
    return false;
  }
  // The work folder belongs to one copy of the program: its hold comes before anything of
  // the session or the folder changes. A copy that took it only now lets it go again when
  // the opening is refused, and removes what taking it made.
  struct LetGo {
    bool armed = false;
    bool newLog = false;
    std::vector<fs::path> newFolders;  // innermost first
    ~LetGo() {
      if (!armed) return;
      std::error_code ec;
      if (newLog) fs::remove(workFolderLog(), ec);  // still held: no other copy has it
      CERRAR("nopaso");
      for (const fs::path& d : newFolders) fs::remove(d, ec);  // only while empty
    }
  } letGo;
  if (!holdsWorkFolder()) {
    std::error_code ec;
    letGo.newLog = !fs::exists(workFolderLog(), ec);
    for (fs::path d = workFolderLog().parent_path(); d.has_relative_path() && !fs::exists(d, ec); d = d.parent_path())
      letGo.newFolders.push_back(d);
    letGo.armed = true;
  }
  const std::string rutaBefore = s.RUTA, tmprutaBefore = s.TMPRUTA;
  try {
    holdWorkFolder();
  } catch (const DbfError& e) {
    s.RUTA = rutaBefore;
    s.TMPRUTA = tmprutaBefore;
    ui().stop(workFolderRefusal(workFolder(), e));
    return false;
  }
  const std::string dbPath = servidor + "\\" + datos;
  // The file as messages name it: without the doubled backslash of a folder that ends in one.
  const std::string shown = servidor.ends_with('\\') ? servidor + datos : dbPath;
  const fs::path file = mapPath(dbPath);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (!ui().noYes("LA RUTA NO EXISTE SE PROCEDERA A CREARLA", "Seleccione una Opcion")) return false;
    std::string err = copyTemplate(file);
    if (!err.empty()) {
      ui().stop(err + "\nLa empresa no se abrió.");
      return false;
    }
    isNew = true;
  }

  // Connect and read the settings before anything of the session changes, so that a file
  // that is not a company database leaves the open company as it was.
  std::shared_ptr<Database> db;
  std::optional<Settings> settings;
  std::string problem;
  bool notCompany = false;
  try {
    db = std::make_shared<Database>(file);
    settings = readSettings(*db);
    if (!settings) problem = "la tabla vkt_var no tiene la fila de parámetros";
    notCompany = !settings;
  } catch (const DbNotCompanyError& e) {
    problem = e.what();
    notCompany = true;
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    db.reset();
    if (isNew) fs::remove(file, ec);  // the copy we just made is of no use
    if (notCompany)
      ui().stop("El archivo " + shown + " no es una base de datos de empresa válida (" + problem +
                ").\nLa empresa no se abrió.");
    else
      ui().stop("No se pudo abrir la empresa " + shown + ": " + problem + ".\nLa empresa no se abrió.");
    return false;
  }

  s.EMPNUEVA = isNew;
  s.RUTATXT = servidor;
  s.W_RUTAACC = dbPath;
  s.W_ACCESS2 = true;
  openDataName() = datos;
  s.OCON = db;
  db.reset();  // the session's connection alone: the set-up's rebuild takes the file for itself
  s.ODBF.reset();
  s.ODBF3.reset();
  s.ODBF4.reset();

  if (withWindows && !isNew && companyHooks().closeList) companyHooks().closeList();
  closeAllTablesBut("nopaso");
  openRegistry();
  applySettings(*settings);
  s.companyOpen = true;
  letGo.armed = false;

  if (s.EMPNUEVA) {
    ui().alert("Puede seleccionar una empresa para cargar todas las tablas y parámetros");
    // The company data dialog shows what the import copied, so that "Grabar" keeps it.
    if (companyHooks().importInto && companyHooks().importInto() && s.OCON)
      if (std::optional<Settings> imported = readSettings(*s.OCON)) applySettings(*imported);
    ui().dialog("DatosEmpresa");
    s.EMPNUEVA = false;
  }
  s.WTIT = " AppKR520  " + std::string(48, ' ') + s.MES;
  try {
    INGRESA(withWindows);
  } catch (const DbfError& e) {
    // The company cannot be used without its caches: it is closed again, and a copy with
    // no company open shows no company's name.
    const std::string folder = s.RUTA;
    s.companyOpen = false;
    closeCompanyDatabase();
    s.W_RUTAACC.clear();
    s.NOMCIA.clear();
    CERRAR("nopaso");
    ui().stop(workFolderRefusal(folder, e));
    if (withWindows && companyHooks().paintName) companyHooks().paintName();
    return false;
  }
  return true;
}

void INGRESA(bool withWindows) {
  Session& s = S();
  s.W_DATOS = std::string(50, 'S');
  // The folder's hold first: a copy that cannot take it rebuilds nothing there.
  holdWorkFolder();
  CREATMP(s.RUTA);
  LLENAXPLAN();
  LLENAXTL();
  LLENAXTD();
  LLENAXTC();
  LLENAXPC();
  s.VKT_MTV = lineKeySeed(s.W_MMES);
  openRegistry();
  const Date today = Date::today();
  if (s.WFBACKUP < today && upperEs(openDataName()) != kSampleData) {
    ui().alert(backupWarning(s.WFBACKUP.daysTo(today)), "CUIDADO NO CUENTA CON UNA COPIA DE SEGURIDAD ACTUALIZADA");
  }
  if (withWindows && companyHooks().paintName) companyHooks().paintName();
}

std::string lineKeySeed(const std::string& month) {
  Session& s = S();
  std::string seq = "200000";
  if (s.OCON) {
    // this user's keys of the month, highest first, on the key's own index
    const std::string from = s.W_USER + month;
    std::string to = from;
    ++to.back();
    auto rs = s.OCON->query(
        "SELECT substr(mtv, 8, 6) AS m FROM vkt_vou WHERE mtv >= ? AND mtv < ? AND +mesv = ? "
        "ORDER BY mtv DESC LIMIT 1",
        {from, to, month});
    if (!rs->eof()) {
      std::string top = rs->str("m");
      if (top >= "200000") {
        long n = std::atol(top.c_str()) + 1;
        seq = n > 999999 ? "999999" : std::to_string(n);
        seq = padRight(seq, 6);
        for (auto& c : seq)
          if (c == ' ') c = '0';
      }
    }
  }
  return s.W_USER + month + seq;
}

std::string nextLineKey(const std::string& key) {
  if (key.size() < 13) return "";
  long n = std::atol(key.substr(7, 6).c_str()) + 1;
  if (n > 999999) return "";
  std::string seq = std::to_string(n);
  return key.substr(0, 7) + std::string(6 - std::min<size_t>(6, seq.size()), '0') + seq;
}

}  // namespace talmero
