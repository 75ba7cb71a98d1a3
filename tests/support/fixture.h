#pragma once
// Shared test fixture: a fresh temporary folder that is the current folder and the drives
// root, a fresh session and scripted prompts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/prompts.h"

namespace talmero::test {

// Path of the generated empty company template.
std::filesystem::path templatePath();
// Folder of the program's resources (schema, report templates, images).
std::filesystem::path resourcesPath();

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir;       // the temporary folder (current folder)
  std::filesystem::path oldCwd;
  ScriptedPrompts prompts;
};

}  // namespace talmero::test
