#pragma once

#include <string>
#include <vector>

#include "platform/cabinet/Cabinet.h"

namespace updater {

// What one run of the Updater holds: the archive, the folder it installs into and the INF
// installation command that the extraction sets.
struct CUpdaterRun {
    std::wstring archivePath;
    std::wstring targetFolder;
    std::wstring installCommand;
};

// Asks every open browser window to quit; returns how many are still open afterwards.
int CloseBrowserWindows();

// True when the archive carries a valid code signature that chains to the trusted root of the
// deployment configuration ("update.cafile") and names its publisher ("update.publisher").
bool VerifyArchive(const std::wstring& archivePath);

// Extracts every file of the archive into the run's target folder; a failure is shown in a
// message box and the run goes on.
void ExtractCabinet(CUpdaterRun& run, const std::wstring& archivePath);

// The iteration callback: where each file goes, and which INF file is installed.
platform::cabinet::Answer CabinetCallback(CUpdaterRun& run, platform::cabinet::Notification notification,
                                          platform::cabinet::FileInfo& info);

// The whole program: arguments as given (the program name first). Always returns 0.
int RunUpdater(const std::vector<std::wstring>& arguments);

// A message box of the Updater: a line on standard error, caption first.
void ShowMessage(const std::wstring& text, const std::wstring& caption);

} // namespace updater
