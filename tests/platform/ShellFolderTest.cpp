// The data folders on a fresh account: the shell folder functions make what is missing.
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace vantro::test;
namespace fs = std::filesystem;

// Gives the permission bits with the set-id and sticky bits, or 0 for a path that is missing or is
// not a folder; 0 matches no mode expected below.
unsigned Mode(const fs::path& folder)
{
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? (st.st_mode & 07777) : 0;
}

std::wstring KnownFolder(const platform::KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    std::wstring result;
    if (platform::SHGetKnownFolderPath(&id, 0, nullptr, &path) == platform::kResultOk && path)
        result = path;
    // Reached on success and failure alike; free does nothing with a null pointer, and the text
    // was copied before.
    std::free(path);
    return result;
}

std::wstring ClassicFolder()
{
    wchar_t buffer[platform::kMaxPathChars] = {};
    // A negative result means failure and gives an empty string, which equals no folder expected
    // below.
    if (platform::SHGetFolderPathW(nullptr, platform::CSIDL_LOCAL_APPDATA, nullptr, platform::SHGFP_TYPE_CURRENT, buffer) < 0)
        return {};
    return buffer;
}

TEST(ShellFolders, AMissingDataFolderIsCreatedPrivate)
{
    struct Case {
        const char* what;
        bool xdg;          // XDG_DATA_HOME set (else only HOME)
        std::wstring (*ask)();
        const char* folder;  // below the fresh account's folder
        // The topmost folder that has to be made. Its mode is checked too, so a private last
        // folder below a more open parent does not pass.
        const char* firstMissing;
    } cases[] = {
        {"classic, HOME only", false, ClassicFolder, "home/.local/share", "home"},
        {"classic, XDG_DATA_HOME", true, ClassicFolder, "xdg/data", "xdg"},
        {"known folder", false, [] { return KnownFolder(platform::FOLDERID_LocalAppData); }, "home/.local/share", "home"},
        {"low folder", true, [] { return KnownFolder(platform::FOLDERID_LocalAppDataLow); }, "xdg/data-low", "xdg"},
    };
    for (const Case& c : cases) {
        // A new account folder for each row, or the folders made for one row would already exist
        // for the next.
        TempDir account("fresh-account");
        ScopedEnv env;
        env.Set("HOME", (account / "home").string());
        if (c.xdg)
            env.Set("XDG_DATA_HOME", (account / "xdg/data").string());
        else
            env.Unset("XDG_DATA_HOME");
        EXPECT_EQ(c.ask(), (account / c.folder).wstring()) << c.what;
        EXPECT_EQ(Mode(account / c.folder), 0700u) << c.what;
        EXPECT_EQ(Mode(account / c.firstMissing), 0700u) << c.what;
        // An existing folder keeps its mode.
        fs::permissions(account / c.folder, fs::perms(0750));
        // Asked a second time, now with the folder in place: the path must be the same, and 0750
        // must not be set back to 0700.
        EXPECT_EQ(c.ask(), (account / c.folder).wstring()) << c.what;
        EXPECT_EQ(Mode(account / c.folder), 0750u) << c.what;
    }
}

TEST(ShellFolders, NonAsciiHomeIsUsedAsItsBytes)
{
    TempDir account("fresh-account");
    // Sets the C locale for the length of this test; the destructor sets the locale again however
    // the test is left.
    struct UnderC {
        UnderC() { platform::SetNarrowLocale("C"); }
        ~UnderC() { platform::SetNarrowLocale(""); }
    } underC;
    ScopedEnv env;
    // The two escaped bytes are one letter in UTF-8 and lie outside ASCII.
    const fs::path home = account / "j\xC3\xBCrgen";
    env.Set("HOME", home.string());
    env.Unset("XDG_DATA_HOME");
    // Called for the folder it makes; the check looks on disk under the original bytes.
    ClassicFolder();
    EXPECT_EQ(Mode(home / ".local/share"), 0700u);
}

} // namespace
