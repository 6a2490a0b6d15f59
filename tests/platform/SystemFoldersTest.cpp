// On Windows: the shell's folders and where a binary looks for its configuration.
#include "platform/config/Config.h"
#include "platform/shell/Shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::wstring KnownFolder(const KNOWNFOLDERID& id, std::int32_t* result = nullptr)
{
    wchar_t* path = nullptr;
    const std::int32_t hr = platform::SHGetKnownFolderPath(&id, 0, nullptr, &path);
    if (result)
        *result = hr;
    std::wstring text = hr >= 0 && path ? path : L"";
    CoTaskMemFree(path);
    return text;
}

TEST(SystemFolders, TheShellNamesExistingDataFolders)
{
    wchar_t classic[platform::kMaxPathChars] = {};
    ASSERT_GE(platform::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, classic), 0);
    EXPECT_EQ(KnownFolder(FOLDERID_LocalAppData), classic);
    const std::wstring low = KnownFolder(FOLDERID_LocalAppDataLow);
    EXPECT_FALSE(low.empty());
    EXPECT_NE(low, classic);
    EXPECT_TRUE(fs::is_directory(classic)) << fs::path(classic).string();
    EXPECT_TRUE(fs::is_directory(low)) << fs::path(low).string();

    // A folder id the shell does not know: a failure and nothing handed out.
    const KNOWNFOLDERID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    std::int32_t hr = 0;
    EXPECT_EQ(KnownFolder(unknown, &hr), L"");
    EXPECT_LT(hr, 0);
    wchar_t* untouched = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(platform::SHGetKnownFolderPath(nullptr, 0, nullptr, &untouched), platform::kResultInvalidArg);
    EXPECT_EQ(untouched, nullptr);
}

TEST(SystemFolders, EachBinaryReadsTheConfigurationBesideItself)
{
    ASSERT_EQ(_wgetenv(L"VANTRO_CONFIG"), nullptr);
    // The program: beside its .exe (it has no module folder of an installation).
    wchar_t program[MAX_PATH * 4] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH * 4), 0u);
    EXPECT_EQ(platform::DeploymentConfigPath(), fs::path(program).parent_path() / "vantro.conf");
    // Code in a library: beside that library, not beside the program.
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    ASSERT_NE(shell, nullptr);
    const void* inShell = reinterpret_cast<const void*>(GetProcAddress(shell, "SHGetFolderPathW"));
    wchar_t shellFile[MAX_PATH * 4] = {};
    ASSERT_GT(GetModuleFileNameW(shell, shellFile, MAX_PATH * 4), 0u);
    EXPECT_EQ(platform::DeploymentConfigPathFor(inShell), fs::path(shellFile).parent_path() / "vantro.conf");
    FreeLibrary(shell);
    // An address in no binary: the name alone.
    int onTheStack = 0;
    EXPECT_EQ(platform::DeploymentConfigPathFor(&onTheStack), fs::path("vantro.conf"));
}

} // namespace
