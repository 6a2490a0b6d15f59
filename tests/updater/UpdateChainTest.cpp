// The whole update as a user meets it, on the programs of the build: vantro-browser with the
// registered module finds a newer version on the update server, asks twice on its terminal,
// downloads the signed archive and starts the Updater from the module's folder; the Updater
// closes the browser, verifies the archive, puts its files beside the module and runs its INF.
// Once on the build's own layout, once on a copy of it moved elsewhere that reads the
// vantro.conf beside its module.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "platform/registry/Registry.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updater/SignedCabinets.h"

using namespace vantro::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Layout {
    fs::path bin; // vantro-browser, vantro-regsvr
    fs::path lib; // libvantro.so, libvantro_system.so, Updater
};

// vantro-browser on a terminal of its own, as a user starts it: it leads its session, and the
// test answers its questions on the terminal.
class CBrowserOnTerminal {
public:
    explicit CBrowserOnTerminal(const fs::path& browser)
    {
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(browser.c_str(), browser.c_str(), "about:blank", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CBrowserOnTerminal()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }
    bool started() const { return m_pid > 0; }

    // Answers "y" to every question until the browser ends or the time is up; returns how
    // many questions it answered.
    int AnswerYesUntilItEnds(std::chrono::seconds limit)
    {
        int answered = 0;
        size_t searched = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    m_transcript.append(buffer, static_cast<size_t>(n));
            }
            for (size_t at; (at = m_transcript.find("[y/N] ", searched)) != std::string::npos;) {
                searched = at + 6;
                (void)!write(m_master, "y\n", 2);
                ++answered;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return answered;
            }
        }
        return answered;
    }
    bool ended() const { return m_ended; }
    const std::string& transcript() const { return m_transcript; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_ended = false;
    std::string m_transcript;
};

class UpdateChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit = SharedSigningKit();
        ASSERT_TRUE(kit) << "openssl could not make the test certificates";
        fs::create_directories(env.root() / "tmp");
        env.env().Set("TMPDIR", (env.root() / "tmp").string());
        env.env().Set("VANTRO_WINDOWS_DIR", (env.root() / "windows").string());
    }

    // The signed archive and the version file on a devserver of their own.
    void ServeUpdate()
    {
        const fs::path plain = env.root() / "plain.cab";
        MakeCabinet(plain, {{payload, "installed by the update"}, {"update.inf", kUpdateInf}});
        ASSERT_TRUE(kit->Sign(plain, files / "VANTR.CAB", CSigningKit::Signer::Publisher));
        WriteFile(files / "ie-version.txt", "2.1");
        server = std::make_unique<DevServerProcess>(files.path());
    }

    std::map<std::string, std::string> Deployment() const
    {
        return {{"update.host", "127.0.0.1:" + std::to_string(server->port())},
                {"update.cafile", kit->TrustedRoot().string()},
                {"update.publisher", CSigningKit::kPublisher}};
    }

    // The Updater's console, wherever the browser's data folder is.
    std::string UpdaterLog() const
    {
        for (const fs::path& data : {env.dataHome(), fs::path(env.dataHome().string() + "-low")})
            if (fs::exists(data / "Vantro" / "Updater.log"))
                return ReadFile(data / "Vantro" / "Updater.log");
        return {};
    }

    void RunChain(const Layout& layout)
    {
        const auto registered =
            RunProcess({(layout.bin / "vantro-regsvr").string(), "/s", (layout.lib / "libvantro.so").string()}, 60s);
        ASSERT_EQ(registered.exitCode, 0) << registered.err;

        CBrowserOnTerminal browser(layout.bin / "vantro-browser");
        ASSERT_TRUE(browser.started());
        const int answered = browser.AnswerYesUntilItEnds(180s);
        EXPECT_EQ(answered, 2) << browser.transcript();
        ASSERT_TRUE(browser.ended()) << "the Updater closes the browser\n" << browser.transcript();

        // The Updater goes on after the browser (and its terminal session) ended.
        for (int i = 0; i < 1200 && !InstalledUpdateValue(); ++i)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(InstalledUpdateValue(), 21u) << UpdaterLog() << browser.transcript();
        EXPECT_EQ(ReadFile(layout.lib / payload), "installed by the update");
        EXPECT_NE(UpdaterLog().find("\n\nExtracted " + (layout.lib / payload).string() + "\n"), std::string::npos)
            << UpdaterLog();
    }

    TestEnvironment env;
    TempDir files{"vantro-chain-files"};
    std::unique_ptr<DevServerProcess> server;
    const std::string payload = "chain-test-" + std::to_string(getpid()) + ".txt";

    const CSigningKit* kit = nullptr;
};

} // namespace

TEST_F(UpdateChain, OnTheBuildsLayout)
{
    ServeUpdate();
    env.WriteConfig(Deployment());
    const Layout build{BuildDir() / "bin", BuildDir() / "lib"};
    RunChain(build);
    std::error_code ec;
    fs::remove(build.lib / payload, ec);
    fs::remove(build.lib / "update.inf", ec);
}

TEST_F(UpdateChain, OnACopyMovedElsewhereWithItsConfigurationBesideTheModule)
{
    ServeUpdate();
    const Layout moved{env.root() / "moved build" / "bin", env.root() / "moved build" / "lib"};
    fs::create_directories(moved.bin);
    fs::create_directories(moved.lib);
    for (const char* program : {"vantro-browser", "vantro-regsvr"})
        fs::copy_file(BuildDir() / "bin" / program, moved.bin / program);
    for (const char* file : {"libvantro.so", "libvantro_system.so", "Updater"})
        fs::copy_file(BuildDir() / "lib" / file, moved.lib / file);
    fs::copy(BuildDir() / "lib" / "resources", moved.lib / "resources", fs::copy_options::recursive);
    // As the package installs it: the file lives elsewhere, a link to it beside the module.
    std::string text;
    for (const auto& [name, value] : Deployment())
        text += name + "=" + value + "\n";
    WriteFile(env.root() / "etc-vantro.conf", text);
    fs::create_symlink(env.root() / "etc-vantro.conf", moved.lib / "vantro.conf");
    // The browser's own folder has another file, which the module must not take for its own.
    WriteFile(moved.bin / "vantro.conf", std::string("update.host=") + TestEnvironment::kClosedHost + "\n");
    env.env().Unset("VANTRO_CONFIG");
    RunChain(moved);
}
