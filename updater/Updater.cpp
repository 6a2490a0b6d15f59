/*
 * Runs an update from start to end: it closes the browser windows, checks the arguments, copies
 * the archive into a private folder, verifies that copy and only then extracts it. During
 * extraction CabinetCallback picks each file's target path and leaves an install command in the
 * CUpdaterRun, which RunUpdater then hands to the INF installer with a CRegistryTarget. Problems
 * are reported as text only, since the exit value stays 0 on every path.
 */
#include "updater/Updater.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/config/Config.h"
#include "platform/inf/Inf.h"
#include "platform/process/Process.h"
#include "platform/shellwindows/ShellWindows.h"
#include "platform/text/Text.h"
#include "updater/ArchiveSignature.h"
#include "updater/RegistryTarget.h"

namespace updater {

namespace fs = std::filesystem;
using platform::cabinet::Answer;
using platform::cabinet::Notification;

namespace {

constexpr size_t kMaxArgument = 259;
constexpr int kClosePasses = 10;
constexpr auto kClosePause = std::chrono::milliseconds(500);

void Print(const std::wstring& text)
{
    std::fputs(platform::WideToNarrow(text).c_str(), stdout);
    // Flushed at once, so that the text keeps its order relative to the messages that ShowMessage
    // writes to standard error.
    std::fflush(stdout);
}

std::wstring Format(const wchar_t* before, const std::wstring& value, const wchar_t* after = L"")
{
    return before + value + after;
}

// A name from the cabinet that stays inside the target folder: no folder part, no "." or "..".
bool SafeCabinetName(const std::string& name)
{
    // The target path is built by plain concatenation, so a separator here could lead to another
    // folder: "../x" is refused, "a..b" is fine. A NUL is refused because C file functions would
    // stop reading the name there.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

void ShowMessage(const std::wstring& text, const std::wstring& caption)
{
    std::fprintf(stderr, "%s: %s\n", platform::WideToNarrow(caption).c_str(), platform::WideToNarrow(text).c_str());
}

int CloseBrowserWindows()
{
    for (const auto& window : platform::shellwindows::ListWindows())
        platform::shellwindows::QuitWindow(window);
    // Lists the windows afresh instead of counting requests: a window that is still closing counts
    // as open, which is why RunUpdater asks repeatedly.
    return static_cast<int>(platform::shellwindows::ListWindows().size());
}

bool VerifyArchive(const std::wstring& archivePath)
{
    const std::string caFile = platform::WideToNarrow(platform::GetConfigValue(platform::config::kUpdateCaFile));
    const std::string publisher = platform::WideToNarrow(platform::GetConfigValue(platform::config::kUpdatePublisher));
    // Missing configuration means refusal, not a skipped check: without a root file and a
    // publisher there is nothing to verify against.
    if (caFile.empty() || publisher.empty() || !fs::exists(caFile)) {
        ShowMessage(L"The update cannot be verified: no trusted root or publisher is configured.", L"Vantro");
        return false;
    }
    const SignatureCheck check = CheckArchiveSignature(platform::WideToNarrow(archivePath), caFile, publisher);
    if (!check.trusted) {
        Print(L"\nThe archive's signature does not verify (" + platform::NarrowToWide(check.reason) +
              L"); nothing is installed.");
        return false;
    }
    return true;
}

Answer CabinetCallback(CUpdaterRun& run, Notification notification, platform::cabinet::FileInfo& info)
{
    switch (notification) {
    case Notification::FileInCabinet:
        if (!SafeCabinetName(info.nameInCabinet)) {
            Print(L"\n\nNot extracted (outside the target folder): " + platform::NarrowToWide(info.nameInCabinet) + L"\n");
            return Answer::Skip;
        }
        // Needs targetFolder to end in "/", which RunUpdater ensures.
        info.targetPath = platform::WideToNarrow(run.targetFolder) + info.nameInCabinet;
        Print(Format(L"\n\nIn cabinet ", platform::NarrowToWide(info.targetPath), L"\n"));
        return Answer::DoIt;
    case Notification::FileExtracted: {
        std::wstring target = platform::NarrowToWide(info.targetPath);
        Print(Format(L"\n\nExtracted ", target, L"\n"));
        if (target.find(L".inf") != std::wstring::npos)
            run.installCommand = L"DefaultInstall 132 " + target;
        return Answer::NoError;
    }
    case Notification::NeedNewCabinet:
        return Answer::NoError;
    }
    return Answer::NoError;
}

void ExtractCabinet(CUpdaterRun& run, const std::wstring& archivePath)
{
    std::string error;
    // The callback holds run by reference, so what it records there is visible to the caller once
    // the iteration returns.
    bool ok = platform::cabinet::IterateCabinet(
        platform::WideToNarrow(archivePath),
        [&run](Notification n, platform::cabinet::FileInfo& info) { return CabinetCallback(run, n, info); }, error);
    if (!ok)
        ShowMessage(platform::NarrowToWide(error), L"SetupIterateCabinet() Error :");
}

int RunUpdater(const std::vector<std::wstring>& arguments)
{
    int open = 0;
    // At most 10 passes with a pause of 500 ms each, so about 5 seconds of waiting. The pause also
    // follows the pass that finds no window left.
    for (int pass = 0; pass < kClosePasses; ++pass) {
        open = CloseBrowserWindows();
        std::this_thread::sleep_for(kClosePause);
        if (open <= 0)
            break;
    }
    if (open > 0) {
        ShowMessage(L"Sorry, not all IE instances were closed. Update aborted.", L"Vantro");
        return 0;
    }
    // Three entries are needed: the program's name, the archive and the target folder.
    if (arguments.size() < 3) {
        Print(L"\nillegal number of parameters");
        return 0;
    }
    Print(L"\narg. num. " + std::to_wstring(arguments.size()));

    CUpdaterRun run;
    if (arguments[1].size() > kMaxArgument || arguments[2].size() > kMaxArgument) {
        Print(L"\nan argument is longer than 259 characters; nothing is installed");
        return 0;
    }
    run.archivePath = arguments[1];
    size_t slash = arguments[2].find_last_of(L'/');
    if (slash == std::wstring::npos) {
        Print(L"\nthe target folder has no \"/\"; nothing is installed");
        return 0;
    }
    // Keeps everything up to and including the last slash: "/opt/app/" stays whole, while
    // "/opt/app" becomes "/opt/", so a folder has to be given with its final slash.
    run.targetFolder = arguments[2].substr(0, slash + 1);
    Print(L"\nfile name: " + run.archivePath);
    Print(L"\nfile path: " + run.targetFolder);

    // Verify and extract a private copy, so that the archive cannot change in between.
    char pattern[] = "/tmp/vantro-update-XXXXXX";
    // mkdtemp writes the generated name into pattern, which therefore has to be a writable array
    // that lives as long as privateFolder is used. The folder it creates is open to its owner
    // only.
    const char* privateFolder = mkdtemp(pattern);
    if (!privateFolder) {
        ShowMessage(L"The update cannot be installed: no private folder in /tmp (" +
                        platform::NarrowToWide(std::strerror(errno)) + L").",
                    L"Vantro");
        return 0;
    }
    const fs::path copy = fs::path(privateFolder) / "update.cab";
    std::error_code ec;
    // With the error_code overload a failed copy arrives in ec instead of as an exception, so the
    // cleanup at the end is still reached.
    fs::copy_file(platform::WideToNarrow(run.archivePath), copy, ec);
    if (ec) {
        ShowMessage(L"The archive " + run.archivePath + L" cannot be read (" + platform::NarrowToWide(ec.message()) +
                        L"); nothing is installed.",
                    L"Vantro");
    } else if (VerifyArchive(platform::NarrowToWide(copy.string()))) {
        // Has to be given the same copy that was verified, not run.archivePath, which others may
        // be able to change meanwhile.
        ExtractCabinet(run, platform::NarrowToWide(copy.string()));
        // Stays empty when the extraction met no INF file; the files are then in place and no
        // installation section runs.
        if (!run.installCommand.empty()) {
            CRegistryTarget target;
            platform::inf::InstallHinfSection(platform::WideToNarrow(run.installCommand), target, std::cout);
        }
    }
    // Reached after success, a failed copy and a failed verification alike. An error while
    // removing lands in ec and does not change the outcome.
    fs::remove_all(privateFolder, ec);
    return 0;
}

} // namespace updater
