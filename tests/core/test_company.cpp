// Opening a company: registry name checks, creation from the template, refusals that keep
// the open company, the line-key seed and the backup warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "company_fixture.h"
#include "file_bytes.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/uselock.h"
#include "session/caches.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/workareas.h"
#include "session/session.h"

using namespace talmero;
namespace fs = std::filesystem;

namespace {

class CompanyTest : public test::CompanyFolderTest {
 protected:
  static CompanyRow row(const std::string& datos) { return {"EMPRESA", "C:\\KR520\\", datos}; }
};

// The name is trimmed and checked for .MDB without regard to case. The session is reset before
// each case, so one case's open does not carry into the next.
TEST_F(CompanyTest, DataFileNameMustEndInMdb) {
  makeCompany("ACME.MDB");
  struct Case { const char* datos; bool opens; };
  const Case cases[] = {{"ACME.DBF", false}, {"ACME", false}, {"ACME.MDB", true}, {"  acme.mdb  ", true}};
  for (const auto& c : cases) {
    resetSession();
    S().W_MMES = "03";
    prompts.clear();
    EXPECT_EQ(openCompany(row(c.datos), false), c.opens) << c.datos;
    EXPECT_EQ(S().companyOpen, c.opens) << c.datos;
    EXPECT_EQ(prompts.saw("Tiene que seleccionar una base de datos Acces"), !c.opens) << c.datos;
    EXPECT_TRUE(prompts.of(BoxKind::NoYes).empty()) << "an existing file is opened without a question";
  }
}

TEST_F(CompanyTest, MissingFileAnsweredNoOpensNothing) {
  // Answer 0 is No to the question about creating the path. The company file is not made, and
  // neither is the work folder c:\kr520\DEMO.
  prompts.answers = {0};
  EXPECT_FALSE(openCompany(row("NUEVA.MDB"), false));
  auto q = prompts.of(BoxKind::NoYes);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].text, "LA RUTA NO EXISTE SE PROCEDERA A CREARLA");
  EXPECT_EQ(q[0].title, "Seleccione una Opcion");
  EXPECT_FALSE(fs::exists(mapPath("C:\\KR520\\NUEVA.MDB")));
  EXPECT_FALSE(fs::exists(mapPath("c:\\kr520\\DEMO"))) << "the refusal leaves no work folder behind";
  EXPECT_FALSE(S().companyOpen);
  EXPECT_FALSE(S().OCON);
}

TEST_F(CompanyTest, MissingFileAnsweredYesCopiesTheTemplateAndRunsTheSetUp) {
  // Answer 1 is Yes, and both set-up dialogs are accepted. The server folder has no trailing
  // backslash, so exactly one is added before the file name.
  prompts.answers = {1};
  prompts.dialogAnswers = {true, true};
  ASSERT_TRUE(openCompany({"NUEVA", "C:\\KR520\\NUEVAS", "NUEVA.MDB"}, false));
  EXPECT_TRUE(fs::exists(mapPath("C:\\KR520\\NUEVAS\\NUEVA.MDB")));
  EXPECT_FALSE(S().EMPNUEVA);
  EXPECT_EQ(S().W_RUTAACC, "C:\\KR520\\NUEVAS\\NUEVA.MDB");
  EXPECT_EQ(S().RUTATXT, "C:\\KR520\\NUEVAS");
  // the set-up, in order: notice, import, company data
  std::vector<std::string> seq;
  // Only the notice, the value boxes' titles and the dialogs' texts are kept, to check the order
  // of the set-up steps.
  for (const auto& e : prompts.log)
    if (e.kind == BoxKind::Value) seq.push_back(e.title);
    else if (e.kind == BoxKind::Dialog || e.text == "Puede seleccionar una empresa para cargar todas las tablas y parámetros")
      seq.push_back(e.text);
  EXPECT_EQ(seq, (std::vector<std::string>{"Puede seleccionar una empresa para cargar todas las tablas y parámetros",
                                           "Ruta o archivo", "DatosEmpresa"}));
  // a fresh template: every month open
  EXPECT_EQ(S().FLAGXMES, std::string(14, 'N'));
  EXPECT_EQ(S().FLAGMES, "N");
}

