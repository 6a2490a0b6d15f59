#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updater/SignedCabinets.h"
#include "updater/ArchiveSignature.h"
#include "updater/Updater.h"

using namespace vantro::test;
namespace fs = std::filesystem;

namespace {

const char kInf[] = "[Version]\nSignature=\"$Windows NT$\"\n"
                    "[DefaultInstall]\nAddReg=Values\n"
                    "[Values]\nHKCU,Software\\Vantro,updatedby,0x00010001,21\n";

// A browser window as the window list holds it: a process of our own that either ends on
// SIGTERM or ignores it.
class CFakeWindow {
public:
    CFakeWindow(const fs::path& windowsFolder, bool quits)
    {
        // The window is announced only once its process has chosen how it takes SIGTERM, so
        // that an updater started right away cannot end a stubborn one before it is stubborn.
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            if (!quits)
                signal(SIGTERM, SIG_IGN);
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            close(ready[1]);
            for (;;)
                pause();
        }
        close(ready[1]);
        char byte = 0;
        while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        fs::create_directories(windowsFolder);
        std::ofstream(windowsFolder / (std::to_string(m_pid) + "-0")) << m_pid << "\nA page - Vantro\n";
    }
    ~CFakeWindow()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // True when the process ended (reaping it).
    bool Ended()
    {
        int status = 0;
        return waitpid(m_pid, &status, WNOHANG) == m_pid;
    }

private:
    pid_t m_pid = -1;
};

class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_keys = std::make_unique<TempDir>("vantro-updater-keys");
        s_kit = std::make_unique<CSigningKit>();
        s_ready = s_kit->Create(s_keys->path());
    }
    static void TearDownTestSuite()
    {
        s_kit.reset();
        s_keys.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "openssl could not make the test certificates";
        env.WriteConfig({{"update.cafile", s_kit->TrustedRoot().string()}, {"update.publisher", CSigningKit::kPublisher}});
        env.env().Set("VANTRO_WINDOWS_DIR", windows().string());
        target = env.root() / "addon folder";
        fs::create_directories(target);
    }

    fs::path windows() const { return env.root() / "windows"; }

    // A cabinet signed as asked (or not at all).
    fs::path Cabinet(const std::string& name, const CabinetFiles& files, std::optional<CSigningKit::Signer> signer,
                     std::optional<CSigningKit::Signer> nested = std::nullopt)
    {
        fs::path plain = env.root() / (name + ".plain.cab");
        MakeCabinet(plain, files);
        if (!signer)
            return plain;
        fs::path signedCab = env.root() / (name + ".cab");
        EXPECT_TRUE(s_kit->Sign(plain, signedCab, *signer, nested));
        return signedCab;
    }

    ProcessResult RunUpdater(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{BuildProgram("Updater").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, std::chrono::seconds(60));
    }

    std::optional<std::uint32_t> InstalledValue()
    {
        platform::CRegKey key;
        std::uint32_t value = 0;
        if (key.Open(platform::HKEY_CURRENT_USER, L"Software\\Vantro", platform::KEY_READ) != 0 ||
            platform::RegQueryDword(key.get(), L"updatedby", &value) != 0)
            return std::nullopt;
        return value;
    }

    TestEnvironment env;
    fs::path target;

    static inline std::unique_ptr<TempDir> s_keys;
    static inline std::unique_ptr<CSigningKit> s_kit;
    static inline bool s_ready = false;
};

} // namespace

TEST_F(Updater, ASignedCabinetIsExtractedAndItsInfInstalled)
{
    fs::path cab = Cabinet("good", {{"payload.txt", "new module"}, {"update.inf", kInf}}, CSigningKit::Signer::Publisher);
    const std::string folder = (target / "").string();
    auto result = RunUpdater({cab.string(), folder});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(target / "payload.txt"), "new module");
    EXPECT_EQ(InstalledValue(), 21u);
    const std::string expected = "\narg. num. 3\nfile name: " + cab.string() + "\nfile path: " + folder +
                                 "\n\nIn cabinet " + folder + "payload.txt\n\n\nExtracted " + folder + "payload.txt\n";
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\n\nExtracted " + folder + "update.inf\n"), std::string::npos) << result.out;
}

