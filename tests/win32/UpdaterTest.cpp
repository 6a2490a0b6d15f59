// Updater.exe on update archives that scripts/win32-test.sh made with osslsigncode
// (tests/win32/make-update-cabinets.sh): the publisher's signed cabinet is extracted and its
// INF installed; every other one is refused with nothing written, for its own reason.
#include "platform/config/ModulePath.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs Updater.exe as a child process on prepared cabinets and judges it by what it leaves behind:
// a registry value, extracted files and its output. The fixture first clears old traces, then
// writes a configuration naming the trusted root and the publisher and points VANTRO_CONFIG at it,
// all before the child starts. The test gives each cabinet its own folder and expects either all
// the traces of an installation or none.
const char kAnchor = 0;

fs::path Updater()
{
    // The anchor's address identifies the binary holding this code. If that is build/tests/x.exe,
    // two steps up give build, and the result is build/bin/Updater.exe.
    return platform::BinaryHolding(&kAnchor).file.parent_path().parent_path() / "bin" / "Updater.exe";
}

// True only if the key opens, the value named after the cabinet reads as a DWORD and it equals 21.
// A missing key or value counts as not installed.
bool Installed(const std::string& name)
{
    platform::CRegKey key;
    std::uint32_t value = 0;
    return key.Open(HKEY_CURRENT_USER, L"Software\\Vantro\\UpdaterTest", KEY_READ) == 0 &&
           platform::RegQueryDword(key.get(), std::wstring(name.begin(), name.end()), &value) == 0 && value == 21;
}

class UpdaterExe : public testing::Test {
protected:
    void SetUp() override
    {
        const char* cabinets = std::getenv("VANTRO_UPDATE_CABINETS");
        if (!cabinets || !*cabinets)
            GTEST_SKIP() << "VANTRO_UPDATE_CABINETS is not set (scripts/win32-test.sh sets it)";
        m_cabinets = cabinets;
        // A value left by an earlier run would look like an installation and trip the check made
        // before each cabinet is run.
        platform::RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Vantro\\UpdaterTest");
        m_work = fs::temp_directory_path() / "vantro-updater-test";
        fs::remove_all(m_work);
        fs::create_directories(m_work);
        const fs::path config = m_work / "vantro.conf";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the updater reads it.
        std::ofstream(config) << "update.cafile=" << (m_cabinets / "root.pem").string()
                              << "\nupdate.publisher=Vantro Test Publisher\n";
        _putenv_s("VANTRO_CONFIG", config.string().c_str());
    }

    fs::path m_cabinets;
    fs::path m_work;
};

TEST_F(UpdaterExe, InstallsOnlyThePublishersUnchangedCabinet)
{
    ASSERT_TRUE(fs::exists(Updater())) << Updater().string();
    struct Case {
        const char* name;
        bool installed;
        // Null for the accepted cabinet, so it may be searched for only in the refused branch.
        const char* reason; // in the Updater's output when refused
    } cases[] = {
        {"good", true, nullptr},
        {"unsigned", false, "carries no signature"},
        {"otherroot", false, "does not chain to the trusted root"},
        {"otherpublisher", false, "not the expected publisher"},
        {"altered", false, "changed after it was signed"},
    };
    for (const Case& c : cases) {
        const fs::path target = m_work / c.name;
        fs::create_directories(target);
        const fs::path archive = m_cabinets / (std::string(c.name) + ".cab");
        ASSERT_TRUE(fs::exists(archive)) << archive.string();
        ASSERT_FALSE(Installed(c.name)) << c.name;
        const auto run = platform::process::RunAndCapture(
            {Updater().string(), archive.string(), (target / "Vantro.dll").string()}, 240);
        ASSERT_TRUE(run.started);
        // Expected for refused cabinets as well, so the exit code cannot tell the outcomes apart;
        // the traces and the output below do.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Installed(c.name), c.installed) << c.name << "\n" << run.output;
        EXPECT_EQ(fs::exists(target / "payload.txt"), c.installed) << c.name << "\n" << run.output;
        EXPECT_EQ(fs::exists(target / "update.inf"), c.installed) << c.name;
        if (c.installed) {
            std::ifstream payload(target / "payload.txt");
            std::string line;
            std::getline(payload, line);
            EXPECT_EQ(line, "new module for good");
            EXPECT_NE(run.output.find("Extracted " + (target / "update.inf").string()), std::string::npos) << run.output;
        } else {
            // Ties each refusal to its own cause, so a cabinet turned down for the wrong reason
            // fails the test.
            EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << "\n" << run.output;
            EXPECT_NE(run.output.find("nothing is installed"), std::string::npos) << run.output;
        }
    }
}

} // namespace
