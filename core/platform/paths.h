#pragma once
// Windows-style paths of the program ("C:\KR520\PX7043.mdb") mapped onto this machine:
// "X:\a\b" -> <drives root>/x/a/b, each existing component matched without regard to
// letter case; "/..." is used as it stands; any other path is relative to the current folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace talmero {

// The drives root: $TALMERO_DRIVES, else "drives" in the current folder.
std::filesystem::path drivesRoot();
// Maps a program path to a real path (no folders are created).
std::filesystem::path mapPath(std::string_view programPath);
// Joins two program path pieces with one "\" between them (as the program builds paths).
std::string joinProgramPath(std::string_view folder, std::string_view name);
// The reason of a failed system call (an errno value), in words the person at the screen reads.
std::string systemReason(int err);
// Reads a TALMERO_* setting with its default.
std::string setting(const char* name, const char* defaultValue);

}  // namespace talmero
