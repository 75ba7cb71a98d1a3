// Opening files with the desktop's applications, and the workbook of the Excel button.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "platform/desktop.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/textfiles.h"
#include "session/workfolder.h"

namespace talmero::app {
namespace {

namespace fs = std::filesystem;

// TearDown clears both command variables and the text file opener, so that no test's command
// carries over to the next.
class DesktopTest : public test::TempFolderTest {
 protected:
  void TearDown() override {
    unsetenv("TALMERO_OPEN_COMMAND");
    unsetenv("TALMERO_TEXT_EDITOR");
    setTextFileOpener(nullptr);
    TempFolderTest::TearDown();
  }
  // A command that records the file it was asked to open in "abierto.txt".
  std::string recorder() {
    // The script writes its first argument, without a newline, to abierto.txt; owner_all
    // permissions make it executable.
    auto script = dir / "registra.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf %s \"$1\" > '" << (dir / "abierto.txt").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  // Gives an empty string if the script never ran.
  std::string recorded() {
    std::ifstream in(dir / "abierto.txt");
    std::string s;
    std::getline(in, s);
    return s;
  }
};

TEST_F(DesktopTest, NothingOpensItTellsWhereTheFileIs) {
  // "true" exits 0 and counts as opened. A failing command, or one that cannot be found, does not,
  // and then a single Info box gives the path.
  struct Case { const char* command; bool opens; } cases[] = {
      {"true", true}, {"false", false}, {"no-existe-este-programa", false}};
  for (const auto& c : cases) {
    prompts.clear();
    setenv("TALMERO_OPEN_COMMAND", c.command, 1);
    EXPECT_EQ(openWithDesktop(dir / "libro.xlsx"), c.opens) << c.command;
    if (c.opens) {
      EXPECT_TRUE(prompts.log.empty());
    } else {
      ASSERT_EQ(prompts.of(BoxKind::Info).size(), 1u) << c.command;
      EXPECT_TRUE(prompts.saw("El archivo se encuentra en:\n" + (dir / "libro.xlsx").string()));
    }
  }
}

TEST_F(DesktopTest, TextWriterOpensItsFileInTheEditor) {
  S().RUTATXT = "C:\\KR520\\";
  S().RUTA = "c:\\kr520\\DEMO";
  fs::create_directories(workFile("x").parent_path());
  createWorkTable("tmptxt");
  {
    auto t = DbfTable::open(workFile("tmptxt.dbf"));
    t->append();
    t->set("ltxt", "linea");
  }
  setenv("TALMERO_TEXT_EDITOR", recorder().c_str(), 1);
  installDesktopHooks();
  ASSERT_TRUE(G_TXT3("\\Costos.txt"));
  // The Windows path is mapped under drives/c with lower-cased folders, and the file name keeps
  // its case: "C:\KR520\" + "\Costos.txt" becomes drives/c/kr520/Costos.txt.
  EXPECT_EQ(recorded(), (dir / "drives" / "c" / "kr520" / "Costos.txt").string());
}

}  // namespace
}  // namespace talmero::app
