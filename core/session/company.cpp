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
#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero {

const char* const kLineKeysExhausted =
    "Se agotaron las claves de línea de este mes (secuencia 999999): no se puede grabar la línea";

namespace {

const char* const kSampleData = "PX7043.MDB";

void useNopaso() { useWorkTable("NoPaso", DbfMode::Exclusive, "nopaso"); }

// The settings of the company row, read before anything of the session changes.
struct Settings {
  std::string NOMCIA, NOMCIA4, NOMCIA30, NOMCIA31, NOMCIA32, NOMCIA33;
  std::string CMONEDAS, CMONEDAD, CCODTRIB, CCODIMP, FLAGXMES, VTOA;
  Rate CPIMP4;
  std::string VALIVAC, VALIVAV, VALIH, VALIT, VARC[10], VAUDC, VAPDC, VAUPD, WCTA18;
  Date WFBACKUP;
};

std::string two(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// Reads the settings row; throws DbError (a column missing).
std::optional<Settings> readSettings(Database& db) {
  std::string cols =
      "var1, var5, var30, var31, var32, var33, monedas, monedad, codtrib, codimp, toa, pimp4, var21, "
      "var22, var23, var15, var81, var82, var28, cta18, fbackup";
  for (int m = 0; m <= 13; ++m) cols += ", mes" + two(m);
  for (int i = 71; i <= 79; ++i) cols += ", var" + std::to_string(i);
  auto rs = db.query("SELECT " + cols + " FROM vkt_var");
  if (rs->eof()) return std::nullopt;
  Settings s;
  s.NOMCIA = rs->str("var1");
  s.NOMCIA4 = rs->str("var5");
  s.NOMCIA30 = rs->str("var30");
  s.NOMCIA31 = rs->str("var31");
  s.NOMCIA32 = rs->str("var32");
  s.NOMCIA33 = rs->str("var33");
  s.CMONEDAS = rs->str("monedas");
  s.CMONEDAD = rs->str("monedad");
  s.CCODTRIB = rs->str("codtrib");
  s.CCODIMP = rs->str("codimp");
  for (int m = 0; m <= 13; ++m) s.FLAGXMES += padRight(rs->str("mes" + two(m)), 1);
  s.VTOA = rs->str("toa");
  s.CPIMP4 = rs->rate("pimp4");
  s.VALIVAC = rs->str("var21");
  s.VALIVAV = rs->str("var22");
  s.VALIH = rs->str("var23");
  s.VALIT = rs->str("var15");
  for (int i = 1; i <= 9; ++i) s.VARC[i] = rs->str("var7" + std::to_string(i));
  s.VAUDC = rs->str("var81");
  s.VAPDC = rs->str("var82");
  s.VAUPD = rs->str("var28");
  s.WCTA18 = rs->str("cta18");
  s.WFBACKUP = rs->date("fbackup");
  return s;
}

void applySettings(const Settings& st) {
  Session& s = S();
  s.NOMCIA = st.NOMCIA;
  s.NOMCIA4 = st.NOMCIA4;
  s.NOMCIA30 = st.NOMCIA30;
  s.NOMCIA31 = st.NOMCIA31;
  s.NOMCIA32 = st.NOMCIA32;
  s.NOMCIA33 = st.NOMCIA33;
  s.CMONEDAS = st.CMONEDAS;
  s.CMONEDAD = st.CMONEDAD;
  s.CCODTRIB = st.CCODTRIB;
  s.CCODIMP = st.CCODIMP;
  s.FLAGXMES = st.FLAGXMES;
  int m = std::stoi(s.W_MMES);
  s.FLAGMES = st.FLAGXMES.substr(m, 1);
  s.VTOA = st.VTOA;
  s.CPIMP4 = st.CPIMP4;
  s.VALIVAC = st.VALIVAC;
  s.VALIVAV = st.VALIVAV;
  s.VALIH = st.VALIH;
  s.VALIT = st.VALIT;
  for (int i = 1; i <= 9; ++i) s.VARC[i] = st.VARC[i];
  s.VAUDC = st.VAUDC;
  s.VAPDC = st.VAPDC;
  s.VAUPD = st.VAUPD;
  s.WCTA18 = st.WCTA18;
  s.WFBACKUP = st.WFBACKUP;
}

// Copies the template to `target` (through a temporary file, so a failed copy leaves no
// half database). Answers an error text, or "" on success.
std::string copyTemplate(const fs::path& target) {
  fs::path tpl = templateFile();
  std::error_code ec;
  if (!fs::is_regular_file(tpl, ec))
    return "No se encuentra la plantilla de empresas \"talmero.mdb\" (" + tpl.string() + ").";
  fs::create_directories(target.parent_path(), ec);
  fs::path tmp = target;
  tmp += ".nuevo" + std::to_string(::getpid());
  fs::copy_file(tpl, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp);
    return "No se pudo copiar la plantilla de empresas \"talmero.mdb\" en " + target.string() + ": " +
           ec.message();
  }
  return "";
}

std::string userFolder() { return trim(S().W_USER); }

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
  const std::string dbPath = servidor + "\\" + datos;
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
  try {
    db = std::make_shared<Database>(file);
    settings = readSettings(*db);
    if (!settings) problem = "la tabla vkt_var no tiene la fila de parámetros";
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    db.reset();
    if (isNew) fs::remove(file, ec);  // the copy we just made is of no use
    ui().stop("El archivo " + dbPath + " no es una base de datos de empresa válida (" + problem +
              ").\nLa empresa no se abrió.");
    return false;
  }

  s.EMPNUEVA = isNew;
  s.RUTATXT = servidor;
  s.W_RUTAACC = dbPath;
  s.W_ACCESS2 = true;
  openDataName() = datos;
  s.OCON = db;
  s.ODBF.reset();
  s.ODBF3.reset();
  s.ODBF4.reset();

  if (withWindows && !isNew && companyHooks().closeList) companyHooks().closeList();
  closeAllTables();
  openRegistry();
  applySettings(*settings);
  s.companyOpen = true;

  if (s.EMPNUEVA) {
    ui().alert("Puede seleccionar una empresa para cargar todas las tablas y parámetros");
    ui().dialog("Importar");
    ui().dialog("DatosEmpresa");
    s.EMPNUEVA = false;
  }
  s.WTIT = " AppKR520  " + std::string(48, ' ') + s.MES;
  INGRESA(withWindows);
  return true;
}

void INGRESA(bool withWindows) {
  Session& s = S();
  s.W_DATOS = std::string(50, 'S');
  s.RUTA = s.TMPRUTA = "c:\\kr520\\" + userFolder();
  CREATMP(s.RUTA);
  LLENAXPLAN();
  LLENAXTL();
  LLENAXTD();
  LLENAXTC();
  LLENAXPC();
  s.VKT_MTV = lineKeySeed(s.W_MMES);
  useNopaso();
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
    auto rs = s.OCON->query(
        "SELECT MAX(substr(mtv, 8, 6)) AS m FROM vkt_vou WHERE mesv = ? AND rtrim(substr(mtv, 1, 5)) = ?",
        {month, trimRight(s.W_USER)});
    if (!rs->eof() && !rs->isNull("m")) {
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
