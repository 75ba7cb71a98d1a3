#pragma once
// Backup, compaction and the clean-up of characters that the electronic books reject.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dates.h"

namespace talmero {

// "<company name> dd-mm-yyyy.ZIP": the name trimmed, one blank, the day.
std::string backupArchiveName(const std::string& nomcia, const Date& day);

// Progress of a compression: percent 0 to 100 and the text line ("Comprimiendo <file>").
using CompressProgress = std::function<void(int percent, const std::string& text)>;

// COMPRIME: compresses `file` at level 9 into the new archive `archive`, under its own file
// name. Shows the success ("BackUp") or failure box. The archive is written under a
// temporary name and takes its own name only when complete. Answers true on success.
bool COMPRIME(const std::filesystem::path& archive, const std::filesystem::path& file,
              const CompressProgress& progress = {});

struct BackupResult {
  bool written = false;               // the archive was written and the date recorded
  std::filesystem::path archive;      // in the current folder
  bool endProgram = true;             // the program ends after a backup, in every case
};

// BACKUP: the open company's database into "<company> dd-mm-yyyy.ZIP" in the current folder;
// the date goes to vkt_var (fbackup) only when the archive was written. The caller ends
// the program afterwards.
BackupResult BACKUP(const CompressProgress& progress = {});

// REPAIRUM: compacts the company database (exclusive use required) into the temporary
// database "C:\KR520\bdtemporal.mdb", keeps the previous file as "<name>._db" and puts the
// compacted one in its place. True after the process; false on a refusal or failure.
bool REPAIRUM();

// B_CARACTER: carriage returns and line feeds become blanks in the descriptions of the
// working month's lines and in every party name.
void B_CARACTER();
// B_DATO("1") runs B_CARACTER.
void B_DATO(const std::string& which);

// The text with every carriage return and line feed replaced by one blank.
std::string withoutLineBreaks(std::string text);

}  // namespace talmero
