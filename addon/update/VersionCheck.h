#pragma once
// The weekly version check: asks the update server for the newest version, offers the
// download, and hands the archive to the Updater.
#include <functional>
#include <string>
#include <vector>

namespace vantro {

// The thread procedure; the parameter is ignored; returns 0. Started detached from the
// helper's attachment when no browser attached the add-on for more than seven days.
unsigned VersionCheckThread(void* parameter);

// True when the server's version text is greater than the add-on's own version "2.0", as a
// case-insensitive byte-wise text comparison (so "2.1", "2.0a" and "2.0\n" are newer, "10.0"
// and "1.9" are not).
bool IsNewerVersion(const char* serverText);

// The folder of the module that holds this code, with a trailing "/".
std::wstring GetModuleFolder();

// The archive's local copy: the data folder, "/Vantro/Vantro.cab".
std::wstring GetUpdateArchivePath();

// The Updater's argument vector for an archive: the program in the module folder, the archive,
// and the module folder with its one trailing "/".
std::vector<std::string> UpdaterCommandLine(const std::wstring& moduleFolder, const std::wstring& archivePath);

// Where the Updater's console goes: the data folder, "/Vantro/Updater.log".
std::wstring GetUpdaterLogPath();

// Start the Updater from the module folder without waiting for it; elevated through the
// system's elevation prompt, or plainly. It runs in a session of its own with its console in
// the log file. A start that fails is logged and shown in a message box.
void StartUpdaterElevated(const std::wstring& archivePath);
void StartUpdater(const std::wstring& archivePath);
// The same from a given module folder.
void StartUpdaterFrom(const std::wstring& moduleFolder, const std::wstring& archivePath, bool elevated);

// Replaces how the version check starts the Updater at its last step (tests); an empty
// function restores StartUpdater/StartUpdaterElevated.
void SetUpdaterStarter(std::function<void(const std::wstring& archivePath, bool elevated)> starter);

} // namespace vantro
