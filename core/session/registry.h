#pragma once
// The company registry "empresa.vkt": one row per company database, in the program folder
// (the current folder), open shared under the alias "emp" for the whole run.
#include <filesystem>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

// Fields of the registry, in their order: des C30, servidor C50, datos C20, usuario C30,
// clave C20.
const std::vector<DbfField>& registryFields();
// The registry file of the current folder.
std::filesystem::path registryPath();
// Creates an empty registry (an existing file is replaced). Throws DbfError.
void CREAEMP();
// Creates the registry with its one starting row ("DEMO1", "C:\KR520\", "PX7043.mdb") and
// closes every open table. A file left half-written by a failure is removed. Throws DbfError.
void createStartingRegistry();
// Closes "emp" and opens the registry shared under that alias, in the current area, standing
// on its first row (deleted rows are skipped). Throws DbfError.
DbfTable& openRegistry();

}  // namespace talmero
