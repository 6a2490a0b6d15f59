/*
 * Compares a version text from the update server with the add-on's own and, when the server's is
 * greater, takes the user through an offer, a download and a warning before a separate Updater
 * process gets the archive. VersionCheckThread runs these steps in that order, and a refusal or
 * failure at one of them ends the check. The last step goes to a replaceable starter shared under
 * a mutex; when none is set, the plain or elevated start adds the module folder and ends in
 * StartUpdaterFrom.
 */
#include "addon/update/VersionCheck.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "addon/catalogue/HttpDownload.h"
#include "addon/core/DiagnosticLog.h"
#include "addon/core/Module.h"
#include "addon/core/ModuleResources.h"
#include "addon/core/Version.h"
#include "addon/core/VistaSupport.h"
#include "addon/update/UpdateDialog.h"
#include "platform/config/Config.h"
#include "platform/config/ModulePath.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/ui/UserInterface.h"

namespace vantro {

namespace {

// The version buffer is one byte larger than this and zero-filled, so a text of the full seven
// bytes still ends in a NUL.
constexpr std::uint32_t kVersionByteLimit = 7;
constexpr size_t kMaxModulePath = 520;

// Nothing is put between host and path, so the path must bring its own leading "/".
std::wstring UpdateServerUrl(const wchar_t* path)
{
    return L"http://" + platform::GetConfigValue(platform::config::kUpdateHost) + path;
}

} // namespace

bool IsNewerVersion(const char* serverText)
{
    // std::tolower is defined only for unsigned char values and EOF, so plain char bytes above 127
    // could be out of its range.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(serverText);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(kAddonVersion);
    for (;; ++a, ++b) {
        int ca = std::tolower(*a), cb = std::tolower(*b);
        // The terminator takes part in the comparison: against "2.0", a server text "2.0.1"
        // compares '.' with 0 and is newer, while "2" compares 0 with '.' and is not. An empty
        // text is therefore never newer.
        if (ca != cb)
            return ca > cb;
        // Both texts ended together, so they are equal. Stopping here also keeps the pointers from
        // running past the terminators.
        if (ca == 0)
            return false;
    }
}

std::wstring GetModuleFolder()
{
    // The address of this very function identifies the binary that contains it, which is the
    // add-on's module and not the program that loaded it.
    std::wstring path = platform::PathToWide(platform::BinaryHolding(reinterpret_cast<const void*>(&GetModuleFolder)).file);
    if (path.empty())
        return L"/";
    if (path.size() > kMaxModulePath)
        path.resize(kMaxModulePath);
    size_t slash = path.find_last_of(L'/');
    // The cut drops the slash and the append puts one back, so "/opt/a/mod.so" gives "/opt/a/",
    // and both "/mod.so" and a bare "mod.so" give "/".
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash)) + L"/";
}

std::wstring GetUpdateArchivePath()
{
    return GetDataFolder() + L"/Vantro/Vantro.cab";
}

std::vector<std::string> UpdaterCommandLine(const std::wstring& moduleFolder, const std::wstring& archivePath)
{
    // The program name is appended directly, so moduleFolder must already end in "/".
    return {platform::WideToNarrow(moduleFolder + L"Updater"), platform::WideToNarrow(archivePath),
            platform::WideToNarrow(moduleFolder)};
}

std::wstring GetUpdaterLogPath()
{
    return GetDataFolder() + L"/Vantro/Updater.log";
}

void StartUpdaterFrom(const std::wstring& moduleFolder, const std::wstring& archivePath, bool elevated)
{
    const auto argv = UpdaterCommandLine(moduleFolder, archivePath);
    // Apart from the browser: its own session, so that it outlives the browser's terminal, and
    // its console in a log file.
    platform::process::StartOptions options;
    options.ownSession = true;
    options.outputFile = platform::WideToNarrow(GetUpdaterLogPath());
    std::error_code ec;
    // With an error code the call does not throw; a folder that cannot be created does not stop
    // the start from being tried.
    std::filesystem::create_directories(std::filesystem::path(options.outputFile).parent_path(), ec);
    const int pid =
        elevated ? platform::process::StartElevated(argv, options) : platform::process::StartDetached(argv, options);
    if (pid > 0)
        return;
    // Taken before the logging and the message box, since either could overwrite errno.
    const std::wstring why = platform::NarrowToWide(std::strerror(errno));
    VANTRO_LOG_INFO(L"StartUpdater>> cannot start %s: %s", platform::NarrowToWide(argv[0]), why);
    platform::ui::CurrentUserInterface().MessageBox(
        L"The update cannot be installed: " + platform::NarrowToWide(argv[0]) + L" cannot be started (" + why + L").",
        L"Vantro", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
}

void StartUpdaterElevated(const std::wstring& archivePath)
{
    StartUpdaterFrom(GetModuleFolder(), archivePath, true);
}

void StartUpdater(const std::wstring& archivePath)
{
    StartUpdaterFrom(GetModuleFolder(), archivePath, false);
}

namespace {
// Guards g_starter, which may be replaced on one thread while the check reads it on its own.
std::mutex g_starterLock;
std::function<void(const std::wstring&, bool)> g_starter;
} // namespace

void SetUpdaterStarter(std::function<void(const std::wstring& archivePath, bool elevated)> starter)
{
    std::lock_guard lock(g_starterLock);
    g_starter = std::move(starter);
}

unsigned VersionCheckThread(void*)
{
    CModuleReference running; // the module stays loaded while the check runs
    char buffer[kVersionByteLimit + 1] = {};
    std::uint32_t read = 0;
    // A failed request ends the check silently; the user sees nothing until a newer version is
    // found.
    if (!HttpDownload(buffer, read, UpdateServerUrl(L"/ie-version.txt"), kVersionByteLimit))
        return 0;
    if (!IsNewerVersion(buffer))
        return 0;
    VANTRO_LOG_INFO(L"VersionCheckThread>> newer version available");

    auto& ui = platform::ui::CurrentUserInterface();
    if (ui.MessageBox(LoadModuleString(IDS_UPDATE_AVAILABLE), L"Vantro", platform::ui::Buttons::YesNo,
                      platform::ui::Icon::None) != IDYES)
        return 0;

    const std::wstring archive = GetUpdateArchivePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(platform::WideToNarrow(archive)).parent_path(), ec);
    CURLUpdateDlg dialog(UpdateServerUrl(L"/VANTR.CAB"), archive);
    if (dialog.DoModal() != 1) {
        if (!dialog.Failure().empty())
            ui.MessageBox(L"The update could not be downloaded: " + dialog.Failure(), L"Vantro", platform::ui::Buttons::Ok,
                          platform::ui::Icon::Warning);
        return 0;
    }

    // Asked only once the archive is complete; answering No leaves it on disk and starts nothing.
    if (ui.MessageBox(LoadModuleString(IDS_UPDATE_CLOSE_IE), LoadModuleString(IDS_WARNING),
                      platform::ui::Buttons::YesNo, platform::ui::Icon::Warning) != IDYES)
        return 0;

    const bool elevated = VistaSupport().IsProtectedMode();
    std::function<void(const std::wstring&, bool)> starter;
    {
        // The starter is copied under the lock and called after its release, so it may itself call
        // SetUpdaterStarter without deadlocking, and a replacement meanwhile does not destroy the
        // function being run.
        std::lock_guard lock(g_starterLock);
        starter = g_starter;
    }
    if (starter)
        starter(archive, elevated);
    else if (elevated)
        StartUpdaterElevated(archive);
    else
        StartUpdater(archive);
    return 0;
}

} // namespace vantro
