/*
 * Tests the update check from the comparison of version texts to the start of the Updater. The
 * fixture serves a version file and an archive from a local server, points update.host at it and
 * puts recorders in place of the user interface and the Updater's starter. A test queues its
 * answers first and then calls VersionCheckThread directly; that asks, downloads and asks again
 * before it returns, so the results can be read at once. Further tests drive the download dialog
 * and its bind callback alone. Whoever sets the user interface must clear it before the scripted
 * one is destroyed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include <chrono>
#include <thread>

#include "addon/core/ModuleResources.h"
#include "addon/core/VistaSupport.h"
#include "addon/update/UpdateDialog.h"
#include "addon/update/VersionCheck.h"
#include "platform/text/Text.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

using namespace vantro;
using namespace vantro::test;
namespace fs = std::filesystem;

// The add-on's version is 2.0, and the comparison goes character by character, not number by
// number. "10.0" is older because '1' sorts before '2', and "2" is older as a mere prefix. "2.0\n"
// is newer because it is longer, so a line end in the version file is enough to offer an update.
TEST(VersionText, ComparedAsTextWithTheAddonsVersion)
{
    struct Case {
        const char* text;
        bool newer;
    } cases[] = {{"2.0", false}, {"2.0\n", true}, {"2.1", true}, {"2.0a", true}, {"2.0A", true}, {"2.0.1", true},
                 {"3", true},    {"1.9", false},  {"10.0", false}, {"", false},   {"2", false},     {"1.99999", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.text), c.newer) << '"' << c.text << '"';
}

TEST(VersionText, TheUpdaterGetsTheArchiveAndTheModuleFolder)
{
    auto argv = UpdaterCommandLine(L"/opt/va ntro/", L"/home/u/.local/share/Vantro/Vantro.cab");
    EXPECT_EQ(argv, (std::vector<std::string>{"/opt/va ntro/Updater", "/home/u/.local/share/Vantro/Vantro.cab", "/opt/va ntro/"}));
    std::wstring folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(folder.front(), L'/');
}

TEST(VersionText, StartUpdaterRunsTheProgramApartWithExactlyTwoArguments)
{
    TestEnvironment env;
    TempDir module("vantro-module");
    fs::path record = module / "args.txt";
    // It records its arguments and its session, and writes to both of its outputs.
    WriteFile(module / "Updater", "#!/bin/sh\necho console line; echo error line >&2\n"
                                  "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; cut -d' ' -f6 /proc/$$/stat; echo $$; }"
                                  " > '" + record.string() + ".tmp'\n"
                                  "mv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    chmod((module / "Updater").c_str(), 0755);
    const std::wstring folder = platform::NarrowToWide((module.path() / "").string());
    StartUpdaterFrom(folder, L"/some where/Vantro.cab", false);
    // The script writes to args.txt.tmp and renames it at the end, so once args.txt exists it is
    // complete. Both console lines were written before that, so the log can be read then as well.
    WaitUntil([&] { return fs::exists(record); });
    std::istringstream lines(ReadFile(record));
    // The record has one bracketed line per argument, then field 6 of /proc/$$/stat, which is the
    // session id, and the script's process id. A third argument would shift the later lines and
    // break the comparisons.
    std::string archive, target, session, pid;
    std::getline(lines, archive);
    std::getline(lines, target);
    std::getline(lines, session);
    std::getline(lines, pid);
    EXPECT_EQ(archive, "[/some where/Vantro.cab]");
    EXPECT_EQ(target, "[" + (module.path() / "").string() + "]");
    EXPECT_EQ(session, pid) << "the Updater leads a session of its own";
    EXPECT_NE(session, std::to_string(getsid(0)));
    EXPECT_EQ(ReadFile(platform::WideToNarrow(GetUpdaterLogPath())), "console line\nerror line\n");
    EXPECT_EQ(fs::path(platform::WideToNarrow(GetUpdaterLogPath())).parent_path(),
              fs::path(platform::WideToNarrow(GetDataFolder())) / "Vantro");
}

TEST(VersionText, AnUpdaterThatCannotBeStartedIsReported)
{
    TestEnvironment env;
    TempDir module("vantro-module");
    platform::ui::CScriptedUserInterface ui;
    platform::ui::SetUserInterface(&ui);
    StartUpdaterFrom(platform::NarrowToWide((module.path() / "").string()), L"/x/Vantro.cab", false);
    platform::ui::SetUserInterface(nullptr);
    auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The update cannot be installed: " + platform::NarrowToWide((module / "Updater").string()) +
                                 L" cannot be started (No such file or directory).");
    EXPECT_EQ(boxes[0].buttons, platform::ui::Buttons::Ok);
    EXPECT_EQ(boxes[0].icon, platform::ui::Icon::Warning);
}

namespace {

// The version check against the update server of the devserver, answered by a script.
class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::SetUserInterface(&ui);
        SetUpdaterStarter([this](const std::wstring& archive, bool elevated) {
            started.push_back(archive);
            startedElevated = elevated;
        });
    }
    void TearDown() override
    {
        // Both hooks refer to members of this fixture, so they are cleared here, before those
        // members are destroyed.
        SetUpdaterStarter({});
        platform::ui::SetUserInterface(nullptr);
    }

    // The port is known only once the server runs, so the configuration is written last. A second
    // call replaces the server and the configured address. Faults come as an option and its value,
    // such as "--fault" and "/VANTR.CAB=status:500".
    void Serve(const std::string& version, const std::string& archive = std::string(64 * 1024, 'C'),
               const std::vector<std::string>& faults = {})
    {
        WriteFile(files / "ie-version.txt", version);
        WriteFile(files / "VANTR.CAB", archive);
        server = std::make_unique<DevServerProcess>(files.path(), faults);
        env.WriteConfig({{"update.host", "127.0.0.1:" + std::to_string(server->port())}});
    }

    // Counts every box shown since the fixture was made, failure messages included, so a test that
    // runs the check more than once has to compare differences or sums.
    int Questions() const { return static_cast<int>(ui.Boxes().size()); }
    fs::path Archive() const { return platform::WideToNarrow(GetUpdateArchivePath()); }

    TestEnvironment env;
    // Declared before server and so destroyed after it: the folder lasts as long as the process
    // that serves from it.
    TempDir files{"vantro-update-files"};
    std::unique_ptr<DevServerProcess> server;
    platform::ui::CScriptedUserInterface ui;
    std::vector<std::wstring> started;
    bool startedElevated = false;
};

} // namespace

TEST_F(VersionCheck, OnlyANewerVersionFileAsks)
{
    struct Case {
        std::string file;
        bool asks;
    } cases[] = {{"2.0", false}, {"2.0\n", true}, {"2.1", true}, {"2.0a", true},
                 {"1.9", false}, {"10.0", false}, {"", false},   {"2.0\0\0\0\0\0newer", false}};
    WriteFile(files / "VANTR.CAB", "x");
    server = std::make_unique<DevServerProcess>(files.path());
    env.WriteConfig({{"update.host", "127.0.0.1:" + std::to_string(server->port())}});
    for (const auto& c : cases) {
        WriteFile(files / "ie-version.txt", c.file);
        // Boxes pile up over the cases, so each case counts only what it added. No answer is
        // queued, and the empty started list below shows that an unanswered question starts
        // nothing.
        int before = Questions();
        EXPECT_EQ(VersionCheckThread(nullptr), 0u);
        EXPECT_EQ(Questions() - before, c.asks ? 1 : 0) << '"' << c.file << '"';
    }
    auto boxes = ui.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, LoadModuleString(IDS_UPDATE_AVAILABLE));
    EXPECT_EQ(boxes[0].caption, L"Vantro");
    EXPECT_EQ(boxes[0].buttons, platform::ui::Buttons::YesNo);
    EXPECT_TRUE(started.empty());
}

TEST_F(VersionCheck, AFailedDownloadSaysWhatWentWrong)
{
    struct Case {
        const char* fault;
        std::wstring says;
    } cases[] = {
        {"/VANTR.CAB=status:503", L"the server answered with status 503"},
        {"/VANTR.CAB=truncate", L"Transferred a partial file"},
    };
    Serve("2.1", std::string(64 * 1024, 'C'));
    for (const auto& c : cases) {
        // Takes the part after '=', such as "status:503". The server keeps running, and the new
        // fault replaces the one of the case before.
        server->SetFault("/VANTR.CAB", std::string(c.fault).substr(std::string(c.fault).find('=') + 1));
        const size_t before = ui.Boxes().size();
        ui.QueueAnswer(IDYES);
        VersionCheckThread(nullptr);
        auto boxes = ui.Boxes();
        // Two boxes per case: the update question and the failure message. The question about
        // closing the browser does not come, as there is no archive to install.
        ASSERT_EQ(boxes.size(), before + 2) << c.fault;
        EXPECT_EQ(boxes.back().text, L"The update could not be downloaded: " +
                                         platform::NarrowToWide(server->url()) + L"/VANTR.CAB: " + c.says)
            << c.fault;
        EXPECT_EQ(boxes.back().buttons, platform::ui::Buttons::Ok);
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(VersionCheck, AnUnreachableServerOrAnErrorStatusAsksNothing)
{
    ClosedPort closed;
    env.WriteConfig({{"update.host", closed.hostPort()}});
    VersionCheckThread(nullptr);
    // The file holds a newer version, so it is the 404 status that keeps the check silent. A
    // failed version request shows no message, unlike a failed archive download.
    Serve("2.1", "x", {"--fault", "/ie-version.txt=status:404"});
    VersionCheckThread(nullptr);
    EXPECT_EQ(Questions(), 0);
}

TEST_F(VersionCheck, YesYesDownloadsTheArchiveAndStartsTheUpdater)
{
    // 307217 bytes: the odd 17 show that the last partial block arrives, while whole division by
    // 1024 still gives the 300 k of the progress text.
    std::string archive(300 * 1024 + 17, 'A');
    // Since 7 is odd, the pattern runs through all 256 byte values, zero included, before it
    // repeats, so handling the archive as text would show.
    for (size_t i = 0; i < archive.size(); ++i)
        archive[i] = static_cast<char>(i * 7);
    Serve("2.1\n", archive);
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDYES);
    VersionCheckThread(nullptr);
    EXPECT_TRUE(ReadFile(Archive()) == archive) << "the archive arrives whole";
    EXPECT_EQ(Archive().parent_path().filename(), "Vantro");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(platform::WideToNarrow(started[0]), Archive().string());
    EXPECT_FALSE(startedElevated);
    auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, LoadModuleString(IDS_UPDATE_CLOSE_IE));
    EXPECT_EQ(boxes[1].caption, LoadModuleString(IDS_WARNING));
    EXPECT_EQ(boxes[1].icon, platform::ui::Icon::Warning);
    EXPECT_EQ(ui.ProgressCaptions(), std::vector<std::wstring>{L"Plugin update progress"});
    // The last progress text shows the whole size in kilobytes, the bar at 100.
    auto texts = ui.ProgressTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), L"Downloading update (300 k / 300 k)");
    ASSERT_FALSE(ui.ProgressPositions().empty());
    EXPECT_EQ(ui.ProgressPositions().back(), 100);
}

TEST_F(VersionCheck, NoAtEitherQuestionEndsTheCheck)
{
    Serve("2.1");
    ui.QueueAnswer(IDNO);
    VersionCheckThread(nullptr);
    EXPECT_FALSE(fs::exists(Archive()));
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDNO);
    VersionCheckThread(nullptr);
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(Questions(), 3);
    EXPECT_TRUE(started.empty());
}

TEST_F(VersionCheck, CancelEndsTheDownloadWithTwoAndNoSecondQuestion)
{
    Serve("2.1", std::string(64 * 1024, 'C'), {"--fault", "/VANTR.CAB=delay:400"});
    ui.QueueAnswer(IDYES);
    // This second yes should stay unused: if the check went on after the cancel, it would be
    // taken, and both the question count and started would show it.
    ui.QueueAnswer(IDYES);
    ui.CancelAfterUpdates(1);
    VersionCheckThread(nullptr);
    EXPECT_EQ(Questions(), 1);
    ASSERT_TRUE(fs::exists(Archive())) << "the dialog created its file before the cancel";
    EXPECT_LT(fs::file_size(Archive()), 64u * 1024u) << "the partly written archive stays";
    EXPECT_TRUE(started.empty());
}

TEST_F(VersionCheck, AFailedDownloadOrAnUnwritableFileIsAFailure)
{
    Serve("2.1", "x", {"--fault", "/VANTR.CAB=status:500"});
    CURLUpdateDlg failed(platform::NarrowToWide(server->url()) + L"/VANTR.CAB", platform::NarrowToWide((files / "out.cab").string()));
    EXPECT_EQ(failed.DoModal(), 2);
    EXPECT_NE(failed.Failure().find(L"status 500"), std::wstring::npos) << platform::WideToNarrow(failed.Failure());

    // An empty fault clears the status 500, so the next failure can come only from the path that
    // cannot be created, and the last dialog can succeed.
    server->SetFault("/VANTR.CAB", "");
    CURLUpdateDlg unwritable(platform::NarrowToWide(server->url()) + L"/VANTR.CAB", L"/nonexistent-folder/x/Vantro.cab");
    EXPECT_EQ(unwritable.DoModal(), 2);
    EXPECT_EQ(unwritable.Failure(), L"cannot create /nonexistent-folder/x/Vantro.cab: No such file or directory");

    CURLUpdateDlg fine(platform::NarrowToWide(server->url()) + L"/VANTR.CAB", platform::NarrowToWide((files / "out.cab").string()));
    EXPECT_EQ(fine.DoModal(), 1);
    EXPECT_EQ(fine.Failure(), L"");
    EXPECT_EQ(ReadFile(files / "out.cab"), "x");
}

namespace {

struct RecordingOwner {
    void OnDownloadProgress(ULONG progress, ULONG max) { progressCalls.emplace_back(progress, max); }
    void OnDownloadData(const char* bytes, ULONG size) { data.append(bytes, size); }
    void OnDownloadStopped(HRESULT result, const wchar_t*) { stopped = result; }
    std::vector<std::pair<ULONG, ULONG>> progressCalls;
    std::string data;
    HRESULT stopped = S_FALSE;
};

struct FakeStream : platform::urlmon::IBindStream {
    std::string bytes;
    size_t at = 0;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        // at never passes bytes.size(), so the subtraction cannot wrap. At the end n is 0, and the
        // call still returns S_OK.
        size_t n = std::min<size_t>(size, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
};

} // namespace

TEST(BindStatusCallback, ReadsOnlyTheMissingBytesAndCancelsAtTheNextProgress)
{
    RecordingOwner owner;
    MyCBindStatusCallback<RecordingOwner, kUpdateBindFlags> callback(owner);
    // The callback lives on the stack and is used further on, so Release must not delete it when
    // the count reaches 0.
    EXPECT_EQ(callback.AddRef(), 1u);
    EXPECT_EQ(callback.Release(), 0u);
    void* p = &owner;
    EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &p), E_NOTIMPL);
    DWORD flags = 0;
    platform::urlmon::BINDINFO info;
    callback.GetBindInfo(&flags, &info);
    EXPECT_EQ(flags, 51u);

    FakeStream stream;
    stream.bytes = "hello world";
    // The size argument is the total available so far, not that of the new piece. The three calls
    // therefore leave 5, 0 and 6 bytes to read: "hello", nothing, " world".
    callback.OnDataAvailable(platform::urlmon::BSCF_FIRSTDATANOTIFICATION, 5, &stream);
    callback.OnDataAvailable(platform::urlmon::BSCF_INTERMEDIATEDATANOTIFICATION, 5, &stream);
    callback.OnDataAvailable(platform::urlmon::BSCF_LASTDATANOTIFICATION, 11, &stream);
    EXPECT_EQ(owner.data, "hello world");

    EXPECT_EQ(callback.OnProgress(11, 0, 0, nullptr), S_OK);
    callback.Cancel();
    EXPECT_EQ(callback.OnProgress(11, 0, 0, nullptr), E_ABORT);
    EXPECT_EQ(callback.OnProgress(11, 0, 0, nullptr), S_OK) << "the flag lives until the next notification";
    // Three notifications but two records: the one that returned E_ABORT did not reach the owner.
    EXPECT_EQ(owner.progressCalls.size(), 2u);
}

// An answer without a length: one HTTP/1.0 connection on a free port, body up to the close.
class CLengthlessServer {
public:
    explicit CLengthlessServer(std::string body)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Listening before the thread starts means a client can connect as soon as the constructor
        // returns; the connection waits in the backlog for accept.
        listen(m_socket, 1);
        m_thread = std::thread([this, body] {
            int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            (void)!read(client, request, sizeof request);
            std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
            (void)!write(client, answer.data(), answer.size());
            close(client);
        });
    }
    ~CLengthlessServer()
    {
        // On Linux shutdown wakes a thread blocked in accept, which then leaves at client < 0.
        // Without it join could wait forever when no client had connected.
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST(UpdateDialog, ExpectedZeroLeavesTheBarAloneAndShowsZero)
{
    TempDir folder("vantro-dialog");
    platform::ui::CScriptedUserInterface ui;
    platform::ui::SetUserInterface(&ui);
    CLengthlessServer server(std::string(5000, 'z'));
    CURLUpdateDlg dialog(L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/VANTR.CAB",
                         platform::NarrowToWide((folder / "Vantro.cab").string()));
    EXPECT_EQ(dialog.DoModal(), 1);
    platform::ui::SetUserInterface(nullptr);
    EXPECT_EQ(ReadFile(folder / "Vantro.cab"), std::string(5000, 'z'));
    // Without a Content-Length the expected size is 0, so there is no percentage to set. 5000 /
    // 1024 is 4 in whole numbers, hence "4 k / 0 k" below.
    EXPECT_TRUE(ui.ProgressPositions().empty());
    ASSERT_FALSE(ui.ProgressTexts().empty());
    EXPECT_EQ(ui.ProgressTexts().back(), L"Downloading update (4 k / 0 k)");
}
