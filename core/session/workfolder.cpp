/*
 * Locates files of the session's work folder, using a fixed demo folder when RUTA is empty, and
 * defines the two-column nopaso log layout.
 */
#include "session/workfolder.h"

#include "platform/paths.h"
#include "session/session.h"

namespace talmero {

std::filesystem::path workFile(const std::string& name) {
  std::string folder = S().RUTA.empty() ? std::string("c:\\kr520\\") + "DEMO" : S().RUTA;
  return mapPath(joinProgramPath(folder, name));
}

const std::vector<DbfField>& nopasoFields() {
  static const std::vector<DbfField> f = {{"TABLA", 'C', 30, 0}, {"DATO", 'C', 250, 0}};
  return f;
}

}  // namespace talmero
