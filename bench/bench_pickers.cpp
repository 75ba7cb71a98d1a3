// The code pickers on a company of 5,000 accounts and 20,000 parties: direct acceptance,
// and the time until a list stands ready (list table built, ordered, on its first row).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "session/caches.h"
#include "session/pickers.h"
#include "session/session.h"
#include "session/workfolder.h"

#include "timing.h"

using namespace talmero;
namespace fs = std::filesystem;
using namespace talmero::bench;

namespace {

// The fixture has 5000 accounts and 20000 parties, and every figure is the median of 11 timed
// runs.
constexpr int kAccounts = 5000;
constexpr int kParties = 20000;
constexpr int kRuns = 11;

// Runs f kRuns times and answers the median in milliseconds. With 11 runs, that is the sixth value
// in sorted order.
template <class F>
double time(F f) {
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    f();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return median(runs);
}

}  // namespace

int main() {
  // The process id in the folder name keeps concurrent runs apart.
  fs::path dir = fs::temp_directory_path() / ("talmero-bench-pickers-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  // The last argument 1 overwrites any TALMERO_DRIVES already set in the environment.
  setenv("TALMERO_DRIVES", (dir / "drives").c_str(), 1);
  ScriptedPrompts prompts;
  setUi(&prompts);
  resetSession();
  fs::copy_file(TALMERO_TEMPLATE_PATH, dir / "empresa.mdb");
  S().OCON = std::make_shared<Database>(dir / "empresa.mdb");
  {
    Database& db = *S().OCON;
    Database::Transaction tx(db);
    // Account codes run from 100000 to 104999. One in ten (i % 10 == 0) gets bd "2" and the rest
    // get "3", which gives 500 and 4500.
    for (int i = 0; i < kAccounts; ++i) {
      std::string c = std::to_string(100000 + i);
      db.execute("INSERT INTO vkt_plan (cuenta, cuenta2, nombre, bd, rnf, cta) VALUES (?, '', ?, ?, 'A', ' ')",
                 {c, "CUENTA DE PRUEBA " + c, std::string(i % 10 == 0 ? "2" : "3")});
    }
    // RUTs run from 20100000000 to 20100019999. Odd i are named "COMERCIAL …" and even i
    // "INDUSTRIAL …", 10000 of each. RUT 20100012345, used below for direct acceptance, is party
    // 12345.
    for (int i = 0; i < kParties; ++i) {
      std::string r = std::to_string(20100000000LL + i);
      db.execute("INSERT INTO vkt_pc (rut, codigo, rs, ciudad) VALUES (?, ?, ?, '30')",
                 {r, r, (i % 2 ? "COMERCIAL " : "INDUSTRIAL ") + std::to_string(i) + " S.A.C."});
    }
    tx.commit();
  }
  // The parent folder of the work files is created first so that CREATMP and the list tables have
  // somewhere to write.
  fs::create_directories(workFile("x").parent_path());
  CREATMP(S().RUTA.empty() ? "c:\\kr520\\DEMO" : S().RUTA);
  LLENAXPLAN();

  long listed = 0;
  // Every list the pickers build is counted and then declined by returning false. listed keeps the
  // count from the last run, which the print after each timing shows. Account prefix 1049, for
  // example, covers codes 104900 to 104999.
  setListChooser([&](DbfTable& list, const PickList&) {
    listed = list.count();
    return false;
  });
  PickerSlots sl;
  std::printf("pickers: %d accounts, %d parties; medians of %d runs\n", kAccounts, kParties, kRuns);
  // "100001" is account i = 1, which exists.
  double accept = time([&] { HELPPLAN("100001", "2", "0", sl); });
  std::printf("  HELPPLAN direct acceptance            %8.2f ms\n", accept);
  double all = time([&] { HELPPLAN("", "2", "1", sl); });
  std::printf("  HELPPLAN list of %ld posting accounts %8.2f ms\n", listed, all);
  double prefix = time([&] { HELPPLAN("1049", "2", "1", sl); });
  std::printf("  HELPPLAN list of %ld under a prefix    %8.2f ms\n", listed, prefix);
  double rucOk = time([&] { HELPRUCN("20100012345", sl); });
  std::printf("  HELPRUCN direct acceptance            %8.2f ms\n", rucOk);
  double rucAll = time([&] { HELPRUCN("", sl); });
  std::printf("  HELPRUCN list of %ld parties         %8.2f ms\n", listed, rucAll);
  double rucName = time([&] { HELPRUCN("comercial", sl); });
  std::printf("  HELPRUCN list of %ld by name          %8.2f ms\n", listed, rucName);
  double ruc = time([&] { HELPRUC("comercial", sl); });
  std::printf("  HELPRUC (reloads the cache) %ld by name %8.2f ms\n", listed, ruc);
  std::printf("  list of all parties / direct acceptance: %.0fx\n", rucAll / rucOk);

  // The chooser, connections and UI are released, and the process leaves the folder before it is
  // removed.
  setListChooser(nullptr);
  S().OCON.reset();
  S().ODBF.reset();
  setUi(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
