#pragma once
// The simplified journal: written to a workbook and opened with the desktop's application.
#include <filesystem>

namespace talmero::app {

// Menu entries "Libro &Diario Simplificado". Answers the workbook written (empty on failure).
std::filesystem::path R_LDS2();

}  // namespace talmero::app
