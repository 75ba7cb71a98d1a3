#pragma once
// A company copied from the template and open as the session's company, with the work
// folder "c:\kr520\DEMO" and the working month given.
#include <filesystem>
#include <memory>
#include <string>

#include "fixture.h"
#include "platform/db.h"
#include "session/session.h"

namespace talmero::test {

inline void openTemplateCompany(const std::filesystem::path& dir, const std::string& month) {
  std::filesystem::copy_file(templatePath(), dir / "company.mdb");
  S().OCON = std::make_shared<Database>(dir / "company.mdb");
  S().RUTA = S().TMPRUTA = "c:\\kr520\\DEMO";
  S().CMONEDAD = "SOLES";
  S().W_MMES = month;
  S().W_MES = std::stoi(month);
  NMES(month);
}

}  // namespace talmero::test
