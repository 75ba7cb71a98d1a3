#pragma once
// A temporary program folder for the benchmarks: current folder and drives root, scripted
// prompts, the company registry, and a copy of the template at C:\KR520\BENCH.MDB.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/db.h"
#include "session/workfolder.h"

#include "platform/paths.h"
#include "platform/prompts.h"
#include "session/registry.h"
#include "session/session.h"

namespace talmero::bench {

inline std::filesystem::path prepareBenchCompany(const std::string& name, ScriptedPrompts& prompts) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("talmero-bench-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  setenv("TALMERO_DRIVES", (dir / "drives").c_str(), 1);
  setenv("TALMERO_TEMPLATE_PATH", TALMERO_TEMPLATE_PATH, 1);
  setUi(&prompts);
  CREAEMP();
  fs::path file = mapPath("C:\\KR520\\BENCH.MDB");
  fs::create_directories(file.parent_path());
  fs::copy_file(TALMERO_TEMPLATE_PATH, file, fs::copy_options::overwrite_existing);
  return file;
}

// A session for the book benchmarks: drives root in a temporary folder, scripted prompts,
// the work folder, soles and December as working month. Answers the temporary folder.
inline std::filesystem::path prepareBookSession(const std::string& name, ScriptedPrompts& prompts) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("talmero-bench-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  setenv("TALMERO_DRIVES", (dir / "drives").c_str(), 1);
  setUi(&prompts);
  S().RUTA = S().TMPRUTA = "c:\\kr520\\DEMO";
  S().CMONEDAD = "SOLES";
  S().W_MMES = "12";
  S().W_MES = 12;
  NMES("12");
  return dir;
}

// The export benchmarks' company: the template at C:\KR520\BENCH.MDB filled by `generate`
// and open in the session, tax id 20000000001, year 2015, March, purchase and sales tax
// accounts 40111 / 40112, export folder C:\KR520 and the work folder made.
inline void prepareExportSession(const std::string& name, ScriptedPrompts& prompts,
                                 const std::function<void(Database&)>& generate) {
  S().OCON = std::make_shared<Database>(prepareBenchCompany(name, prompts));
  generate(*S().OCON);
  Session& s = S();
  s.RUTA = "c:\\kr520\\BENCH";
  s.RUTATXT = "C:\\KR520";
  s.W_MMES = "03";
  s.NOMCIA4 = "2015";
  s.NOMCIA33 = "20000000001";
  s.VALIVAC = "40111";
  s.VALIVAV = "40112";
  std::filesystem::create_directories(workFile("x").parent_path());
}

}  // namespace talmero::bench
