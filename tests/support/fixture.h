#pragma once
// Shared test fixture: a fresh temporary folder that is the current folder and the drives
// root, a fresh session and scripted prompts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/prompts.h"

namespace talmero::test {

// Path of the bare company template (tables and settings row only), on which tests build
// their own small charts.
std::filesystem::path templatePath();
// Path of the template shipped with the program, with its starting rows (chart of
// accounts, document types, origins, settings, statement formats).
std::filesystem::path shippedTemplatePath();
// Folder of the program's resources (schema, report templates, images).
std::filesystem::path resourcesPath();

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir;       // the temporary folder (current folder)
  std::filesystem::path oldCwd;
  ScriptedPrompts prompts;
  // The person's home folder, beside the temporary folder and removed with it (without a
  // documents folder), with its own XDG settings: what a test saves where the person keeps
  // files never reaches the real home.
  std::filesystem::path home;
  std::unique_ptr<ScopedEnv> homeEnv, xdgConfigEnv;
};

}  // namespace talmero::test
