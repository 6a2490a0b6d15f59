// The named shared counter: one count for every process that holds it, gone with the last
// holder, whether that one closed it or ended without closing.
#include "platform/config/ModulePath.h"
#include "platform/process/Process.h"
#include "platform/sharedcounter/SharedCounter.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const char kAnchor = 0;

std::string Holder()
{
    const fs::path self = platform::BinaryHolding(&kAnchor).file;
    return (self.parent_path() / ("shared_counter_holder" + self.extension().string())).string();
}

// The holder renames the file into place; on Windows the renaming handle may still be open for
// a moment, and until it closes the file cannot be opened, so the wait is for a file that opens.
std::string WaitForFile(const fs::path& file)
{
    std::string text;
    const bool read = vantro::test::WaitUntil([&] {
        std::ifstream in(file);
        if (!in)
            return false;
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
        return true;
    });
    return read ? text : "(no " + file.filename().string() + ")";
}

// A holder process with its own folder for the files it writes and reads.
class HolderProcess {
public:
    HolderProcess(const std::string& counter, const std::string& tag, bool vanish)
        : m_folder(fs::temp_directory_path() / ("vantro-counter-" + std::to_string(getpid()) + "-" + tag))
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::vector<std::string> argv{Holder(), counter, m_folder.string()};
        if (vanish)
            argv.push_back("--vanish");
        m_started = platform::process::StartDetached(argv) > 0;
    }
    ~HolderProcess()
    {
        Release();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    bool Started() const { return m_started; }
    std::string Count() const { return WaitForFile(m_folder / "count"); }
    void Release() const { std::ofstream(m_folder / "release").put('\n'); }
    std::string Closed() const { return WaitForFile(m_folder / "closed"); }

private:
    fs::path m_folder;
    bool m_started = false;
};

// A counter name of this test run; here the companion lock object it leaves goes with it.
class CounterName {
public:
    explicit CounterName(const std::string& tag)
        : m_name(platform::SharedCounterName("vantro-counter-test-" + std::to_string(getpid()) + "-" + tag))
    {
    }
    ~CounterName()
    {
#ifndef _WIN32
        shm_unlink(m_name.c_str());
        shm_unlink((m_name + ".lock").c_str());
#endif
    }
    operator const std::string&() const { return m_name; }

private:
    std::string m_name;
};

TEST(SharedCounter, CountsAcrossProcessesAndIsGoneAfterTheLastClose)
{
    const CounterName name("processes");
    EXPECT_EQ(platform::CSharedCounter::Peek(name), std::nullopt);

    platform::CSharedCounter ours(name);
    EXPECT_EQ(ours.Open(), 1u);
    EXPECT_TRUE(ours.IsOpen());
    EXPECT_EQ(platform::CSharedCounter::Peek(name), 1u);

    HolderProcess second(name, "second", false);
    ASSERT_TRUE(second.Started()) << Holder();
    EXPECT_EQ(second.Count(), "2");
    HolderProcess third(name, "third", true);
    ASSERT_TRUE(third.Started());
    EXPECT_EQ(third.Count(), "3");
    EXPECT_EQ(platform::CSharedCounter::Peek(name), 3u);

    second.Release();
    EXPECT_EQ(second.Closed(), "");
    EXPECT_EQ(platform::CSharedCounter::Peek(name), 2u);

    // The third ends without closing: its count stays while the section lives on ...
    third.Release();
    ours.Close();
    EXPECT_FALSE(ours.IsOpen());
    // ... and the section is gone with the last holder, its process's end closing it.
    EXPECT_TRUE(vantro::test::WaitUntil([&] { return !platform::CSharedCounter::Peek(name).has_value(); }))
        << "count left: " << platform::CSharedCounter::Peek(name).value_or(0);

    // The next holder finds a new section.
    EXPECT_EQ(ours.Open(), 1u);
    ours.Close();
    EXPECT_EQ(platform::CSharedCounter::Peek(name), std::nullopt);
}

TEST(SharedCounter, OpeningAgainKeepsOneCountAndClosingTwiceGivesBackOne)
{
    const CounterName name("again");
    platform::CSharedCounter a(name), b(name);
    b.Close();  // not open: nothing happens
    EXPECT_EQ(a.Open(), 1u);
    EXPECT_EQ(b.Open(), 2u);
    EXPECT_EQ(a.Open(), 2u);  // its old count given back first
    a.Close();
    a.Close();
    EXPECT_EQ(platform::CSharedCounter::Peek(name), 1u);
    {
        platform::CSharedCounter c(name);
        EXPECT_EQ(c.Open(), 2u);
    }  // the destructor gives its count back
    EXPECT_EQ(platform::CSharedCounter::Peek(name), 1u);
}

TEST(SharedCounter, ANameThatCannotBeMadeGivesNothing)
{
#ifdef _WIN32
    const std::string name = "NoSuchNamespace\\vantro-counter";  // a namespace that does not exist
#else
    const std::string name = "/" + std::string(300, 'x');  // longer than a name may be
#endif
    platform::CSharedCounter counter(name);
    EXPECT_EQ(counter.Open(), std::nullopt);
    EXPECT_FALSE(counter.IsOpen());
    counter.Close();
    EXPECT_EQ(platform::CSharedCounter::Peek(name), std::nullopt);
}

} // namespace