TEST_F(Updater, OnlyThePrimarySignatureDecides)
{
    using Signer = CSigningKit::Signer;
    struct Case {
        const char* what;
        std::optional<Signer> signer;
        std::optional<Signer> nested;
        bool alter;
        bool installs;
    } cases[] = {
        {"unsigned", std::nullopt, std::nullopt, false, false},
        {"another publisher", Signer::OtherPublisher, std::nullopt, false, false},
        {"an untrusted root", Signer::UntrustedPublisher, std::nullopt, false, false},
        {"altered after signing", Signer::Publisher, std::nullopt, true, false},
        {"an untrusted root with a trusted nested signature", Signer::UntrustedPublisher, Signer::OtherPublisher, false,
         false},
        {"another publisher with the publisher nested", Signer::OtherPublisher, Signer::Publisher, false, false},
        {"the publisher with an untrusted nested signature", Signer::Publisher, Signer::UntrustedPublisher, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        fs::remove(target / "payload.txt");
        platform::RegDeleteTree(platform::HKEY_CURRENT_USER, L"Software\\Vantro");
        fs::path cab = Cabinet("case" + std::to_string(n++), {{"payload.txt", "new"}, {"update.inf", kInf}}, c.signer,
                               c.nested);
        if (c.alter) {
            std::fstream file(cab, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(60);
            file.put('X');
        }
        auto result = RunUpdater({cab.string(), (target / "").string()});
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(fs::exists(target / "payload.txt"), c.installs) << c.what << result.out;
        EXPECT_EQ(InstalledValue().has_value(), c.installs) << c.what;
        EXPECT_EQ(result.out.find("In cabinet") != std::string::npos, c.installs) << c.what << result.out;
    }
}

TEST(UpdaterPublisher, TheWholeSubjectOrItsOneCommonName)
{
    using Subject = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Subject subject;
        const char* publisher;
        bool matches;
    } cases[] = {
        {{{"CN", "Vantro"}, {"O", "Vantro Ltd"}}, "Vantro", true},
        {{{"CN", "Vantro"}, {"O", "Vantro Ltd"}}, "/CN=Vantro/O=Vantro Ltd", true},
        {{{"CN", "Vantro"}, {"O", "Vantro Ltd"}}, "/CN=Vantro", false},
        {{{"CN", "Vantro Ltd"}}, "Vantro", false},
        {{{"O", "Vantro"}}, "Vantro", false},
        {{{"CN", "Other"}, {"CN", "Vantro"}}, "Vantro", false},
        {{{"CN", "Evil/CN=Vantro"}}, "Vantro", false},
        {{{"CN", "Vantro/O=Vantro Ltd"}}, "/CN=Vantro/O=Vantro Ltd", false},
        {{{"CN", "Vantro"}}, "", false},
        {{}, "Vantro", false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& [k, v] : c.subject)
            shown += "/" + k + "=" + v;
        EXPECT_EQ(updater::PublisherMatches(c.subject, c.publisher), c.matches) << shown << " vs " << c.publisher;
    }
}

TEST_F(Updater, NamesThatWouldLeaveTheTargetFolderAreNotWritten)
{
    const std::string absolute = (env.root() / "absolute.txt").string();
    fs::path cab = Cabinet("escape",
                           {{"..\\escape1.txt", "x"}, {"../escape2.txt", "x"}, {absolute, "x"}, {"sub\\inner.txt", "x"},
                            {"..", "x"}, {"fine.txt", "ok"}},
                           CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string(), (target / "").string()});
    EXPECT_EQ(ReadFile(target / "fine.txt"), "ok");
    EXPECT_FALSE(fs::exists(env.root() / "escape1.txt"));
    EXPECT_FALSE(fs::exists(env.root() / "escape2.txt"));
    EXPECT_FALSE(fs::exists(absolute));
    int entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << result.out;
}

