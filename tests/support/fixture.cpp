#include "fixture.h"

#include <cstdlib>
#include <random>

#include "maintenance/import.h"
#include "session/session.h"
#include "session/workareas.h"

namespace fs = std::filesystem;

namespace talmero::test {

fs::path templatePath() { return fs::path(TALMERO_TEMPLATE_PATH); }
fs::path shippedTemplatePath() { return fs::path(TALMERO_SHIPPED_TEMPLATE_PATH); }
fs::path resourcesPath() { return fs::path(TALMERO_RESOURCES); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
}

void TempFolderTest::SetUp() {
  std::random_device rd;
  dir = fs::temp_directory_path() / ("talmero-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(dir);
  oldCwd = fs::current_path();
  fs::current_path(dir);
  setenv("TALMERO_DRIVES", (dir / "drives").c_str(), 1);
  home = dir.string() + "-home";
  fs::create_directories(home);
  homeEnv = std::make_unique<ScopedEnv>("HOME", home.c_str());
  xdgConfigEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home / ".config").c_str());
  resetSession();
  setUi(&prompts);
  offerImportToNewCompanies();
}

void TempFolderTest::TearDown() {
  closeAllTables();
  setRetryPause({});
  setUi(nullptr);
  resetSession();
  fs::current_path(oldCwd);
  xdgConfigEnv.reset();
  homeEnv.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(home, ec);
}

}  // namespace talmero::test
