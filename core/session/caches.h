#pragma once
// The work folder's tables: the caches of the company's master tables (with their named
// orders), the shared work tables, and the loaders that fill the caches from the database.
//
// Every table of the work folder is opened through openWorkTable, which sets up its named
// orders (orders live in memory, so a bare DbfTable::open has none). Report work tables
// join the folder with a WorkTableRegistrar in their own source file.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

struct WorkTableDef {
  std::string name;   // file name without ".dbf", e.g. "vkt_plan", "tmptxt"
  std::vector<DbfField> fields;
  // Named orders, first = default order: tag and key expression ("cuenta", "UPPER(rs)").
  std::vector<std::pair<std::string, std::string>> orders;
  std::string alias;  // default alias ("plan", "txt"); the name when empty
};

// Adds a table to those CREATMP builds (a later definition of the same name replaces it).
void registerWorkTable(WorkTableDef def);
// For a report's source file: `static WorkTableRegistrar reg({"tmplda", {...}, {...}});`
struct WorkTableRegistrar {
  explicit WorkTableRegistrar(WorkTableDef def) { registerWorkTable(std::move(def)); }
};

// The definition of a table of the work folder; throws DbfError for an unknown name.
const WorkTableDef& workTableDef(const std::string& name);
const std::vector<DbfField>& workTableFields(const std::string& name);

// Opens a table of the work folder with its named orders set up, on its first order
// (record order when it has none). Alias "" = the table's default alias. Throws DbfError.
std::unique_ptr<DbfTable> openWorkTable(const std::string& name, DbfMode mode = DbfMode::Shared,
                                        const std::string& alias = "");
// The same, opened as the work area of `alias` (a table open under it is closed first).
DbfTable& useWorkTable(const std::string& name, DbfMode mode = DbfMode::Shared, const std::string& alias = "");
// Creates (or empties) one table of the work folder.
void createWorkTable(const std::string& name);

// Rebuilds the work folder (a program path such as "c:\kr520\DEMO"): creates it when
// missing and every registered table in it, empty, replacing existing files.
void CREATMP(const std::string& folder);

// Cache loaders: each empties its cache and refills it from the company database.
bool LLENAXPLAN();
bool LLENAXTL();
bool LLENAXTD();
bool LLENAXTC();
bool LLENAXPC();
bool LLENAXFB();
bool LLENAXFB2();

// The 109-field voucher-line layout (voucher work copy `vkt_vou` and the hand-off file).
const std::vector<DbfField>& voucherLineFields();
// One field of that layout by its name.
const DbfField& voucherLineField(std::string_view name);
// The 78 fields of the chart cache (`vkt_plan`, also `vkt_tmp`).
const std::vector<DbfField>& chartCacheFields();

}  // namespace talmero