TEST_F(Updater, AnUpperCaseInfNameIsNotInstalledAndNoInfInstallsNothing)
{
    fs::path cab = Cabinet("upper", {{"UPDATE.INF", kInf}, {"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    RunUpdater({cab.string(), (target / "").string()});
    EXPECT_TRUE(fs::exists(target / "UPDATE.INF"));
    EXPECT_FALSE(InstalledValue());
}

TEST_F(Updater, TheTargetFolderIsCutAfterItsLastSlashAndBlanksWork)
{
    fs::path blanks = env.root() / "with blanks";
    fs::create_directories(blanks);
    fs::path cab = Cabinet("my update", {{"payload.txt", "p"}, {"update.inf", kInf}}, CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string(), (blanks / "text after the slash").string()});
    EXPECT_TRUE(fs::exists(blanks / "payload.txt")) << result.out;
    EXPECT_NE(result.out.find("\nfile path: " + (blanks / "").string() + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(InstalledValue(), 21u);
}

TEST_F(Updater, OneArgumentClosesTheWindowsThenStops)
{
    CFakeWindow window(windows(), true);
    fs::path cab = Cabinet("one", {{"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "\nillegal number of parameters");
    EXPECT_TRUE(window.Ended());
    EXPECT_FALSE(fs::exists(target / "payload.txt"));
}

TEST_F(Updater, AWindowThatWillNotQuitAbortsTheUpdate)
{
    CFakeWindow stubborn(windows(), false);
    fs::path cab = Cabinet("stubborn", {{"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string(), (target / "").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("Vantro: Sorry, not all IE instances were closed. Update aborted."), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(target / "payload.txt"));
}

TEST(UpdaterCabinet, AnUnreadableCabinetIsReportedAndTheRunGoesOn)
{
    updater::CUpdaterRun run;
    run.targetFolder = L"/tmp/";
    testing::internal::CaptureStderr();
    updater::ExtractCabinet(run, L"/nonexistent/archive.cab");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("SetupIterateCabinet() Error :: ", 0), 0u) << err;
    EXPECT_TRUE(run.installCommand.empty());
}

TEST(UpdaterCabinet, OnlyWholeFilesReplaceTheInstalledOnes)
{
    TempDir folder("vantro-extract");
    const fs::path target = folder / "addon";
    fs::create_directories(target);
    WriteFile(target / "a.txt", "old a");
    WriteFile(target / "big.bin", "old big");
    fs::permissions(target / "big.bin", fs::perms(0750), fs::perm_options::replace);
    std::string big(1 << 20, '\0');
    unsigned seed = 7;
    for (char& c : big)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);

    auto extract = [&](const fs::path& cab) {
        updater::CUpdaterRun run;
        run.targetFolder = platform::NarrowToWide((target / "").string());
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        updater::ExtractCabinet(run, platform::NarrowToWide(cab.string()));
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    };
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(target))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> installed{"a.txt", "big.bin"};

    // Cut inside the second file's data: the first is replaced, the second stays the old one.
    const fs::path cut = folder / "cut.cab";
    MakeCabinet(cut, {{"a.txt", "newer a"}, {"big.bin", big}});
    fs::resize_file(cut, fs::file_size(cut) * 7 / 10);
    std::string err = extract(cut);
    EXPECT_EQ(err.rfind("SetupIterateCabinet() Error :: ", 0), 0u) << err;
    EXPECT_EQ(ReadFile(target / "a.txt"), "newer a");
    EXPECT_TRUE(ReadFile(target / "big.bin") == "old big") << fs::file_size(target / "big.bin") << " bytes";
    EXPECT_EQ(entries(), installed) << "no half-written file is left beside the targets";

    const fs::path whole = folder / "whole.cab";
    MakeCabinet(whole, {{"a.txt", "new a"}, {"big.bin", big}});
    err = extract(whole);
    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
    EXPECT_TRUE(ReadFile(target / "big.bin") == big);
    EXPECT_EQ(fs::status(target / "big.bin").permissions(), fs::perms(0750)) << "the replaced file keeps its rights";
    EXPECT_EQ(entries(), installed);
}