TEST_F(CompanyTest, NotACompanyDatabaseKeepsTheOpenCompany) {
  makeCompany("BUENA.MDB");
  ASSERT_TRUE(openCompany(row("BUENA.MDB"), false));
  auto before = S().OCON;
  const std::string name = S().NOMCIA;

  // a text file, and an SQLite file without the company tables
  fs::path bad = mapPath("C:\\KR520\\TEXTO.MDB");
  // The two bad files: one holds plain text, the other is a valid SQLite file holding only a table
  // t.
  std::ofstream(bad) << "esto no es una base de datos\n";
  { Database other(mapPath("C:\\KR520") / "OTRA.MDB", true); other.exec("CREATE TABLE t(a)"); }
  for (const char* datos : {"TEXTO.MDB", "OTRA.MDB"}) {
    prompts.clear();
    EXPECT_FALSE(openCompany(row(datos), false)) << datos;
    auto stops = prompts.of(BoxKind::Stop);
    ASSERT_EQ(stops.size(), 1u) << datos;
    EXPECT_NE(stops[0].text.find("no es una base de datos de empresa"), std::string::npos) << stops[0].text;
    // The file as the person knows it: one backslash between folder and file.
    EXPECT_NE(stops[0].text.find("El archivo C:\\KR520\\" + std::string(datos) + " no"), std::string::npos)
        << stops[0].text;
    EXPECT_EQ(S().OCON, before) << datos;
    EXPECT_EQ(S().NOMCIA, name) << datos;
    // This is the path kept from BUENA's open. It shows two backslashes: the server folder's
    // trailing one plus the separator added before the file name.
    EXPECT_EQ(S().W_RUTAACC, "C:\\KR520\\\\BUENA.MDB") << datos;
  }
  EXPECT_TRUE(fs::exists(bad)) << "the person's file is left alone";
}

TEST_F(CompanyTest, RefusalsNameTheirRealCause) {
  makeCompany("BLOQ.MDB");
  makeCompany("LECT.MDB");
  // An exclusive use lock on BLOQ.MDB stands for another program holding it.
  auto holder = UseLock::acquire(mapPath("C:\\KR520\\BLOQ.MDB"), UseLock::Kind::Exclusive);
  ASSERT_TRUE(holder);
  fs::remove(mapPath("C:\\KR520") / "LECT.ldb");
  // A folder now stands where LECT's lock file would be created, so the lock file cannot be made.
  fs::create_directories(mapPath("C:\\KR520") / "LECT.ldb" / "x");  // the lock file cannot be made
  // ARCHIVO is a plain file, so creating C:\KR520\ARCHIVO\NUEVA fails. The message must explain
  // this in Spanish, not pass on the system's text.
  std::ofstream(mapPath("C:\\KR520") / "ARCHIVO") << "x";       // a file where a folder should be
  struct Case {
    CompanyRow row;
    std::vector<const char*> says, never;
  } cases[] = {
      {row("BLOQ.MDB"), {"No se pudo abrir la empresa", "en uso exclusivo"}, {"no es una base de datos"}},
      {row("LECT.MDB"), {"No se pudo abrir la empresa", "archivo de bloqueo", "es una carpeta"},
       {"uso exclusivo", "no es una base de datos"}},
      {{"EMPRESA", "C:\\KR520\\ARCHIVO\\NUEVA", "NUEVA.MDB"},
       {"No se pudo crear la carpeta", "una parte de la ruta no es una carpeta"},
       {"No such file", "Not a directory"}},
  };
  for (const Case& c : cases) {
    prompts.clear();
    // Yes is answered so the case whose file is missing goes on to create its folder.
    prompts.answers = {1};
    EXPECT_FALSE(openCompany(c.row, false)) << c.row.datos;
    auto stops = prompts.of(BoxKind::Stop);
    ASSERT_EQ(stops.size(), 1u) << c.row.datos;
    for (const char* part : c.says) EXPECT_NE(stops[0].text.find(part), std::string::npos) << stops[0].text;
    for (const char* part : c.never) EXPECT_EQ(stops[0].text.find(part), std::string::npos) << stops[0].text;
  }
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> folderFiles(const fs::path& dir) {
  // Maps each file name of the folder, one level deep, to its full bytes.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = test::fileBytes(e.path());
  return files;
}

// The names of the files that differ between two views of a folder (gone, new or changed).
std::string changedFiles(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  // Lists the names gone or changed in `b`, then the names new in `b`, each followed by a space.
  // An empty result means the two views match.
  std::string out;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) out += name + " ";
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += name + " ";
  return out;
}

