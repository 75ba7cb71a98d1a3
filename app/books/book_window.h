#pragma once
// Shared steps of the books' and statements' report windows.
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "session/listwindow.h"

namespace talmero::app {

// Builds a report's work table with `build` (which answers the window title), reopens it
// shared under `config.alias` and opens the list window titled with that title, with the
// footers `footers` gives once the table is built (none when empty). A table that cannot
// be made (open elsewhere) is reported in a stop box and no window opens.
ListWindow* openBookWindow(const std::filesystem::path& table, ListWindowConfig config,
                           const std::function<std::string()>& build,
                           const std::function<std::vector<ListFooter>()>& footers = {});

// Browse columns of the books.
ListColumn textColumn(const QString& caption, const std::string& field, int width = 0);
ListColumn amountColumn(const QString& caption, const std::string& field, const std::string& picture);
// "Vou": the voucher number right-aligned in five characters, blank when 0.
ListColumn vouColumn();
// A date field shown dd/mm/yyyy, blank when empty.
ListColumn dateColumn(const QString& caption, const std::string& field);

// The third title of the printouts: the local currency's name or "Dolares".
std::string currencyTitle(int currency);

}  // namespace talmero::app
