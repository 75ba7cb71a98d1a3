#pragma once
// A temporary folder with an empty company registry, the template found by the opening, and
// companies made from the template; the working month is March.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/session.h"

namespace talmero::test {

class CompanyFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("TALMERO_TEMPLATE_PATH", templatePath().c_str(), 1);
    S().W_MES = 3;
    S().W_MMES = "03";
    NMES("03");
    CREAEMP();  // the registry the program keeps open
  }
  void TearDown() override {
    unsetenv("TALMERO_TEMPLATE_PATH");
    TempFolderTest::TearDown();
  }
  // A company database copied from the template into <servidor>\<datos>, last backup today,
  // company name = datos.
  std::shared_ptr<Database> makeCompany(const std::string& datos, const std::string& servidor = "C:\\KR520\\") {
    std::filesystem::path file = mapPath(servidor + "\\" + datos);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(templatePath(), file, std::filesystem::copy_options::overwrite_existing);
    auto db = std::make_shared<Database>(file);
    db->execute("UPDATE vkt_var SET fbackup = ?, var1 = ?", {Date::today(), datos});
    return db;
  }
};

}  // namespace talmero::test