// A second copy of the program started while a first one works in the company (a double
// click too many): the work folder is the first copy's, so the second is refused before it
// rebuilds anything there. Every table of the folder stays as the first copy left it, and the
// second copy is left with no company open and no name. Once the first ends, it opens.
TEST_F(CompanyTest, ASecondCopyRefusedAtItsStartLeavesTheWorkFolderAsItWas) {
  {
    // The block closes this connection before the fork, so neither process inherits it.
    auto db = makeCompany("ACME.MDB");
    db->execute("INSERT INTO vkt_plan (cuenta, nombre) VALUES ('1011101', 'CAJA'), ('4212101', 'FACTURAS')");
    db->execute("INSERT INTO vkt_td (td, doc) VALUES ('01', 'FACTURA')");
  }  // no connection crosses the fork
  // The ready pipe carries the child's open result. Closing the write end of the done pipe gives
  // the child end-of-file and lets it exit.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // the first copy: opens the company and works in it until the test ends
    close(ready[0]);
    close(done[1]);
    bool opened = false;
    try {
      opened = openCompany(row("ACME.MDB"), false);
    } catch (...) {
    }
    // _exit ends the child without running atexit handlers or static destructors, such as gtest's.
    if (write(ready[1], opened ? "1" : "0", 1) != 1) _exit(2);
    char c;
    if (read(done[0], &c, 1) < 0) _exit(3);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  // If an assertion returns early, the destructor still closes the done pipe so the child can
  // exit, then waits for the child.
  struct Reap {
    pid_t pid;
    int done;
    ~Reap() {
      if (done >= 0) close(done);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{pid, done[1]};
  char c = 0;
  // The parent blocks here until the child has opened the company, so the folder views below are
  // taken after the child's rebuild.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, '1') << "the first copy opened the company";
  const fs::path folder = mapPath("c:\\kr520\\DEMO");
  const auto before = folderFiles(folder);
  // The chart cache, with its two rows, must be larger than the empty origins cache. This shows
  // the child really wrote the folder.
  ASSERT_GT(before.at("vkt_plan.dbf").size(), before.at("vkt_to.dbf").size()) << "the first copy's chart is there";

  prompts.clear();
  EXPECT_FALSE(openCompany(row("ACME.MDB"), false));
  auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u) << prompts.texts();
  EXPECT_NE(stops[0].text.find("Otra copia del programa ya está usando esta carpeta"), std::string::npos) << stops[0].text;
  EXPECT_FALSE(S().companyOpen);
  EXPECT_FALSE(S().OCON);
  EXPECT_TRUE(S().NOMCIA.empty()) << S().NOMCIA;
  EXPECT_EQ(area("nopaso"), nullptr) << "the refused copy keeps nothing of the folder";
  EXPECT_EQ(changedFiles(before, folderFiles(folder)), "") << "the refused copy changed the work folder";

  // Closing done lets the child exit. Setting it to -1 keeps Reap from closing it again, and the
  // child is reaped here instead.
  close(reap.done);
  reap.done = -1;
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  reap.pid = -1;
  prompts.clear();
  EXPECT_TRUE(openCompany(row("ACME.MDB"), false)) << prompts.texts();
  EXPECT_EQ(S().NOMCIA, "ACME.MDB");
}

TEST_F(CompanyTest, AWorkFolderThatCannotBeWrittenIsNotBlamedOnOtherCopies) {
  makeCompany("ACME.MDB");
  // vkt_plan.dbf is made a folder so the rebuild fails even though no other copy holds the work
  // folder.
  fs::create_directories(mapPath("c:\\kr520\\DEMO") / "vkt_plan.dbf" / "x");  // cannot be written
  EXPECT_FALSE(openCompany(row("ACME.MDB"), false));
  auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].text.find("No se pudo preparar la carpeta de trabajo"), std::string::npos) << stops[0].text;
  EXPECT_EQ(stops[0].text.find("Otra copia del programa"), std::string::npos) << stops[0].text;
}

