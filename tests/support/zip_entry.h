#pragma once
// One entry of a zip file (an .xlsx part) as text: "<no zip>" or "<missing>" when absent.
#include <minizip/unzip.h>

#include <filesystem>
#include <string>

namespace talmero::test {

inline std::string zipEntry(const std::filesystem::path& zip, const std::string& name) {
  unzFile z = unzOpen(zip.c_str());
  if (!z) return "<no zip>";
  std::string out = "<missing>";
  if (unzLocateFile(z, name.c_str(), 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    out.clear();
    char buf[4096];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) out.append(buf, n);
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return out;
}

}  // namespace talmero::test
