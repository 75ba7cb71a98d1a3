#pragma once
// The desktop's applications: opening files with their default application and in the
// text editor. Settings (environment):
//   TALMERO_OPEN_COMMAND  opener of files with their default application ("xdg-open")
//   TALMERO_TEXT_EDITOR   command of the text editor ("" = the desktop's default for text)
#include <filesystem>
#include <string>

namespace talmero::app {

// The folder where the person keeps files, where exported workbooks go: the desktop's
// documents folder (XDG), or the home folder when there is none.
std::filesystem::path documentsFolder();
// Opens the file with the desktop's default application; when none opens it, tells the
// person where the file is. Answers whether it was opened.
bool openWithDesktop(const std::filesystem::path& file);
// Opens the file in the text editor (TALMERO_TEXT_EDITOR, else the desktop's default).
bool openInTextEditor(const std::filesystem::path& file);
// Opens a web address in the desktop's browser (TALMERO_OPEN_COMMAND); when nothing opens
// it, tells the person the address. Answers whether it was opened.
bool openAddress(const std::string& address);
// Makes the engine's text writers open their files in the text editor.
void installDesktopHooks();

}  // namespace talmero::app