TEST_F(CompanyTest, MissingTemplateIsReportedAndNothingIsCreated) {
  // The template path now points into a folder that does not exist.
  setenv("TALMERO_TEMPLATE_PATH", (dir / "no-hay" / "talmero.mdb").c_str(), 1);
  prompts.answers = {1};
  EXPECT_FALSE(openCompany(row("NUEVA.MDB"), false));
  auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].text.find("talmero.mdb"), std::string::npos);
  EXPECT_FALSE(fs::exists(mapPath("C:\\KR520\\NUEVA.MDB")));
  EXPECT_FALSE(S().companyOpen);
}

TEST_F(CompanyTest, SettingsRowLoadsTheSession) {
  auto db = makeCompany("ACME.MDB");
  db->execute(
      "UPDATE vkt_var SET var1 = 'ACME SAC', var5 = '2026', var33 = '20123456789', monedas = 'S/', "
      "monedad = 'SOLES', var21 = '401111', var22 = '401112', pimp4 = ?, mes03 = 'S', var71 = 'CLIENTES'",
      {*Rate::parse("0.08")});
  // mes03 = 'S' sets FLAGMES to S and the fourth of the fourteen month flags, index 3, in
  // FLAGXMES.
  ASSERT_TRUE(openCompany(row("ACME.MDB"), false));
  EXPECT_EQ(S().NOMCIA, "ACME SAC");
  EXPECT_EQ(S().NOMCIA4, "2026");
  EXPECT_EQ(S().NOMCIA33, "20123456789");
  EXPECT_EQ(S().CMONEDAS, "S/");
  EXPECT_EQ(S().VALIVAC, "401111");
  EXPECT_EQ(S().CPIMP4, *Rate::parse("0.08"));
  EXPECT_EQ(S().VARC[1], "CLIENTES");
  EXPECT_EQ(S().FLAGMES, "S");
  EXPECT_EQ(S().FLAGXMES, "NNNSNNNNNNNNNN");
  EXPECT_EQ(S().WTIT, " AppKR520  " + std::string(48, ' ') + "MARZO    ");
  EXPECT_EQ(S().W_DATOS, std::string(50, 'S'));
  EXPECT_EQ(S().RUTA, "c:\\kr520\\DEMO");
  EXPECT_EQ(S().TMPRUTA, S().RUTA);
}

TEST_F(CompanyTest, LineKeySeed) {
  auto db = makeCompany("ACME.MDB");
  ASSERT_TRUE(openCompany(row("ACME.MDB"), false));
  // On open the seed for an empty month 03 is the floor: user "DEMO ", the month, then 200000.
  EXPECT_EQ(S().VKT_MTV, "DEMO 03200000");

  auto add = [&](const std::string& mtv, const std::string& mesv) {
    db->execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta) VALUES (?, ?, '01', 1, '101')", {mtv, mesv});
  };
  for (int i = 0; i <= 41; ++i) add("DEMO 03" + std::to_string(200000 + i), "03");
  add("DEMO 03100500", "03");   // below the floor
  add("OTRO 03500000", "03");   // another user
  add("DEMO 04300000", "04");   // another month
  // The seed is one past the user's highest key for the month at or above the floor. Keys 200000
  // to 200041 give 200042, and the single key 300000 gives 300001. Keys below the floor, other
  // users' keys and other months' keys are not counted.
  EXPECT_EQ(lineKeySeed("03"), "DEMO 03200042");
  EXPECT_EQ(lineKeySeed("04"), "DEMO 04300001");
  EXPECT_EQ(lineKeySeed("05"), "DEMO 05200000");

  add("DEMO 06100000", "06");   // only keys below the floor
  EXPECT_EQ(lineKeySeed("06"), "DEMO 06200000");

  // the six digits are used up: the seed stays at 999999 and no key follows it
  add("DEMO 07999999", "07");
  // At 999999 the seed stays at 999999, and nextLineKey returns an empty string instead of a
  // seventh digit.
  EXPECT_EQ(lineKeySeed("07"), "DEMO 07999999");
  EXPECT_EQ(nextLineKey("DEMO 07999998"), "DEMO 07999999");
  EXPECT_EQ(nextLineKey("DEMO 07999999"), "");
  EXPECT_EQ(nextLineKey("DEMO 03200041"), "DEMO 03200042");
}

