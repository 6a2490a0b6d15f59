// vantro-settings as a user runs it: what the add-on reads, in a browser outside protected
// mode and in one inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform;

// A failed ASSERT_EQ returns from this helper only, so the calling test goes on without the value
// and fails again where it looks for toastmethod.
void SetToastMethod(const std::wstring& key, std::uint32_t method)
{
    CRegKey settings;
    ASSERT_EQ(settings.Create(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetDword(settings.get(), L"toastmethod", method), ERROR_SUCCESS);
}

TEST(VantroSettings, ShowsWhatTheAddOnReadsInEitherMode)
{
    vantro::test::TestEnvironment env;
    // The two keys hold different numbers, so the toastmethod line tells which of them the program
    // read: 4 outside protected mode, 7 inside it.
    SetToastMethod(L"Software\\Vantro", 4);
    SetToastMethod(L"Software\\AppDataLow\\Software\\Vantro", 7);
    const std::string data = env.dataHome().string();
    struct Case {
        std::vector<std::string> args;
        std::string key, toastMethod, dataFolder;
    } cases[] = {
        {{}, "HKEY_CURRENT_USER\\Software\\Vantro", "4", data},
        {{"--protected-mode"}, "HKEY_CURRENT_USER\\Software\\AppDataLow\\Software\\Vantro", "7", data + "-low"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{vantro::test::BuildProgram("vantro-settings").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = vantro::test::RunProcess(argv);
        const std::string mode = c.args.empty() ? "normal" : c.args[0];
        ASSERT_EQ(r.exitCode, 0) << mode << ": " << r.err;
        EXPECT_NE(r.out.find("Settings (" + c.key + "):\n"), std::string::npos) << mode << ":\n" << r.out;
        // The newline belongs to the match: without it a printed 47 would pass for the expected 4.
        EXPECT_NE(r.out.find("  toastmethod    " + c.toastMethod + "\n"), std::string::npos) << mode << ":\n" << r.out;
        // Here too the newline matters, because the normal folder is a prefix of the protected one
        // and would otherwise be found in a path that goes on with "-low".
        EXPECT_NE(r.out.find("Data folder:   " + c.dataFolder + "\n"), std::string::npos) << mode << ":\n" << r.out;
        EXPECT_NE(r.out.find("Add-on folder: " + c.dataFolder + "/Vantro/\n"), std::string::npos) << mode;
    }
    // An attachment recorded in protected mode goes below the writable key.
    auto attach = vantro::test::RunProcess(
        {vantro::test::BuildProgram("vantro-settings").string(), "--protected-mode", "--attach"});
    ASSERT_EQ(attach.exitCode, 0) << attach.err;
    CRegKey low, normal;
    std::uint32_t lastUpdate = 0;
    ASSERT_EQ(low.Open(HKEY_CURRENT_USER, L"Software\\AppDataLow\\Software\\Vantro", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryDword(low.get(), L"lastupdate", &lastUpdate), ERROR_SUCCESS);
    ASSERT_EQ(normal.Open(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_READ), ERROR_SUCCESS);
    // SetToastMethod created this key, so it opens and what is missing is the value itself:
    // --attach wrote lastupdate below the low key and left the normal one alone.
    EXPECT_EQ(RegQueryDword(normal.get(), L"lastupdate", &lastUpdate), ERROR_FILE_NOT_FOUND);
    // An option the program does not know ends it with exit code 1.
    EXPECT_EQ(vantro::test::RunProcess({vantro::test::BuildProgram("vantro-settings").string(), "--bad"}).exitCode, 1);
}

}  // namespace
