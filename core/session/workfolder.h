#pragma once
// The work folder of the session ("c:\kr520\DEMO": RUTA) and files in it.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

// Real path of a file of the work folder, e.g. workFile("vkt_plan.dbf").
std::filesystem::path workFile(const std::string& name);
// Layout of the insert-failure log `nopaso`.
const std::vector<DbfField>& nopasoFields();

}  // namespace talmero