TEST_F(CompanyTest, BackupWarning) {
  const std::string title = "CUIDADO NO CUENTA CON UNA COPIA DE SEGURIDAD ACTUALIZADA";
  struct Case { const char* datos; long daysAgo; bool warns; };
  // The warning appears only when the last backup is at least a day old. Today or a future date
  // stays silent, and so does a data file named px7043.mdb, in any case.
  const Case cases[] = {{"ACME.MDB", 1, true}, {"ACME.MDB", 0, false},   {"ACME.MDB", -3, false},
                        {"px7043.MDB", 30, false}, {"PX7043.mdb", 1, false}, {"ACME.MDB", 400, true}};
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets its own folder, C1 to C6, so the companies do not share work folders.
    const std::string folder = "C:\\KR520\\C" + std::to_string(++i);
    auto db = makeCompany(c.datos, folder);
    db->execute("UPDATE vkt_var SET fbackup = ?", {Date::today().addDays(-c.daysAgo)});
    db.reset();
    prompts.clear();
    ASSERT_TRUE(openCompany({"EMPRESA", folder, c.datos}, false));
    std::vector<ScriptedPrompts::Entry> warnings;
    for (const auto& e : prompts.log)
      if (e.title == title) warnings.push_back(e);
    ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.datos << " " << c.daysAgo;
    if (c.warns) {
      std::string n = std::to_string(c.daysAgo);
      // The day count is right-aligned in ten characters: for 1 day, nine spaces and then "1".
      EXPECT_EQ(warnings[0].text, "TIENE " + std::string(10 - n.size(), ' ') + n +
                                      " DIAS SIN REALIZAR UNA COPIA DE SEGURIDAD DE ESTA EMPRESA");
    }
  }
}

TEST_F(CompanyTest, StartUpOpensTheFirstUndeletedCompanyOfTheRegistry) {
  // the starting registry names the sample database, which is missing here: answered No
  createStartingRegistry();
  openRegistry();
  // No answer is scripted for the question about the missing sample database, and the start-up
  // opens nothing.
  EXPECT_FALSE(SELEEMP(false));
  auto q = prompts.of(BoxKind::NoYes);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].text, "LA RUTA NO EXISTE SE PROCEDERA A CREARLA");
  EXPECT_FALSE(S().companyOpen);

  // first row deleted: the first undeleted row opens
  makeCompany("SEGUNDA.MDB");
  {
    DbfTable& emp = openRegistry();
    // The first row is deleted and a row for SEGUNDA is appended, so the start-up must skip the
    // deleted record.
    emp.deleteRecord();
    ASSERT_TRUE(emp.append());
    emp.set("des", "SEGUNDA");
    emp.set("servidor", "C:\\KR520\\");
    emp.set("datos", "SEGUNDA.MDB");
    emp.unlockAll();
  }
  prompts.clear();
  openRegistry();
  ASSERT_TRUE(SELEEMP(false));
  EXPECT_EQ(S().NOMCIA, "SEGUNDA.MDB");
  EXPECT_TRUE(prompts.of(BoxKind::NoYes).empty());
  // the registry stays open as "emp", and the failure log as "nopaso"
  EXPECT_NE(area("emp"), nullptr);
  EXPECT_NE(area("nopaso"), nullptr);
}

}  // namespace
