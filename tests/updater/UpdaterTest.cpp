/*
 * Drives the built updater program end to end and judges it by the files it leaves, the registry
 * value it sets and the text it prints. The fixture lays out a temporary root with a config, a
 * window list folder and a target folder; a test then builds a cabinet, signs it and runs the
 * updater on it. Fake browsers that list their window in that folder stand for open windows the
 * updater must close first. Exit code 0 also comes with refused and aborted updates, so it proves
 * nothing alone. Three tests call the publisher check and the extraction directly, without a
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updater/SignedCabinets.h"
#include "updater/ArchiveSignature.h"
#include "updater/Updater.h"

using namespace vantro::test;
namespace fs = std::filesystem;

namespace {

// A browser window as the window list holds it: a program of the browser's name that lists
// its window and then either ends on SIGTERM or ignores it.
class CFakeWindow {
public:
    // Starts the browser and returns once its window is listed, so a test may run the updater at
    // once. The entry is found by its name, which begins with the process id and a dash: process
    // 4242 owns "4242-...".
    CFakeWindow(const fs::path& windowsFolder, bool quits)
        : m_process({(BuildDir() / "tests" / "fake-browser" / "vantro-browser").string(), quits ? "quits" : "stubborn"})
    {
        // Listed only once it has chosen how it takes SIGTERM.
        const std::string prefix = std::to_string(m_process.pid()) + "-";
        // The result of the wait is dropped because m_entry tells the same: it stays empty when no
        // entry turned up in time. Names ending in ".new" are passed over, since such a file is
        // not yet the finished entry.
        WaitUntil([&] {
            // With an error code, a folder that cannot be opened gives an empty loop and another
            // try instead of an exception.
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(windowsFolder, ec))
                if (entry.path().filename().string().rfind(prefix, 0) == 0 && !entry.path().string().ends_with(".new"))
                    m_entry = entry.path();
            return !m_entry.empty();
        });
        // A constructor cannot use the ASSERT macros, which return from the function, so an
        // exception fails the test here.
        if (m_entry.empty())
            throw std::runtime_error("the fake browser did not list its window");
    }
    // True when the process ended.
    bool Ended() { return !m_process.Wait(std::chrono::seconds(5)).timedOut; }
    pid_t pid() const { return m_process.pid(); }
    const fs::path& entry() const { return m_entry; }

private:
    ChildProcess m_process;
    fs::path m_entry;
};

// The start time of a running process as the window list records it.
std::string StartTimeOf(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program name in parentheses and may itself hold blanks or a ")".
    // Cutting after the last ")" and the blank behind it makes the rest split cleanly: "42 (a b) S
    // 1 ..." becomes "S 1 ...".
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // The first field left is number 3, the state. Twenty reads later the variable holds number
    // 22, the start time in clock ticks since boot.
    for (int index = 3; index <= 22; ++index)
        fields >> field;
    return field;
}

// Fixture for the tests that run the updater as a process. Paths derive from the root of env, so
// env is declared first and outlives the target path.
class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit = SharedSigningKit();
        // A fatal failure in SetUp keeps the test body from running, so the bodies use kit without
        // checking it for null.
        ASSERT_TRUE(kit) << "openssl could not make the test certificates";
        // Sets which root certificate counts as trusted and which publisher is accepted; the
        // signature cases are measured against these two values.
        env.WriteConfig({{"update.cafile", kit->TrustedRoot().string()}, {"update.publisher", CSigningKit::kPublisher}});
        env.env().Set("VANTRO_WINDOWS_DIR", windows().string());
        fs::create_directories(windows());
        // The blank in the name makes the tests that use this folder also cover arguments with
        // blanks.
        target = env.root() / "addon folder";
        fs::create_directories(target);
    }

    fs::path windows() const { return env.root() / "windows"; }

    // A cabinet signed as asked (or not at all).
    fs::path Cabinet(const std::string& name, const CabinetFiles& files, std::optional<CSigningKit::Signer> signer,
                     std::optional<CSigningKit::Signer> nested = std::nullopt)
    {
        // The unsigned and the signed cabinet have separate names, so one name given to this
        // helper yields "good.plain.cab" and "good.cab" side by side.
        fs::path plain = env.root() / (name + ".plain.cab");
        MakeCabinet(plain, files);
        if (!signer)
            return plain;
        fs::path signedCab = env.root() / (name + ".cab");
        // EXPECT, not ASSERT, because this function returns a value. A failed signing is recorded
        // and the path is still returned, so follow-up failures may appear in the same test.
        EXPECT_TRUE(kit->Sign(plain, signedCab, *signer, nested));
        return signedCab;
    }

    // Takes the arguments without the program name: the cabinet first, then the target folder. The
    // program path is put in front of them.
    ProcessResult RunUpdater(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{(BuildDir() / "lib" / "Updater").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, std::chrono::seconds(60));
    }

    TestEnvironment env;
    fs::path target;

    // Not owned by the fixture, which never deletes it.
    const CSigningKit* kit = nullptr;
};

} // namespace

TEST_F(Updater, ASignedCabinetIsExtractedAndItsInfInstalled)
{
    fs::path cab = Cabinet("good", {{"payload.txt", "new module"}, {"update.inf", kUpdateInf}}, CSigningKit::Signer::Publisher);
    // Appending an empty name adds the trailing slash. The updater cuts the folder after its last
    // slash, so without it the files would land in the parent folder.
    const std::string folder = (target / "").string();
    auto result = RunUpdater({cab.string(), folder});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(target / "payload.txt"), "new module");
    EXPECT_EQ(InstalledUpdateValue(), 21u);
    // The count of 3 includes the program name beside the cabinet and the folder.
    const std::string expected = "\narg. num. 3\nfile name: " + cab.string() + "\nfile path: " + folder +
                                 "\n\nIn cabinet " + folder + "payload.txt\n\n\nExtracted " + folder + "payload.txt\n";
    // A find anchored at position 0 is a "starts with" check. The later line for update.inf is
    // searched for anywhere, which leaves the text between the two open.
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\n\nExtracted " + folder + "update.inf\n"), std::string::npos) << result.out;
}

TEST_F(Updater, OnlyThePrimarySignatureDecides)
{
    using Signer = CSigningKit::Signer;
    // One row for a signature situation; installs is the expected outcome for the file, the
    // registry value and the extraction output together.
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
        // Removes what an earlier row may have installed, so the outcome belongs to this row alone
        // and the rows can be reordered.
        fs::remove(target / "payload.txt");
        platform::RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Vantro");
        fs::path cab = Cabinet("case" + std::to_string(n++), {{"payload.txt", "new"}, {"update.inf", kUpdateInf}}, c.signer,
                               c.nested);
        if (c.alter) {
            // Opening for both reading and writing keeps the contents; output mode alone would
            // empty the file. One byte is then overwritten in place, so the length stays the same
            // and only the signed content differs.
            std::fstream file(cab, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(60);
            file.put('X');
        }
        auto result = RunUpdater({cab.string(), (target / "").string()});
        // A refused cabinet also ends with 0, so the checks below are what tell refusal from
        // installation.
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(fs::exists(target / "payload.txt"), c.installs) << c.what << result.out;
        EXPECT_EQ(InstalledUpdateValue().has_value(), c.installs) << c.what;
        EXPECT_EQ(result.out.find("In cabinet") != std::string::npos, c.installs) << c.what << result.out;
    }
}

TEST(UpdaterPublisher, TheWholeSubjectOrItsOneCommonName)
{
    using Subject = std::vector<std::pair<std::string, std::string>>;
    // A publisher is compared either with the whole subject or with a single common name. Two
    // common names match neither way, and a slash inside a value must not pass for the start of a
    // new field.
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
        // This joined text serves the failure message only and is ambiguous: the second row and
        // the one with a slash in its common name both show "/CN=Vantro/O=Vantro Ltd", yet one
        // must match and the other must not. Hence the function takes the pairs, not a joined
        // string.
        std::string shown;
        for (const auto& [k, v] : c.subject)
            shown += "/" + k + "=" + v;
        EXPECT_EQ(updater::PublisherMatches(c.subject, c.publisher), c.matches) << shown << " vs " << c.publisher;
    }
}

TEST_F(Updater, NamesThatWouldLeaveTheTargetFolderAreNotWritten)
{
    const std::string absolute = (env.root() / "absolute.txt").string();
    // The acceptable file comes last, so its arrival shows that refused names are skipped and do
    // not end the extraction.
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
    // Walks subfolders too: had "sub\inner.txt" been written, in a subfolder or under its literal
    // name, the count would exceed the one entry for fine.txt.
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << result.out;
}

TEST_F(Updater, AnUpperCaseInfNameIsNotInstalledAndNoInfInstallsNothing)
{
    fs::path cab = Cabinet("upper", {{"UPDATE.INF", kUpdateInf}, {"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    RunUpdater({cab.string(), (target / "").string()});
    // The file is extracted under its own spelling, so the missing registry value comes from the
    // name not being taken for an inf, not from a failed extraction.
    EXPECT_TRUE(fs::exists(target / "UPDATE.INF"));
    EXPECT_FALSE(InstalledUpdateValue());
}

TEST_F(Updater, TheTargetFolderIsCutAfterItsLastSlashAndBlanksWork)
{
    fs::path blanks = env.root() / "with blanks";
    fs::create_directories(blanks);
    fs::path cab = Cabinet("my update", {{"payload.txt", "p"}, {"update.inf", kUpdateInf}}, CSigningKit::Signer::Publisher);
    // The last part of this path does not exist and is dropped by the cut: ".../with blanks/text
    // after the slash" becomes ".../with blanks/".
    auto result = RunUpdater({cab.string(), (blanks / "text after the slash").string()});
    EXPECT_TRUE(fs::exists(blanks / "payload.txt")) << result.out;
    EXPECT_NE(result.out.find("\nfile path: " + (blanks / "").string() + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(InstalledUpdateValue(), 21u);
}

TEST_F(Updater, OneArgumentClosesTheWindowsThenStops)
{
    CFakeWindow window(windows(), true);
    fs::path cab = Cabinet("one", {{"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string()});
    EXPECT_EQ(result.exitCode, 0);
    // The comparison is exact. Together with the ended window it shows that windows are closed
    // before the arguments are counted.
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
    // Even the argument report is absent, so the abort comes before anything is printed or
    // extracted.
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(target / "payload.txt"));
}

TEST_F(Updater, AnArchiveThatCannotBeReadIsSaidInOneLine)
{
    // An empty reason leaves just the closing text to be found, so the folder row accepts whatever
    // reason the system gives.
    struct Case {
        fs::path archive;
        std::string why;
    } cases[] = {
        {env.root() / "missing.cab", "No such file or directory"},
        {env.root() / "a folder.cab", ""},
    };
    // The table holds paths only; the folder has to exist before its row runs, or it would be a
    // second missing file.
    fs::create_directories(env.root() / "a folder.cab");
    for (const auto& c : cases) {
        auto result = RunUpdater({c.archive.string(), (target / "").string()});
        const std::string start = "Vantro: The archive " + c.archive.string() + " cannot be read (";
        EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.why + "); nothing is installed.\n"), std::string::npos) << result.err;
        // Exactly one line break means no second message follows from a later step.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out.find("In cabinet"), std::string::npos);
    }
}

TEST_F(Updater, OnlyTheBrowserThatListedAWindowIsAskedToQuit)
{
    // Each case leaves a stubborn browser running: were it asked, the update would be aborted.
    ChildProcess other({"/bin/sleep", "120"}); // a program that is no browser
    // The spoil function runs once the browser has listed its window and before the updater
    // starts, and makes that listing one the updater must not act on.
    struct Case {
        const char* what;
        std::function<void(CFakeWindow& browser, const fs::path& entry)> spoil;
        bool needsRoot = false; // to hand a file to another user
    } cases[] = {
        {"an id that another program now has",
         [&](CFakeWindow&, const fs::path& entry) {
             // Replaces the entry with the id, start time and program path of the sleeping
             // process, all of them true. The program not being the browser is then the remaining
             // reason to leave it alone.
             std::ofstream(entry) << other.pid() << "\n" << StartTimeOf(other.pid()) << "\n"
                                  << fs::read_symlink("/proc/" + std::to_string(other.pid()) + "/exe").string()
                                  << "\nA page - Vantro\n";
         }},
        {"the browser's id with another start time",
         [&](CFakeWindow& browser, const fs::path& entry) {
             std::string text = ReadFile(entry);
             const std::string start = StartTimeOf(browser.pid());
             // Searching with the line breaks around it finds the number as a whole line, not as
             // part of another; the 1 added skips the leading break. A start time of 81234 becomes
             // 81235, while the id still names the running browser.
             text.replace(text.find("\n" + start + "\n") + 1, start.size(), std::to_string(std::stoull(start) + 1));
             WriteFile(entry, text);
         }},
        {"a list that others may write", [&](CFakeWindow&, const fs::path&) { fs::permissions(windows(), fs::perms::all); }},
        {"an entry of another user",
         [&](CFakeWindow&, const fs::path& entry) { ASSERT_EQ(chown(entry.c_str(), 65534, 65534), 0); }, true},
        {"a list of another user",
         [&](CFakeWindow&, const fs::path&) { ASSERT_EQ(chown(windows().c_str(), 65534, 65534), 0); }, true},
    };
    fs::path cab = Cabinet("identity", {{"payload.txt", "p"}}, CSigningKit::Signer::Publisher);
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue;
        // Some rows change the rights or the owner of the folder, so a fresh one is made for each
        // row, before the browser lists itself there.
        fs::remove_all(windows());
        fs::create_directories(windows());
        fs::remove(target / "payload.txt");
        CFakeWindow stubborn(windows(), false);
        c.spoil(stubborn, stubborn.entry());
        auto result = RunUpdater({cab.string(), (target / "").string()});
        EXPECT_EQ(result.err.find("not all IE instances"), std::string::npos) << c.what << ": " << result.err;
        EXPECT_TRUE(fs::exists(target / "payload.txt")) << c.what << ": " << result.out << result.err;
    }
    // With WNOHANG, 0 means the child is still running. A plain sleep would have ended on SIGTERM.
    EXPECT_EQ(waitpid(other.pid(), nullptr, WNOHANG), 0) << "the program that took over an id got no signal";
}

TEST_F(Updater, AnElevatedUpdaterLooksAtTheInvokingUsersWindowsAndWritesTheirSettings)
{
    // Run as root for user 65534: root's own browser is not that user's window, and the
    // user's settings are written with the user's rights.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, as pkexec gives";
    // This browser ignores SIGTERM, so taking it for the user's window would abort the update and
    // fail the checks below.
    CFakeWindow roots(windows(), false);
    fs::create_directories(env.registry());
    // The settings are written with the rights of user 65534, who could not create files in a
    // folder owned by root.
    ASSERT_EQ(chown(env.registry().c_str(), 65534, 65534), 0);
    fs::permissions(env.root(), fs::perms::others_exec, fs::perm_options::add); // the way in
    env.env().Set("PKEXEC_UID", "65534");
    fs::path cab = Cabinet("elevated", {{"payload.txt", "p"}, {"update.inf", kUpdateInf}}, CSigningKit::Signer::Publisher);
    auto result = RunUpdater({cab.string(), (target / "").string()});
    // Cleared before the checks, so that the rest of this process no longer appears to act for
    // another user.
    env.env().Unset("PKEXEC_UID");
    EXPECT_EQ(result.err.find("not all IE instances"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(target / "payload.txt")) << result.out << result.err;
    EXPECT_EQ(InstalledUpdateValue(), 21u) << result.out;
    for (const auto& entry : fs::recursive_directory_iterator(env.registry())) {
        // Looks at the entry itself and does not follow a link. An entry owned by root would mean
        // it was written with root's rights.
        struct stat st{};
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << entry.path();
    }
}

TEST(UpdaterCabinet, AnUnreadableCabinetIsReportedAndTheRunGoesOn)
{
    updater::CUpdaterRun run;
    run.targetFolder = L"/tmp/";
    testing::internal::CaptureStderr();
    updater::ExtractCabinet(run, L"/nonexistent/archive.cab");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("SetupIterateCabinet() Error :: ", 0), 0u) << err;
    // With no command recorded, a failed extraction leaves nothing to install.
    EXPECT_TRUE(run.installCommand.empty());
}

TEST(UpdaterCabinet, OnlyWholeFilesReplaceTheInstalledOnes)
{
    TempDir folder("vantro-extract");
    const fs::path target = folder / "addon";
    fs::create_directories(target);
    WriteFile(target / "a.txt", "old a");
    WriteFile(target / "big.bin", "old big");
    // An unusual set of rights, so that keeping them can be told from a file created with default
    // ones.
    fs::permissions(target / "big.bin", fs::perms(0750), fs::perm_options::replace);
    // One mebibyte of noise hardly compresses, so it fills nearly the whole cabinet. The fixed
    // seed gives the same bytes on each run, and the unsigned arithmetic wraps without undefined
    // behaviour.
    std::string big(1 << 20, '\0');
    unsigned seed = 7;
    for (char& c : big)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);

    fs::create_directories(folder / "elsewhere");
    auto extract = [&](const fs::path& cab) {
        updater::CUpdaterRun run;
        // The target folder itself may contain "..", unlike the names inside a cabinet. The
        // "elsewhere" folder has to exist for the path to resolve.
        run.targetFolder = platform::NarrowToWide((folder / "elsewhere" / ".." / "addon" / "").string());
        // Both streams are captured and both must be collected again before the next call; only
        // the error text is returned.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        updater::ExtractCabinet(run, platform::NarrowToWide(cab.string()));
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    };
    // A set, because the order in which a folder is listed is not fixed.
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
    // The cabinet is slightly over 1,048,576 bytes, so about 734,000 remain: past the small first
    // file and well inside the second. Multiplying before dividing keeps the integer result from
    // becoming 0.
    fs::resize_file(cut, fs::file_size(cut) * 7 / 10);
    std::string err = extract(cut);
    EXPECT_EQ(err.rfind("SetupIterateCabinet() Error :: ", 0), 0u) << err;
    EXPECT_EQ(ReadFile(target / "a.txt"), "newer a");
    // A plain truth check, so that a failure prints the size and not a megabyte of bytes.
    EXPECT_TRUE(ReadFile(target / "big.bin") == "old big") << fs::file_size(target / "big.bin") << " bytes";
    EXPECT_EQ(entries(), installed) << "no half-written file is left beside the targets";

    const fs::path whole = folder / "whole.cab";
    // The text differs from the "newer a" left by the cut cabinet, so this extraction is seen to
    // replace the file again.
    MakeCabinet(whole, {{"a.txt", "new a"}, {"big.bin", big}});
    err = extract(whole);
    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadFile(target / "a.txt"), "new a");
    EXPECT_TRUE(ReadFile(target / "big.bin") == big);
    EXPECT_EQ(fs::status(target / "big.bin").permissions(), fs::perms(0750)) << "the replaced file keeps its rights";
    EXPECT_EQ(entries(), installed);
}
